// Rename, move and delete of Vault items.
//
// Order of the follow-up work after the file-system change:
//   rename: success log, observers, reference rewrite, index, outlines, completion log
//   move:   success log, reference rewrite, index, outlines, completion log, observers
//   delete: outlines, excerpts, index, completion and success logs, observers,
//           then the reference rewrite (notes) or the cloud deletion (canvases)
// None of the follow-ups can fail the operation or undo the change.
//
// Sources must lie inside the Vault or the canvas storage once their folder's
// links are resolved, and so must the destination of a rename or move: tools
// outside the application reach these operations too. The item itself may be
// a symbolic link: deleting removes the link alone, wherever it leads; a link
// is renamed or moved only when it leads inside the Vault and does not lie in
// the canvas storage. Each operation acts on the checked paths and records
// the checked locations.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasStateAccess.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasStorage.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/ReferenceIntegrity.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/FileOperationSupport.h"
#include "Vorn/sync/CanvasDeletionCloudSyncService.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace vorn {

namespace {

const QString kArrow = QStringLiteral(" → ");

VaultError sourceOutsideError() {
    return VaultError::invalidLocation(QStringLiteral("The item must stay inside the Vault."));
}

void logRenameRefactor(const std::expected<RefactorResult, RefactorError>& result) {
    if (!result) {
        VaultLog::warning(QStringLiteral("Smart Refactor failed (non-fatal): ") +
                              result.error().localizedDescription,
                          VaultLog::Category::smartRefactor);
        return;
    }
    if (result->resolvedViaIndex || !result->updatedCanvases.empty() || result->updatedNodeCount > 0)
        VaultLog::success(QStringLiteral("Smart Refactor updated %1 references in %2 canvases")
                              .arg(result->updatedNodeCount)
                              .arg(result->updatedCanvases.size()),
                          VaultLog::Category::smartRefactor);
}

} // namespace

QCoro::Task<std::expected<QUrl, VaultError>>
VaultManager::renameItem(QUrl from, QUrl to, bool triggerSmartRefactor, CanvasStateAccess* canvasState) {
    const QString oldName = detail::lastPathComponent(from);
    const QString newName = detail::lastPathComponent(to);
    const QString label = QStringLiteral("Rename item: ") + oldName + kArrow + newName;
    QPointer<CanvasStateAccess> canvas(canvasState);
    VaultLog::operationStarted(label);

    if (auto ready = co_await waitUntilReady(); !ready)
        co_return failed(ready.error());
    // A canvas save still on its worker reaches its file before the file moves.
    auto settling = canvasWritesSettled();
    co_await settling;
    const auto roots = detail::allowedRoots(*this);
    const auto target = LocalPathName::validateDestination(to, roots, detail::linkFreeRoots(*this));
    if (!target)
        co_return failed(detail::refusedLocationError(*this, to, target.error()));
    if (!detail::entryExists(detail::localPath(from))) {
        co_return failedLogging(QStringLiteral("Source file not found for rename"),
                                VaultError::fileNotFound(oldName));
    }
    if (isCanvasStorageRoot(from)) {
        VaultLog::warning(QStringLiteral("Attempted to rename protected key folder: ") + oldName);
        co_return failed(VaultError::keyFolderProtected(oldName));
    }
    const auto source = detail::checkedItem(*this, from);
    if (!source)
        co_return failed(detail::refusedLocationError(*this, from, sourceOutsideError()));
    if (detail::entryExists(target->path)) {
        co_return failedLogging(QStringLiteral("Target file already exists for rename"),
                                VaultError::fileAlreadyExists(newName));
    }
    from = source->url;
    to = target->url;

    const bool wasFolder = QFileInfo(source->path).isDir();
    if (auto moved = detail::moveItem(QUrl::fromLocalFile(source->path), QUrl::fromLocalFile(target->path));
        !moved) {
        VaultLog::error(QStringLiteral("Failed to rename item"), moved.error().reason);
        co_return failed(
            VaultError::operationFailed(QStringLiteral("Failed to rename item: ") + moved.error().reason));
    }
    VaultLog::success(QStringLiteral("Renamed ") + oldName + QStringLiteral(" to ") + newName);
    announceChange();

    if (triggerSmartRefactor && fileType(to) == FileType::note)
        logRenameRefactor(co_await referenceIntegrity_->refactorFileRename(from, to, canvas.data()));

    // The Vault may have closed while the rewriter ran; both steps check it.
    recordMoveInIndex(from, to, wasFolder);
    relocateOutlines(from, to);
    VaultLog::operationCompleted(label);
    co_return to;
}

