#include "Vorn/editor/CanvasStateNoteEditorCanvas.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Document/Mentions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace vorn {

CanvasStateNoteEditorCanvas::CanvasStateNoteEditorCanvas(CanvasState& canvas, VaultManager& vault,
                                                         const ThemeManager& theme)
    : canvas_(canvas), vault_(vault), theme_(theme) {}

std::optional<NoteNode> CanvasStateNoteEditorCanvas::node(const QUuid& id) const {
    for (const NoteNode& n : canvas_.content().nodes())
        if (n.id == id)
            return n;
    return std::nullopt;
}

std::optional<NoteNode> CanvasStateNoteEditorCanvas::firstNodeTitled(const QString& title) const {
    for (const NoteNode& n : canvas_.content().nodes())
        if (n.title == title)
            return n;
    return std::nullopt;
}

void CanvasStateNoteEditorCanvas::updateNode(const NoteNode& node, bool writeNoteFile) {
    canvas_.updateNode(node, writeNoteFile);
}

void CanvasStateNoteEditorCanvas::relinkRelations(const std::map<QUuid, QString>& unsavedNoteText) {
    canvas_.relinkRelations(unsavedNoteText);
}

bool CanvasStateNoteEditorCanvas::isMarkdownEditorOpen() const {
    return canvas_.editSession().isMarkdownEditorOpen();
}

void CanvasStateNoteEditorCanvas::setMarkdownEditorOpen(bool open) {
    canvas_.editSession().setIsMarkdownEditorOpen(open);
}

void CanvasStateNoteEditorCanvas::openEditor(const NoteNode& node) {
    canvas_.editSession().setEditingNode(node);
    canvas_.editSession().setIsMarkdownEditorOpen(true);
}

std::optional<QUuid> CanvasStateNoteEditorCanvas::editingNodeID() const {
    if (const auto& n = canvas_.editSession().editingNode())
        return n->id;
    return std::nullopt;
}

void CanvasStateNoteEditorCanvas::setCommitPendingEditorEdits(std::function<void()> commit) {
    canvas_.commitPendingEditorEdits = std::move(commit);
}

void CanvasStateNoteEditorCanvas::panToNode(const QUuid& id) {
    canvas_.panToNode(id);
}

void CanvasStateNoteEditorCanvas::showWikiLinkMessage(const QString& text) {
    canvas_.requests().showWikiLinkMessage(text);
}

void CanvasStateNoteEditorCanvas::logWikiLinkWarning(const QString& text) {
    Log::write("app.vorn", "CanvasState", Log::Level::defaultLevel, ("⚠️ " + text).toStdString());
}

QCoro::Task<WikiLinkVaultLookup> CanvasStateNoteEditorCanvas::lookupVaultItem(QString title) {
    const std::optional<QUrl> root = vault_.vaultPath();
    if (!root)
        co_return WikiLinkVaultLookup::noVault;
    auto files = co_await vault_.loadFiles(*root, FileType::other);
    if (!files)
        co_return WikiLinkVaultLookup::listingFailed;
    for (const FileItem& f : *files)
        if (f.displayName() == title)
            co_return WikiLinkVaultLookup::found;
    auto folders = co_await vault_.loadFolders(*root);
    if (folders)
        for (const FolderItem& f : *folders)
            if (f.name == title)
                co_return WikiLinkVaultLookup::found;
    co_return WikiLinkVaultLookup::notFound;
}

QCoro::Task<std::expected<void, QString>> CanvasStateNoteEditorCanvas::renameNodeFile(QUuid nodeID,
                                                                                      QString newName) {
    co_return co_await canvas_.renameNodeFile(nodeID, newName);
}

std::vector<RelationMentionHighlight>
CanvasStateNoteEditorCanvas::relationMentionHighlights(const NoteNode& edited, const QString& raw) const {
    std::vector<RelationMentionHighlight> highlights;
    for (const Link& link : canvas_.content().links()) {
        if (link.type != LinkType::interfile || link.sourceNodeID != edited.id || !link.targetNodeID)
            continue;
        const auto target = node(*link.targetNodeID);
        if (!target)
            continue;
        const QColor color =
            link.followsThemeInk() ? theme_.selectedTheme().canvasLinkColor : link.effectiveColor().ui();
        for (const Mention& mention : Mentions::mentions(*target, raw))
            highlights.push_back({mention.token.range.location, mention.token.range.length, color});
    }
    return highlights;
}

std::function<void()> CanvasStateNoteEditorCanvas::navigationToNode(const QUuid& id, int openDelayMs) {
    return [canvas = QPointer(&canvas_), id, openDelayMs] {
        if (!canvas)
            return;
        canvas->panToNode(id);
        QTimer::singleShot(openDelayMs, qApp, [canvas, id] {
            if (!canvas)
                return;
            for (const NoteNode& n : canvas->content().nodes())
                if (n.id == id) {
                    canvas->editSession().setEditingNode(n);
                    canvas->editSession().setIsMarkdownEditorOpen(true);
                    return;
                }
        });
    };
}

} // namespace vorn
