// The canvas runtime with recording ports and fake views: live ink capture,
// commit and cancel, erasing, tool settings, the viewport and zoom gestures,
// the order of outputs, ink changes from handlers, and views that go away.

#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace vorn {
namespace {

using PE = CanvasInputPresentationEvent;
using O = CanvasMetalRuntimeOutput;
using StrokeGeometry::Sample;

constexpr std::int64_t wallClockMs = 1'765'000'000'123;

CanvasInputRuntimeOutput presentation(decltype(PE::value) value) {
    PE event;
    event.value = std::move(value);
    return CanvasInputRuntimeOutput::presentation(event);
}

Sample sample(double x, double y, std::int64_t tMs = 0) {
    return Sample{Point{x, y}, 1.0f, tMs, std::nullopt, std::nullopt};
}

InkStroke lineStroke(const QString& id, Point from, Point to) {
    InkStroke stroke;
    stroke.id = id;
    stroke.width = 4;
    stroke.toolType = QStringLiteral("pen");
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        stroke.samples.push_back(sample(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, i));
    }
    return stroke;
}

struct CanvasMetalRuntimeTests : ::testing::Test {
    CanvasMetalRuntime runtime;
    std::vector<O> outputs;
    // One line per port call, in order.
    std::vector<std::string> portCalls;
    SharedInkStrokeList lastRendered;
    int nextID = 0;

    CanvasMetalRuntimeTests() {
        runtime.deletedAtMs = [] { return wallClockMs; };
        runtime.makeStrokeID = [this] { return QStringLiteral("stroke-%1").arg(++nextID); };
        runtime.outputHandler = [this](const O& output) { outputs.push_back(output); };
        CanvasMetalRuntimePorts ports;
        ports.renderInk = [this](const SharedInkStrokeList& strokes) {
            lastRendered = strokes;
            portCalls.push_back("renderInk " + std::to_string(strokes->size()));
        };
        ports.setViewport = [this](double z, Point p) {
            portCalls.push_back("setViewport " + describe(z, p));
        };
        ports.setSelectionTranslation = [this](const QSet<QString>& ids, Point) {
            portCalls.push_back("setSelectionTranslation " + std::to_string(ids.size()));
        };
        ports.settleViewport = [this](double z, Point p) {
            portCalls.push_back("settleViewport " + describe(z, p));
        };
        ports.beginLiveInk = [this](InkColor c, double w) {
            portCalls.push_back("beginLiveInk a=" + std::to_string(c.a) + " w=" + std::to_string(w));
        };
        ports.appendLiveInk = [this](const Sample& s) {
            portCalls.push_back("appendLiveInk " + std::to_string(int(s.point.x)));
        };
        ports.finishLiveInk = [this] { portCalls.push_back("finishLiveInk"); };
        runtime.installPorts(ports);
        portCalls.clear();
    }

    static std::string describe(double z, Point p) {
        return std::to_string(z).substr(0, 4) + " " + std::to_string(int(std::lround(p.x))) + "," +
               std::to_string(int(std::lround(p.y)));
    }

    std::vector<std::string> outputNames() const {
        std::vector<std::string> names;
        for (const O& o : outputs)
            names.emplace_back(o.caseName());
        return names;
    }

    void clear() {
        outputs.clear();
        portCalls.clear();
    }

    void loadStrokes(const std::vector<InkStroke>& strokes) {
        runtime.setInkSync(InkSyncContract::fromSnapshot(strokes));
        runtime.reloadInk(false);
        clear();
    }

    void pencilBegan(DrawingTool tool, Sample s) { runtime.handle(presentation(PE::PencilBegan{s, tool})); }
    void pencilMoved(Sample s) { runtime.handle(presentation(PE::PencilMoved{s})); }
    void pencilEnded() { runtime.handle(presentation(PE::PencilEnded{})); }
    void pencilCancelled() { runtime.handle(presentation(PE::PencilCancelled{})); }
};