QCoro::Task<std::expected<QUrl, VaultError>>
VaultManager::moveItem(QUrl from, QUrl to, bool triggerSmartRefactor, CanvasStateAccess* canvasState) {
    const QString sourceName = detail::lastPathComponent(from);
    VaultLog::operationStarted(QStringLiteral("Move item: ") + sourceName + kArrow + detail::localPath(to));
    QPointer<CanvasStateAccess> canvas(canvasState);

    if (auto ready = co_await waitUntilReady(); !ready)
        co_return failed(ready.error());
    // A canvas save still on its worker reaches its file before the file moves.
    auto settling = canvasWritesSettled();
    co_await settling;
    if (!detail::entryExists(detail::localPath(from))) {
        co_return failedLogging(QStringLiteral("Source file not found for move"),
                                VaultError::fileNotFound(sourceName));
    }
    if (isCanvasStorageRoot(from)) {
        VaultLog::warning(QStringLiteral("Attempted to move protected key folder: ") + sourceName);
        co_return failed(VaultError::keyFolderProtected(sourceName));
    }
    const auto roots = detail::allowedRoots(*this);
    const auto source = detail::checkedItem(*this, from);
    if (!source)
        co_return failed(detail::refusedLocationError(*this, from, sourceOutsideError()));
    from = source->url;

    // A folder (existing, or missing and without extension) receives the item
    // under its own name; anything else is the full destination.
    QUrl destination;
    if (detail::isDirectory(to) || (!detail::itemExists(to) && detail::pathExtension(to).isEmpty()))
        destination = detail::appending(to, sourceName);
    else
        destination = to;
    const auto target = LocalPathName::validateDestination(destination, roots, detail::linkFreeRoots(*this));
    if (!target)
        co_return failed(detail::refusedLocationError(*this, destination, target.error()));
    destination = target->url;

    const QUrl targetFolder = detail::parentFolder(QUrl::fromLocalFile(target->path));
    if (!detail::itemExists(targetFolder)) {
        if (auto made = detail::createDirectories(targetFolder); !made) {
            VaultLog::error(QStringLiteral("Failed to create target directory"), made.error().reason);
            co_return failed(VaultError::operationFailed(
                QStringLiteral("Failed to create target directory: ") + made.error().reason));
        }
    }
    if (detail::entryExists(target->path)) {
        co_return failedLogging(QStringLiteral("Target file already exists for move"),
                                VaultError::fileAlreadyExists(sourceName));
    }

    const bool wasFolder = QFileInfo(source->path).isDir();
    if (auto moved = detail::moveItem(QUrl::fromLocalFile(source->path), QUrl::fromLocalFile(target->path));
        !moved) {
        VaultLog::error(QStringLiteral("Failed to move item"), moved.error().reason);
        co_return failed(
            VaultError::operationFailed(QStringLiteral("Failed to move item: ") + moved.error().reason));
    }
    const QString destinationPath = detail::localPath(destination);
    VaultLog::success(QStringLiteral("Moved ") + sourceName + QStringLiteral(" to ") + destinationPath);

    if (triggerSmartRefactor && fileType(destination) == FileType::note)
        logRenameRefactor(co_await referenceIntegrity_->refactorFileRename(from, destination, canvas.data()));

    recordMoveInIndex(from, destination, wasFolder);
    relocateOutlines(from, destination);
    VaultLog::operationCompleted(QStringLiteral("Move item: ") + sourceName + kArrow + destinationPath);
    announceChange();
    co_return destination;
}

