#include "CanvasInputTestSupport.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Input/CanvasGestureCoordinator.h"

// Inside the helpers' namespace, so their short names stay out of other files.
namespace vorn::inputtest {

namespace {

// Records every callback in order as one text per call.
struct CoordinatorCallRecorder {
    std::vector<std::string> calls;
    void attach(CanvasGestureCoordinator& g) {
        g.effectHandler = [this](const CanvasInputEffect& e) {
            calls.push_back("effect " + std::string(caseName(e)));
        };
        g.onCreationKindChanged = [this](std::optional<RectangleCreationKind> k) {
            calls.push_back("kind " + (k ? std::string(caseName(*k)) : std::string("none")));
        };
        g.onModifierArmed = [this](Point p) { calls.push_back("armed " + describe(p)); };
        g.onModifierDisarmed = [this] { calls.push_back("disarmed"); };
        g.onOverlayChanged = [this](const CanvasInputOverlay& o) {
            calls.push_back(o == CanvasInputOverlay{} ? "overlay none" : "overlay");
        };
    }
};

std::vector<Log::Line> capturedTransitions(const std::vector<Log::Line>& lines) {
    std::vector<Log::Line> out;
    for (const auto& l : lines)
        if (l.category == "transition")
            out.push_back(l);
    return out;
}

} // namespace

TEST(CanvasGestureCoordinator, UnchangedEventCallsNothing) {
    CanvasGestureCoordinator g(ctx());
    CoordinatorCallRecorder r;
    r.attach(g);
    g.pointerMoved({1, 1});
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(g.state(), St::idle());
}

TEST(CanvasGestureCoordinator, SpaceBarFromEitherSide) {
    CanvasGestureCoordinator held(with(ctx(), [](auto& c) { c.isSpaceHeld = true; }));
    EXPECT_TRUE(held.context().isSpaceHeld);
    CanvasGestureCoordinator g(ctx());
    EXPECT_FALSE(g.context().isSpaceHeld);
    g.isSpaceHeld = true;
    EXPECT_TRUE(g.context().isSpaceHeld);
    g.fingerBegan({2, 3}, HT::node(A), 1);
    EXPECT_EQ(g.state(), St::panning({2, 3}));
}

TEST(CanvasGestureCoordinator, ToolOverrideStandsInForTheContextsTool) {
    CanvasGestureCoordinator g(ctx(DrawingTool::pen));
    g.activeToolOverride = DrawingTool::eraser;
    EXPECT_EQ(g.context().activeTool, DrawingTool::eraser);
    g.pencilBegan({1, 1}, 0.5f, false, HT::background());
    EXPECT_EQ(g.state(), St::drawing(DrawingSubstate::erasing()));
    g.pencilEnded(GestureResult::ink("runtime"));
    g.activeToolOverride.reset();
    EXPECT_EQ(g.context().activeTool, DrawingTool::pen);
}

TEST(CanvasGestureCoordinator, CallbackOrderAndCreationKind) {
    CanvasGestureCoordinator g(ctx(DrawingTool::pen));
    CoordinatorCallRecorder r;
    r.attach(g);
    g.keyDown(MarqueeKeyAction::createNode);
    g.pointerBegan({10, 10}, HT::background());
    g.pointerMoved({20, 20});
    g.pointerEnded({20, 20}, HT::background(), true);
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"kind node", "overlay", "overlay", "kind none", "overlay none",
                                        "effect createNodeFromRect", "effect restoreTool"}));
}

TEST(CanvasGestureCoordinator, KeyDuringCreationCancelsFirst) {
    std::vector<Log::Line> lines;
    ScopedLogCapture capture([&](const Log::Line& l) { lines.push_back(l); });
    CanvasGestureCoordinator g(ctx(DrawingTool::pen));
    CoordinatorCallRecorder r;
    r.attach(g);
    g.keyDown(MarqueeKeyAction::createNode);
    ASSERT_EQ(capturedTransitions(lines).size(), 1u);
    g.keyDown(MarqueeKeyAction::createGroup);
    auto t = capturedTransitions(lines);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].message, "gestureCancelled | rectangleCreation -> idle | restoreTool");
    EXPECT_EQ(t[2].message, "keyDown | idle -> rectangleCreation");
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"kind node", "kind none", "effect restoreTool", "kind region"}));
}

