#include "Vorn/Canvas/Excerpts/ExcerptDragHandler.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <algorithm>

namespace vorn {

namespace {

// The excerpt with its box (and the source ink it keeps) moved by the offset.
Excerpt excerptMovedBy(const Excerpt& excerpt, Point offset) {
    Excerpt moved = excerpt;
    moved.bounds.origin += offset;
    if (moved.sourceInk)
        for (auto& stroke : *moved.sourceInk)
            for (auto& point : stroke.points) {
                point.x += offset.x;
                point.y += offset.y;
            }
    return moved;
}

} // namespace

ExcerptDragHandler::ExcerptDragHandler(CanvasState& canvasState) : canvasState_(&canvasState) {}

void ExcerptDragHandler::beginDrag(const QUuid& anchorID) {
    accumulatedWorldDelta_ = Point{};
    originalAnchor_.reset();
    if (!canvasState_)
        return;
    const auto& anchors = canvasState_->content().annotationAnchorList();
    const auto found = std::ranges::find(anchors, anchorID, &Excerpt::id);
    if (found == anchors.end())
        return;
    originalAnchor_ = *found;
    previousSelection_ = canvasState_->selection().modifierGestureState().selectedWritingIDs;
    canvasState_->markDrag().beginTranslate(*found);
}

void ExcerptDragHandler::drag(Point by) {
    if (!canvasState_ || !originalAnchor_)
        return;
    accumulatedWorldDelta_ += by;
    canvasState_->markDrag().applyTranslateWorldDelta(by);
}

void ExcerptDragHandler::endDrag() {
    if (canvasState_ && originalAnchor_ && accumulatedWorldDelta_ != Point{}) {
        const auto& anchors = canvasState_->content().annotationAnchorList();
        const auto current = std::ranges::find(anchors, originalAnchor_->id, &Excerpt::id);
        if (current != anchors.end())
            canvasState_->updateExcerpt(excerptMovedBy(*current, accumulatedWorldDelta_));
    }
    cancelDrag();
}

void ExcerptDragHandler::cancelDrag() {
    if (canvasState_ && originalAnchor_) {
        canvasState_->markDrag().cancelTranslate();
        ModifierGestureState gesture = canvasState_->selection().modifierGestureState();
        gesture.selectedWritingIDs = previousSelection_;
        canvasState_->selection().setModifierGestureState(std::move(gesture));
    }
    originalAnchor_.reset();
    previousSelection_.clear();
    accumulatedWorldDelta_ = Point{};
}

} // namespace vorn
