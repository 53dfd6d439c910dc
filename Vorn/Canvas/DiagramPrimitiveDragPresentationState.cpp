#include "Vorn/Canvas/DiagramPrimitiveDragPresentationState.h"

namespace vorn {

void DiagramPrimitiveDragPresentationState::setTranslatingIDs(QSet<QUuid> ids) {
    translatingIDs_ = std::move(ids);
    emit translatingIDsChanged();
}

void DiagramPrimitiveDragPresentationState::setWorldOffset(Point offset) {
    worldOffset_ = offset;
    emit worldOffsetChanged(offset);
}

std::optional<std::pair<QSet<QUuid>, Point>> DiagramPrimitiveDragPresentationState::takeTranslation() {
    if (translatingIDs_.isEmpty())
        return std::nullopt;
    auto result = std::make_pair(translatingIDs_, worldOffset_);
    setTranslatingIDs({});
    setWorldOffset(Point{});
    return result;
}

void DiagramPrimitiveDragPresentationState::beginEndpointDrag(const DiagramPrimitive& primitive) {
    endpointPrimitiveID_ = primitive.id;
    endpointWorking_ = primitive;
    endpointDropNodeID_.reset();
    emit endpointDragChanged();
}

void DiagramPrimitiveDragPresentationState::updateEndpointWorking(const DiagramPrimitive& working,
                                                                  std::optional<QUuid> dropNodeID) {
    endpointWorking_ = working;
    endpointDropNodeID_ = dropNodeID;
    emit endpointDragChanged();
}

std::optional<DiagramPrimitive> DiagramPrimitiveDragPresentationState::takeEndpointWorking() {
    std::optional<DiagramPrimitive> working = endpointPrimitiveID_ ? endpointWorking_ : std::nullopt;
    cancelEndpointDrag();
    return working;
}

void DiagramPrimitiveDragPresentationState::cancelEndpointDrag() {
    endpointPrimitiveID_.reset();
    endpointWorking_.reset();
    endpointDropNodeID_.reset();
    emit endpointDragChanged();
}

void DiagramPrimitiveDragPresentationState::beginResize(const DiagramPrimitive& primitive) {
    resizePrimitiveID_ = primitive.id;
    resizeWorking_ = primitive;
    emit resizeChanged();
}

void DiagramPrimitiveDragPresentationState::updateResizeWorking(const DiagramPrimitive& working) {
    resizeWorking_ = working;
    emit resizeChanged();
}

std::optional<DiagramPrimitive> DiagramPrimitiveDragPresentationState::takeResizeWorking() {
    std::optional<DiagramPrimitive> working = resizePrimitiveID_ ? resizeWorking_ : std::nullopt;
    cancelResize();
    return working;
}

void DiagramPrimitiveDragPresentationState::cancelResize() {
    resizePrimitiveID_.reset();
    resizeWorking_.reset();
    emit resizeChanged();
}

} // namespace vorn
