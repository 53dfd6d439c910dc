#include "CanvasInputTestSupport.h"

// Inside the helpers' namespace, so their short names stay out of other files.
namespace vorn::inputtest {

namespace {
const auto finger = PrimaryInputSource::finger;
const auto pointer = PrimaryInputSource::pointer;
St pendingS(PrimaryInputSource s, CanvasInputHitTarget t, bool dismisses = false) {
    return St::interactionPending(pending(s, {10, 10}, std::move(t), dismisses));
}
} // namespace

TEST(CanvasInputReducerPending, Taps) {
    auto single = with(ctx(), [](auto& c) { c.selectedNodeID = A; });
    auto singleAndMulti = with(ctx(), [](auto& c) {
        c.selectedNodeID = A;
        c.selectedNodeIDs = {A, B};
    });
    auto editor = with(ctx(), [](auto& c) { c.dismissesNoteEditorOnCanvasTap = true; });
    auto link = with(ctx(), [](auto& c) { c.selectedLinkID = L; });
    auto prim = with(ctx(), [](auto& c) { c.selectedPrimitiveID = P; });
    auto mark = with(ctx(), [](auto& c) { c.selectedMarkID = M; });
    auto tapF = [](CanvasInputHitTarget t) { return Ev::fingerEnded({12, 13}, std::move(t), false); };
    runRows({
        {"tap unselected node selects", pendingS(finger, HT::node(A)), tapF(HT::background()), ctx(),
         idle({Fx::selectNode(A)})},
        {"tap single-selected node opens", pendingS(finger, HT::node(A)), tapF(HT::node(A)), single,
         idle({Fx::openNodeEditor(A)})},
        {"tap with multiple selection selects", pendingS(finger, HT::node(A)), tapF(HT::node(A)),
         singleAndMulti, idle({Fx::selectNode(A)})},
        {"editor dismissed first", pendingS(finger, HT::node(A)), tapF(HT::node(A)), editor,
         idle({Fx::dismissNoteEditor(), Fx::clearSelection()})},
        {"label always selects", pendingS(finger, HT::linkLabel(L)), tapF(HT::linkLabel(L)), link,
         idle({Fx::selectLink(L)})},
        {"curve of selected link opens", pendingS(finger, HT::linkCurve(L)), tapF(HT::linkCurve(L)), link,
         idle({Fx::openLinkInspector(L)})},
        {"endpoint of unselected link selects", pendingS(finger, HT::linkEndpoint(L, true)),
         tapF(HT::background()), ctx(), idle({Fx::selectLink(L)})},
        {"primitive selects again", pendingS(finger, HT::diagramPrimitiveEndpoint(P, false)),
         tapF(HT::background()), prim, idle({Fx::selectPrimitive(P)})},
        {"selected mark opens", pendingS(finger, HT::mark(M)), tapF(HT::mark(M)), mark,
         idle({Fx::openMark(M)})},
        {"unselected mark selects", pendingS(finger, HT::mark(M)), tapF(HT::mark(M)), ctx(),
         idle({Fx::selectMark(M)})},
        {"anchor tap does nothing", pendingS(finger, HT::annotationAnchor(X)), tapF(HT::background()), ctx(),
         idle()},
        {"text tap creates at the release point", pendingS(pointer, HT::background()),
         Ev::pointerEnded({12, 13}, HT::background(), false), ctx(DrawingTool::text),
         idle({Fx::clearSelection(), Fx::createTextMark({12, 13})})},
        {"text tap that dismisses only clears", pendingS(finger, HT::background(), true),
         tapF(HT::background()), ctx(DrawingTool::text), idle({Fx::clearSelection()})},
        {"background tap with pen clears", pendingS(finger, HT::background()), tapF(HT::background()),
         ctx(DrawingTool::pen), idle({Fx::clearSelection()})},
        {"finger end while pointer pending is ignored", pendingS(pointer, HT::node(A)), tapF(HT::node(A)),
         ctx(), same(pendingS(pointer, HT::node(A)))},
        {"pointer end while finger pending is ignored", pendingS(finger, HT::node(A)),
         Ev::pointerEnded({1, 1}, HT::node(A), false), ctx(), same(pendingS(finger, HT::node(A)))},
    });
}

TEST(CanvasInputReducerPending, Drags) {
    auto group = with(ctx(), [](auto& c) { c.selectedNodeIDs = {A, B}; });
    auto space = with(ctx(), [](auto& c) { c.isSpaceHeld = true; });
    runRows({
        {"two fingers on unselected node pan", pendingS(finger, HT::node(A)),
         Ev::fingerDragThresholdCrossed({0, 0}, 2), ctx(), same(St::panning({10, 10}))},
        {"one finger drags and selects", pendingS(finger, HT::node(A)),
         Ev::fingerDragThresholdCrossed({0, 0}, 1), ctx(),
         Out(St::objectDrag(DragTarget::node(A)), {Fx::selectNode(A)})},
        {"selected group drags together", pendingS(finger, HT::node(A)),
         Ev::fingerDragThresholdCrossed({0, 0}, 2), group,
         same(St::objectDrag(DragTarget::nodeGroup({A, B})))},
        {"finger on background pans", pendingS(finger, HT::background()),
         Ev::fingerDragThresholdCrossed({0, 0}, 1), ctx(), same(St::panning({10, 10}))},
        {"space pans finger", pendingS(finger, HT::node(A)), Ev::fingerDragThresholdCrossed({0, 0}, 1), space,
         same(St::panning({10, 10}))},
        {"finger threshold ignored for pointer", pendingS(pointer, HT::node(A)),
         Ev::fingerDragThresholdCrossed({0, 0}, 1), ctx(), same(pendingS(pointer, HT::node(A)))},
        {"cursor marquee", pendingS(pointer, HT::background()), Ev::pointerDragThresholdCrossed({30, 5}),
         ctx(), same(St::marqueeSelect({{10, 10}, {30, 5}}))},
        {"text pans", pendingS(pointer, HT::background()), Ev::pointerDragThresholdCrossed({30, 5}),
         ctx(DrawingTool::text), same(St::panning({10, 10}))},
        {"pointer on node drags", pendingS(pointer, HT::linkCurve(L)),
         Ev::pointerDragThresholdCrossed({30, 5}), ctx(),
         Out(St::objectDrag(DragTarget::linkCurve(L)), {Fx::selectLink(L)})},
        {"pointer space pans", pendingS(pointer, HT::background()), Ev::pointerDragThresholdCrossed({30, 5}),
         space, same(St::panning({10, 10}))},
        {"pointer threshold ignored for finger", pendingS(finger, HT::background()),
         Ev::pointerDragThresholdCrossed({30, 5}), ctx(), same(pendingS(finger, HT::background()))},
        {"finished marquee commits", pendingS(pointer, HT::background()),
         Ev::pointerEnded({4, 30}, HT::background(), true), ctx(),
         idle({Fx::commitMarqueeSelection({{4, 10}, {6, 20}})})},
        {"finished drag on unselected node selects only", pendingS(pointer, HT::node(A)),
         Ev::pointerEnded({40, 40}, HT::node(A), true), ctx(), idle({Fx::selectNode(A)})},
        {"finished finger drag ignores finger count", pendingS(finger, HT::node(A)),
         Ev::fingerEnded({40, 40}, HT::node(A), true), ctx(), idle({Fx::selectNode(A)})},
        {"moves keep pending", pendingS(finger, HT::node(A)), Ev::fingerMoved({11, 11}, 1), ctx(),
         same(pendingS(finger, HT::node(A)))},
    });
}

TEST(CanvasInputReducerPending, HoldsMenusAndOthers) {
    const auto tablet = ctx(DrawingTool::pen, false);
    const auto resize = CanvasInputResizeTarget::writing(M, CanvasInputResizeHandle::bottomLeft);
    runRows({
        {"hold at 10 view points escapes", pendingS(finger, HT::background()),
         Ev::fingerHoldFired({15, 10}, 2.0), tablet, same(pendingS(finger, HT::background()))},
        {"hold below 10 view points arms", pendingS(finger, HT::background()),
         Ev::fingerHoldFired({15, 10}, 1.9), tablet, same(St::modifierActive(ModifierSubstate::held()))},
        {"hold on desktop unhandled", pendingS(finger, HT::background()), Ev::fingerHoldFired({10, 10}, 1),
         ctx(DrawingTool::pen, true), same(pendingS(finger, HT::background()))},
        {"hold on a node unhandled", pendingS(finger, HT::node(A)), Ev::fingerHoldFired({10, 10}, 1), tablet,
         same(pendingS(finger, HT::node(A)))},
        {"context menu with a pointer is ignored", pendingS(pointer, HT::node(A)),
         Ev::contextMenuRequested(HT::node(A), {1, 1}), ctx(), same(pendingS(pointer, HT::node(A)))},
        {"context menu with a finger", pendingS(finger, HT::node(A)),
         Ev::contextMenuRequested(HT::node(A), {1, 1}), ctx(),
         idle({Fx::showContextMenu(CanvasInputContextMenuTarget::node(A), {1, 1})})},
        {"double tap uses the event's target", pendingS(finger, HT::node(A)),
         Ev::fingerDoubleTapped(HT::mark(M)), ctx(), idle({Fx::openMark(M)})},
        {"double click ignored for finger", pendingS(finger, HT::node(A)),
         Ev::pointerDoubleClicked(HT::node(A)), ctx(), same(pendingS(finger, HT::node(A)))},
        {"resize", pendingS(pointer, HT::node(A)), Ev::resizeDragThresholdCrossed(resize), ctx(),
         same(St::resizing(resize))},
        {"middle press pans from its point", pendingS(finger, HT::node(A)), Ev::middlePointerBegan({70, 80}),
         ctx(), same(St::panning({70, 80}))},
        {"finger cancel", pendingS(pointer, HT::node(A)), Ev::fingerCancelled(), ctx(), idle()},
        {"pinch", pendingS(finger, HT::node(A)), Ev::pinchBegan(), ctx(), same(St::zooming())},
        {"pencil forgets the press", pendingS(finger, HT::node(A)),
         Ev::pencilBegan({1, 1}, 1, false, HT::node(A)), ctx(DrawingTool::pen),
         same(St::drawing(DrawingSubstate::inkStroke()))},
    });
}

} // namespace vorn::inputtest