TEST_F(CanvasMetalRuntimeTests, APenStrokeIsCapturedLiveAndCommittedWhenThePencilLifts) {
    QSignalSpy inkChanges(&runtime, &CanvasMetalRuntime::inkDidChange);
    pencilBegan(DrawingTool::pen, sample(10, 10, 5));
    pencilMoved(sample(20, 10, 21));
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"inkCaptureBegan", "inkCaptureSampled"}));
    EXPECT_EQ(*outputs[0].as<O::InkCaptureBegan>(), (O::InkCaptureBegan{sample(10, 10, 5)}));
    EXPECT_EQ(portCalls, (std::vector<std::string>{"beginLiveInk a=1.000000 w=2.000000", "appendLiveInk 10",
                                                   "appendLiveInk 20"}));
    ASSERT_TRUE(runtime.inkStore().activeCapture());
    EXPECT_EQ(inkChanges.count(), 0);

    clear();
    pencilEnded();
    // Committed here, so the coordinator sees the change and not the lift.
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"inkChanged"}));
    EXPECT_EQ(portCalls, (std::vector<std::string>{"finishLiveInk", "renderInk 1"}));
    EXPECT_EQ(inkChanges.count(), 1);
    EXPECT_FALSE(runtime.inkStore().activeCapture());

    ASSERT_EQ(runtime.inkStore().strokes().size(), 1u);
    const InkStroke& stroke = runtime.inkStore().strokes()[0].stroke();
    EXPECT_EQ(stroke.id, "stroke-1");
    EXPECT_EQ(stroke.toolType, "pen");
    EXPECT_EQ(stroke.samples, (std::vector<Sample>{sample(10, 10, 5), sample(20, 10, 21)}));
    // The creation time is the wall clock at the start of capture, not a sample's input time.
    EXPECT_EQ(stroke.createdAtMs, wallClockMs);
    const auto* changed = outputs[0].as<O::InkChanged>();
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->inkSync, runtime.inkSync());
    ASSERT_EQ(changed->inkSync.strokes.count("stroke-1"), 1u);
    EXPECT_EQ(changed->inkSync.strokes.at("stroke-1").createdAtMs, wallClockMs);
    ASSERT_TRUE(changed->change.undoIntent);
    EXPECT_EQ(changed->change.undoIntent->action, InkUndoAction::drawStroke);
}

TEST_F(CanvasMetalRuntimeTests, CancellingOrDiscardingAStrokeDropsItWithoutAChange) {
    pencilBegan(DrawingTool::marker, sample(0, 0));
    clear();
    pencilCancelled();
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"inkCaptureCancelled"}));
    EXPECT_EQ(portCalls, (std::vector<std::string>{"finishLiveInk", "renderInk 0"}));
    EXPECT_FALSE(runtime.inkStore().activeCapture());
    EXPECT_TRUE(runtime.inkSync().strokes.empty());

    pencilBegan(DrawingTool::pen, sample(0, 0));
    clear();
    const auto discard = CanvasInputRuntimeOutput::effect(CanvasInputEffects::discardInkStroke());
    runtime.handle(discard);
    // The discard is applied and then still reaches the coordinator.
    EXPECT_EQ(outputs, (std::vector<O>{O{O::Application{discard}}}));
    EXPECT_EQ(portCalls, (std::vector<std::string>{"finishLiveInk", "renderInk 0"}));
    EXPECT_FALSE(runtime.inkStore().activeCapture());
    EXPECT_TRUE(runtime.inkStore().strokes().empty());
}

TEST_F(CanvasMetalRuntimeTests, ACommitEffectCommitsOnlyTheOpenCaptureItNames) {
    const auto commitOther = CanvasInputRuntimeOutput::effect(CanvasInputEffects::commitInkStroke("other"));
    runtime.handle(commitOther);
    EXPECT_EQ(outputs, (std::vector<O>{O{O::Application{commitOther}}}));

    pencilBegan(DrawingTool::pen, sample(0, 0));
    pencilMoved(sample(5, 0));
    clear();
    runtime.handle(commitOther);
    EXPECT_EQ(outputs, (std::vector<O>{O{O::Application{commitOther}}}));
    EXPECT_TRUE(runtime.inkStore().activeCapture());
    EXPECT_TRUE(portCalls.empty());

    clear();
    runtime.handle(CanvasInputRuntimeOutput::effect(CanvasInputEffects::commitInkStroke("stroke-1")));
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"inkChanged"}));
    EXPECT_EQ(runtime.inkStore().strokes().size(), 1u);

    // A lift with nothing captured is the coordinator's.
    clear();
    pencilEnded();
    EXPECT_EQ(outputs, (std::vector<O>{O{O::Application{presentation(PE::PencilEnded{})}}}));
}

