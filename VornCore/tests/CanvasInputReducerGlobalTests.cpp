#include "CanvasInputTestSupport.h"

// Inside the helpers' namespace, so their short names stay out of other files.
namespace vorn::inputtest {

namespace {

const auto resizeTarget =
    CanvasInputResizeTarget::node(A, CanvasInputResizeHandle::right, NodeResizePart::block);
const St panningS = St::panning({1, 2});
const St dragS = St::objectDrag(DragTarget::node(A));
const St resizingS = St::resizing(resizeTarget);
const St marqueeS = St::marqueeSelect({{10, 10}, {30, 40}});
const St committingS = St::gestureCommitting(GestureResult::circle({{0, 0}, {5, 5}}));
const St suppressedS = St::pencilSuppressedAfterModifierCancel();
const St drawingS = St::drawing(DrawingSubstate::inkStroke());

CanvasInputEvent pen(Point w, CanvasInputHitTarget t = HT::background(), bool inBag = false) {
    return Ev::pencilBegan(w, 0.5f, inBag, std::move(t));
}

} // namespace

TEST(CanvasInputReducerGlobal, SimpleStatesInTheDispatch) {
    runRows({
        {"panning ends on finger end", panningS, Ev::fingerEnded({0, 0}, HT::node(A), true), ctx(), idle()},
        {"panning ends on pointer end", panningS, Ev::pointerEnded({0, 0}, HT::background(), false), ctx(),
         idle()},
        {"panning ends on finger cancel", panningS, Ev::fingerCancelled(), ctx(), idle()},
        {"panning ends on middle up", panningS, Ev::middlePointerEnded(), ctx(), idle()},
        {"panning pinch zooms", panningS, Ev::pinchBegan(), ctx(), same(St::zooming())},
        {"panning ignores pinch end", panningS, Ev::pinchEnded(), ctx(), same(panningS)},
        {"drag ends on finger end", dragS, Ev::fingerEnded({0, 0}, HT::background(), false), ctx(), idle()},
        {"drag ends on pointer end", dragS, Ev::pointerEnded({0, 0}, HT::background(), true), ctx(), idle()},
        {"drag ends on finger cancel", dragS, Ev::fingerCancelled(), ctx(), idle()},
        {"drag pinch zooms", dragS, Ev::pinchBegan(), ctx(), same(St::zooming())},
        {"drag ignores finger move", dragS, Ev::fingerMoved({3, 3}, 1), ctx(), same(dragS)},
        {"drag ignores middle up", dragS, Ev::middlePointerEnded(), ctx(), same(dragS)},
        {"drag not ended by pencil end", St::objectDrag(DragTarget::selectedInk()),
         Ev::pencilEnded(GestureResult::ink("s")), ctx(), same(St::objectDrag(DragTarget::selectedInk()))},
        {"resize keeps target on pencil", resizingS, pen({1, 1}), ctx(DrawingTool::pen), same(resizingS)},
        {"resize keeps target on pencil cancel", resizingS, Ev::pencilCancelled(), ctx(), same(resizingS)},
        {"resize ends on pointer end", resizingS, Ev::pointerEnded({0, 0}, HT::background(), true), ctx(),
         idle()},
        {"resize ends on finger end", resizingS, Ev::fingerEnded({0, 0}, HT::background(), true), ctx(),
         idle()},
        {"resize ends on finger cancel", resizingS, Ev::fingerCancelled(), ctx(), idle()},
        {"marquee move replaces current", marqueeS, Ev::pointerMoved({50, 5}), ctx(),
         same(St::marqueeSelect({{10, 10}, {50, 5}}))},
        {"marquee commits with the end point", St::marqueeSelect({{10, 10}, {99, 99}}),
         Ev::pointerEnded({4, 20}, HT::node(A), false), ctx(),
         idle({Fx::commitMarqueeSelection({{4, 10}, {6, 10}})})},
        {"committing completes", committingS, Ev::gestureCommitCompleted(), ctx(), idle()},
        {"committing ignores pointer", committingS, Ev::pointerMoved({1, 1}), ctx(), same(committingS)},
        {"zooming ends on pinch end", St::zooming(), Ev::pinchEnded(), ctx(), idle()},
        {"zooming ignores finger", St::zooming(), Ev::fingerMoved({1, 1}, 2), ctx(), same(St::zooming())},
        {"suppressed ends on pencil end", suppressedS, Ev::pencilEnded(GestureResult::ink("s")), ctx(),
         idle()},
        {"suppressed ends on pencil cancel", suppressedS, Ev::pencilCancelled(), ctx(), idle()},
        {"suppressed ignores pencil move", suppressedS, Ev::pencilMoved({1, 1}, 1), ctx(), same(suppressedS)},
        {"suppressed finger press pends, two fingers and mark ignored", suppressedS,
         Ev::fingerBegan({5, 6}, HT::background(), 2), with(ctx(), [](auto& c) { c.selectedMarkID = M; }),
         same(St::interactionPending(pending(PrimaryInputSource::finger, {5, 6}, HT::background(), false)))},
    });
}

TEST(CanvasInputReducerGlobal, CancelsReturnEveryBusyStateToIdle) {
    for (const auto& s : {panningS, dragS, resizingS, marqueeS, committingS, St::zooming(), drawingS,
                          St::externalDrop({1, 1})}) {
        SCOPED_TRACE(describe(s));
        EXPECT_EQ(CanvasInputMachine::reduce(s, Ev::gestureCancelled(), ctx()), idle());
        EXPECT_EQ(CanvasInputMachine::reduce(s, Ev::dropSessionCancelled(), ctx()), idle());
    }
}

TEST(CanvasInputReducerGlobal, FallbackRows) {
    runRows({
        {"pencil move in idle changes nothing", St::idle(), Ev::pencilMoved({1, 1}, 0.2f), ctx(), idle()},
        {"secondary tap on background does nothing", dragS, Ev::secondaryTapped(HT::background(), {1, 1}),
         ctx(), same(dragS)},
        {"secondary tap on selected ink does nothing", St::idle(),
         Ev::secondaryTapped(HT::selectedInk(), {1, 1}), ctx(), idle()},
        {"secondary tap on a label keeps the state", panningS, Ev::secondaryTapped(HT::linkLabel(L), {3, 4}),
         ctx(), Out(panningS, {Fx::showContextMenu(CanvasInputContextMenuTarget::link(L), {3, 4})})},
        {"drop entered from any state", drawingS, Ev::dropSessionEntered({8, 9}), ctx(),
         same(St::externalDrop({8, 9}))},
        {"write at link from drawing", drawingS, Ev::linkEndpointTextRequested(L), ctx(),
         idle({Fx::clearSelection(), Fx::createTextMarkAtLink(L)})},
        {"pencil cancel in panning", panningS, Ev::pencilCancelled(), ctx(), idle()},
        {"key in drawing is ignored", drawingS, Ev::keyDown(MarqueeKeyAction::createNode), ctx(),
         same(drawingS)},
    });
}

TEST(CanvasInputReducerGlobal, PencilBeganRules) {
    auto bag = with(ctx(DrawingTool::pen), [](auto& c) { c.hasSelectionBag = true; });
    auto markSelected = with(ctx(DrawingTool::pen), [](auto& c) { c.selectedMarkID = M; });
    auto writingSelected = with(ctx(DrawingTool::pen), [](auto& c) { c.selectedWritingIDs = {X}; });
    auto nodeSelected = with(ctx(DrawingTool::pen), [](auto& c) { c.selectedNodeID = A; });
    auto textBag = with(ctx(DrawingTool::text), [](auto& c) { c.hasSelectionBag = true; });
    runRows({
        {"inside the bag drags ink", St::idle(), pen({1, 1}, HT::node(A), true), bag,
         same(St::objectDrag(DragTarget::selectedInk()))},
        {"selected writing drags the selection", St::idle(), pen({1, 1}, HT::annotationAnchor(X)),
         writingSelected, same(St::objectDrag(DragTarget::selectedInk()))},
        {"selected mark drags the mark", St::idle(), pen({1, 1}, HT::mark(M)), markSelected,
         same(St::objectDrag(DragTarget::mark(M)))},
        {"selected node draws", St::idle(), pen({1, 1}, HT::node(A)), nodeSelected,
         same(St::drawing(DrawingSubstate::inkStroke()))},
        {"bag shown prefixes a clear", St::idle(), pen({1, 1}), bag,
         Out(St::drawing(DrawingSubstate::inkStroke()), {Fx::clearSelection()})},
        {"text with bag clears twice", St::idle(), pen({2, 3}), textBag,
         idle({Fx::clearSelection(), Fx::clearSelection(), Fx::createTextMark({2, 3})})},
        {"text with a mark selected only clears", St::idle(), pen({2, 3}),
         with(ctx(DrawingTool::text), [](auto& c) { c.selectedMarkID = M; }), idle({Fx::clearSelection()})},
        {"lasso path starts at the press", St::idle(), pen({4, 5}), ctx(DrawingTool::lasso),
         same(St::drawing(DrawingSubstate::lassoStroke({{4, 5}})))},
        {"eraser", St::idle(), pen({4, 5}), ctx(DrawingTool::eraser),
         same(St::drawing(DrawingSubstate::erasing()))},
        {"marker", St::idle(), pen({4, 5}), ctx(DrawingTool::marker),
         same(St::drawing(DrawingSubstate::inkStroke()))},
        {"createNode tool inks", St::idle(), pen({4, 5}), ctx(DrawingTool::createNode),
         same(St::drawing(DrawingSubstate::inkStroke()))},
        {"cursor on desktop stays idle", St::idle(), pen({4, 5}), ctx(DrawingTool::cursor, true), idle()},
        {"cursor on tablet inks", St::idle(), pen({4, 5}), ctx(DrawingTool::cursor, false),
         same(St::drawing(DrawingSubstate::inkStroke()))},
        {"group on tablet drags a region", St::idle(), pen({4, 5}), ctx(DrawingTool::createGroup, false),
         same(St::rectangleCreation(RectangleCreationState::dragging(
             RectangleCreationKind::region, DrawingTool::createGroup, {4, 5}, {4, 5})))},
        {"group on desktop inks", St::idle(), pen({4, 5}), ctx(DrawingTool::createGroup, true),
         same(St::drawing(DrawingSubstate::inkStroke()))},
        {"pencil during a drag starts afresh", dragS, pen({4, 5}), ctx(DrawingTool::pen),
         same(St::drawing(DrawingSubstate::inkStroke()))},
    });
}

TEST(CanvasInputReducerGlobal, DragOutputs) {
    using CanvasInputMachine::dragOutput;
    using CanvasInputMachine::selectionDragOutput;
    auto two = with(ctx(), [](auto& c) { c.selectedNodeIDs = {A, B}; });
    auto one = with(ctx(), [](auto& c) { c.selectedNodeIDs = {A}; });
    EXPECT_EQ(dragOutput(HT::node(A), two), same(St::objectDrag(DragTarget::nodeGroup({A, B}))));
    EXPECT_EQ(dragOutput(HT::node(A), one), same(St::objectDrag(DragTarget::node(A))));
    EXPECT_EQ(dragOutput(HT::node(A), ctx()), Out(St::objectDrag(DragTarget::node(A)), {Fx::selectNode(A)}));
    EXPECT_EQ(dragOutput(HT::background(), ctx()), idle());
    EXPECT_EQ(dragOutput(HT::linkLabel(L), with(ctx(), [](auto& c) { c.selectedLinkID = L; })),
              same(St::objectDrag(DragTarget::linkLabel(L))));
    EXPECT_EQ(dragOutput(HT::linkEndpoint(L, false), ctx()),
              Out(St::objectDrag(DragTarget::linkEndpoint(L, false)), {Fx::selectLink(L)}));
    EXPECT_EQ(dragOutput(HT::diagramPrimitiveEndpoint(P, true), ctx()),
              Out(St::objectDrag(DragTarget::diagramPrimitiveEndpoint(P, true)), {Fx::selectPrimitive(P)}));
    EXPECT_EQ(dragOutput(HT::mark(M), ctx()), Out(St::objectDrag(DragTarget::mark(M)), {Fx::selectMark(M)}));
    EXPECT_EQ(dragOutput(HT::annotationAnchor(X), ctx()),
              same(St::objectDrag(DragTarget::annotationAnchor(X))));

    EXPECT_EQ(selectionDragOutput(HT::node(A), ctx()), idle());
    EXPECT_EQ(selectionDragOutput(HT::selectedInk(), ctx()), same(St::objectDrag(DragTarget::selectedInk())));
    EXPECT_EQ(selectionDragOutput(HT::node(A), with(ctx(), [](auto& c) { c.hasSelectedInk = true; })),
              same(St::objectDrag(DragTarget::selectedInk())));
    EXPECT_EQ(selectionDragOutput(HT::node(A), two), same(St::objectDrag(DragTarget::nodeGroup({A, B}))));
    EXPECT_EQ(selectionDragOutput(HT::node(A), with(ctx(), [](auto& c) { c.selectedNodeID = C; })),
              same(St::objectDrag(DragTarget::node(C))));
}

} // namespace vorn::inputtest
