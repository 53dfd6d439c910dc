// The stand-alone note editor: a note that no node of the open canvas
// shows, edited in the window's note editor through a node of its own.
//
// Saves form a chain: each edit starts one save task that first awaits the
// task started before it, so the file receives the edits in order however
// fast they come. `standaloneWriteRevision` counts the saves started; the
// rename and the canvas state's writing callbacks read it again after every
// wait to catch saves started meanwhile. Closing the editor neither cancels
// nor awaits a running save.

#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/Manager/TaskCompletion.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

namespace {

struct StandaloneSaveStep {
    std::shared_ptr<TaskCompletion> done;
    std::shared_ptr<std::optional<VaultError>> failure;
};

// One save of the chain: waits for the one before, writes the note, then
// publishes it to its synced document.
QCoro::Task<> standaloneRunSave(StandaloneSaveStep previous, StandaloneSaveStep step,
                                QPointer<VaultCoordinator> coordinator, NoteNode node, QUrl path) {
    if (previous.done)
        co_await previous.done->wait();
    if (coordinator) {
        VaultManager& vault = coordinator->vaultManager();
        auto written = co_await vault.writeNoteContent(node.markdownContent, path);
        std::optional<VaultError> failure;
        if (!written) {
            failure = written.error();
        } else if (coordinator) {
            auto published = co_await CRDTCoordinator::shared().publishNoteContent(*written, path, vault);
            if (!published)
                failure = VaultError::operationFailed(published.error());
        }
        if (failure && coordinator) {
            coordinator->setError(VaultError::operationFailed(failure->errorDescription()));
            *step.failure = std::move(failure);
        }
    }
    step.done->finish();
}

} // namespace

void VaultCoordinator::setStandaloneNoteContent(std::optional<QString> content) {
    standaloneNoteContent_ = std::move(content);
    emit changed();
    // The change observer: the node follows the text and the canvas's
    // excerpts of the note are derived again.
    if (!standaloneNoteContent_)
        return;
    if (standaloneEditorNode_)
        standaloneEditorNode_->markdownContent = *standaloneNoteContent_;
    if (standaloneEditorNode_ && standaloneEditorNode_->noteId && standaloneEditorCanvasState_) {
        const QUuid noteID = *standaloneEditorNode_->noteId;
        standaloneEditorCanvasState_->refreshExcerpts(
            [noteID](const Excerpt& excerpt) { return excerpt.noteID == noteID; }, *standaloneNoteContent_);
    }
}

QCoro::Task<std::expected<void, VaultError>>
VaultCoordinator::openStandaloneNote(QUrl path, QString content, FileItem file,
                                     QPointer<CanvasState> canvasState) {
    QPointer<VaultCoordinator> self(this);
    VaultManager& vault = vaultManager();
    auto ingested = co_await CRDTCoordinator::shared().ingestNote(path, vault);
    if (!self)
        co_return std::expected<void, VaultError>{};
    if (!ingested)
        co_return std::unexpected(VaultError::operationFailed(ingested.error()));
    const std::optional<QUrl> root = vault.vaultPath();
    if (!root)
        co_return std::unexpected(VaultError::operationFailed(QStringLiteral("Open a vault to edit a note")));
    auto read = vault.readNoteContent(path, *root);
    if (!read)
        co_return std::unexpected(read.error());

    NoteNode node =
        NoteNode::make(QUuid::createUuid(), QFileInfo(path.toLocalFile()).completeBaseName(), Rect{});
    node.noteId = read->identity;
    node.ref = FileReferenceManager::makeVaultRelativePath(path, *root);
    node.markdownContent = read->text;
    standaloneEditorNode_ = node;
    standaloneEditorCanvasState_ = canvasState;
    if (canvasState) {
        canvasState->selectLink(std::nullopt);
        canvasState->editSession().setActiveLinkCurveDragID(std::nullopt);
        canvasState->editSession().setActiveLinkEndpointDragID(std::nullopt);
        canvasState->requests().setPrimitiveInspectorID(std::nullopt);
        canvasState->editSession().setEditingNode(node);
        canvasState->editSession().setIsMarkdownEditorOpen(true);
    }
    standaloneNotePath_ = path;
    setStandaloneNoteContent(std::move(content));
    isStandaloneEditorOpen_ = true;
    emit changed();
    selectFile(file);
    Log::print("📂 VaultCoordinator: Opened standalone note at " + path.fileName().toStdString());
    co_return std::expected<void, VaultError>{};
}

