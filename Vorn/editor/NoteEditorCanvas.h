#pragma once

// What the note editor needs of the open canvas: the nodes it writes back to,
// the relations its wiki links carry, the editor panel's open state,
// navigation to wiki-link targets, the user-facing messages and the note-file
// rename. The window hands the editor an implementation over its canvas
// state (CanvasStateNoteEditorCanvas); tests hand it a recording double.
// GUI thread only.

#include "VornCore/Document/NoteNode.h"

#include <QColor>
#include <QString>
#include <QUuid>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

// A wiki-link mention of `raw` bound to a relation of the edited note, in the relation's colour.
struct RelationMentionHighlight {
    qsizetype location = 0;
    qsizetype length = 0;
    QColor color;
    friend bool operator==(const RelationMentionHighlight&, const RelationMentionHighlight&) = default;
};

// What a vault search for a wiki-link title found.
enum class WikiLinkVaultLookup { noVault, listingFailed, found, notFound };

class NoteEditorCanvas {
public:
    virtual ~NoteEditorCanvas() = default;

    virtual std::optional<NoteNode> node(const QUuid& id) const = 0;
    // The first node, in canvas order, whose title is exactly `title`.
    virtual std::optional<NoteNode> firstNodeTitled(const QString& title) const = 0;
    // Replaces the node, emits its change and, with `writeNoteFile`, saves its note file.
    virtual void updateNode(const NoteNode& node, bool writeNoteFile) = 0;
    virtual void relinkRelations(const std::map<QUuid, QString>& unsavedNoteText) = 0;

    virtual bool isMarkdownEditorOpen() const = 0;
    virtual void setMarkdownEditorOpen(bool open) = 0;
    // Sets the editing node and opens the panel on it.
    virtual void openEditor(const NoteNode& node) = 0;
    virtual std::optional<QUuid> editingNodeID() const = 0;
    // The canvas calls this when it needs the open note's text current; the
    // last editor made on the canvas installs it.
    virtual void setCommitPendingEditorEdits(std::function<void()> commit) = 0;
    virtual void panToNode(const QUuid& id) = 0;

    // A message the user sees (a toast), and a warning for the log only.
    virtual void showWikiLinkMessage(const QString& text) = 0;
    virtual void logWikiLinkWarning(const QString& text) = 0;
    // Looks for a vault root item whose display name is `title`.
    virtual QCoro::Task<WikiLinkVaultLookup> lookupVaultItem(QString title) = 0;

    // Renames the node's note file and its reference; the error text on failure.
    virtual QCoro::Task<std::expected<void, QString>> renameNodeFile(QUuid nodeID, QString newName) = 0;

    // The mentions in `raw` (the note's Markdown) of the nodes its relations
    // lead to, coloured as the relation lines; none without a canvas.
    virtual std::vector<RelationMentionHighlight> relationMentionHighlights(const NoteNode&,
                                                                            const QString&) const {
        return {};
    }
    // A wiki-link navigation that may run after the editor (and this object)
    // has gone: pans to the node, then after `openDelayMs` opens the editor on
    // it if it is still on the canvas. By default it holds this object, so
    // such an implementation must outlive its editors.
    virtual std::function<void()> navigationToNode(const QUuid& id, int openDelayMs);
};

} // namespace vorn
