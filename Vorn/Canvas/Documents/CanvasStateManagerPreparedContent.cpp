// Placing one prepared note (CanvasSeedNode) on the canvas a state shows.
// The note is written first; if the caller cancelled, or the canvas or the
// Vault changed while it was being written, it is withdrawn again, so a note
// made for one canvas never lands on another. Path and Vault compare as
// values: a switch and a switch back count as no change.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

namespace vorn {

QCoro::Task<std::expected<NoteNode, CanvasDocumentError>>
CanvasStateManager::createPreparedNode(CanvasSeedNode seed, QUuid id, CanvasState& s,
                                       CancellationToken cancellation) {
    QPointer<CanvasState> state(&s);
    const std::optional<QUrl> startPath = s.currentCanvasPath();
    if (!startPath)
        co_return std::unexpected(CanvasDocumentError::cancelled());
    if (cancellation.isCancelled())
        co_return std::unexpected(CanvasDocumentError::cancelled());
    const std::optional<QUrl> startVault = vaultManager_.vaultPath();
    auto factory = makeNodeFactory();

    auto created = co_await factory->createNote(seed.content, seed.bounds(), seed.title, s);
    if (!created)
        co_return std::unexpected(CanvasDocumentError::vault(created.error()));
    if (cancellation.isCancelled() || !state || state->currentCanvasPath() != startPath ||
        vaultManager_.vaultPath() != startVault) {
        auto withdrawn = factory->cancelCreatedNote(*created);
        if (!withdrawn)
            co_return std::unexpected(CanvasDocumentError::vault(withdrawn.error()));
        co_return std::unexpected(CanvasDocumentError::cancelled());
    }

    NoteNode node = created->node;
    node.id = id;
    if (!s.addNode(node)) {
        // Refused as a duplicate: not placed, so not returned.
        auto withdrawn = factory->cancelCreatedNote(*created);
        if (!withdrawn)
            co_return std::unexpected(CanvasDocumentError::vault(withdrawn.error()));
        co_return std::unexpected(CanvasDocumentError::other("The note is already on the canvas."));
    }
    auto published = co_await factory->publishCreatedNote(*created);
    if (!published) {
        VaultLog::error("Prepared note publication failed", VaultLog::ErrorInfo(published.error()));
        toasts_.show(ToastData{QUuid::createUuid(),
                               "Node saved. Sync could not finish.",
                               ToastStyle::error,
                               3.0,
                               std::nullopt,
                               {}});
    }
    co_return node;
}

} // namespace vorn
