#include "VornCore/Canvas/Input/StraightLineGestureHandler.h"

#include "ManualTimerScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;
using vorn::testing::ManualTimerScheduler;

namespace {

struct LineCandidateRecorder final : StraightLineGestureDelegate {
    void straightLineCandidateChanged(const std::optional<ArmedLine>& line) override {
        calls.push_back(line);
    }
    std::vector<std::optional<ArmedLine>> calls;
};

struct Fixture {
    std::shared_ptr<ManualTimerScheduler> clock = std::make_shared<ManualTimerScheduler>();
    StraightLineGestureHandler handler{0.25, 60, 0.92, 4, 8, clock};
    LineCandidateRecorder recorder;

    Fixture() { handler.delegate = &recorder; }

    // Pen down at a, then moves of 5 world points toward b, ending on b.
    void draw(Point a, Point b, double zoom = 1, bool eligible = true) {
        handler.handlePenDown(a, "#FF0000", eligible);
        const double length = a.distance(b);
        const Point step = (b - a) * (5 / length);
        for (int i = 1; i * 5 < length; ++i)
            handler.handleTouchesMoved(a + step * double(i), zoom);
        handler.handleTouchesMoved(b, zoom);
    }
};

} // namespace

TEST(StraightLineGestureHandler, NeedsLengthInViewPoints) {
    struct Row {
        double length, zoom;
        bool offered;
    } rows[] = {{50, 1, false}, {59, 1, false}, {60, 1, true}, {70, 1, true}, {30, 2, true}, {29, 2, false}};
    for (const Row& row : rows) {
        Fixture f;
        f.draw({0, 0}, {row.length, 0}, row.zoom);
        f.clock->fireAll();
        ASSERT_EQ(f.recorder.calls.size(), row.offered ? 1u : 0u) << row.length << " at " << row.zoom;
        if (row.offered) {
            EXPECT_EQ(f.recorder.calls[0], (ArmedLine{{0, 0}, {row.length, 0}, "#FF0000"}));
            EXPECT_EQ(f.handler.offeredLine(), f.recorder.calls[0]);
        }
    }
}

TEST(StraightLineGestureHandler, SnapsToAxes) {
    struct Row {
        Point end, expected;
    } rows[] = {{{100, 10}, {100, 0}},    {{100, 20}, {100, 20}},   {{10, 100}, {0, 100}},
                {{-100, -14}, {-100, 0}}, {{-14, -100}, {0, -100}}, {{70, 70}, {70, 70}}};
    for (const Row& row : rows) {
        Fixture f;
        f.draw({0, 0}, row.end);
        f.clock->fireAll();
        ASSERT_EQ(f.recorder.calls.size(), 1u) << row.end;
        EXPECT_EQ(f.recorder.calls[0]->endWorld, row.expected) << row.end;
        EXPECT_EQ(f.recorder.calls[0]->startWorld, Point(0, 0));
    }
}

TEST(StraightLineGestureHandler, DriftWithdrawsTheOffer) {
    Fixture f;
    f.draw({0, 0}, {100, 0});
    EXPECT_EQ(f.clock->fireAll(), 1);
    ASSERT_EQ(f.recorder.calls.size(), 1u);

    f.handler.handleTouchesMoved({103, 0}, 1); // 3 view points: kept
    EXPECT_EQ(f.recorder.calls.size(), 1u);
    EXPECT_TRUE(f.handler.offeredLine());
    EXPECT_EQ(f.clock->pendingCount(), 0);

    f.handler.handleTouchesMoved({104, 0}, 1); // 4 view points: withdrawn
    ASSERT_EQ(f.recorder.calls.size(), 2u);
    EXPECT_EQ(f.recorder.calls[1], std::nullopt);
    EXPECT_FALSE(f.handler.offeredLine());
    EXPECT_EQ(f.clock->pendingCount(), 1); // the check runs again after the next rest

    EXPECT_EQ(f.clock->fireAll(), 1);
    ASSERT_EQ(f.recorder.calls.size(), 3u);
    EXPECT_EQ(f.recorder.calls[2], (ArmedLine{{0, 0}, {104, 0}, "#FF0000"}));

    // The drift is measured from where the tip rested when the line was offered.
    f.handler.handleTouchesMoved({106, 0}, 1);
    f.handler.handleTouchesMoved({107.9, 0}, 1);
    EXPECT_EQ(f.recorder.calls.size(), 3u);
    f.handler.handleTouchesMoved({102, 0}, 2); // 2 world points at zoom 2
    EXPECT_EQ(f.recorder.calls.size(), 4u);
}

