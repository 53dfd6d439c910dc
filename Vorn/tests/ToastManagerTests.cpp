#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Toasts/VaultPushNotificationCenter.h"

#include "EventLoopTestSupport.h"

#include <QElapsedTimer>
#include <QtTest/QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vorn {
namespace {

using namespace std::chrono_literals;

ToastData toast(QString message, double duration, ToastStyle style = ToastStyle::info) {
    return ToastData{QUuid::createUuid(), std::move(message), style, duration, std::nullopt, {}};
}

// Runs the event loop until `elapsed` has passed `ms`, so timers due before
// then have fired.
void runFor(const QElapsedTimer& elapsed, qint64 ms) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return elapsed.elapsed() >= ms; }, static_cast<int>(ms) + 5000));
}

TEST(ToastManagerTests, ANewerToastReplacesTheOldOneAndOutlivesItsTimer) {
    ToastManager manager;
    QElapsedTimer clock;
    clock.start();
    const ToastData a = toast("A", 0.3);
    manager.show(a);
    runFor(clock, 100);
    const ToastData b = toast("B", 0.3);
    const qint64 shownB = clock.elapsed();
    manager.show(b);
    ASSERT_TRUE(manager.currentToast());
    EXPECT_EQ(manager.currentToast()->id, b.id);

    // A's deadline passes: B stays, since A's timer was cancelled.
    runFor(clock, 330);
    ASSERT_TRUE(manager.currentToast());
    EXPECT_EQ(manager.currentToast()->message, "B");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.currentToast(); }, 5000));
    // A coarse Qt timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed() - shownB, 285);
}

TEST(ToastManagerTests, ADurationThatIsNegativeOrNotFiniteDismissesAtOnce) {
    for (double duration :
         {-1.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), 0.0}) {
        SCOPED_TRACE(duration);
        ToastManager manager;
        manager.show(toast("Bad", duration));
        ASSERT_TRUE(manager.currentToast());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.currentToast(); }, 1000));
    }
}

TEST(ToastManagerTests, AHugeDurationKeepsTheToastInsteadOfOverflowing) {
    ToastManager manager;
    manager.show(toast("Long", 1e12));
    testing::drainEvents();
    EXPECT_TRUE(manager.currentToast());
    EXPECT_TRUE(manager.hasPendingDismissal());
}

TEST(ToastManagerTests, DismissingByMessageNeedsTheExactText) {
    ToastManager manager;
    manager.show(toast("Saved", 60));
    manager.dismiss(QStringLiteral("saved"));
    manager.dismiss(QStringLiteral("Saved "));
    ASSERT_TRUE(manager.currentToast());
    EXPECT_TRUE(manager.hasPendingDismissal());
    manager.dismiss(QStringLiteral("Saved"));
    EXPECT_FALSE(manager.currentToast());
    EXPECT_FALSE(manager.hasPendingDismissal());
}

TEST(ToastManagerTests, DismissingByIdentifierLeavesAnotherToastAlone) {
    ToastManager manager;
    const ToastData a = toast("A", 60);
    manager.show(a);
    manager.show(toast("B", 60));
    manager.dismiss(a.id);
    ASSERT_TRUE(manager.currentToast());
    EXPECT_EQ(manager.currentToast()->message, "B");
}

TEST(ToastManagerTests, AToastSetDirectlyHasNoTimer) {
    ToastManager manager;
    manager.setCurrentToast(toast("Stays", 0));
    EXPECT_FALSE(manager.hasPendingDismissal());
    testing::drainEvents();
    EXPECT_TRUE(manager.currentToast());
}

TEST(ToastManagerTests, TheActionRunsThenTheToastGoesAtOnce) {
    ToastManager manager;
    int runs = 0;
    bool presentWhileRunning = false;
    ToastData t = toast("Removed", 6);
    t.actionLabel = QStringLiteral("Remove");
    t.action = [&] {
        ++runs;
        presentWhileRunning = manager.currentToast().has_value();
    };
    manager.show(t);
    manager.performAction(t.id);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(presentWhileRunning);
    EXPECT_FALSE(manager.currentToast());
    EXPECT_FALSE(manager.hasPendingDismissal());
    // A stale identifier does nothing.
    manager.performAction(t.id);
    EXPECT_EQ(runs, 1);
}

TEST(ToastManagerTests, AToastShownByTheActionStays) {
    ToastManager manager;
    ToastData t = toast("Deleted", 6, ToastStyle::undo);
    t.actionLabel = QStringLiteral("Undo");
    t.action = [&] { manager.show(toast("Restored", 3, ToastStyle::success)); };
    manager.show(t);
    manager.performAction(t.id);
    ASSERT_TRUE(manager.currentToast());
    EXPECT_EQ(manager.currentToast()->message, "Restored");
    EXPECT_TRUE(manager.hasPendingDismissal());
}

TEST(ToastManagerTests, ASuccessfulPushShowsItsToast) {
    VaultPushNotificationCenter pushes;
    ToastManager manager;
    manager.observePushes(pushes);
    std::vector<ToastData> shown;
    QObject::connect(&manager, &ToastManager::toastShown, [&](const ToastData& t) { shown.push_back(t); });
    emit pushes.pushToGitHubSucceeded();
    EXPECT_TRUE(shown.empty()); // delivered on a later turn of the loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 1000));
    EXPECT_EQ(shown[0].message, "Push succeeded!");
    EXPECT_EQ(shown[0].style, ToastStyle::success);
    EXPECT_EQ(shown[0].duration, 3.0);
    EXPECT_FALSE(shown[0].actionLabel);
}

} // namespace
} // namespace vorn