TEST_F(CanvasMetalRuntimeTests, ANewStrokeReplacesACaptureStillOpen) {
    pencilBegan(DrawingTool::pen, sample(0, 0));
    pencilBegan(DrawingTool::pen, sample(50, 50));
    pencilEnded();
    ASSERT_EQ(runtime.inkStore().strokes().size(), 1u);
    EXPECT_EQ(runtime.inkStore().strokes()[0].id(), "stroke-2");
}

TEST_F(CanvasMetalRuntimeTests, LiveInkTakesColourAndWidthFromTheToolSettings) {
    runtime.inkColors[DrawingTool::highlighter] = InkColor{1, 0.8, 0, 1};
    runtime.inkColors[DrawingTool::pen] = InkColor{0.2, 0.4, 0.6, 0.1};
    runtime.inkWidths[DrawingTool::pen] = 3.5;
    struct Row {
        DrawingTool tool;
        InkColor color;
        double width;
    };
    const Row rows[] = {
        {DrawingTool::highlighter, {1, 0.8, 0, 0.35}, 12}, // alpha from the tool, whatever is stored
        {DrawingTool::pen, {0.2, 0.4, 0.6, 1}, 3.5},
        {DrawingTool::marker, {0, 0, 0, 1}, 8}, // no colour: black
        {DrawingTool::pencil, {0, 0, 0, 1}, 2}, // its 1.5 rounds up to 2
        {DrawingTool::text, {0, 0, 0, 1}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(rawValue(row.tool));
        pencilBegan(row.tool, sample(0, 0));
        const auto& capture = runtime.inkStore().activeCapture();
        ASSERT_TRUE(capture);
        EXPECT_EQ(capture->color, row.color);
        EXPECT_EQ(capture->width, row.width);
        EXPECT_EQ(capture->toolType, QString::fromLatin1(rawValue(row.tool)));
        pencilCancelled();
    }
}

TEST_F(CanvasMetalRuntimeTests, ToolsThatDrawNothingAreDroppedAndTheLassoIsForwarded) {
    for (DrawingTool tool : {DrawingTool::cursor, DrawingTool::createNode, DrawingTool::createGroup}) {
        pencilBegan(tool, sample(0, 0));
        EXPECT_TRUE(outputs.empty()) << rawValue(tool);
        EXPECT_TRUE(portCalls.empty()) << rawValue(tool);
    }
    pencilBegan(DrawingTool::lasso, sample(0, 0));
    pencilMoved(sample(4, 4));
    pencilCancelled();
    EXPECT_EQ(outputs, (std::vector<O>{
                           O{O::Application{presentation(PE::PencilBegan{sample(0, 0), DrawingTool::lasso})}},
                           O{O::Application{presentation(PE::PencilMoved{sample(4, 4)})}},
                           O{O::Application{presentation(PE::PencilCancelled{})}}}));
    EXPECT_FALSE(runtime.inkStore().activeCapture());
}

TEST_F(CanvasMetalRuntimeTests, TheEraserErasesAtItsWorldRadiusAndEndsWithOneChange) {
    loadStrokes({lineStroke("a", {0, 0}, {200, 0}), lineStroke("b", {0, 100}, {200, 100})});
    runtime.setViewport(2, {});
    runtime.eraserSize = EraserSize::wide;
    EXPECT_EQ(runtime.eraserRadiusWorld(), 20);
    clear();

    pencilBegan(DrawingTool::eraser, sample(100, 100));
    EXPECT_TRUE(runtime.inkStore().isErasing());
    ASSERT_EQ(outputNames(), (std::vector<std::string>{"inkChanged", "eraserPreviewChanged"}));
    EXPECT_EQ(*outputs[1].as<O::EraserPreviewChanged>(), (O::EraserPreviewChanged{{100, 100}, 20}));
    EXPECT_FALSE(runtime.inkSync().strokes.count("b"));
    EXPECT_EQ(runtime.inkSync().tombstones.at("b").deletedAtMs, wallClockMs);

    clear();
    pencilMoved(sample(100, 500)); // nothing there: only the preview moves
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"eraserPreviewChanged"}));

    clear();
    pencilEnded();
    ASSERT_EQ(outputNames(), (std::vector<std::string>{"inkChanged", "eraserPreviewEnded"}));
    const auto& whole = outputs[0].as<O::InkChanged>()->change;
    ASSERT_TRUE(whole.undoIntent);
    EXPECT_EQ(whole.undoIntent->action, InkUndoAction::eraseInk);
    EXPECT_FALSE(runtime.inkStore().isErasing());
    EXPECT_TRUE(runtime.inkStore().indexOf("a"));
}

