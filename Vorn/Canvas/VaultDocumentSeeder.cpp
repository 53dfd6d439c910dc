#include "Vorn/Canvas/VaultDocumentSeeder.h"
#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"

#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "VornCore/CRDT/KivoIDs.h"

#include <QFileInfo>
#include <QPointer>

namespace vorn::VaultDocumentSeeder {

namespace {

std::optional<QUrl> canvasStorageRoot(const VaultManager& vault) {
    if (const VaultSidecar* sidecar = vault.sidecar())
        return sidecar->canvasStorageDirectory();
    return std::nullopt;
}

QString titleOf(const QUrl& file) {
    return QFileInfo(file.toLocalFile()).completeBaseName();
}

QString logicalID(const QUuid& identity) {
    return identity.toString(QUuid::WithoutBraces).toLower();
}

} // namespace

QCoro::Task<std::expected<void, VaultError>>
seedVault(QString workspaceId, VaultManager& vaultManager, const VaultDocumentSchemas& schemas,
          StoreSnapshot storeCanvasSnapshot, StoreSnapshot storeNoteSnapshot, CommitIndex commitIndex,
          TextRecognizer& recognizer, AIRecognitionClient& aiRecognition, CRDTCoordinator& crdt) {
    const QPointer<VaultManager> vault(&vaultManager);
    if (!vault->vaultPath())
        co_return std::unexpected(VaultError::vaultNotInitialized());
    WorkspaceIndexSeed index;

    auto canvases = co_await vault->listCanvasFiles();
    if (!canvases)
        co_return std::unexpected(canvases.error());
    for (const QUrl& canvasURL : *canvases) {
        if (!vault || !vault->vaultPath())
            co_return std::unexpected(VaultError::vaultNotInitialized());
        const auto identity = vault->canvasIdentity(canvasURL);
        if (!identity)
            co_return std::unexpected(identity.error());
        const QString canonicalPath =
            KivoIDs::canonicalCanvasPath(canvasURL, *vault->vaultPath(), canvasStorageRoot(*vault));
        auto snapshot =
            canvasSnapshot(canvasURL, workspaceId, *vault, schemas, recognizer, aiRecognition, crdt);
        if (!snapshot)
            co_return std::unexpected(snapshot.error());
        const QString docID = KivoIDs::canvasDocId(workspaceId, logicalID(*identity));
        if (auto stored = storeCanvasSnapshot(docID, *snapshot); !stored)
            co_return std::unexpected(VaultError::operationFailed(stored.error()));
        index.upsertCanvasEntry({logicalID(*identity), canonicalPath, titleOf(canvasURL), false});
    }

    if (!vault)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    auto notes = co_await vault->listNoteFiles();
    if (!notes)
        co_return std::unexpected(notes.error());
    for (const QUrl& noteURL : *notes) {
        if (!vault || !vault->vaultPath())
            co_return std::unexpected(VaultError::vaultNotInitialized());
        const QUrl vaultRoot = *vault->vaultPath();
        // One read gives the identity, the fingerprint the index records and
        // the text of the snapshot, so the two can never disagree.
        auto content = vault->readNoteContent(noteURL, vaultRoot);
        if (!content)
            co_return std::unexpected(content.error());
        NoteDocumentSeed seed;
        seed.workspaceId = workspaceId;
        seed.noteLogicalId = logicalID(content->identity);
        seed.canonicalRefPath = KivoIDs::canonicalNotePath(noteURL, vaultRoot);
        seed.title = titleOf(noteURL);
        seed.markdown = content->text;
        auto snapshot = schemas.encodeNoteSnapshot(seed);
        if (!snapshot)
            co_return std::unexpected(VaultError::operationFailed(snapshot.error()));
        if (auto stored = storeNoteSnapshot(KivoIDs::noteDocId(workspaceId, seed.noteLogicalId), *snapshot);
            !stored)
            co_return std::unexpected(VaultError::operationFailed(stored.error()));
        index.upsertNoteEntry({seed.noteLogicalId, seed.canonicalRefPath, seed.title, false});
    }

    auto committed = co_await commitIndex(std::move(index));
    if (!committed)
        co_return std::unexpected(VaultError::operationFailed(committed.error()));
    co_return std::expected<void, VaultError>{};
}

std::expected<QByteArray, VaultError>
canvasSnapshot(QUrl canvasURL, QString workspaceId, VaultManager& vaultManager,
               const VaultDocumentSchemas& schemas, TextRecognizer& recognizer,
               AIRecognitionClient& aiRecognition, CRDTCoordinator& crdt) {
    VaultManager& vault = vaultManager;
    auto loaded = vault.loadCanvas(canvasURL, false);
    if (!loaded)
        return std::unexpected(loaded.error());
    // A canvas without a primitives record has none.
    std::vector<DiagramPrimitive> primitives =
        vault.loadDiagramPrimitives(canvasURL).value_or(std::vector<DiagramPrimitive>{});
    const auto identity = vault.canvasIdentity(canvasURL);
    if (!identity)
        return std::unexpected(identity.error());
    if (!vault.vaultPath())
        return std::unexpected(VaultError::vaultNotInitialized());

    CanvasDocumentSeed seed;
    seed.workspaceId = workspaceId;
    seed.canvasLogicalId = logicalID(*identity);
    seed.canonicalCanvasPath =
        KivoIDs::canonicalCanvasPath(canvasURL, *vault.vaultPath(), canvasStorageRoot(vault));
    seed.title = titleOf(canvasURL);

    // The content goes through a fresh, unattached canvas model, as an opened
    // canvas would; its viewport stays the fresh one.
    CanvasRelationService relations;
    CanvasExcerptService excerpts;
    CanvasState model(CanvasStateServices{vault, relations, excerpts, recognizer, aiRecognition, crdt});
    {
        const CanvasOperationQueue::CRDTEmitSuppression quiet(model.operations());
        model.content().setNodes(std::move(loaded->nodes));
        model.rebuildNodeMapFromNodes();
        model.content().setLinks(std::move(loaded->links));
        model.content().setDiagramPrimitives(std::move(primitives));
        model.content().setAnnotationAnchors(std::move(loaded->annotationAnchors));
        model.replaceMarks(std::move(loaded->marks.marks), std::move(loaded->marks.membership),
                           std::move(loaded->marks.interpretations));
        model.metalRuntime().setInkSync(InkSyncContract::fromSnapshot(loaded->inkStrokes));
        model.metalRuntime().reloadInk(false);
    }
    seed.nodes = model.content().nodes();
    seed.links = model.content().links();
    seed.diagramPrimitives = model.content().diagramPrimitives();
    seed.annotationAnchors = model.content().annotationAnchorList();
    seed.zoomScale = model.viewport().zoomScale();
    seed.panOffset = model.viewport().panOffset();
    seed.inkStrokes = model.metalRuntime().inkStore().inkStrokes();
    seed.marks = model.content().canvasMarks();

    auto snapshot = schemas.encodeCanvasSnapshot(seed);
    if (!snapshot)
        return std::unexpected(VaultError::operationFailed(snapshot.error()));
    return *snapshot;
}

} // namespace vorn::VaultDocumentSeeder
