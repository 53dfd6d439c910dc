#include "CanvasInputTestSupport.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Input/CanvasInputLog.h"

// Inside the helpers' namespace, so their short names stay out of other files.
namespace vorn::inputtest {

namespace {
struct Capture {
    std::vector<Log::Line> lines;
    ScopedLogCapture scope{[this](const Log::Line& l) { lines.push_back(l); }};
};
} // namespace

TEST(CanvasInputLog, TransitionLinesAndLevels) {
    Capture cap;
    const bool was = Log::isEnabled(Log::Level::debug);
    Log::setDebugEnabled(false);
    const std::vector<CanvasInputEffect> none;
    const std::vector<CanvasInputEffect> two{Fx::clearSelection(), Fx::createTextMarkAtLink(L)};

    CanvasInputLog::transition(Ev::pointerMoved({1, 1}), St::idle(), St::idle(), none); // quiet, debug off
    EXPECT_TRUE(cap.lines.empty());

    CanvasInputLog::transition(Ev::pointerMoved({1, 1}), St::marqueeSelect({}),
                               St::marqueeSelect({{}, {1, 1}}), none);
    CanvasInputLog::transition(Ev::pencilMoved({1, 1}, 1), St::idle(), St::idle(), two);
    CanvasInputLog::transition(Ev::pinchEnded(), St::idle(), St::idle(), none);
    CanvasInputLog::transition(Ev::linkEndpointTextRequested(L), St::drawing(DrawingSubstate::inkStroke()),
                               St::idle(), two);
    ASSERT_EQ(cap.lines.size(), 4u);
    for (const auto& l : cap.lines) {
        EXPECT_EQ(l.subsystem, "com.vorn.canvas.input");
        EXPECT_EQ(l.category, "transition");
        EXPECT_EQ(l.level, Log::Level::defaultLevel);
    }
    EXPECT_EQ(cap.lines[0].message, "pointerMoved | marqueeSelect -> marqueeSelect");
    EXPECT_EQ(cap.lines[2].message, "pinchEnded | idle -> idle");
    EXPECT_EQ(cap.lines[3].message,
              "linkEndpointTextRequested | drawing -> idle | clearSelection, createTextMarkAtLink");

    Log::setDebugEnabled(true);
    CanvasInputLog::transition(Ev::fingerMoved({1, 1}, 1), St::idle(), St::idle(), none);
    Log::setDebugEnabled(was);
    ASSERT_EQ(cap.lines.size(), 5u);
    EXPECT_EQ(cap.lines[4].level, Log::Level::debug);
    EXPECT_EQ(cap.lines[4].message, "fingerMoved | idle -> idle");
}

TEST(CanvasInputLog, PerfPhaseRawValues) {
    EXPECT_EQ(CanvasInputLog::perfPhaseFromRawValue("hitTest"), CanvasInputLog::PerfPhase::hitTest);
    EXPECT_EQ(CanvasInputLog::perfPhaseFromRawValue("reduce"), CanvasInputLog::PerfPhase::reduce);
    EXPECT_EQ(CanvasInputLog::perfPhaseFromRawValue("Reduce"), std::nullopt);
    EXPECT_EQ(CanvasInputLog::rawValue(CanvasInputLog::PerfPhase::hitTest), "hitTest");
}

TEST(CanvasInputLog, MeasuringNestsWithDistinctIntervals) {
    Capture cap;
    const bool was = Log::isEnabled(Log::Level::debug);
    Log::setDebugEnabled(true);
    int runs = 0;
    const int v = CanvasInputLog::measuring(CanvasInputLog::PerfPhase::reduce, [&] {
        ++runs;
        return CanvasInputLog::measuring(CanvasInputLog::PerfPhase::hitTest, [&] {
            ++runs;
            return 42;
        });
    });
    Log::setDebugEnabled(was);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(cap.lines.size(), 4u);
    for (const auto& l : cap.lines)
        EXPECT_EQ(l.category, "perf");
    // begin outer, begin inner, end inner, end outer; ids pair up.
    auto id = [](const std::string& m) { return m.substr(0, m.rfind(' ')).substr(m.find(' ', 12) + 1); };
    EXPECT_EQ(cap.lines[0].message.rfind("canvasInput begin ", 0), 0u);
    EXPECT_EQ(cap.lines[3].message.rfind("canvasInput end ", 0), 0u);
    EXPECT_EQ(id(cap.lines[0].message), id(cap.lines[3].message));
    EXPECT_EQ(id(cap.lines[1].message), id(cap.lines[2].message));
    EXPECT_NE(id(cap.lines[0].message), id(cap.lines[1].message));
}

} // namespace vorn::inputtest
