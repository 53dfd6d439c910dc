#include "Vorn/AgentBridge/AgentBridge.h"
#include "Vorn/App/VornApp.h"
#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/sync/CanvasCloudServices.h"
#include "VornCore/Base/Log.h"

namespace vorn {

void VornApp::handleScenePhaseChange(ScenePhase phase) {
    switch (phase) {
    case ScenePhase::background:
        capture(QStringLiteral("app_backgrounded"));
        stopLiveSync();
        // Saving and committing runs on its own; nothing waits for it here.
        saveAndCommit();
        break;
    case ScenePhase::inactive:
        Log::print("📱 VornApp: App became inactive");
        break;
    case ScenePhase::active:
        Log::print("📱 VornApp: App became active");
        capture(QStringLiteral("app_became_active"));
        identifyAnalyticsUser();
        services_.cloudServices.retryPendingDeletions();
        updateLiveSync(true, false);
        break;
    }
}

QCoro::Task<> VornApp::saveAndCommit() {
    // One flush writes the whole document (also what a debounce still
    // holds, and what the note editor holds for its own), commits the
    // pending operations and waits for the store's disk writes and the note
    // writes; without a canvas it writes no canvas.
    QPointer<CanvasState> state(&canvasState_);
    CanvasStateManager& canvases = services_.canvasStateManager;
    if (state->currentCanvasPath()) {
        const auto flushed = co_await canvases.flushCurrentCanvas(*state);
        if (!flushed)
            Log::print(QStringLiteral("❌ VornApp: could not save the canvas - ") +
                       flushed.error().localizedDescription());
        co_await canvases.waitForAutoSaves();
        co_await canvases.waitForCRDTFlushes();
        if (!state)
            co_return;
    } else if (state->commitPendingEditorEdits) {
        state->commitPendingEditorEdits();
    }
    co_await waitForNoteWrites();
}

QCoro::Task<> VornApp::waitForNoteWrites() {
    QPointer<CanvasState> state(&canvasState_);
    QPointer<VaultCoordinator> coordinator(&services_.vaultCoordinator);
    // A failed write has shown its toast; the wait only has to end.
    if (const auto written = co_await state->noteWrites().awaitPendingNoteWrites(std::nullopt); !written)
        Log::print(QStringLiteral("❌ VornApp: a note was not saved - ") + written.error().errorDescription());
    if (!coordinator)
        co_return;
    if (const auto saved = co_await coordinator->waitForStandaloneSaves(); !saved)
        Log::print(QStringLiteral("❌ VornApp: a note was not saved - ") + saved.error().errorDescription());
}

void VornApp::routeOpenedURL(const QUrl& url) {
    if (handleAuthCallback && handleAuthCallback(url))
        return;
    services_.agentBridge.handlePairingURL(url);
}

} // namespace vorn
