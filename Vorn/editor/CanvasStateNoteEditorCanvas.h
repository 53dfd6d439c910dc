#pragma once

// The note editor's view of an open canvas, over its CanvasState, the Vault
// manager and the theme its link colours follow. None is owned; all must
// outlive this object. GUI thread only.

#include "Vorn/editor/NoteEditorCanvas.h"

namespace vorn {

class CanvasState;
class ThemeManager;
class VaultManager;

class CanvasStateNoteEditorCanvas final : public NoteEditorCanvas {
public:
    CanvasStateNoteEditorCanvas(CanvasState& canvas, VaultManager& vault, const ThemeManager& theme);

    std::optional<NoteNode> node(const QUuid& id) const override;
    std::optional<NoteNode> firstNodeTitled(const QString& title) const override;
    void updateNode(const NoteNode& node, bool writeNoteFile) override;
    void relinkRelations(const std::map<QUuid, QString>& unsavedNoteText) override;
    bool isMarkdownEditorOpen() const override;
    void setMarkdownEditorOpen(bool open) override;
    void openEditor(const NoteNode& node) override;
    std::optional<QUuid> editingNodeID() const override;
    void setCommitPendingEditorEdits(std::function<void()> commit) override;
    void panToNode(const QUuid& id) override;
    void showWikiLinkMessage(const QString& text) override;
    void logWikiLinkWarning(const QString& text) override;
    QCoro::Task<WikiLinkVaultLookup> lookupVaultItem(QString title) override;
    QCoro::Task<std::expected<void, QString>> renameNodeFile(QUuid nodeID, QString newName) override;
    std::vector<RelationMentionHighlight> relationMentionHighlights(const NoteNode& node,
                                                                    const QString& raw) const override;
    // Holds the canvas state weakly: a navigation after the canvas went does nothing.
    std::function<void()> navigationToNode(const QUuid& id, int openDelayMs) override;

private:
    CanvasState& canvas_;
    VaultManager& vault_;
    const ThemeManager& theme_;
};

} // namespace vorn
