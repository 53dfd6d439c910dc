#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "VornCore/Canvas/Input/CanvasHitTester.h"

namespace vorn {

const CanvasHitTestIndexes::PressContent& CanvasState::presentedContent() const {
    const InkStore& store = metalRuntime_->inkStore();
    const CanvasHitTestIndexes::ContentKey key{
        content_->nodesRevision(),    content_->writingRevision(),
        presentationStatesRevision_,  writingPresentation_->revision(),
        store.presentationRevision(), store.snapshot().get(),
        store.isDragging(),           store.selectionDragOffsetWorld()};
    return hitTestIndexes_->content(key, [this] {
        return CanvasHitTestIndexes::PressContent{computePresentedNodes(), computeWritingRenderItems(),
                                                  computeMarkHitTargets()};
    });
}

std::vector<NoteNode> CanvasState::presentedNodes() {
    return presentedContent().nodes;
}

std::vector<Excerpt> CanvasState::writingRenderItems() const {
    return presentedContent().anchors;
}

std::vector<MarkHitTarget> CanvasState::markHitTargets() const {
    return presentedContent().marks;
}

CanvasInputHitTarget CanvasState::hitTarget(Point viewPoint, const std::vector<Point>& bagPathWorld) {
    const CanvasMetalRuntime& runtime = *metalRuntime_;
    const InkStore& store = runtime.inkStore();
    const CanvasHitTestIndexes::PressContent& content = presentedContent();
    const LinkSpatialIndex& linkIndex = hitTestIndexes_->links(content_->linksRevision(), content_->links());
    const InkStrokeLookup& strokes = hitTestIndexes_->strokes(store);
    const CanvasElementSpatialIndex& elements = hitTestIndexes_->elements(strokes);
    // The lookup stands in for the stroke list.
    return CanvasHitTester::target(
        viewPoint, runtime.zoomScale(), Size{runtime.panOffset().x, runtime.panOffset().y}, content.nodes,
        store.selectedStrokeIDs(), {}, content.anchors, content.marks, content_->diagramPrimitives(),
        selection_->selectedDiagramPrimitiveID(), content_->links(), selection_->selectedLinkID(),
        bagPathWorld, &linkIndex, &strokes, &elements);
}

} // namespace vorn
