#include "Vorn/Canvas/Presentation/DiagramPrimitiveDragPresentationState.h"

#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Document/LineLinkConversion.h"

#include <span>

namespace vorn {

void DiagramPrimitiveDragPresentationState::setTranslation(QSet<QUuid> ids, Point offset) {
    const bool idsChanged = ids != translatingIDs_;
    const bool offsetChanged = offset != worldOffset_;
    translatingIDs_ = std::move(ids);
    worldOffset_ = offset;
    if (idsChanged)
        emit translatingIDsChanged();
    if (offsetChanged)
        emit worldOffsetChanged(offset);
}

void DiagramPrimitiveDragPresentationState::beginTranslate(const QUuid& primitiveID) {
    setTranslation({primitiveID}, Point{});
}

void DiagramPrimitiveDragPresentationState::applyTranslateWorldDelta(Point delta) {
    if (translatingIDs_.isEmpty())
        return;
    worldOffset_ += delta;
    emit worldOffsetChanged(worldOffset_);
}

void DiagramPrimitiveDragPresentationState::cancelTranslate() {
    setTranslation({}, Point{});
}

std::optional<std::pair<QSet<QUuid>, Point>> DiagramPrimitiveDragPresentationState::takeTranslateResult() {
    if (translatingIDs_.isEmpty())
        return std::nullopt;
    auto result = std::make_pair(translatingIDs_, worldOffset_);
    cancelTranslate();
    return result;
}

void DiagramPrimitiveDragPresentationState::beginEndpointDrag(const DiagramPrimitive& primitive) {
    endpointPrimitiveID_ = primitive.id;
    endpointWorking_ = primitive;
    emit endpointDragChanged();
}

void DiagramPrimitiveDragPresentationState::updateEndpointDrag(const QUuid& primitiveID,
                                                               DiagramPrimitiveEndpointRole role,
                                                               const std::optional<NoteNode>& hoverNode,
                                                               Point worldPoint) {
    if (endpointPrimitiveID_ != primitiveID || !endpointWorking_)
        return;
    DiagramPrimitive working = *endpointWorking_;
    const auto [start, end] = DiagramPrimitiveGeometry::segmentEndpoints(working);
    const bool dragsStart = role == DiagramPrimitiveEndpointRole::start;
    const Point fixed = dragsStart ? end : start;

    Point moved = worldPoint;
    if (!hoverNode) {
        moved = DiagramPrimitiveGeometry::snappedWorldPoint(worldPoint, fixed, endpointSnapThresholdDegrees);
    } else {
        // The line as a link from the node toward its fixed end: the dragged
        // end sits where that link leaves the node's padded edge. Should the
        // link have no curve, the end stays under the pointer.
        const Link link = LineLinkConversion::link(
            working, dragsStart ? LineLinkConversion::LineEnd::start : LineLinkConversion::LineEnd::end,
            *hoverNode);
        const auto curve = LinkGeometry::worldCurve(link, std::span<const NoteNode>(&*hoverNode, 1), {}, {},
                                                    std::nullopt, endpointNodePadding);
        if (curve)
            moved = curve->source;
    }
    endpointDropNodeID_ = hoverNode ? std::optional<QUuid>(hoverNode->id) : std::nullopt;
    DiagramPrimitiveGeometry::updateEndpoint(working, role, moved);
    endpointWorking_ = std::move(working);
    emit endpointDragChanged();
}

void DiagramPrimitiveDragPresentationState::cancelEndpointDrag() {
    endpointPrimitiveID_.reset();
    endpointWorking_.reset();
    endpointDropNodeID_.reset();
    emit endpointDragChanged();
}

std::optional<DiagramPrimitive> DiagramPrimitiveDragPresentationState::takeEndpointResult() {
    std::optional<DiagramPrimitive> working = std::move(endpointWorking_);
    cancelEndpointDrag();
    return working;
}

void DiagramPrimitiveDragPresentationState::beginResize(const DiagramPrimitive& primitive) {
    resizePrimitiveID_ = primitive.id;
    resizeWorking_ = primitive;
    emit resizeChanged();
}

void DiagramPrimitiveDragPresentationState::applyResizeWorldDelta(CanvasInputResizeHandle handle, Point delta,
                                                                  double minimumSize) {
    if (!resizeWorking_)
        return;
    const Rect r = resizeWorking_->bounds;
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    const double dx = delta.x, dy = delta.y;
    moveGrabbedEdges(handle, dx, dy, x, y, w, h);
    if (w < minimumSize) {
        w = minimumSize;
        if (isLeftSide(handle))
            x = r.maxX() - minimumSize;
    }
    if (h < minimumSize) {
        h = minimumSize;
        if (isTopSide(handle))
            y = r.maxY() - minimumSize;
    }
    resizeWorking_->bounds = Rect(x, y, w, h);
    emit resizeChanged();
}

void DiagramPrimitiveDragPresentationState::cancelResize() {
    resizePrimitiveID_.reset();
    resizeWorking_.reset();
    emit resizeChanged();
}

std::optional<DiagramPrimitive> DiagramPrimitiveDragPresentationState::takeResizeResult() {
    std::optional<DiagramPrimitive> working = std::move(resizeWorking_);
    cancelResize();
    return working;
}

DiagramPrimitive
DiagramPrimitiveDragPresentationState::primitiveForDisplay(const DiagramPrimitive& primitive) const {
    if (resizePrimitiveID_ == primitive.id && resizeWorking_)
        return *resizeWorking_;
    if (endpointPrimitiveID_ == primitive.id && endpointWorking_)
        return *endpointWorking_;
    if (translatingIDs_.contains(primitive.id) && worldOffset_ != Point{}) {
        DiagramPrimitive shown = primitive;
        shown.bounds.origin += worldOffset_;
        if (shown.startPoint)
            *shown.startPoint += worldOffset_;
        if (shown.endPoint)
            *shown.endPoint += worldOffset_;
        return shown;
    }
    return primitive;
}

} // namespace vorn
