#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"

#include "VornCore/Document/Excerpt.h"

namespace vorn {

NodeDragPresentationState::NodeDragPresentationState(QObject* parent) : QObject(parent) {}

void NodeDragPresentationState::storeWorldOffset(Point value) {
    emit objectWillChange();
    worldOffset_ = value;
    emit worldOffsetChanged(value);
}

void NodeDragPresentationState::storeDraggingNodeIDs(QSet<QUuid> value) {
    emit objectWillChange();
    draggingNodeIDs_ = std::move(value);
    emit draggingNodeIDsChanged();
}

void NodeDragPresentationState::storeDraggingAnchorIDs(QSet<QUuid> value) {
    emit objectWillChange();
    draggingAnchorIDs_ = std::move(value);
    emit draggingAnchorIDsChanged();
}

void NodeDragPresentationState::storeIsActive(bool value) {
    emit objectWillChange();
    isActive_ = value;
    emit isActiveChanged(value);
}

void NodeDragPresentationState::storeResizeNodeID(std::optional<QUuid> value) {
    emit objectWillChange();
    resizeNodeID_ = value;
    emit resizeNodeIDChanged();
}

void NodeDragPresentationState::storeResizeWorkingNode(std::optional<NoteNode> value) {
    emit objectWillChange();
    resizeWorkingNode_ = std::move(value);
    emit resizeWorkingNodeChanged();
}

void NodeDragPresentationState::begin(const QSet<QUuid>& nodeIDs, const QSet<QUuid>& anchorIDs,
                                      const QHash<QUuid, Rect>& writingBoundsWorld) {
    capturedWritingBoundsWorld_ = writingBoundsWorld;
    storeDraggingNodeIDs(nodeIDs);
    storeDraggingAnchorIDs(anchorIDs);
    storeWorldOffset({});
    storeIsActive(true);
}

void NodeDragPresentationState::applyWorldDelta(Point delta) {
    if (!isActive_)
        return;
    storeWorldOffset({worldOffset_.x + delta.x, worldOffset_.y});
    storeWorldOffset({worldOffset_.x, worldOffset_.y + delta.y});
}

Size NodeDragPresentationState::screenOffset(double zoomScale) const {
    return {worldOffset_.x * zoomScale, worldOffset_.y * zoomScale};
}

NoteNode NodeDragPresentationState::nodeForDisplay(const NoteNode& node) const {
    if (resizeNodeID_ && *resizeNodeID_ == node.id && resizeWorkingNode_)
        return *resizeWorkingNode_;
    if (draggingNodeIDs_.contains(node.id) && hasOffset()) {
        NoteNode moved = node;
        moved.position += worldOffset_;
        moved.bounds = moved.bounds.offsetBy(worldOffset_.x, worldOffset_.y);
        return moved;
    }
    return node;
}

Excerpt NodeDragPresentationState::anchorForDisplay(const Excerpt& excerpt) const {
    if (!draggingAnchorIDs_.contains(excerpt.id) || !hasOffset())
        return excerpt;
    Excerpt moved = excerpt;
    moved.bounds = moved.bounds.offsetBy(worldOffset_.x, worldOffset_.y);
    return moved;
}

bool NodeDragPresentationState::isTranslating(const QUuid& nodeID) const {
    return draggingNodeIDs_.contains(nodeID) && hasOffset();
}

void NodeDragPresentationState::beginResize(const NoteNode& node) {
    storeResizeNodeID(node.id);
    storeResizeWorkingNode(node);
}

void NodeDragPresentationState::mutateResizingNode(const std::function<void(NoteNode&)>& change) {
    if (!resizeWorkingNode_)
        return;
    NoteNode copy = *resizeWorkingNode_;
    change(copy);
    storeResizeWorkingNode(std::move(copy));
}

std::optional<NoteNode> NodeDragPresentationState::takeResizeResult() {
    if (!resizeWorkingNode_) {
        cancelResize();
        return std::nullopt;
    }
    NoteNode result = *resizeWorkingNode_;
    storeResizeNodeID(std::nullopt);
    storeResizeWorkingNode(std::nullopt);
    return result;
}

void NodeDragPresentationState::cancelResize() {
    storeResizeNodeID(std::nullopt);
    storeResizeWorkingNode(std::nullopt);
}

void NodeDragPresentationState::clear() {
    capturedWritingBoundsWorld_.clear();
    storeDraggingNodeIDs({});
    storeDraggingAnchorIDs({});
    storeWorldOffset({});
    storeIsActive(false);
}

void NodeDragPresentationState::clearAll() {
    clear();
    cancelResize();
}

} // namespace vorn
