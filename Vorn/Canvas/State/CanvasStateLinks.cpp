// Link selection and inline label editing of the canvas state. A label edit
// runs exactly while linkLabelEditLinkID is present; its screen anchor and
// original label are set and cleared with it. At most one runs at a time.

#include "Vorn/Canvas/State/CanvasState.h"

#include <algorithm>

namespace vorn {

void CanvasState::selectLink(const std::optional<QUuid>& linkID) {
    if (linkLabelEditLinkID_ && linkLabelEditLinkID_ != linkID)
        commitLinkLabelEdit();
    if (linkStyleInspectorLinkID_ != linkID)
        setLinkStyleInspectorLinkID(std::nullopt);
    setLinkSelectionFocus(std::nullopt);
    // Selecting the edited link keeps its edit but takes the focus from the field.
    if (linkLabelEditLinkID_ == linkID)
        setLinkLabelEditorHasFocus(false);
    setSelectedLinkID(linkID);
}

void CanvasState::beginLinkLabelEdit(const QUuid& linkID, Point screenPoint) {
    const auto it = std::ranges::find(links_, linkID, &Link::id);
    if (it == links_.end())
        return;
    const std::optional<QString> originalLabel = it->label;
    selectLink(linkID);
    setLinkLabelEditOriginalLabel(originalLabel);
    setLinkLabelEditLinkID(linkID);
    setLinkLabelEditScreenAnchor(screenPoint);
    // The text field reports the focus once it has it.
    setLinkLabelEditorHasFocus(false);
    setLinkSelectionFocus(LinkSelectionFocus::label);
}

void CanvasState::updateEditedLinkLabel(const QString& text, const QUuid& linkID) {
    if (linkLabelEditLinkID_ != linkID)
        return; // a stale editor
    updateLinkLabel(linkID, text.trimmed(), false);
}

void CanvasState::resignLinkLabelEditorFocus(bool focused) {
    setLinkLabelEditorHasFocus(linkLabelEditLinkID_ ? focused : false);
}

void CanvasState::commitLinkLabelEdit() {
    setLinkLabelEditLinkID(std::nullopt);
    setLinkLabelEditScreenAnchor(std::nullopt);
    setLinkLabelEditOriginalLabel(std::nullopt);
    setLinkLabelEditorHasFocus(false);
}

} // namespace vorn
