// Rename, move and delete of Vault items.
//
// Order of the follow-up work after the file-system change:
//   rename: success log, observers, reference rewrite, index, outlines, completion log
//   move:   success log, reference rewrite, index, outlines, completion log, observers
//   delete: outlines, excerpts, index, completion and success logs, observers,
//           then the reference rewrite (notes) or the cloud deletion (canvases)
// None of the follow-ups can fail the operation or undo the change.
//
// Sources must lie inside the Vault or the canvas storage (the item itself
// may be a symbolic link; its folder is resolved), and so must the
// destination of a rename or move: tools outside the application reach
// these operations too.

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

#include <QPointer>
#include <QSet>

namespace vorn {

namespace {

const QString kArrow = QStringLiteral(" → ");

// Links in the item's folder are resolved, the item itself is not: moving
// or removing a link inside the Vault never touches what it points to.
bool sourceLiesInside(const QUrl& url, const std::vector<QUrl>& roots) {
    const QString name = detail::lastPathComponent(url);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    QString folder = detail::resolvedPath(detail::parentFolder(url));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return detail::pathLiesStrictlyInside(folder + name, roots);
}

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
    const auto roots = detail::allowedRoots(*this);
    if (auto inside = LocalPathName::validateDestination(to, roots); !inside)
        co_return failed(inside.error());
    if (!detail::itemExists(from)) {
        co_return failedLogging(QStringLiteral("Source file not found for rename"),
                                VaultError::fileNotFound(oldName));
    }
    if (isCanvasStorageRoot(from)) {
        VaultLog::warning(QStringLiteral("Attempted to rename protected key folder: ") + oldName);
        co_return failed(VaultError::keyFolderProtected(oldName));
    }
    if (!sourceLiesInside(from, roots))
        co_return failed(sourceOutsideError());
    if (detail::itemExists(to)) {
        co_return failedLogging(QStringLiteral("Target file already exists for rename"),
                                VaultError::fileAlreadyExists(newName));
    }

    const bool wasFolder = detail::isDirectory(from);
    if (auto moved = detail::moveItem(from, to); !moved) {
        VaultLog::error(QStringLiteral("Failed to rename item"), moved.error().reason);
        co_return failed(
            VaultError::operationFailed(QStringLiteral("Failed to rename item: ") + moved.error().reason));
    }
    VaultLog::success(QStringLiteral("Renamed ") + oldName + QStringLiteral(" to ") + newName);
    announceChange();

    if (triggerSmartRefactor && fileType(to) == FileType::note)
        logRenameRefactor(co_await ReferenceIntegrity::shared().refactorFileRename(from, to, canvas.data()));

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
    if (!detail::itemExists(from)) {
        co_return failedLogging(QStringLiteral("Source file not found for move"),
                                VaultError::fileNotFound(sourceName));
    }
    if (isCanvasStorageRoot(from)) {
        VaultLog::warning(QStringLiteral("Attempted to move protected key folder: ") + sourceName);
        co_return failed(VaultError::keyFolderProtected(sourceName));
    }
    const auto roots = detail::allowedRoots(*this);
    if (!sourceLiesInside(from, roots))
        co_return failed(sourceOutsideError());

    // A folder (existing, or missing and without extension) receives the item
    // under its own name; anything else is the full destination.
    QUrl destination;
    QUrl targetFolder;
    if (detail::isDirectory(to) || (!detail::itemExists(to) && detail::pathExtension(to).isEmpty())) {
        destination = detail::appending(to, sourceName);
        targetFolder = to;
    } else {
        destination = to;
        targetFolder = detail::parentFolder(to);
    }
    if (auto inside = LocalPathName::validateDestination(destination, roots); !inside)
        co_return failed(inside.error());

    if (!detail::itemExists(targetFolder)) {
        if (auto made = detail::createDirectories(targetFolder); !made) {
            VaultLog::error(QStringLiteral("Failed to create target directory"), made.error().reason);
            co_return failed(VaultError::operationFailed(
                QStringLiteral("Failed to create target directory: ") + made.error().reason));
        }
    }
    if (detail::itemExists(destination)) {
        co_return failedLogging(QStringLiteral("Target file already exists for move"),
                                VaultError::fileAlreadyExists(sourceName));
    }

    const bool wasFolder = detail::isDirectory(from);
    if (auto moved = detail::moveItem(from, destination); !moved) {
        VaultLog::error(QStringLiteral("Failed to move item"), moved.error().reason);
        co_return failed(
            VaultError::operationFailed(QStringLiteral("Failed to move item: ") + moved.error().reason));
    }
    const QString destinationPath = detail::localPath(destination);
    VaultLog::success(QStringLiteral("Moved ") + sourceName + QStringLiteral(" to ") + destinationPath);

    if (triggerSmartRefactor && fileType(destination) == FileType::note)
        logRenameRefactor(
            co_await ReferenceIntegrity::shared().refactorFileRename(from, destination, canvas.data()));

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
    if (!detail::itemExists(url)) {
        co_return failedLogging(QStringLiteral("Item not found for deletion"),
                                VaultError::fileNotFound(name));
    }
    if (isCanvasStorageRoot(url)) {
        VaultLog::warning(QStringLiteral("Attempted to delete protected key folder: ") + name);
        co_return failed(VaultError::keyFolderProtected(name));
    }
    if (!sourceLiesInside(url, detail::allowedRoots(*this)))
        co_return failed(sourceOutsideError());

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

    if (auto removed = detail::removeItem(url); !removed) {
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
        const auto result = co_await ReferenceIntegrity::shared().refactorFileDeletion(url, canvas.data());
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
                (void)CanvasDeletionCloudSyncService::shared().propagateCanvasDeletion(url, *this);
            },
            Qt::QueuedConnection);
    }
    co_return {};
}

} // namespace vorn
