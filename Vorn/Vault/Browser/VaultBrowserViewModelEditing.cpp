// Rename, delete and move of existing entries (VaultBrowserViewModel.h).

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

namespace {

const QString editingLogPrefix = QStringLiteral("VaultBrowserViewModel: ");

QUrl siblingURL(const QUrl& of, const QString& name) {
    return QUrl::fromLocalFile(QFileInfo(of.toLocalFile()).dir().filePath(name));
}

bool sameStandardPath(const QUrl& a, const QUrl& b) {
    return PathUtils::standardizedPath(a) == PathUtils::standardizedPath(b);
}

VaultError closedError() {
    return VaultError::operationFailed(QStringLiteral("The browser closed"));
}

} // namespace

QCoro::Task<CRUDResult> VaultBrowserViewModel::renameCanvas(QUrl canvasURL, QString newName,
                                                            QPointer<CanvasState> canvasState) {
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty())
        co_return CRUDResult::failure(VaultError::operationFailed(QStringLiteral("Name cannot be empty")));
    QPointer<VaultBrowserViewModel> self(this);
    auto renamed = co_await vaultManager_.renameCanvasTitle(trimmed, canvasURL);
    if (!self)
        co_return CRUDResult::failure(closedError());
    if (!renamed) {
        handleError(renamed.error());
        co_return CRUDResult::failure(renamed.error());
    }
    if (canvasState && canvasState->currentCanvasPath() &&
        sameStandardPath(*canvasState->currentCanvasPath(), canvasURL))
        canvasStateManager_.setCurrentCanvasName(trimmed);
    co_await syncCanvasRename(canvasURL, trimmed);
    if (!self)
        co_return CRUDResult::failure(closedError());
    announceChange();
    canvasStateManager_.incrementSaveCount();
    CRUDResult result = CRUDResult::success(QStringLiteral("Renamed to '%1'").arg(trimmed));
    lastOperationResult_ = result;
    emit objectWillChange();
    co_return result;
}

QCoro::Task<CRUDResult> VaultBrowserViewModel::renameFile(FileItem file, QString newName,
                                                          QPointer<CanvasState> canvasState) {
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty())
        co_return CRUDResult::failure(VaultError::operationFailed(QStringLiteral("Name cannot be empty")));
    setIsOperationInProgress(true);
    if (file.type == FileType::canvas) {
        // A canvas keeps its file; its title is its name.
        setIsOperationInProgress(false);
        co_return co_await renameCanvas(file.path, trimmed, canvasState);
    }
    QString newFileName = trimmed;
    if (file.type != FileType::folder) {
        const QString extension = QFileInfo(file.name).suffix();
        if (!extension.isEmpty() && !trimmed.endsWith(QLatin1Char('.') + extension))
            newFileName = trimmed + QLatin1Char('.') + extension;
    }
    const QUrl newURL = siblingURL(file.path, newFileName);
    if (auto valid = LocalPathName::validate(newFileName); !valid)
        co_return reportFailure(valid.error());
    const QString message = QStringLiteral("Renamed to '%1'").arg(newFileName);
    if (sameStandardPath(newURL, file.path))
        co_return finishSuccess({}, message); // the name it already has: nothing to do

    const auto canvasSnapshot = canvasBrowsing_.applyRename(file.path, newURL);
    const auto noteSnapshot = noteBrowsing_.applyRename(file.path, newURL);
    QPointer<VaultBrowserViewModel> self(this);
    auto renamed = co_await vaultManager_.renameItem(file.path, newURL, true, canvasState.data());
    if (!self)
        co_return CRUDResult::failure(closedError());
    if (!renamed) {
        canvasBrowsing_.restore(canvasSnapshot);
        noteBrowsing_.restore(noteSnapshot);
        co_return reportFailure(renamed.error());
    }
    if (canvasState) {
        const int count = canvasState->updateNodeReferences(file.path, newURL);
        if (count > 0) {
            co_await canvasStateManager_.autoSave(canvasState);
            if (!self)
                co_return CRUDResult::failure(closedError());
            Log::print(QStringLiteral("✅ ") + editingLogPrefix +
                       QStringLiteral("Updated %1 node references and saved canvas.json").arg(count));
        }
    }
    announceChange();
    canvasStateManager_.incrementSaveCount();
    co_return finishSuccess(QStringLiteral("Renamed to %1").arg(newFileName), message);
}