TEST_F(CanvasMetalRuntimeTests, ACancelledEraseBringsTheErasedInkBack) {
    loadStrokes({lineStroke("a", {0, 0}, {200, 0})});
    pencilBegan(DrawingTool::eraser, sample(100, 0));
    EXPECT_FALSE(runtime.inkStore().indexOf("a"));
    clear();
    pencilCancelled();
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"inkChanged", "eraserPreviewEnded"}));
    EXPECT_EQ(portCalls.back(), "renderInk 1");
    EXPECT_TRUE(runtime.inkStore().indexOf("a"));
    EXPECT_EQ(runtime.inkSync().inkStrokes().size(), 1u);
    // No capture output ever comes from the eraser.
    for (const O& o : outputs)
        EXPECT_EQ(o.as<O::InkCaptureCancelled>(), nullptr);
}

TEST_F(CanvasMetalRuntimeTests, AViewportAlreadyStoredChangesNothing) {
    runtime.setViewport(1, {});
    runtime.handle(presentation(PE::ViewportPan{Size{0, 0}}));
    EXPECT_TRUE(outputs.empty());
    EXPECT_TRUE(portCalls.empty());
}

TEST_F(CanvasMetalRuntimeTests, EveryWayOfZoomingKeepsTheZoomWithinItsLimits) {
    struct Row {
        const char* name;
        std::function<void(CanvasMetalRuntime&, double)> zoom;
    };
    const Row rows[] = {
        {"setViewport", [](CanvasMetalRuntime& r, double s) { r.setViewport(s, r.panOffset()); }},
        {"viewportZoom",
         [](CanvasMetalRuntime& r, double s) {
             r.handle(presentation(PE::ViewportZoom{s, {}}));
         }},
        {"viewportTransform",
         [](CanvasMetalRuntime& r, double s) {
             r.handle(presentation(PE::ViewportTransform{s, {}, {}}));
         }},
        {"scroll host",
         [](CanvasMetalRuntime& r, double s) {
             r.handleScrollHostOutput({CanvasScrollPhysicsHost::Output::Zoom{s, {}}});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.zoom(runtime, 0.3);
        EXPECT_EQ(runtime.zoomScale(), 0.4);
        row.zoom(runtime, 7);
        EXPECT_EQ(runtime.zoomScale(), 5);
        runtime.setViewport(1, {});
    }
}

TEST_F(CanvasMetalRuntimeTests, ZoomingKeepsTheWorldPointUnderTheAnchor) {
    runtime.setViewport(2, {100, 50});
    const Point anchor{300, 250};
    const Point worldBefore = (anchor - runtime.panOffset()) / runtime.zoomScale();
    runtime.handle(presentation(PE::ViewportZoom{4, anchor}));
    EXPECT_EQ(runtime.zoomScale(), 4);
    const Point worldAfter = (anchor - runtime.panOffset()) / runtime.zoomScale();
    EXPECT_NEAR(worldAfter.x, worldBefore.x, 1e-9);
    EXPECT_NEAR(worldAfter.y, worldBefore.y, 1e-9);

    // A transform places the given world point at the given view point.
    runtime.handle(presentation(PE::ViewportTransform{2.5, {400, 300}, {10, 20}}));
    EXPECT_EQ(runtime.panOffset(), (Point{375, 250}));
    clear();
    runtime.handle(presentation(PE::ViewportPan{Size{5, -5}}));
    EXPECT_EQ(outputs, (std::vector<O>{O{O::ViewportChanged{2.5, {380, 245}}}}));
    EXPECT_EQ(portCalls,
              (std::vector<std::string>{"setViewport 2.50 380,245", "settleViewport 2.50 380,245"}));
}

TEST_F(CanvasMetalRuntimeTests, DuringAZoomGestureTheLayersFollowAndSettleOnlyAtTheEnd) {
    runtime.handle(presentation(PE::ViewportZoomBegan{}));
    runtime.handle(presentation(PE::ViewportZoomBegan{})); // a second start changes nothing
    EXPECT_TRUE(runtime.isZoomGestureActive());
    runtime.handle(presentation(PE::ViewportZoom{2, {}}));
    runtime.handle(presentation(PE::ViewportZoom{3, {}}));
    runtime.handle(presentation(PE::ViewportZoomEnded{}));
    runtime.handle(presentation(PE::ViewportZoomEnded{})); // nothing without a running gesture
    EXPECT_FALSE(runtime.isZoomGestureActive());
    EXPECT_EQ(portCalls, (std::vector<std::string>{"setViewport 2.00 0,0", "setViewport 3.00 0,0",
                                                   "settleViewport 3.00 0,0"}));
    EXPECT_EQ(outputs,
              (std::vector<O>{O{O::ViewportZoomGestureChanged{true}}, O{O::ViewportChanged{2, {}}},
                              O{O::ViewportChanged{3, {}}}, O{O::ViewportZoomGestureChanged{false}}}));
}

TEST_F(CanvasMetalRuntimeTests, DragsResizesAndOtherEffectsPassThroughInArrivalOrder) {
    const std::vector<CanvasInputRuntimeOutput> inputs{
        presentation(PE::DragBegan{DragTarget{}, {1, 1}}),
        presentation(PE::DragChanged{DragTarget{}, {1, 0}, {2, 1}}),
        CanvasInputRuntimeOutput::effect(CanvasInputEffects::clearSelection()),
        presentation(PE::DragEnded{DragTarget{}, {2, 1}}),
        presentation(PE::ResizeCancelled{CanvasInputResizeTarget{}}),
    };
    std::vector<O> expected;
    for (const auto& input : inputs) {
        runtime.handle(input);
        expected.push_back(O{O::Application{input}});
    }
    EXPECT_EQ(outputs, expected);
    EXPECT_TRUE(portCalls.empty());
}

TEST_F(CanvasMetalRuntimeTests, WithoutAHandlerNothingIsReportedButInkStillChanges) {
    runtime.outputHandler = {};
    pencilBegan(DrawingTool::pen, sample(0, 0));
    pencilEnded();
    EXPECT_EQ(runtime.inkStore().strokes().size(), 1u);
    EXPECT_TRUE(outputs.empty());
}

TEST_F(CanvasMetalRuntimeTests, HandlerChangesMirrorIntoTheContractWithoutAnInkChangedReport) {
    loadStrokes({lineStroke("a", {0, 0}, {10, 0}), lineStroke("b", {0, 10}, {10, 10})});
    QSignalSpy inkChanges(&runtime, &CanvasMetalRuntime::inkDidChange);

    runtime.applyInkMutations({InkMutation::deletion("a")});
    EXPECT_TRUE(outputs.empty());
    EXPECT_EQ(inkChanges.count(), 1);
    EXPECT_EQ(portCalls, (std::vector<std::string>{"renderInk 1"}));
    EXPECT_EQ(runtime.inkSync().tombstones.at("a").deletedAtMs, wallClockMs);

    clear();
    runtime.discardUnpublishedStroke("b");
    EXPECT_EQ(inkChanges.count(), 1); // discarding fires nothing
    EXPECT_EQ(portCalls, (std::vector<std::string>{"renderInk 0"}));
    EXPECT_FALSE(runtime.inkSync().tombstones.count("b"));
    EXPECT_TRUE(runtime.inkSync().inkStrokes().empty());

    clear();
    runtime.commitInkChange(InkStoreChange::none());
    EXPECT_TRUE(outputs.empty());
    EXPECT_TRUE(portCalls.empty());
    EXPECT_EQ(inkChanges.count(), 1);
}

TEST_F(CanvasMetalRuntimeTests, ReloadingFromSyncKeepsTheSelectionAndAFullReloadClearsIt) {
    loadStrokes({lineStroke("a", {0, 0}, {10, 0})});
    runtime.inkStore().setSelection({"a"});
    runtime.reloadInk(true);
    EXPECT_EQ(runtime.inkStore().selectedStrokeIDs(), QSet<QString>{"a"});
    EXPECT_EQ(portCalls, (std::vector<std::string>{"renderInk 1", "setSelectionTranslation 0"}));
    runtime.reloadInk(false);
    EXPECT_TRUE(runtime.inkStore().selectedStrokeIDs().isEmpty());
}

TEST_F(CanvasMetalRuntimeTests, InstallingPortsPushesTheCurrentState) {
    runtime.setViewport(2, {3, 4});
    clear();
    runtime.installPorts(runtime.ports());
    EXPECT_EQ(portCalls, (std::vector<std::string>{"renderInk 0", "setSelectionTranslation 0",
                                                   "setViewport 2.00 3,4", "settleViewport 2.00 3,4"}));
    EXPECT_TRUE(outputs.empty());
}

// ---- Views ----

class FakeLayerStack final : public QObject, public CanvasRuntimeLayerStack {
public:
    std::vector<std::string>* calls;
    double geometryZoomScale = 1;
    double zoomScale = 1;
    explicit FakeLayerStack(std::vector<std::string>* log) : calls(log) {}
    QObject* runtimeLayerObject() override { return this; }
    void setViewport(double z, Point) override {
        zoomScale = z;
        calls->push_back("stack.setViewport");
    }
    void setStrokes(const SharedInkStrokeList& s) override {
        calls->push_back("stack.setStrokes " + std::to_string(s->size()));
    }
    void setSelectionTranslation(const QSet<QString>&, Point) override {
        calls->push_back("stack.setSelectionTranslation");
    }
    void settleInkGeometry() override {
        if (geometryZoomScale != zoomScale) {
            geometryZoomScale = zoomScale;
            calls->push_back("stack.rebuildGeometry");
        }
    }
    void beginLiveStroke(InkColor, double) override { calls->push_back("stack.beginLiveStroke"); }
    void appendLiveSample(const Sample&) override { calls->push_back("stack.appendLiveSample"); }
    void finishLiveStroke() override { calls->push_back("stack.finishLiveStroke"); }
};

class FakeInputView final : public QObject, public CanvasRuntimeInputView {
public:
    std::function<void(const CanvasInputRuntimeOutput&)> handler;
    bool interactive = true;
    int zoomFinishes = 0;
    QObject* runtimeInputObject() override { return this; }
    void setRuntimeOutputHandler(std::function<void(const CanvasInputRuntimeOutput&)> h) override {
        handler = std::move(h);
    }
    void setUserInteractionEnabled(bool enabled) override { interactive = enabled; }
    void finishZoomGesture() override { ++zoomFinishes; }
    void writeAtLinkRequested(const QUuid&) override {}
};

TEST_F(CanvasMetalRuntimeTests, InstalledViewsAreDrivenThroughThePortsAndFeedTheRuntime) {
    std::vector<std::string> calls;
    FakeLayerStack stack(&calls);
    FakeInputView view;
    CanvasScrollPhysicsHost host;
    host.resize(800, 600);
    runtime.install(&stack, &view, &host);
    EXPECT_EQ(calls, (std::vector<std::string>{"stack.setStrokes 0", "stack.setSelectionTranslation",
                                               "stack.setViewport", "stack.setViewport"}));
    EXPECT_EQ(runtime.installedInputView(), &view);

    calls.clear();
    ASSERT_TRUE(view.handler);
    view.handler(presentation(PE::PencilBegan{sample(0, 0), DrawingTool::pen}));
    view.handler(presentation(PE::PencilMoved{sample(3, 0)}));
    view.handler(presentation(PE::PencilEnded{}));
    EXPECT_EQ(calls, (std::vector<std::string>{"stack.beginLiveStroke", "stack.appendLiveSample",
                                               "stack.appendLiveSample", "stack.finishLiveStroke",
                                               "stack.setStrokes 1"}));

    // A settled zoom rebuilds the stroke geometry and moves the scroll host into line.
    calls.clear();
    const Point contentBefore = host.contentOffset();
    view.handler(presentation(PE::ViewportTransform{2, {0, 0}, {-10, -20}}));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"stack.setViewport", "stack.setViewport", "stack.rebuildGeometry"}));
    EXPECT_EQ(host.zoomScale(), 2);
    EXPECT_EQ(host.logicalPanOffset(), (Point{20, 40}));
    EXPECT_EQ(host.contentOffset(), (contentBefore - Point{20, 40}));

    // The scroll host reports into the runtime.
    outputs.clear();
    host.handleScroll(Size{0, 7}, Qt::NoScrollPhase);
    EXPECT_EQ(runtime.panOffset(), (Point{20, 47}));
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"viewportChanged", "viewportActivityChanged"}));

    // endZoomGesture asks the view to finish its own gesture first.
    runtime.beginZoomGesture();
    outputs.clear();
    calls.clear();
    runtime.endZoomGesture();
    EXPECT_EQ(view.zoomFinishes, 1);
    EXPECT_EQ(outputs, (std::vector<O>{O{O::ViewportZoomGestureChanged{false}}}));
    EXPECT_TRUE(calls.empty()); // not settled
}

