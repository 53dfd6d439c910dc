#include "EventLoopTestSupport.h"

#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

namespace vorn::testing {
namespace {

using namespace std::chrono_literals;

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, bool& ended) {
    co_await QCoro::sleepFor(delay);
    ended = true;
    co_return 42;
}

TEST(EventLoopTestSupportTests, RunWaitsForTheTaskButNotForever) {
    bool ended = false;
    EXPECT_EQ(run(answerAfter(1ms, ended), 5s), 42);
    EXPECT_TRUE(ended);

    ended = false;
    try {
        (void)run(answerAfter(300ms, ended), 20ms);
        ADD_FAILURE() << "run() returned before its task ended";
    } catch (const std::runtime_error& timedOut) {
        EXPECT_STREQ(timedOut.what(), "run(): the task did not finish within 20 ms");
    }
    EXPECT_FALSE(ended);
    // The abandoned task still ends, into state that outlives the run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
}

} // namespace
} // namespace vorn::testing
