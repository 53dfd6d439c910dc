#include "CanvasInputTestSupport.h"

// Inside the helpers' namespace, so their short names stay out of other files.
namespace vorn::inputtest {

TEST(CanvasInputReducerIdle, Presses) {
    auto mark = with(ctx(), [](auto& c) { c.selectedMarkID = M; });
    auto space = with(ctx(), [](auto& c) { c.isSpaceHeld = true; });
    const auto finger = PrimaryInputSource::finger;
    const auto pointer = PrimaryInputSource::pointer;
    runRows({
        {"two fingers on a node pan", St::idle(), Ev::fingerBegan({3, 4}, HT::node(A), 2), ctx(),
         same(St::panning({3, 4}))},
        {"space finger pans", St::idle(), Ev::fingerBegan({3, 4}, HT::node(A), 1), space,
         same(St::panning({3, 4}))},
        {"finger on background with a mark selected dismisses", St::idle(),
         Ev::fingerBegan({3, 4}, HT::background(), 1), mark,
         same(St::interactionPending(pending(finger, {3, 4}, HT::background(), true)))},
        {"finger on a node with a mark selected", St::idle(), Ev::fingerBegan({3, 4}, HT::node(A), 1), mark,
         same(St::interactionPending(pending(finger, {3, 4}, HT::node(A), false)))},
        {"pointer on tablet is swallowed", St::idle(), Ev::pointerBegan({3, 4}, HT::node(A)),
         ctx(DrawingTool::cursor, false), idle()},
        {"pointer with space pans", St::idle(), Ev::pointerBegan({3, 4}, HT::node(A)), space,
         same(St::panning({3, 4}))},
        {"pointer on background with pen pans", St::idle(), Ev::pointerBegan({3, 4}, HT::background()),
         ctx(DrawingTool::pen), same(St::panning({3, 4}))},
        {"pointer on background with cursor pends", St::idle(), Ev::pointerBegan({3, 4}, HT::background()),
         ctx(), same(St::interactionPending(pending(pointer, {3, 4}, HT::background())))},
        {"pointer on background with text pends and dismisses", St::idle(),
         Ev::pointerBegan({3, 4}, HT::background()),
         with(ctx(DrawingTool::text), [](auto& c) { c.selectedMarkID = M; }),
         same(St::interactionPending(pending(pointer, {3, 4}, HT::background(), true)))},
        {"pointer on node with pen pends", St::idle(), Ev::pointerBegan({3, 4}, HT::node(A)),
         ctx(DrawingTool::pen), same(St::interactionPending(pending(pointer, {3, 4}, HT::node(A))))},
        {"middle button pans", St::idle(), Ev::middlePointerBegan({9, 9}), ctx(), same(St::panning({9, 9}))},
        {"resize", St::idle(),
         Ev::resizeDragThresholdCrossed(
             CanvasInputResizeTarget::diagramPrimitive(P, CanvasInputResizeHandle::top)),
         ctx(),
         same(St::resizing(CanvasInputResizeTarget::diagramPrimitive(P, CanvasInputResizeHandle::top)))},
        {"pinch", St::idle(), Ev::pinchBegan(), ctx(), same(St::zooming())},
        {"pencil goes to the fallback", St::idle(), Ev::pencilBegan({1, 1}, 1, false, HT::background()),
         ctx(DrawingTool::pen), same(St::drawing(DrawingSubstate::inkStroke()))},
    });
}

TEST(CanvasInputReducerIdle, ImmediateActions) {
    runRows({
        {"double tap node opens", St::idle(), Ev::fingerDoubleTapped(HT::node(A)), ctx(),
         idle({Fx::openNodeEditor(A)})},
        {"double click label edits", St::idle(), Ev::pointerDoubleClicked(HT::linkLabel(L)), ctx(),
         idle({Fx::openLinkLabelEditor(L)})},
        {"double tap background", St::idle(), Ev::fingerDoubleTapped(HT::background()), ctx(), idle()},
        {"double tap selected ink", St::idle(), Ev::pointerDoubleClicked(HT::selectedInk()), ctx(), idle()},
        {"context menu on a mark", St::idle(), Ev::contextMenuRequested(HT::mark(M), {1, 2}), ctx(),
         idle({Fx::showContextMenu(CanvasInputContextMenuTarget::mark(M), {1, 2})})},
        {"context menu on background", St::idle(), Ev::contextMenuRequested(HT::background(), {1, 2}), ctx(),
         idle()},
        {"createNode key with lasso", St::idle(), Ev::keyDown(MarqueeKeyAction::createNode),
         ctx(DrawingTool::lasso),
         same(St::rectangleCreation(
             RectangleCreationState::armed(RectangleCreationKind::node, DrawingTool::lasso)))},
        {"group key with one node", St::idle(), Ev::keyDown(MarqueeKeyAction::createGroup),
         with(ctx(), [](auto& c) { c.selectedNodeID = A; }), idle({Fx::createRegionAroundNodes({A})})},
        {"group key with several nodes", St::idle(), Ev::keyDown(MarqueeKeyAction::createGroup),
         with(ctx(),
              [](auto& c) {
                  c.selectedNodeIDs = {B, C};
              }),
         idle({Fx::createRegionAroundNodes({B, C})})},
        {"group key with nothing arms a region", St::idle(), Ev::keyDown(MarqueeKeyAction::createGroup),
         ctx(DrawingTool::pen),
         same(St::rectangleCreation(
             RectangleCreationState::armed(RectangleCreationKind::region, DrawingTool::pen)))},
        {"unhandled move", St::idle(), Ev::pointerMoved({1, 1}), ctx(), idle()},
    });
}

} // namespace vorn::inputtest
