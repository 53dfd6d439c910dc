#include "Vorn/Canvas/State/CanvasSelection.h"

#include <QPainterPath>

namespace vorn {

std::optional<QUuid> CanvasSelection::selectedWritingID() const {
    return selectedMarkID_ ? selectedMarkID_ : selectedExcerptID_;
}

void CanvasSelection::setSelectionLassoPath(const std::vector<Point>& points) {
    ModifierGestureState state = modifierGestureState_;
    state.selectedLassoPathWorld = points;
    if (points.empty()) {
        state.selectedLassoPath.reset();
    } else {
        QPainterPath path(QPointF(points.front().x, points.front().y));
        for (std::size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i].x, points[i].y);
        state.selectedLassoPath = path;
    }
    setModifierGestureState(std::move(state));
}

void CanvasSelection::setSelectedNodeID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedNodeID_ = std::move(value);
    emit selectedNodeIDChanged();
}

void CanvasSelection::setSelectedNodeIDs(QSet<QUuid> value) {
    emit objectWillChange();
    selectedNodeIDs_ = std::move(value);
    emit selectedNodeIDsChanged();
}

void CanvasSelection::setSelectedMarkID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedMarkID_ = std::move(value);
    emit selectedMarkIDChanged();
}

void CanvasSelection::setSelectedExcerptID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedExcerptID_ = std::move(value);
    emit selectedExcerptIDChanged();
}

void CanvasSelection::setSelectedLinkID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedLinkID_ = std::move(value);
    emit selectedLinkIDChanged();
}

void CanvasSelection::setLinkSelectionFocus(std::optional<LinkSelectionFocus> value) {
    emit objectWillChange();
    linkSelectionFocus_ = std::move(value);
    emit linkSelectionFocusChanged();
}

void CanvasSelection::setSelectedDiagramPrimitiveID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedDiagramPrimitiveID_ = std::move(value);
    emit selectedDiagramPrimitiveIDChanged();
}

void CanvasSelection::setHoveredNodeID(std::optional<QUuid> value) {
    emit objectWillChange();
    hoveredNodeID_ = std::move(value);
    emit hoveredNodeIDChanged();
}

void CanvasSelection::setHoveredNodeScreenLocation(std::optional<Point> value) {
    emit objectWillChange();
    hoveredNodeScreenLocation_ = std::move(value);
    emit hoveredNodeScreenLocationChanged();
}

void CanvasSelection::setSuppressResizeHandles(bool value) {
    emit objectWillChange();
    suppressResizeHandles_ = std::move(value);
    emit suppressResizeHandlesChanged();
}

void CanvasSelection::setModifierGestureState(ModifierGestureState value) {
    emit objectWillChange();
    modifierGestureState_ = std::move(value);
    emit modifierGestureStateChanged();
}

void CanvasSelection::setLiveLassoPathWorld(std::vector<Point> value) {
    emit objectWillChange();
    liveLassoPathWorld_ = std::move(value);
    emit liveLassoPathWorldChanged();
}

} // namespace vorn