TEST_F(CanvasMetalRuntimeTests, ASecondInputViewDetachesTheFirst) {
    FakeInputView first;
    FakeInputView second;
    runtime.install(nullptr, &first, nullptr);
    runtime.install(nullptr, &second, nullptr);
    EXPECT_FALSE(first.handler);
    EXPECT_FALSE(first.interactive);
    EXPECT_TRUE(second.handler);
    EXPECT_TRUE(second.interactive);
    // Reinstalling the same view keeps it attached.
    runtime.install(nullptr, &second, nullptr);
    EXPECT_TRUE(second.handler);
    EXPECT_TRUE(second.interactive);
}

TEST_F(CanvasMetalRuntimeTests, PortsDoNothingOnceTheirViewsAreGone) {
    std::vector<std::string> calls;
    auto stack = std::make_unique<FakeLayerStack>(&calls);
    auto view = std::make_unique<FakeInputView>();
    auto host = std::make_unique<CanvasScrollPhysicsHost>();
    runtime.install(stack.get(), view.get(), host.get());
    stack.reset();
    view.reset();
    host.reset();
    calls.clear();

    pencilBegan(DrawingTool::pen, sample(0, 0));
    pencilEnded();
    runtime.setViewport(3, {1, 1});
    runtime.endZoomGesture();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(runtime.installedInputView(), nullptr);
    EXPECT_EQ(runtime.inkStore().strokes().size(), 1u);
    EXPECT_EQ(runtime.zoomScale(), 3);
}