void VaultCoordinator::saveStandaloneNoteEdit(const NoteNode& node, CanvasState& canvasState,
                                              std::optional<QString> content) {
    if (!standaloneEditorNode_ || standaloneEditorNode_->id != node.id || !standaloneNotePath_)
        return;
    const QString text = content.value_or(node.markdownContent);
    NoteNode updated = node;
    updated.markdownContent = text;
    standaloneEditorNode_ = updated;
    setStandaloneNoteContent(text);
    canvasState.editSession().setEditingNode(updated);
    ++standaloneWriteRevision_;

    const StandaloneSaveStep previous{standaloneSaveTask_, standaloneSaveFailure_};
    const StandaloneSaveStep step{std::make_shared<TaskCompletion>(),
                                  std::make_shared<std::optional<VaultError>>()};
    standaloneSaveTask_ = step.done;
    standaloneSaveFailure_ = step.failure;
    auto task =
        standaloneRunSave(previous, step, QPointer<VaultCoordinator>(this), node, *standaloneNotePath_);
    (void)task;
}

bool VaultCoordinator::applyStandaloneNoteWrite(const QUuid& noteID, const QString& markdown,
                                                CanvasState& canvasState) {
    if (!isStandaloneEditorOpen_ || !standaloneEditorNode_ || standaloneEditorNode_->noteId != noteID)
        return false;
    NoteNode updated = *standaloneEditorNode_;
    updated.markdownContent = markdown;
    // The file receives the written text; the editor shows a draft of the
    // note's source that excerpt operations keep, when there is one.
    const auto draft = canvasState.editSession().excerptSourceDrafts().find(noteID);
    saveStandaloneNoteEdit(updated, canvasState,
                           draft != canvasState.editSession().excerptSourceDrafts().end() ? draft->second
                                                                                          : markdown);
    return true;
}

QCoro::Task<std::expected<void, VaultError>> VaultCoordinator::waitForStandaloneSaves() {
    QPointer<VaultCoordinator> self(this);
    quint64 revision = standaloneWriteRevision_;
    while (standaloneSaveTask_) {
        const std::shared_ptr<TaskCompletion> task = standaloneSaveTask_;
        const std::shared_ptr<std::optional<VaultError>> failure = standaloneSaveFailure_;
        co_await task->wait();
        if (!self)
            co_return std::expected<void, VaultError>{};
        if (failure && *failure)
            co_return std::unexpected(**failure);
        if (standaloneWriteRevision_ == revision)
            break;
        revision = standaloneWriteRevision_;
    }
    co_return std::expected<void, VaultError>{};
}

QCoro::Task<> VaultCoordinator::renameStandaloneNoteFile(QString title, QPointer<CanvasState> canvasState) {
    if (!standaloneNotePath_ || !standaloneEditorNode_)
        co_return;
    const QUrl path = *standaloneNotePath_;
    const NoteNode node = *standaloneEditorNode_;
    const QString fileName = NoteNode::sanitizeTitle(title) + QStringLiteral(".md");
    const QUrl renamed = QUrl::fromLocalFile(QDir(QFileInfo(path.toLocalFile()).path()).filePath(fileName));
    if (PathUtils::standardizedPath(renamed) == PathUtils::standardizedPath(path))
        co_return;
    QPointer<VaultCoordinator> self(this);
    auto settled = co_await waitForStandaloneSaves();
    if (!self)
        co_return;
    if (!settled) {
        setError(VaultError::operationFailed(settled.error().errorDescription()));
        co_return;
    }
    VaultManager& vault = vaultManager();
    auto moved = co_await vault.renameItem(path, renamed, true, canvasState.data());
    if (!self)
        co_return;
    if (!moved) {
        setError(VaultError::operationFailed(moved.error().errorDescription()));
        co_return;
    }
    NoteNode updated = node;
    updated.title = title;
    if (const std::optional<QUrl>& root = vault.vaultPath())
        updated.ref = FileReferenceManager::makeVaultRelativePath(renamed, *root);
    standaloneNotePath_ = renamed;
    standaloneEditorNode_ = updated;
    emit changed();
    if (canvasState)
        canvasState->editSession().setEditingNode(updated);
}

void VaultCoordinator::closeStandaloneEditor() {
    standaloneEditorCanvasState_.clear();
    standaloneEditorNode_.reset();
    standaloneNotePath_.reset();
    setStandaloneNoteContent(std::nullopt);
    isStandaloneEditorOpen_ = false;
    emit changed();
}

} // namespace vorn
