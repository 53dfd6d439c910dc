// Creating canvases and nodes with backing files. A new canvas is built in a
// short-lived staging canvas state (never bound to the CRDT side) and
// written once; when it is opened in a target state, the staging state's
// queued operations are emitted there so the target's binding carries them.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "VornCore/Base/UUIDText.h"

#include "Vorn/Canvas/Documents/CanvasWritingSettlement.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/CanvasFileName.h"
#include "VornCore/Vault/LocalPathName.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

namespace {

// The name with the last component's final extension removed, as a file
// path reads it ("notes.old/plan" keeps its dot; ".hidden" stays).
QString deletingPathExtension(const QString& name) {
    const qsizetype slash = name.lastIndexOf('/');
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= slash + 1)
        return name;
    return name.left(dot);
}

} // namespace

std::expected<QUrl, VaultError> CanvasStateManager::canvasFileURL(const QString& forName,
                                                                  const std::optional<QUrl>& folder) const {
    QString base = deletingPathExtension(forName);
    base.replace('/', '-');
    base.replace(':', '-');
    if (!folder) {
        const auto url = vaultManager_.canvasFileURL(base);
        if (!url)
            return std::unexpected(VaultError::vaultNotInitialized());
        return *url;
    }
    const QString fileName = base.endsWith(".json") ? base : base + ".json";
    return QUrl::fromLocalFile(QDir(folder->toLocalFile()).filePath(fileName));
}

bool CanvasStateManager::canvasFileExists(const QString& named, const std::optional<QUrl>& folder) const {
    const auto url = canvasFileURL(named, folder);
    return url && QFileInfo::exists(url->toLocalFile());
}

