#include "Vorn/views/SafariSlideTransition.h"

#include <QElapsedTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <optional>

namespace vorn {
namespace {

TEST(SafariSlideTransitionTests, PresentingSlidesUpFromOneContainerHeightBelowDecelerating) {
    QWidget container;
    container.resize(400, 600);
    auto* panel = new QWidget;
    std::optional<bool> finished;
    const QRect frame(0, 100, 400, 500);
    SafariSlideTransitionDelegate delegate;
    auto animator = delegate.animationControllerForPresented();
    EXPECT_TRUE(animator->isPresenting());
    EXPECT_EQ(animator->transitionDuration(), 0.32);
    QElapsedTimer clock;
    clock.start();
    animator->animateTransition({&container, panel, nullptr, frame, [&](bool f) { finished = f; }});
    EXPECT_EQ(panel->parentWidget(), &container);
    EXPECT_EQ(panel->geometry(), frame.translated(0, 600));
    // Ease-out: past the middle of the distance before the middle of the time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 160 || finished; }, 2000));
    if (!finished) {
        EXPECT_LT(panel->geometry().top(), 100 + 300);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 3000));
    EXPECT_TRUE(*finished);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(panel->geometry(), frame);
}

TEST(SafariSlideTransitionTests, DismissingSlidesDownByOneContainerHeightAndRemovesNothing) {
    QWidget container;
    container.resize(400, 600);
    auto* panel = new QWidget(&container);
    panel->setGeometry(0, 100, 400, 500);
    std::optional<bool> finished;
    auto animator = SafariSlideTransitionDelegate{}.animationControllerForDismissed();
    EXPECT_FALSE(animator->isPresenting());
    animator->animateTransition({&container, nullptr, panel, {}, [&](bool f) { finished = f; }});
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 3000));
    EXPECT_TRUE(*finished);
    EXPECT_EQ(panel->geometry(), QRect(0, 700, 400, 500));
    EXPECT_EQ(panel->parentWidget(), &container);
}

TEST(SafariSlideTransitionTests, AMissingOrDestroyedViewCompletesAsNotFinished) {
    QWidget container;
    container.resize(400, 600);
    std::optional<bool> finished;
    SafariSlideAnimator(true).animateTransition(
        {&container, nullptr, nullptr, {}, [&](bool f) { finished = f; }});
    EXPECT_EQ(finished, false);
    finished.reset();
    SafariSlideAnimator(false).animateTransition(
        {&container, nullptr, nullptr, {}, [&](bool f) { finished = f; }});
    EXPECT_EQ(finished, false);

    finished.reset();
    auto* panel = new QWidget;
    SafariSlideAnimator(true).animateTransition(
        {&container, panel, nullptr, QRect(0, 0, 400, 600), [&](bool f) { finished = f; }});
    delete panel;
    EXPECT_EQ(finished, false);
}

} // namespace
} // namespace vorn