TEST(StraightLineGestureHandler, SmallMovesDoNotDelayTheCheck) {
    Fixture f;
    f.draw({0, 0}, {100, 0});
    const std::size_t scheduled = f.clock->entries.size();
    EXPECT_EQ(f.clock->pendingCount(), 1);
    f.handler.handleTouchesMoved({101, 0}, 1); // 1 view point: rests
    EXPECT_EQ(f.clock->entries.size(), scheduled);
    f.handler.handleTouchesMoved({103, 0}, 1); // 2 view points: restarts the wait
    EXPECT_EQ(f.clock->entries.size(), scheduled + 1);
    EXPECT_EQ(f.clock->pendingCount(), 1);
    EXPECT_EQ(f.clock->entries.back()->seconds, 0.25);
    f.handler.handleTouchesMoved({103.5, 0}, 1);
    EXPECT_EQ(f.clock->entries.size(), scheduled + 1);
}

TEST(StraightLineGestureHandler, CurledStrokesAreNeverOffered) {
    Fixture f;
    f.draw({0, 0}, {100, 0});
    f.handler.handleTouchesMoved({60, 0}, 1);
    f.handler.handleTouchesMoved({40, 0}, 1);
    EXPECT_EQ(f.clock->fireAll(), 1);
    EXPECT_TRUE(f.recorder.calls.empty());
    // A fired check is not repeated by resting moves.
    f.handler.handleTouchesMoved({40.5, 0}, 1);
    EXPECT_EQ(f.clock->pendingCount(), 0);
}

TEST(StraightLineGestureHandler, OtherGestureSuppressesOneCheck) {
    Fixture f;
    bool consumed = true;
    f.handler.isConsumedByOtherGesture = [&] { return consumed; };
    f.draw({0, 0}, {100, 0});
    f.clock->fireAll();
    EXPECT_TRUE(f.recorder.calls.empty());
    consumed = false;
    f.handler.handleTouchesMoved({100.5, 0}, 1); // resting: no new check
    EXPECT_EQ(f.clock->fireAll(), 0);
    f.handler.handleTouchesMoved({102, 0}, 1); // moved: asks again after the rest
    EXPECT_EQ(f.clock->fireAll(), 1);
    EXPECT_EQ(f.recorder.calls.size(), 1u);
}

TEST(StraightLineGestureHandler, LiftAndResetClearSilently) {
    Fixture f;
    f.draw({0, 0}, {100, 0});
    f.clock->fireAll();
    ASSERT_EQ(f.recorder.calls.size(), 1u);
    f.handler.handlePencilLift();
    EXPECT_EQ(f.recorder.calls.size(), 1u);
    EXPECT_FALSE(f.handler.offeredLine());
    EXPECT_FALSE(f.handler.isPenDown());
    EXPECT_FALSE(f.handler.isEligible());
    EXPECT_TRUE(f.handler.pointsWorld().empty());
    EXPECT_FALSE(f.handler.hasStillnessTimer());

    // Moves after the lift are ignored.
    f.handler.handleTouchesMoved({200, 0}, 1);
    EXPECT_TRUE(f.handler.pointsWorld().empty());

    // A pending check dies with a reset.
    f.draw({0, 0}, {100, 0});
    EXPECT_EQ(f.clock->pendingCount(), 1);
    f.handler.reset();
    EXPECT_EQ(f.clock->fireAll(), 0);
    EXPECT_EQ(f.recorder.calls.size(), 1u);
}

TEST(StraightLineGestureHandler, IneligibleStrokesOnlyRecordPoints) {
    Fixture f;
    f.draw({0, 0}, {100, 0}, 1, false);
    EXPECT_EQ(f.handler.pointsWorld().size(), 21u);
    EXPECT_EQ(f.handler.lastZoomScale(), 1);
    EXPECT_TRUE(f.clock->entries.empty());
    EXPECT_TRUE(f.recorder.calls.empty());
    EXPECT_EQ(f.handler.colorHex(), "#FF0000");
}

TEST(StraightLineGestureHandler, CandidateLineWithoutPoints) {
    Fixture f;
    EXPECT_EQ(f.handler.candidateLine(1), std::nullopt);
    EXPECT_EQ(f.handler.colorHex(), "#000000");
}

// The production timer on the Qt event loop: the offer arrives once the loop
// has run for the delay; destroying a handler with a pending timer is safe.
TEST(StraightLineGestureHandler, QtTimerOffersAfterTheDelay) {
    LineCandidateRecorder recorder;
    {
        StraightLineGestureHandler handler(0.01, 60, 0.92, 4, 8);
        handler.delegate = &recorder;
        handler.handlePenDown({0, 0}, "#00FF00", true);
        handler.handleTouchesMoved({50, 0}, 1);
        handler.handleTouchesMoved({100, 0}, 1);
        QElapsedTimer waited;
        waited.start();
        while (recorder.calls.empty() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0], (ArmedLine{{0, 0}, {100, 0}, "#00FF00"}));
        handler.handleTouchesMoved({120, 0}, 1); // withdraws and schedules again
        EXPECT_EQ(recorder.calls.size(), 2u);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls.size(), 2u);
}
