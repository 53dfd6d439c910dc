// The read side of live drags (node lookup, nodes and excerpts as presented)
// and the commits that write a finished drag into the model and end its
// presentation. Undo steps are registered by the caller after the commit.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "VornCore/Canvas/Presentation/MarkTextLayout.h"

#include <algorithm>

namespace vorn {

void CanvasState::beginNodeDrag(const QSet<QUuid>& nodeIDs, const QSet<QUuid>& anchorIDs) {
    QHash<QUuid, Rect> writingBounds;
    for (const QUuid& anchorID : anchorIDs) {
        const auto found = content_->mark(anchorID);
        if (!found)
            continue;
        if (found->kind == MarkKind::text) {
            if (const auto bounds = MarkTextLayout::worldBounds(*found))
                writingBounds.insert(anchorID, *bounds);
            continue;
        }
        // The box of every sample point of the member strokes; width not added.
        bool any = false;
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (const InkStroke& stroke : markStore_->strokesForMark(anchorID)) {
            for (const auto& sample : stroke.samples) {
                const Point p = sample.point;
                if (!any) {
                    minX = maxX = p.x;
                    minY = maxY = p.y;
                    any = true;
                    continue;
                }
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
        }
        if (any)
            writingBounds.insert(anchorID, Rect{Point{minX, minY}, Size{maxX - minX, maxY - minY}});
    }
    nodeDrag_->begin(nodeIDs, anchorIDs, writingBounds);
}

std::vector<NoteNode> CanvasState::computePresentedNodes() const {
    std::vector<NoteNode> presented;
    presented.reserve(content_->nodes().size());
    for (const NoteNode& node : content_->nodes()) {
        const NoteNode shown = nodeDrag_->nodeForDisplay(node);
        const NodeFitSignature signature(shown);
        const auto cached = fittedBoundsCache_.find(shown.id);
        if (cached != fittedBoundsCache_.end() && cached->second.signature == signature) {
            presented.push_back(shown.withBounds(cached->second.boundsWorld));
            continue;
        }
        // Centred on the position; the stored bounds play no part.
        const Size size = shown.displaySizeFittingTitle();
        const Rect fitted{Point{shown.position.x - size.width / 2, shown.position.y - size.height / 2}, size};
        fittedBoundsCache_.insert_or_assign(shown.id, FittedBounds{signature, fitted});
        presented.push_back(shown.withBounds(fitted));
    }
    return presented;
}

std::optional<CanvasState::FittedBounds> CanvasState::cachedFittedBounds(const QUuid& nodeID) const {
    const auto cached = fittedBoundsCache_.find(nodeID);
    if (cached == fittedBoundsCache_.end())
        return std::nullopt;
    return cached->second;
}

std::vector<Excerpt> CanvasState::computeWritingRenderItems() const {
    std::vector<Excerpt> items;
    items.reserve(content_->annotationAnchorList().size());
    for (const Excerpt& excerpt : content_->annotationAnchorList()) {
        const auto item = writingPresentation_->item(excerpt.id);
        if (!item) {
            items.push_back(excerpt);
            continue;
        }
        const WritingRenderItem displayed = displayedWritingItem(*item);
        Excerpt shown = excerpt;
        shown.bounds = displayed.boundsWorld;
        if (displayed.mark)
            shown.fontSize = displayed.mark->fontSize;
        items.push_back(std::move(shown));
    }
    return items;
}

void CanvasState::commitNodeDrag() {
    if (!nodeDrag_->isAnyActive())
        return;
    const Point offset = nodeDrag_->worldOffset();
    const QSet<QUuid> ids = nodeDrag_->draggingNodeIDs();
    nodeDrag_->clear();
    if (offset.x == 0 && offset.y == 0)
        return;
    for (const QUuid& id : ids) {
        if (auto found = content_->node(id))
            addNode(found->updateBounds(offset));
    }
}

void CanvasState::commitLinkCurveDrag() {
    const auto commit = linkDrag_->takeCurveDragResult();
    if (commit) {
        const auto found = std::ranges::find(content_->links(), commit->first, &Link::id);
        if (found != content_->links().end()) {
            Link link = *found;
            link.controlPointOffset = commit->second;
            updateLink(link);
            return;
        }
    }
    linkDrag_->cancelCurveDrag();
}

void CanvasState::commitLinkLabelDrag() {
    const auto commit = linkDrag_->takeLabelDragResult();
    if (commit) {
        const auto found = std::ranges::find(content_->links(), commit->first, &Link::id);
        if (found != content_->links().end()) {
            Link link = *found;
            link.style.labelPositionOffset = commit->second;
            updateLink(link);
            return;
        }
    }
    linkDrag_->cancelLabelDrag();
}

bool CanvasState::commitLinkEndpointDrag() {
    const auto preview = linkDrag_->takeEndpointPreview();
    if (!preview) {
        linkDrag_->cancelEndpointDrag();
        return false;
    }
    if (std::ranges::find(content_->links(), preview->id, &Link::id) == content_->links().end()) {
        linkDrag_->cancelEndpointDrag();
        return false;
    }
    if (hasDuplicateLink(*preview))
        return false;
    updateLink(*preview);
    return true;
}

void CanvasState::commitDiagramPrimitiveMove() {
    const auto translation = primitiveDrag_->takeTranslateResult();
    if (!translation) {
        primitiveDrag_->cancelTranslate();
        return;
    }
    const auto& [ids, offset] = *translation;
    if (offset.x == 0 && offset.y == 0)
        return;
    for (const QUuid& id : ids) {
        auto primitive = content_->diagramPrimitive(id);
        if (!primitive)
            continue;
        primitive->bounds.origin.x += offset.x;
        primitive->bounds.origin.y += offset.y;
        if (primitive->startPoint)
            *primitive->startPoint =
                Point{primitive->startPoint->x + offset.x, primitive->startPoint->y + offset.y};
        if (primitive->endPoint)
            *primitive->endPoint =
                Point{primitive->endPoint->x + offset.x, primitive->endPoint->y + offset.y};
        replaceDiagramPrimitive(*primitive);
    }
}

void CanvasState::commitDiagramPrimitiveEndpointDrag() {
    if (const auto working = primitiveDrag_->takeEndpointResult())
        replaceDiagramPrimitive(*working);
    else
        primitiveDrag_->cancelEndpointDrag();
}

void CanvasState::commitDiagramPrimitiveResize() {
    if (const auto working = primitiveDrag_->takeResizeResult())
        replaceDiagramPrimitive(*working);
    else
        primitiveDrag_->cancelResize();
}

} // namespace vorn