QCoro::Task<std::expected<QUrl, CanvasDocumentError>>
CanvasStateManager::createCanvas(QString name, std::optional<QUrl> folder, QPointer<CanvasState> target,
                                 std::vector<CanvasSeedNode> seedNodes) {
    const bool hasTarget = !target.isNull();
    if (hasTarget) {
        if (TutorialNavigationGuard* guard = target->canvasTabs().tutorialNavigationGuard()) {
            const bool allowed = co_await guard->allowsNavigation(std::nullopt);
            if (!allowed || !target)
                co_return std::unexpected(CanvasDocumentError::cancelled());
        }
    }
    const auto fileURL = canvasFileURL(name, folder);
    if (!fileURL)
        co_return std::unexpected(CanvasDocumentError::vault(fileURL.error()));
    const QUrl url = *fileURL;
    // Before anything is made for it: a name with a NUL or another control
    // character would be cut short or mangled on disk.
    if (auto valid = LocalPathName::validate(QFileInfo(url.toLocalFile()).fileName()); !valid)
        co_return std::unexpected(CanvasDocumentError::vault(valid.error()));
    // The typed name becomes exactly one file name directly inside the canvas
    // folder: no separator, no leading dot, and no link there leading out.
    if (!CanvasFileName::isSingleComponent(QFileInfo(url.toLocalFile()).fileName()))
        co_return std::unexpected(CanvasDocumentError::vault(VaultError::operationFailed(
            QStringLiteral("Canvas names cannot start with a dot or contain slashes or backslashes."))));
    const std::optional<QUrl> canvasFolder = folder ? folder : vaultManager_.canvasStorageDirectory();
    if (!canvasFolder || !CanvasFileName::isDirectlyInside(url, *canvasFolder) ||
        !PathUtils::checkedLocation(url, {*canvasFolder}, PathUtils::LastComponent::kept))
        co_return std::unexpected(CanvasDocumentError::vault(
            VaultError::invalidLocation(QStringLiteral("The destination must stay inside the Vault."))));
    if (QFileInfo::exists(url.toLocalFile()))
        co_return std::unexpected(CanvasDocumentError::vault(
            VaultError::fileAlreadyExists(QFileInfo(url.toLocalFile()).fileName())));

    std::optional<WritingDraft> keptMarkDraft;
    std::optional<WritingDraft> keptExcerptDraft;
    if (hasTarget) {
        keptMarkDraft = target->editSession().markTextDraft;
        keptExcerptDraft = target->editSession().excerptTextDraft;
        auto flushed = co_await flushCurrentCanvas(*target);
        if (!flushed)
            co_return std::unexpected(flushed.error());
        if (!target)
            co_return std::unexpected(CanvasDocumentError::cancelled());
    }

    const auto failure = [&](CanvasDocumentError error) -> std::expected<QUrl, CanvasDocumentError> {
        if (hasTarget && target) {
            const auto markID = keptMarkDraft ? std::optional<QUuid>(keptMarkDraft->targetID) : std::nullopt;
            const auto excerptID =
                keptExcerptDraft ? std::optional<QUuid>(keptExcerptDraft->targetID) : std::nullopt;
            resumeWritingEdits(*target, markID, excerptID);
            if (keptMarkDraft && target->editSession().editingMarkID() == keptMarkDraft->targetID)
                target->editSession().markTextDraft = keptMarkDraft;
            if (keptExcerptDraft && target->editSession().editingExcerptID() == keptExcerptDraft->targetID)
                target->editSession().excerptTextDraft = keptExcerptDraft;
        }
        return std::unexpected(std::move(error));
    };

    // No view observes the staging state and no relation or excerpt is made
    // through it: its relations and excerpt services do nothing.
    CanvasRelationService stagingRelations;
    CanvasExcerptService stagingExcerpts;
    auto staging = std::make_unique<CanvasState>(CanvasStateServices{vaultManager_, stagingRelations,
                                                                     stagingExcerpts, textRecognizer(),
                                                                     aiRecognition(), crdtCoordinator_});
    staging->setIsCanvasClosed(false);
    staging->vaultRoot = vaultManager_.vaultPath();
    resetCanvasState(*staging, url);

    for (const CanvasSeedNode& seed : seedNodes) {
        auto factory = makeNodeFactory();
        auto created = co_await factory->createNote(seed.content, seed.bounds(), seed.title, *staging);
        if (!created)
            co_return failure(CanvasDocumentError::vault(created.error()));
        auto published = co_await factory->publishCreatedNote(*created);
        if (!published)
            co_return failure(CanvasDocumentError::other(published.error()));
        if (!staging->addNode(created->node)) {
            // Refused as a duplicate: the note it was made for goes again.
            if (factory->cancelCreatedNote(*created))
                (void)co_await factory->synchronizeCreatedNote(*created);
        }
    }

    auto saving = vaultManager_.saveCanvas(
        {staging->content().nodes(), staging->content().links(), staging->content().diagramPrimitives(),
         staging->content().annotationAnchorList(), staging->content().canvasMarks(),
         staging->metalRuntime().inkStore().inkStrokes(), std::nullopt, url});
    const auto saved = co_await saving;
    if (!saved)
        co_return failure(CanvasDocumentError::vault(saved.error()));
    setSaveCount(saveCount_ + 1);
    Log::print("✅ CanvasStateManager: Created canvas '" + QFileInfo(url.toLocalFile()).fileName() + "'");
    if (!hasTarget)
        co_return url;
    if (!target)
        co_return url;

    std::optional<LoadedCanvasSnapshot> snapshot;
    if (auto built = co_await makeLoadedCanvasSnapshot(url))
        snapshot = std::move(*built);
    if (!target)
        co_return url;
    CanvasState& t = *target;
    resetCanvasState(t, url);
    t.setIsCanvasClosed(false);
    t.vaultRoot = vaultManager_.vaultPath();
    t.content().setNodes(staging->content().nodes());
    t.content().setNodeMap(staging->content().nodeMap());
    t.content().setLinks(staging->content().links());
    setCurrentCanvasName(QFileInfo(url.toLocalFile()).completeBaseName());
    recordLastOpenedCanvas(url);
    showCanvasInTabs(url, t);
    if (snapshot)
        t.installLoadedCanvasSnapshot(*snapshot, true);
    for (const CanvasCRDTOperation& operation : staging->operations().pendingCRDTOperations())
        t.emitCRDTOperation(operation);
    co_return url;
}

QCoro::Task<bool> CanvasStateManager::createNodeWithBackingFile(QString content, QString title,
                                                                CanvasState& s, Rect frame) {
    QPointer<CanvasState> state(&s);
    auto factory = makeNodeFactory();
    auto created = co_await factory->createNote(content, frame, title, s);
    if (!created) {
        Log::print("❌ CanvasStateManager: Failed to create node - " + created.error().errorDescription());
        co_return false;
    }
    auto published = co_await factory->publishCreatedNote(*created);
    if (!published) {
        Log::print("❌ CanvasStateManager: Failed to create node - " + published.error());
        co_return false;
    }
    if (!state) {
        Log::print("❌ CanvasStateManager: Failed to create node - the canvas was closed");
        co_return false;
    }
    if (!s.addNodeWithUndo(created->node, "Create Node", true)) {
        // Refused (its file is already on the canvas): not reported as
        // created; the note made for it and its published entry go again.
        if (factory->cancelCreatedNote(*created))
            (void)co_await factory->synchronizeCreatedNote(*created);
        Log::print("❌ CanvasStateManager: Failed to create node - the node is already on the canvas");
        co_return false;
    }
    emit vaultManager_.objectWillChange();
    Log::print("✅ CanvasStateManager: Created node " + UUIDText::upperCase(created->node.id) +
               " with backing file");
    co_return true;
}

} // namespace vorn
