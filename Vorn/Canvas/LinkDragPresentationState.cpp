#include "Vorn/Canvas/LinkDragPresentationState.h"

namespace vorn {

void LinkDragPresentationState::beginCurveDrag(const QUuid& linkID, Size startOffset) {
    curveDragLinkID_ = linkID;
    curveControlPointOffset_ = startOffset;
    curveRawOffset_ = startOffset;
    curveSession_ = LinkDragSession{linkID, startOffset};
    emit curveDragChanged();
}

void LinkDragPresentationState::updateCurveDrag(Size rawOffset, Size displayedOffset) {
    curveRawOffset_ = rawOffset;
    curveControlPointOffset_ = displayedOffset;
    emit curveDragChanged();
}

std::optional<std::pair<QUuid, Size>> LinkDragPresentationState::takeCurveCommit() {
    if (!curveDragLinkID_ || !curveSession_)
        return std::nullopt;
    auto result = std::make_pair(*curveDragLinkID_, curveControlPointOffset_);
    resetCurveDrag();
    return result;
}

void LinkDragPresentationState::resetCurveDrag() {
    cancelDisplaySnap();
    curveDragLinkID_.reset();
    curveControlPointOffset_ = Size{};
    curveRawOffset_ = Size{};
    curveSession_.reset();
    emit curveDragChanged();
}

void LinkDragPresentationState::beginLabelDrag(const QUuid& linkID, Size startOffset) {
    labelDragLinkID_ = linkID;
    labelPositionOffset_ = startOffset;
    labelRawOffset_ = startOffset;
    labelSession_ = LinkDragSession{linkID, startOffset};
    emit labelDragChanged();
}

void LinkDragPresentationState::updateLabelDrag(Size rawOffset, Size displayedOffset) {
    labelRawOffset_ = rawOffset;
    labelPositionOffset_ = displayedOffset;
    emit labelDragChanged();
}

std::optional<std::pair<QUuid, Size>> LinkDragPresentationState::takeLabelCommit() {
    if (!labelDragLinkID_ || !labelSession_)
        return std::nullopt;
    auto result = std::make_pair(*labelDragLinkID_, labelPositionOffset_);
    resetLabelDrag();
    return result;
}

void LinkDragPresentationState::resetLabelDrag() {
    cancelDisplaySnap();
    labelDragLinkID_.reset();
    labelPositionOffset_ = Size{};
    labelRawOffset_ = Size{};
    labelSession_.reset();
    emit labelDragChanged();
}

void LinkDragPresentationState::beginEndpointDrag(const Link& original, bool isHead) {
    endpointDragLinkID_ = original.id;
    endpointDragOriginal_ = original;
    endpointPreviewLink_ = original;
    endpointDragIsHead_ = isHead;
    endpointDragWillDemote_ = false;
    emit endpointDragChanged();
}

void LinkDragPresentationState::updateEndpointPreview(const Link& preview, std::optional<QUuid> dropNodeID,
                                                      std::optional<Point> tailWorld, bool willDemote) {
    endpointPreviewLink_ = preview;
    endpointDropNodeID_ = dropNodeID;
    endpointPreviewTailWorld_ = tailWorld;
    endpointDragWillDemote_ = willDemote;
    emit endpointDragChanged();
}

std::optional<Link> LinkDragPresentationState::takeEndpointPreview() {
    std::optional<Link> preview = endpointDragLinkID_ ? endpointPreviewLink_ : std::nullopt;
    endEndpointDrag();
    return preview;
}

void LinkDragPresentationState::endEndpointDrag() {
    endpointDragLinkID_.reset();
    endpointPreviewLink_.reset();
    endpointPreviewTailWorld_.reset();
    endpointDropNodeID_.reset();
    endpointDragOriginal_.reset();
    endpointDragWillDemote_ = false;
    endpointDragIsHead_ = true;
    emit endpointDragChanged();
}

} // namespace vorn
