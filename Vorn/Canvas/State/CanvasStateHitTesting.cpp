#include "Vorn/Canvas/State/CanvasState.h"

#include "VornCore/Canvas/Input/CanvasHitTester.h"

namespace vorn {

CanvasInputHitTarget CanvasState::hitTarget(Point viewPoint, const std::vector<Point>& bagPathWorld) {
    const CanvasMetalRuntime& runtime = *metalRuntime_;
    const InkStore& store = runtime.inkStore();
    const std::vector<NoteNode> nodes = presentedNodes();
    const std::vector<Excerpt> anchors = writingRenderItems();
    const std::vector<MarkHitTarget> marks = markHitTargets();
    const LinkSpatialIndex& linkIndex = hitTestIndexes_->links(linksRevision_, links_, nodes, anchors, marks);
    const InkStrokeLookup& strokes = hitTestIndexes_->strokes(store);
    // The lookup stands in for the stroke list.
    return CanvasHitTester::target(
        viewPoint, runtime.zoomScale(), Size{runtime.panOffset().x, runtime.panOffset().y}, nodes,
        store.selectedStrokeIDs(), {}, anchors, marks, diagramPrimitives_, selectedDiagramPrimitiveID_,
        links_, selectedLinkID_, bagPathWorld, &linkIndex, &strokes);
}

} // namespace vorn
