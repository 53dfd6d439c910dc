#include "Vorn/Canvas/State/CanvasEditSession.h"

namespace vorn {

void CanvasEditSession::setEditingMarkID(std::optional<QUuid> value) {
    emit objectWillChange();
    editingMarkID_ = std::move(value);
    emit editingMarkIDChanged();
}

void CanvasEditSession::setMarkEditOriginal(std::optional<Mark> value) {
    emit objectWillChange();
    markEditOriginal_ = std::move(value);
    emit markEditOriginalChanged();
}

void CanvasEditSession::setEditingExcerptID(std::optional<QUuid> value) {
    emit objectWillChange();
    editingExcerptID_ = std::move(value);
    emit editingExcerptIDChanged();
}

void CanvasEditSession::setWritingDrop(std::optional<CanvasWritingDrop> value) {
    emit objectWillChange();
    writingDrop_ = std::move(value);
    emit writingDropChanged();
}

void CanvasEditSession::setPendingExcerptSelection(std::optional<NoteExcerptSelection> value) {
    emit objectWillChange();
    pendingExcerptSelection_ = std::move(value);
    emit pendingExcerptSelectionChanged();
}

void CanvasEditSession::setLinkLabelEditLinkID(std::optional<QUuid> value) {
    emit objectWillChange();
    linkLabelEditLinkID_ = std::move(value);
    emit linkLabelEditLinkIDChanged();
}

void CanvasEditSession::setLinkLabelEditScreenAnchor(std::optional<Point> value) {
    emit objectWillChange();
    linkLabelEditScreenAnchor_ = std::move(value);
    emit linkLabelEditScreenAnchorChanged();
}

void CanvasEditSession::setLinkLabelEditOriginalLabel(std::optional<QString> value) {
    emit objectWillChange();
    linkLabelEditOriginalLabel_ = std::move(value);
    emit linkLabelEditOriginalLabelChanged();
}

void CanvasEditSession::setLinkLabelEditorHasFocus(bool value) {
    emit objectWillChange();
    linkLabelEditorHasFocus_ = std::move(value);
    emit linkLabelEditorHasFocusChanged();
}

void CanvasEditSession::setActiveLinkCurveDragID(std::optional<QUuid> value) {
    emit objectWillChange();
    activeLinkCurveDragID_ = std::move(value);
    emit activeLinkCurveDragIDChanged();
}

void CanvasEditSession::setActiveLinkEndpointDragID(std::optional<QUuid> value) {
    emit objectWillChange();
    activeLinkEndpointDragID_ = std::move(value);
    emit activeLinkEndpointDragIDChanged();
}

void CanvasEditSession::setIsMarkdownEditorOpen(bool value) {
    emit objectWillChange();
    isMarkdownEditorOpen_ = std::move(value);
    emit isMarkdownEditorOpenChanged();
}

void CanvasEditSession::setEditingNode(std::optional<NoteNode> value) {
    emit objectWillChange();
    editingNode_ = std::move(value);
    emit editingNodeChanged();
}

void CanvasEditSession::setExcerptSourceDraft(const QUuid& noteID, std::optional<QString> markdown) {
    emit objectWillChange();
    if (markdown)
        excerptSourceDrafts_[noteID] = std::move(*markdown);
    else
        excerptSourceDrafts_.erase(noteID);
}

} // namespace vorn
