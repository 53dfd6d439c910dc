#pragma once

// The edits in progress on the canvas a window shows: the text mark or
// excerpt being typed (with its draft and what it started from), the link
// label being edited, the link end or curve being dragged, the note open in
// the Markdown editor, a writing drop and the note text excerpt operations
// wrote and the disk has not confirmed yet.
//
// Published properties follow the canvas state's rule: every set first sends
// objectWillChange(), stores the value and then sends the property's own
// signal, also when the new value equals the old one. Plain variables change
// silently. GUI thread only.

#include "Vorn/Canvas/Marks/CanvasWritingDrop.h"
#include "Vorn/Canvas/Marks/WritingDraft.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>

namespace vorn {

class CanvasEditSession : public QObject {
    Q_OBJECT

public:
    const std::optional<QUuid>& editingMarkID() const { return editingMarkID_; }
    void setEditingMarkID(std::optional<QUuid> value);
    const std::optional<Mark>& markEditOriginal() const { return markEditOriginal_; }
    void setMarkEditOriginal(std::optional<Mark> value);
    const std::optional<QUuid>& editingExcerptID() const { return editingExcerptID_; }
    void setEditingExcerptID(std::optional<QUuid> value);
    const std::optional<CanvasWritingDrop>& writingDrop() const { return writingDrop_; }
    void setWritingDrop(std::optional<CanvasWritingDrop> value);
    const std::optional<NoteExcerptSelection>& pendingExcerptSelection() const {
        return pendingExcerptSelection_;
    }
    void setPendingExcerptSelection(std::optional<NoteExcerptSelection> value);
    const std::optional<QUuid>& linkLabelEditLinkID() const { return linkLabelEditLinkID_; }
    void setLinkLabelEditLinkID(std::optional<QUuid> value);
    const std::optional<Point>& linkLabelEditScreenAnchor() const { return linkLabelEditScreenAnchor_; }
    void setLinkLabelEditScreenAnchor(std::optional<Point> value);
    const std::optional<QString>& linkLabelEditOriginalLabel() const { return linkLabelEditOriginalLabel_; }
    void setLinkLabelEditOriginalLabel(std::optional<QString> value);
    bool linkLabelEditorHasFocus() const { return linkLabelEditorHasFocus_; }
    void setLinkLabelEditorHasFocus(bool value);
    const std::optional<QUuid>& activeLinkCurveDragID() const { return activeLinkCurveDragID_; }
    void setActiveLinkCurveDragID(std::optional<QUuid> value);
    const std::optional<QUuid>& activeLinkEndpointDragID() const { return activeLinkEndpointDragID_; }
    void setActiveLinkEndpointDragID(std::optional<QUuid> value);
    bool isMarkdownEditorOpen() const { return isMarkdownEditorOpen_; }
    void setIsMarkdownEditorOpen(bool value);
    const std::optional<NoteNode>& editingNode() const { return editingNode_; }
    void setEditingNode(std::optional<NoteNode> value);

    // Note text written by excerpt operations and not yet confirmed on disk,
    // per note identity: editors show it over what the file holds. No text
    // removes the note's draft.
    const std::map<QUuid, QString>& excerptSourceDrafts() const { return excerptSourceDrafts_; }
    void setExcerptSourceDraft(const QUuid& noteID, std::optional<QString> markdown);

    // ---- Plain variables ----
    std::optional<WritingDraft> markTextDraft;
    std::optional<WritingDraft> excerptTextDraft;
    std::optional<QString> excerptEditOriginal;

signals:
    void objectWillChange();
    void editingMarkIDChanged();
    void markEditOriginalChanged();
    void editingExcerptIDChanged();
    void writingDropChanged();
    void pendingExcerptSelectionChanged();
    void linkLabelEditLinkIDChanged();
    void linkLabelEditScreenAnchorChanged();
    void linkLabelEditOriginalLabelChanged();
    void linkLabelEditorHasFocusChanged();
    void activeLinkCurveDragIDChanged();
    void activeLinkEndpointDragIDChanged();
    void isMarkdownEditorOpenChanged();
    void editingNodeChanged();

private:
    std::optional<QUuid> editingMarkID_;
    std::optional<Mark> markEditOriginal_;
    std::optional<QUuid> editingExcerptID_;
    std::optional<CanvasWritingDrop> writingDrop_;
    std::optional<NoteExcerptSelection> pendingExcerptSelection_;
    std::optional<QUuid> linkLabelEditLinkID_;
    std::optional<Point> linkLabelEditScreenAnchor_;
    std::optional<QString> linkLabelEditOriginalLabel_;
    bool linkLabelEditorHasFocus_ = false;
    std::optional<QUuid> activeLinkCurveDragID_;
    std::optional<QUuid> activeLinkEndpointDragID_;
    bool isMarkdownEditorOpen_ = false;
    std::optional<NoteNode> editingNode_;
    std::map<QUuid, QString> excerptSourceDrafts_;
};

} // namespace vorn