QCoro::Task<std::expected<void, VaultError>> VaultManager::deleteItem(QUrl url, bool triggerSmartRefactor,
                                                                      CanvasStateAccess* canvasState) {
    const QString name = detail::lastPathComponent(url);
    const QString label = QStringLiteral("Delete item: ") + name;
    VaultLog::operationStarted(label);
    QPointer<CanvasStateAccess> canvas(canvasState);

    if (auto ready = co_await waitUntilReady(); !ready)
        co_return failed(ready.error());
    // A canvas save still on its worker reaches its file before the file moves.
    auto settling = canvasWritesSettled();
    co_await settling;
    if (!detail::entryExists(detail::localPath(url))) {
        co_return failedLogging(QStringLiteral("Item not found for deletion"),
                                VaultError::fileNotFound(name));
    }
    if (isCanvasStorageRoot(url)) {
        VaultLog::warning(QStringLiteral("Attempted to delete protected key folder: ") + name);
        co_return failed(VaultError::keyFolderProtected(name));
    }
    const auto item = detail::checkedRemoval(*this, url);
    if (!item)
        co_return failed(detail::refusedLocationError(*this, url, sourceOutsideError()));
    url = item->url;

    // Notes inside the deleted item whose excerpts sit on the open canvas.
    std::vector<QUuid> affectedNotes;
    if (canvas) {
        const QString itemPath = PathUtils::standardizedPath(url);
        QSet<QUuid> seen;
        for (const Excerpt& excerpt : canvas->annotationAnchors()) {
            if (!excerpt.noteID || seen.contains(*excerpt.noteID))
                continue;
            seen.insert(*excerpt.noteID);
            const auto noteFile = noteURL(*excerpt.noteID);
            if (!noteFile)
                continue;
            if (PathUtils::pathsAreEqual(*noteFile, url) ||
                PathUtils::standardizedPath(*noteFile).startsWith(itemPath + QLatin1Char('/')))
                affectedNotes.push_back(*excerpt.noteID);
        }
    }

    const FileType kind = fileType(url);
    std::vector<QUrl> canvasDocuments;
    if (kind == FileType::canvas) {
        canvasDocuments.push_back(url);
    } else if (auto listed = listCanvasStorageFiles(url)) {
        canvasDocuments = std::move(*listed);
    }

    if (auto removed = detail::removeItem(QUrl::fromLocalFile(item->path)); !removed) {
        VaultLog::error(QStringLiteral("Failed to delete item"), removed.error().reason);
        co_return failed(
            VaultError::operationFailed(QStringLiteral("Failed to delete item: ") + removed.error().reason));
    }

    for (const QUrl& document : canvasDocuments)
        removeOutline(document);
    for (const QUuid& note : affectedNotes) {
        if (!canvas)
            break;
        canvas->refreshExcerpts([note](const Excerpt& e) { return e.noteID == note; }, QString());
    }
    if (const auto& root = vaultPath()) {
        if (auto path = FileReferenceManager::makeVaultRelativePath(url, *root, canvasStorageDirectory()))
            (void)workspaceIndex().removeDocuments(*path);
    }
    VaultLog::operationCompleted(label);
    VaultLog::success(QStringLiteral("Deleted ") + name);
    announceChange();

    if (kind == FileType::note && triggerSmartRefactor) {
        const auto result = co_await referenceIntegrity_->refactorFileDeletion(url, canvas.data());
        if (!result)
            VaultLog::warning(QStringLiteral("Smart Refactor failed (non-fatal): ") +
                                  result.error().localizedDescription,
                              VaultLog::Category::smartRefactor);
        else if (result->updatedNodeCount > 0)
            VaultLog::success(QStringLiteral("Smart Refactor removed %1 references in %2 canvases")
                                  .arg(result->updatedNodeCount)
                                  .arg(result->updatedCanvases.size()),
                              VaultLog::Category::smartRefactor);
    } else if (kind == FileType::canvas) {
        // Not awaited; dropped when the manager is gone before it runs.
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                // A started task runs to its end on its own.
                if (canvasDeletionSync_)
                    (void)canvasDeletionSync_->propagateCanvasDeletion(url, *this);
            },
            Qt::QueuedConnection);
    }
    co_return {};
}

} // namespace vorn