VaultBrowserViewModel::ClearedViews VaultBrowserViewModel::clearViewsForDeletedFile(const FileItem& file,
                                                                                    CanvasState& state) {
    ClearedViews cleared;
    if (file.type == FileType::canvas) {
        if (state.currentCanvasPath() && sameStandardPath(*state.currentCanvasPath(), file.path)) {
            cleared.canvasPath = state.currentCanvasPath();
            cleared.canvasName = canvasStateManager_.currentCanvasName();
            state.content().setNodes({});
            state.content().setLinks({});
            state.content().setDiagramPrimitives({});
            state.selection().setSelectedDiagramPrimitiveID(std::nullopt);
            state.requests().setIsDiagramPrimitiveContextMenuOpen(false);
            state.setIsCanvasClosed(true);
            state.setCurrentCanvasPath(std::nullopt);
            canvasStateManager_.setCurrentCanvasName(QStringLiteral("Untitled"));
            Log::print(QStringLiteral("📝 ") + editingLogPrefix +
                       QStringLiteral("Cleared canvas view for deleted canvas"));
        }
    } else if (file.type == FileType::note) {
        const std::optional<NoteNode>& editing = state.editSession().editingNode();
        if (editing && editing->ref && vaultManager_.vaultPath()) {
            const QUrl resolved =
                FileReferenceManager::resolveVaultRelativePath(*editing->ref, *vaultManager_.vaultPath());
            if (sameStandardPath(resolved, file.path)) {
                cleared.editingNode = editing;
                cleared.markdownEditorWasOpen = state.editSession().isMarkdownEditorOpen();
                state.editSession().setIsMarkdownEditorOpen(false);
                state.editSession().setEditingNode(std::nullopt);
                Log::print(QStringLiteral("📝 ") + editingLogPrefix +
                           QStringLiteral("Closed editor for deleted file"));
            }
        }
    }
    return cleared;
}

QCoro::Task<> VaultBrowserViewModel::reopenCleared(ClearedViews cleared, QPointer<CanvasState> canvasState) {
    // The file is still there: show again what was closed for it.
    if (!canvasState)
        co_return;
    if (cleared.canvasPath) {
        auto reopened = co_await canvasStateManager_.switchCanvas(*cleared.canvasPath, *canvasState, false);
        if (!reopened)
            Log::print(QStringLiteral("⚠️ ") + editingLogPrefix +
                       QStringLiteral("Could not reopen the canvas after a failed deletion: ") +
                       reopened.error().localizedDescription());
        if (!canvasState)
            co_return;
    }
    if (cleared.editingNode) {
        canvasState->editSession().setEditingNode(cleared.editingNode);
        canvasState->editSession().setIsMarkdownEditorOpen(cleared.markdownEditorWasOpen);
    }
}

QCoro::Task<CRUDResult> VaultBrowserViewModel::deleteFile(FileItem file, QPointer<CanvasState> canvasState) {
    setIsOperationInProgress(true);
    ClearedViews cleared;
    if (canvasState)
        cleared = clearViewsForDeletedFile(file, *canvasState);
    QPointer<VaultBrowserViewModel> self(this);
    auto deleted = co_await vaultManager_.deleteItem(file.path, true, canvasState.data());
    if (!self)
        co_return CRUDResult::failure(closedError());
    if (!deleted) {
        co_await reopenCleared(cleared, canvasState);
        if (!self)
            co_return CRUDResult::failure(closedError());
        co_return reportFailure(deleted.error());
    }
    if (canvasState) {
        canvasState->markNodesReferencingDeletedFile(file.path);
        if (canvasState->currentCanvasPath()) {
            co_await canvasStateManager_.autoSave(canvasState);
            if (!self)
                co_return CRUDResult::failure(closedError());
            Log::print(QStringLiteral("✅ ") + editingLogPrefix +
                       QStringLiteral("Marked broken references and saved canvas.json"));
        }
    }
    announceChange();
    canvasStateManager_.incrementSaveCount();
    co_return finishSuccess(QStringLiteral("Deleted ") + file.name,
                            QStringLiteral("Deleted '%1'").arg(file.name));
}