TEST(CanvasGestureCoordinator, ModifierArmedOnlyByHold) {
    std::vector<Log::Line> lines;
    ScopedLogCapture capture([&](const Log::Line& l) { lines.push_back(l); });
    CanvasGestureCoordinator g(ctx(DrawingTool::pen, false));
    CoordinatorCallRecorder r;
    r.attach(g);
    g.fingerBegan({10, 10}, HT::background(), 1);
    g.holdTimerFired({11, 10}, 1);
    EXPECT_EQ(g.state(), St::modifierActive(ModifierSubstate::held()));
    g.pencilBegan({0, 0}, 1, false, HT::background());
    g.pencilMoved({5, 0}, 1);
    EXPECT_EQ(g.lassoPath(), (std::vector<Point>{{0, 0}, {5, 0}}));
    g.pencilEnded(GestureResult::ink("s"));
    EXPECT_TRUE(g.lassoPath().empty());
    g.fingerEnded({11, 10}, HT::background(), false);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"armed (11, 10)", "disarmed"}));

    std::vector<std::string> holds;
    for (const auto& l : lines)
        if (l.category == "hold")
            holds.push_back(l.message);
    ASSERT_EQ(holds.size(), 4u);
    EXPECT_EQ(holds[0].rfind("fingerBegan target background, fingers 1", 0), 0u);
    EXPECT_EQ(holds[1].rfind("fired at world (11, 10), state interactionPending", 0), 0u);
    EXPECT_EQ(holds[2], "armed at world (11, 10)");
    EXPECT_EQ(holds[3], "disarmed");

    // Entering the modifier by another event reports nothing.
    CanvasGestureCoordinator other(ctx());
    CoordinatorCallRecorder r2;
    r2.attach(other);
    other.fingerCancelled();
    EXPECT_TRUE(r2.calls.empty());
}

TEST(CanvasGestureCoordinator, StateAdvancesWithoutHandlersAndReentrancySeesNewState) {
    CanvasGestureCoordinator g(ctx(DrawingTool::pen));
    g.pencilBegan({0, 0}, 1, false, HT::background());
    g.pencilEnded(GestureResult::circle({{0, 0}, {4, 4}}));
    EXPECT_EQ(g.state(), St::gestureCommitting(GestureResult::circle({{0, 0}, {4, 4}})));

    std::vector<std::string> seen;
    g.effectHandler = [&](const CanvasInputEffect& e) {
        seen.push_back(std::string(caseName(e)) + " in " + std::string(caseName(g.state())));
        if (e.is<CanvasInputEffect::CreateNodeFromCircle>())
            g.gestureCommitCompleted();
    };
    g.gestureCommitCompleted();
    g.pencilBegan({0, 0}, 1, false, HT::background());
    g.pencilEnded(GestureResult::circle({{0, 0}, {4, 4}}));
    EXPECT_EQ(seen, (std::vector<std::string>{"discardInkStroke in gestureCommitting",
                                              "createNodeFromCircle in gestureCommitting"}));
    EXPECT_EQ(g.state(), St::idle());
}

TEST(CanvasGestureCoordinator, ProviderIsAskedForEveryEvent) {
    int calls = 0;
    CanvasGestureCoordinator g([&] {
        ++calls;
        return ctx(calls == 1 ? DrawingTool::eraser : DrawingTool::lasso);
    });
    g.pencilBegan({0, 0}, 1, false, HT::background());
    EXPECT_EQ(g.state(), St::drawing(DrawingSubstate::erasing()));
    g.pencilBegan({1, 1}, 1, false, HT::background());
    EXPECT_EQ(g.state(), St::drawing(DrawingSubstate::lassoStroke({{1, 1}})));
    EXPECT_EQ(g.lassoPath(), (std::vector<Point>{{1, 1}}));
}

} // namespace vorn::inputtest