TEST_F(CanvasMetalRuntimeTests, ViewsOutlivingTheRuntimeReachNothing) {
    FakeInputView view;
    CanvasScrollPhysicsHost host;
    host.resize(400, 300);
    {
        CanvasMetalRuntime released;
        released.install(nullptr, &view, &host);
    }
    ASSERT_TRUE(view.handler);
    view.handler(presentation(PE::ViewportPan{Size{3, 3}}));
    // Both still hold callbacks into the released runtime; the sanitizer
    // catches any use of it.
    host.handleScroll(Size{5, 5}, Qt::NoScrollPhase);
    EXPECT_EQ(host.logicalPanOffset(), (Point{5, 5}));
}

TEST_F(CanvasMetalRuntimeTests, AStateStartsWithAnEmptyRuntimeThatDrawsNothing) {
    CanvasMetalRuntime fresh;
    EXPECT_TRUE(fresh.inkStore().strokes().empty());
    EXPECT_EQ(fresh.inkSync(), InkSyncContract{});
    EXPECT_EQ(fresh.zoomScale(), 1);
    EXPECT_EQ(fresh.panOffset(), Point{});
    EXPECT_EQ(fresh.activeInkTool, DrawingTool::pen);
    EXPECT_EQ(fresh.eraserSize, EraserSize::regular);
    const QString id = fresh.makeStrokeID();
    EXPECT_EQ(id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(std::abs(fresh.deletedAtMs() - now), 5000);
}

} // namespace
} // namespace vorn