QCoro::Task<CRUDResult> VaultBrowserViewModel::renameFolder(FolderItem folder, QString newName) {
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty())
        co_return CRUDResult::failure(VaultError::operationFailed(QStringLiteral("Name cannot be empty")));
    if (folder.isKeyFolder)
        co_return CRUDResult::failure(VaultError::keyFolderProtected(folder.name));
    // A folder name follows the same rules as a file name.
    if (auto valid = LocalPathName::validate(trimmed); !valid) {
        handleError(valid.error());
        co_return CRUDResult::failure(valid.error());
    }
    setIsOperationInProgress(true);
    const QUrl newURL = siblingURL(folder.path, trimmed);
    const QString message = QStringLiteral("Renamed to '%1'").arg(trimmed);
    if (sameStandardPath(newURL, folder.path))
        co_return finishSuccess({}, message);
    const auto canvasSnapshot = canvasBrowsing_.applyRename(folder.path, newURL);
    const auto noteSnapshot = noteBrowsing_.applyRename(folder.path, newURL);
    QPointer<VaultBrowserViewModel> self(this);
    auto renamed = co_await vaultManager_.renameItem(folder.path, newURL, true, nullptr);
    if (!self)
        co_return CRUDResult::failure(closedError());
    if (!renamed) {
        canvasBrowsing_.restore(canvasSnapshot);
        noteBrowsing_.restore(noteSnapshot);
        co_return reportFailure(renamed.error());
    }
    announceChange();
    co_return finishSuccess(QStringLiteral("Renamed folder to ") + trimmed, message);
}

QCoro::Task<CRUDResult> VaultBrowserViewModel::deleteFolder(FolderItem folder) {
    if (folder.isKeyFolder)
        co_return CRUDResult::failure(VaultError::keyFolderProtected(folder.name));
    setIsOperationInProgress(true);
    QPointer<VaultBrowserViewModel> self(this);
    auto deleted = co_await vaultManager_.deleteItem(folder.path, true, nullptr);
    if (!self)
        co_return CRUDResult::failure(closedError());
    if (!deleted)
        co_return reportFailure(deleted.error());
    announceChange();
    co_return finishSuccess(QStringLiteral("Deleted folder ") + folder.name,
                            QStringLiteral("Deleted '%1'").arg(folder.name));
}

QCoro::Task<> VaultBrowserViewModel::moveEntries(std::vector<VaultEntryTransferable> entries,
                                                 FolderItem destination) {
    QPointer<VaultBrowserViewModel> self(this);
    const std::vector<QUrl> roots = entryRoots();
    const std::optional<QUrl> target = PathUtils::resolvedInside(destination.path, roots);
    for (const VaultEntryTransferable& entry : entries) {
        // A drop names paths; only what lies inside the open Vault moves.
        const std::optional<QUrl> source = PathUtils::resolvedInside(entry.path, roots);
        if (!source || !target) {
            Log::print(QStringLiteral("⚠️ ") + editingLogPrefix +
                       QStringLiteral("Cannot move an entry from outside the Vault"));
            continue;
        }
        if (sameStandardPath(*source, *target)) {
            Log::print(QStringLiteral("⚠️ ") + editingLogPrefix +
                       QStringLiteral("Cannot move entry into itself"));
            continue;
        }
        const bool isFolder = QFileInfo(source->toLocalFile()).isDir();
        if (isFolder && PathUtils::standardizedPath(*target).startsWith(PathUtils::standardizedPath(*source) +
                                                                        QLatin1Char('/'))) {
            Log::print(QStringLiteral("⚠️ ") + editingLogPrefix +
                       QStringLiteral("Cannot move folder into its own subdirectory"));
            continue;
        }
        auto moved = co_await vaultManager_.moveItem(entry.path, destination.path, true, nullptr);
        if (!self)
            co_return;
        if (moved)
            Log::print(QStringLiteral("✅ ") + editingLogPrefix +
                       QStringLiteral("Moved %1 to %2").arg(entry.name, destination.name));
        else
            handleError(moved.error());
    }
    announceChange();
}

} // namespace vorn
