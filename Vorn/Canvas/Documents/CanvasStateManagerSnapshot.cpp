// Building a LoadedCanvasSnapshot from a canvas file: brings the canvas's
// live CRDT document up to date, ingests the note files its nodes name (one
// after another), repairs portal nodes stored in a stale form and writes the
// repaired document back. The canvas state itself is never touched.
//
// Note ingest reads only note files that resolve inside the Vault, outside
// the key folder, with a note extension (NoteFileLocation.h). A reference
// that resolves outside the Vault or into the key folder is marked broken.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Vault/Services/Manager/NoteFileLocation.h"
#include "Vorn/Vault/Services/Manager/VaultItem.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Presentation/CanvasPlacement.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

namespace {

bool isInsideKeyFolder(const QUrl& resolved, const QUrl& vaultRoot) {
    const auto root = PathUtils::resolvedPath(vaultRoot);
    if (!root)
        return false;
    const QString keyFolder = *root + "/Canvases";
    const QString path = QDir::cleanPath(resolved.toLocalFile());
    return path == keyFolder || path.startsWith(keyFolder + "/");
}

} // namespace

QCoro::Task<std::expected<LoadedCanvasSnapshot, CanvasDocumentError>>
CanvasStateManager::makeLoadedCanvasSnapshot(QUrl url) {
    auto loaded = vaultManager_.loadCanvas(url, true);
    if (!loaded)
        co_return std::unexpected(CanvasDocumentError::vault(loaded.error()));
    LoadedCanvas canvas = std::move(*loaded);
    const bool repair = canvas.holdsStalePortal;
    markReadOnlyCanvas(url, canvas.readOnlyReason);

    auto committed = co_await crdtCoordinator_.commitLiveCanvasDoc(url, vaultManager_);
    if (!committed)
        co_return std::unexpected(CanvasDocumentError::other(committed.error()));

    if (const auto root = vaultManager_.vaultPath()) {
        for (std::size_t i = 0; i < canvas.nodes.size(); ++i) {
            const NoteNode& node = canvas.nodes[i];
            if (!node.ref || node.isBrokenRef || node.kind == CanvasNodeKind::portal)
                continue;
            const QUrl location = FileReferenceManager::resolveVaultRelativePath(*node.ref, *root);
            const auto noteFile = resolvedNoteFile(location, *root);
            if (!noteFile) {
                // Not a note file of the Vault: never read. A reference that
                // leaves the Vault or points into the key folder is broken.
                const auto inside = PathUtils::resolvedInside(location, {*root});
                if (!inside || isInsideKeyFolder(*inside, *root)) {
                    canvas.nodes[i].isBrokenRef = true;
                }
                continue;
            }
            if (!QFileInfo(noteFile->toLocalFile()).isFile())
                continue;
            auto ingested = co_await crdtCoordinator_.ingestNote(*noteFile, vaultManager_);
            if (!ingested) {
                vaultManager_.setLastError(VaultError::operationFailed(
                    "Cannot ingest " + QFileInfo(noteFile->toLocalFile()).fileName() + ": " +
                    ingested.error()));
                VaultLog::warning("Note ingest failed: " + ingested.error());
            }
        }
    }

    std::vector<NoteNode> normalized = canvas.nodes;
    for (NoteNode& node : normalized)
        node.normalizePortalInvariants();

    if ((repair || normalized != canvas.nodes) && !canvas.readOnlyReason) {
        // The repaired nodes are shown either way; a failed rewrite only
        // leaves the stale form on disk until the next save.
        auto writing = vaultManager_.saveCanvas({normalized, canvas.links, canvas.diagramPrimitives,
                                                 canvas.annotationAnchors, canvas.marks, canvas.inkStrokes,
                                                 std::nullopt, url});
        const auto written = co_await writing;
        if (!written)
            Log::print(QStringLiteral("⚠️ CanvasStateManager: Could not write the repaired canvas - ") +
                       written.error().errorDescription());
    }

    LoadedCanvasSnapshot snapshot;
    snapshot.id = QUuid::createUuid();
    if (auto identity = vaultManager_.canvasIdentity(url))
        snapshot.canvasID = *identity;
    snapshot.path = url;
    snapshot.name = vaultManager_.canvasTitle(url).value_or(QFileInfo(url.toLocalFile()).completeBaseName());
    snapshot.nodes = std::move(normalized);
    snapshot.links = std::move(canvas.links);
    snapshot.diagramPrimitives = std::move(canvas.diagramPrimitives);
    snapshot.annotationAnchors = std::move(canvas.annotationAnchors);
    snapshot.marks = std::move(canvas.marks);
    snapshot.inkSync = InkSyncContract::fromSnapshot(canvas.inkStrokes);
    snapshot.viewport = loadViewport(url);
    if (!snapshot.viewport)
        snapshot.fallbackScrollTarget =
            CanvasPlacement::fallbackScrollTarget(snapshot.nodes, canvas.inkStrokes);
    Log::print(("✅ CanvasStateManager: Loaded canvas '" + snapshot.name + "' with " +
                QString::number(canvas.inkStrokes.size()) + " ink strokes")
                   .toStdString());
    co_return snapshot;
}

} // namespace vorn
