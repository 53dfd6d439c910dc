// Opening what the user picks in the Vault browser or the canvas tabs: a
// note on the open canvas opens in the canvas editor on its node, any other
// note in the stand-alone editor, a canvas in the tabs, a folder is entered,
// an asset or other file is selected; subcanvases load into the window.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/Ink/TextRecognizer.h"
#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/FileReferenceManager.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFile>
#include <QFileInfo>

namespace vorn {

namespace {

const char* fileTypeCaseName(FileType type) {
    switch (type) {
    case FileType::canvas:
        return "canvas";
    case FileType::note:
        return "note";
    case FileType::asset:
        return "asset";
    case FileType::folder:
        return "folder";
    case FileType::other:
        break;
    }
    return "other";
}

// The canvas editor opens on a node: no link selected or dragged, no
// primitive inspector open.
void filesClearLinkAndInspectorState(CanvasState& canvasState) {
    canvasState.selectLink(std::nullopt);
    canvasState.editSession().setActiveLinkCurveDragID(std::nullopt);
    canvasState.editSession().setActiveLinkEndpointDragID(std::nullopt);
    canvasState.requests().setPrimitiveInspectorID(std::nullopt);
}

} // namespace

QCoro::Task<bool> VaultCoordinator::openSubcanvas(QUrl url, QPointer<CanvasState> canvasState) {
    if (!canvasState)
        co_return false;
    QPointer<VaultCoordinator> self(this);
    const bool onScreen = canvasState->metalRuntime().installedInputView() != nullptr;
    auto switched = co_await canvasStateManager().switchCanvas(url, *canvasState, onScreen);
    if (!self || !canvasState)
        co_return false;
    if (!switched) {
        if (switched.error().isCancellation())
            co_return false;
        const QString description = switched.error().localizedDescription();
        canvasStateManager().toasts().show(
            ToastData{QUuid::createUuid(),
                      description.isEmpty() ? QStringLiteral("Could not open subcanvas.") : description,
                      ToastStyle::warning,
                      2.5,
                      std::nullopt,
                      {}});
        Log::print("❌ VaultCoordinator: Failed to open subcanvas - " + description.toStdString());
        co_return false;
    }
    if (onScreen) {
        co_await canvasState->waitForLoadedCanvasInstall();
        if (!self)
            co_return false;
    }
    closeStandaloneEditor();
    Log::print("📂 VaultCoordinator: Loaded subcanvas - " + url.fileName().toStdString());
    co_return true;
}

std::optional<NoteNode> VaultCoordinator::findNodeReferencing(const FileItem& file,
                                                              const CanvasState& canvasState) const {
    Log::print("🔍 VaultCoordinator.findNodeReferencing");
    Log::print("   file: " + file.path.toLocalFile().toStdString());
    Log::print("   canvasState.nodes.count: " + std::to_string(canvasState.content().nodes().size()));
    const std::optional<QUrl>& root = vaultManager().vaultPath();
    Log::print("   vaultRoot: " + (root ? root->toLocalFile().toStdString() : std::string("nil")));
    if (!root) {
        Log::print("   ⚠️ No vault root!");
        return std::nullopt;
    }
    const QString wanted = PathUtils::standardizedPath(file.path);
    for (const NoteNode& node : canvasState.content().nodes()) {
        if (!node.ref)
            continue;
        const QUrl resolved = FileReferenceManager::resolveVaultRelativePath(*node.ref, *root);
        const QString candidate = PathUtils::standardizedPath(resolved);
        Log::print(("   Node '" + node.title + "' ref: '" + *node.ref + "' → " + resolved.toLocalFile())
                       .toStdString());
        Log::print(("   Comparing: " + candidate + " vs " + wanted).toStdString());
        if (candidate == wanted) {
            Log::print("   ✅ MATCH FOUND!");
            return node;
        }
    }
    Log::print("   ❌ No matching node found");
    return std::nullopt;
}

QCoro::Task<std::expected<OpenedFileResult, VaultError>>
VaultCoordinator::resolveOpenedFile(FileItem file, CanvasState* given) {
    Log::print("📂 VaultCoordinator: Opening file - " + file.name.toStdString() + " of type " +
               fileTypeCaseName(file.type));
    using Kind = OpenedFileResult::Kind;
    switch (file.type) {
    case FileType::folder:
        navigateToFolder(file.path);
        co_return OpenedFileResult{Kind::folder, file.path, std::nullopt, {}, {}};
    case FileType::asset:
        co_return OpenedFileResult{Kind::asset, file.path, std::nullopt, {}, {}};
    case FileType::other:
        co_return OpenedFileResult{Kind::unknown, file.path, std::nullopt, {}, {}};
    case FileType::canvas:
    case FileType::note:
        break;
    }
    QPointer<VaultCoordinator> self(this);
    QPointer<CanvasState> canvasState(given);
    auto ready = co_await vaultManager().waitUntilReady();
    if (!self)
        co_return std::unexpected(VaultError::vaultNotInitialized());
    if (!ready)
        co_return std::unexpected(ready.error());
    QFile reader(file.path.toLocalFile());
    if (!QFileInfo::exists(reader.fileName()))
        co_return std::unexpected(VaultError::fileNotFound(file.path.fileName()));
    if (!reader.open(QIODevice::ReadOnly))
        co_return std::unexpected(VaultError::operationFailed(reader.errorString()));
    QByteArray data = reader.readAll();
    if (file.type == FileType::canvas)
        co_return OpenedFileResult{Kind::canvas, file.path, std::nullopt, {}, std::move(data)};

    std::optional<QString> text = text::decodeStrictUTF8(data);
    if (!text)
        co_return std::unexpected(
            VaultError::operationFailed(QStringLiteral("Failed to decode file as UTF-8")));
    if (canvasState) {
        if (std::optional<NoteNode> node = findNodeReferencing(file, *canvasState)) {
            filesClearLinkAndInspectorState(*canvasState);
            canvasState->editSession().setEditingNode(*node);
            canvasState->editSession().setIsMarkdownEditorOpen(true);
            co_return OpenedFileResult{Kind::noteInCanvas, file.path, std::move(node), std::move(*text), {}};
        }
    }
    co_return OpenedFileResult{Kind::standaloneNote, file.path, std::nullopt, std::move(*text), {}};
}

QCoro::Task<> VaultCoordinator::openCanvas(FileItem file, QPointer<CanvasState> canvasState) {
    if (!canvasState)
        co_return;
    bindCanvasState(*canvasState);
    (void)co_await canvasState->canvasTabs().openCanvas(file.path, false);
}

QCoro::Task<> VaultCoordinator::openFile(FileItem file, QPointer<CanvasState> canvasState) {
    // A row opened without a window's canvas state still needs one to open in.
    std::unique_ptr<CanvasState> fresh;
    CanvasRelationService freshRelations;
    CanvasExcerptService freshExcerpts;
    if (!canvasState) {
        fresh = std::make_unique<CanvasState>(CanvasStateServices{
            vaultManager(), freshRelations, freshExcerpts, canvasStateManager().textRecognizer(),
            canvasStateManager().aiRecognition(), canvasStateManager().crdtCoordinator()});
        canvasState = fresh.get();
    }
    QPointer<VaultCoordinator> self(this);
    const auto fail = [this](const VaultError& error) {
        const QString description = error.errorDescription();
        Log::print("❌ VaultCoordinator: Failed to open file - " + description.toStdString());
        setError(VaultError::operationFailed(description));
    };
    auto resolved = co_await resolveOpenedFile(file, canvasState.data());
    if (!self)
        co_return;
    if (!resolved) {
        fail(resolved.error());
        co_return;
    }
    switch (resolved->kind) {
    case OpenedFileResult::Kind::noteInCanvas:
        closeStandaloneEditor();
        selectFile(file);
        if (canvasState)
            canvasState->panToNode(resolved->node->id);
        Log::print("📂 VaultCoordinator: Opened note in canvas context - node: " +
                   resolved->node->id.toString(QUuid::WithoutBraces).toStdString());
        break;
    case OpenedFileResult::Kind::standaloneNote: {
        auto opened =
            co_await openStandaloneNote(resolved->path, std::move(resolved->content), file, canvasState);
        if (self && !opened)
            fail(opened.error());
        break;
    }
    case OpenedFileResult::Kind::canvas:
        if (canvasState) {
            bindCanvasState(*canvasState);
            (void)co_await canvasState->canvasTabs().openCanvas(resolved->path, false);
        }
        break;
    case OpenedFileResult::Kind::asset:
        selectFile(file);
        Log::print("📂 VaultCoordinator: Selected asset for preview");
        break;
    case OpenedFileResult::Kind::unknown:
        selectFile(file);
        Log::print("📂 VaultCoordinator: Selected unknown file type");
        break;
    case OpenedFileResult::Kind::folder:
        break;
    }
}

} // namespace vorn
