#include "Vorn/Canvas/Presentation/PresentationFollowState.h"

#include "EventLoopTestSupport.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorn {
namespace {

// A follow state on a clock the test moves by hand, recording what it publishes.
struct FollowFixture {
    FollowFixture() {
        follow.setMediaClock([this] { return clock; });
        QObject::connect(&follow, &PresentationFollowState::displayedChanged,
                         [this](Point p) { published.push_back(p); });
    }
    void glide(Point from, Point to) {
        follow.setDisplayed(from);
        follow.setTarget(to);
        published.clear();
        follow.startTicking();
    }
    double clock = 10;
    PresentationFollowState follow{50};
    std::vector<Point> published;
};

TEST(PresentationFollowState, StartsIdleAtTheOriginWithItsRates) {
    PresentationFollowState follow(50);
    EXPECT_EQ(follow.displayed(), (Point{0, 0}));
    EXPECT_EQ(follow.target(), (Point{0, 0}));
    EXPECT_FALSE(follow.isTicking());
    EXPECT_EQ(follow.stepsPerSecond(), 50);
    EXPECT_EQ(follow.smoothingTimeConstant(), 0.05);
    EXPECT_EQ(follow.tickIntervalMilliseconds(), 20);
}

// One step over `dt` seconds moves the share α = 1 − e^(−dt/τ) of the way,
// with a floor of a quarter refresh interval (0.005 s at 50 steps per second).
TEST(PresentationFollowState, OneStepMovesByTheExponentialShareOfTheElapsedTime) {
    struct Row {
        double dt;
        double alpha;
    };
    const Row rows[] = {{0.0, 0.0952},  {0.002, 0.0952},    {0.005, 0.0952}, {1.0 / 60, 0.2835},
                        {0.02, 0.3297}, {1.0 / 30, 0.4866}, {0.1, 0.8647}};
    for (const Row& row : rows) {
        FollowFixture f;
        f.glide({0, 0}, {100, -200});
        f.clock += row.dt;
        f.follow.tick();
        ASSERT_EQ(f.published.size(), 1u) << "dt " << row.dt;
        EXPECT_NEAR(f.follow.displayed().x, 100 * row.alpha, 0.01) << "dt " << row.dt;
        EXPECT_NEAR(f.follow.displayed().y, -200 * row.alpha, 0.02) << "dt " << row.dt;
        EXPECT_TRUE(f.follow.isTicking());
        EXPECT_EQ(f.follow.lastTickTime(), f.clock);
    }
}

TEST(PresentationFollowState, ALongPauseCoversMoreThanNinetyNinePercentInOneStep) {
    FollowFixture f;
    f.glide({0, 0}, {1000, 0});
    f.clock += 0.24;
    f.follow.tick();
    EXPECT_GT(f.follow.displayed().x, 990);
    EXPECT_LT(f.follow.displayed().x, 1000);
}

TEST(PresentationFollowState, ANearTargetIsSnappedOntoAndStopsTheGlide) {
    FollowFixture f;
    f.glide({10, 10}, {10.2, 10.2}); // 0.28 away
    f.clock += 0.02;
    f.follow.tick();
    EXPECT_EQ(f.follow.displayed(), (Point{10.2, 10.2}));
    EXPECT_EQ(f.published.size(), 1u);
    EXPECT_FALSE(f.follow.isTicking());
}

TEST(PresentationFollowState, AReachedTargetStopsWithoutPublishing) {
    FollowFixture f;
    f.glide({5, 5}, {5, 5});
    f.follow.tick();
    EXPECT_TRUE(f.published.empty());
    EXPECT_FALSE(f.follow.isTicking());
}

TEST(PresentationFollowState, ANewTargetIsApproachedFromWhereThePointIs) {
    FollowFixture f;
    f.glide({0, 0}, {100, 0});
    f.clock += 0.1;
    f.follow.tick();
    const double reached = f.follow.displayed().x;
    f.follow.setTarget({reached, 100});
    f.clock += 0.1;
    f.follow.tick();
    EXPECT_NEAR(f.follow.displayed().x, reached, 1e-9);
    EXPECT_NEAR(f.follow.displayed().y, 86.47, 0.01);
}

TEST(PresentationFollowState, StoppingIsHarmlessWhenIdleOrRepeated) {
    PresentationFollowState follow(50);
    follow.stopTicking();
    follow.startTicking();
    EXPECT_TRUE(follow.isTicking());
    follow.stopTicking();
    follow.stopTicking();
    EXPECT_FALSE(follow.isTicking());
    testing::drainEvents();
}

// On the real timer and clock the point arrives exactly at the target and
// the timer stops by itself.
TEST(PresentationFollowState, TheTimerGlidesToTheTargetAndStops) {
    PresentationFollowState follow(50);
    int publications = 0;
    QObject::connect(&follow, &PresentationFollowState::displayedChanged, [&] { ++publications; });
    follow.setDisplayed({0, 0});
    follow.setTarget({300, -40});
    follow.startTicking();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !follow.isTicking(); }, 5000));
    EXPECT_EQ(follow.displayed(), (Point{300, -40}));
    EXPECT_GT(publications, 3);
}

TEST(PresentationFollowState, ReleasingAMovingStateStopsItsTimer) {
    auto follow = std::make_unique<PresentationFollowState>(50);
    follow->setTarget({500, 500});
    follow->startTicking();
    QTest::qWait(30);
    follow.reset();
    // Any step still due finds the state gone.
    QTest::qWait(60);
    // Under the sanitizer build a step reaching the released state fails here.
}

} // namespace
} // namespace vorn
