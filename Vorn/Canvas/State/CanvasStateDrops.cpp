// Canvas drops of the canvas state.
//
// A drop is one coroutine on the GUI thread. Whether it still aims at the
// shown canvas is checked once, at its start. Dropped files are handled
// strictly one after another, so the duplicate check of a later file sees
// the nodes made for earlier ones. Every run ends the drop ghost exactly
// once: `scheduleLandingClear` when something landed, else `clear`.

#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Presentation/CanvasDropPayload.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/FileDropIntent.h"
#include "Vorn/Vault/Services/CanvasDocuments/FileNodeRequest.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include <QPointer>

namespace vorn {

namespace {

// The "creation_source" of a node made by dropping a file.
constexpr auto fileDropCreationSource = "file_drop";

CanvasNotice dropRejection(const QString& message) {
    return CanvasNotice{message, CanvasNotice::Style::warning, 2.0};
}

} // namespace

QCoro::Task<void> CanvasState::handleCanvasDrop(std::optional<CanvasDropPayload> payload,
                                                std::optional<QUrl> canvasLocation, Point dropPoint,
                                                PostHogAnalyticsService& analytics) {
    const QPointer<CanvasState> self(this);
    // Work aimed at a canvas that is no longer the one shown is dropped.
    if (!payload || !hasOpenCanvas() || isInstallingLoadedCanvas_ || currentCanvasPath_ != canvasLocation) {
        dropGhost().clear();
        co_return;
    }

    if (const NoteExcerptSelection* selection = payload->asExcerpt()) {
        const std::optional<Excerpt> excerpt = co_await showExcerpt(*selection, dropPoint);
        if (!self)
            co_return;
        if (excerpt)
            dropGhost().scheduleLandingClear();
        else
            dropGhost().clear();
        co_return;
    }

    std::vector<VaultEntryTransferable> files;
    for (const VaultEntryTransferable& entry : *payload->asVaultEntries())
        if (!entry.isFolder)
            files.push_back(entry);
    if (files.empty()) {
        requests_->reportNotice(dropRejection(QString::fromLatin1(FileDropHandler::folderRejection)));
        dropGhost().clear();
        co_return;
    }

    // A handler over this state's Vault unless one was installed; it lives
    // in this frame for the whole drop.
    VaultManager& vault = *excerptVault;
    FileDropHandler ownHandler(vault);
    const FileDropHandler& handler = fileDropHandler != nullptr ? *fileDropHandler : ownHandler;

    bool created = false;
    for (const VaultEntryTransferable& file : files) {
        const FileDropIntent intent = handler.validateDrop(file, *this, dropPoint);
        if (const auto* rejected = intent.asRejected()) {
            requests_->reportNotice(dropRejection(rejected->reason));
            continue;
        }
        const FileDropIntent::CreateNode& accepted = *intent.asCreateNode();
        if (accepted.warning) {
            requests_->setDropWarning(*accepted.warning);
            continue;
        }
        // A named request: no temporary lives across the suspension.
        FileNodeRequest request{accepted.fileType, accepted.relativePath, accepted.worldPosition};
        const std::optional<NoteNode> node = co_await addFileNode(std::move(request));
        if (!self)
            co_return;
        if (!node) {
            // The remaining files are not handled.
            if (created)
                dropGhost().scheduleLandingClear();
            else
                dropGhost().clear();
            co_return;
        }
        analytics.capture(
            QStringLiteral("canvas_node_created"),
            QVariantMap{{QStringLiteral("creation_source"), QString::fromLatin1(fileDropCreationSource)},
                        {QStringLiteral("file_type"), rawValue(accepted.fileType)}});
        created = true;
    }
    if (created)
        dropGhost().scheduleLandingClear();
    else
        dropGhost().clear();
}

QCoro::Task<std::optional<Excerpt>> CanvasState::showExcerpt(NoteExcerptSelection selection,
                                                             Point worldPoint) {
    if (!onShowExcerpt)
        co_return std::nullopt;
    // A copy: the installed flow may be replaced while it runs.
    const auto show = onShowExcerpt;
    co_return co_await show(std::move(selection), worldPoint);
}

} // namespace vorn
