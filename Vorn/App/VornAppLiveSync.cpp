#include "Vorn/App/VornApp.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Monitor/FileSystemMonitorNotifications.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "Vorn/sync/CanvasCloudServices.h"
#include "Vorn/sync/KivoWorkspaceRuntime.h"

#include <QTimer>
#include <algorithm>

namespace vorn {

void VornApp::installHandlers() {
    QPointer<AuthState> auth(&services_.authState);
    services_.onboarding.needsSignInProvider = [auth] { return !auth || !auth->session(); };

    lastNodes_ = canvasState_.content().nodes();
    lastUserID_ = signedInUserID();
    lastHadValidSession_ = services_.authState.hasValidSession();
    connect(&canvasState_, &CanvasState::currentCanvasPathChanged, this,
            [this] { updateLiveSync(true, false); });
    connect(&canvasState_.content(), &CanvasContent::nodesChanged, this, [this] {
        std::vector<NoteNode> old = std::exchange(lastNodes_, canvasState_.content().nodes());
        handleNodesChange(old, lastNodes_);
    });
    NoteChangeNotificationCenter& notes = services_.noteChanges;
    connect(&notes, &NoteChangeNotificationCenter::vornNoteContentChanged, this,
            &VornApp::handleNoteContentChanged);
    connect(&notes, &NoteChangeNotificationCenter::vornNoteDeleted, this, &VornApp::handleNoteDeleted);
    connect(&services_.authState, &AuthState::sessionChanged, this, [this] {
        if (const auto user = signedInUserID(); user != lastUserID_) {
            lastUserID_ = user;
            handleSessionUserChange();
        }
        if (const bool valid = services_.authState.hasValidSession(); valid != lastHadValidSession_) {
            lastHadValidSession_ = valid;
            if (hasValidSession())
                startCloudCanvasPass();
        }
    });
}

bool VornApp::hasRestorableSession() const {
    const auto& session = services_.authState.session();
    return services_.authState.hasValidSession() ||
           (session && session->refreshToken && !session->refreshToken->isEmpty());
}

void VornApp::updateLiveSync(bool force, bool keepConnection) {
    const VaultSidecar* sidecar = services_.vaultManager.sidecar();
    if (!hasRestorableSession() || !sidecar || !sidecar->record.syncEnabled) {
        stopLiveSync();
        return;
    }
    const std::optional<QString> canvasDoc =
        services_.crdtCoordinator.canvasDocId(canvasState_.currentCanvasPath(), services_.vaultManager);
    QStringList noteDocs = services_.crdtCoordinator.noteDocIds(canvasState_.content().nodes());
    std::sort(noteDocs.begin(), noteDocs.end());
    if (!force && canvasDoc == lastLiveSyncCanvasDocId_ &&
        !CRDTCoordinator::noteDocIdsChanged(noteDocs, lastLiveSyncNoteDocIds_))
        return;
    lastLiveSyncCanvasDocId_ = canvasDoc;
    lastLiveSyncNoteDocIds_ = noteDocs;
    services_.crdtCoordinator.startLiveSync(canvasDoc, noteDocs, canvasState_, force || !keepConnection);
}

void VornApp::stopLiveSync() {
    services_.crdtCoordinator.stopLiveSync();
}

void VornApp::handleNodesChange(const std::vector<NoteNode>& oldNodes,
                                const std::vector<NoteNode>& newNodes) {
    if (CRDTCoordinator::noteDocIdsChanged(services_.crdtCoordinator.noteDocIds(oldNodes),
                                           services_.crdtCoordinator.noteDocIds(newNodes)))
        updateLiveSync(false, true);
}

void VornApp::handleNoteContentChanged(const QUrl& path, const QString&) {
    if (!path.isLocalFile())
        return;
    // The file's text as read now goes into the note's CRDT document.
    QPointer<VornApp> self(this);
    [](QPointer<VornApp> self, QUrl path) -> QCoro::Task<> {
        if (!self)
            co_return;
        VaultManager& vault = self->services_.vaultManager;
        auto ingesting = self->services_.crdtCoordinator.ingestNote(path, vault);
        auto ingested = co_await ingesting;
        if (!ingested && self)
            vault.setLastError(
                VaultError::operationFailed(QStringLiteral("Cannot ingest Note edit: ") + ingested.error()));
    }(self, path);
}

void VornApp::handleNoteDeleted(const QUrl& path) {
    if (!path.isEmpty())
        canvasState_.markNodesReferencingDeletedFile(path);
}

void VornApp::handleCloudSyncSettingChanged() {
    if (!isCloudSyncEnabled(services_.defaults)) {
        stopLiveSync();
        return;
    }
    QPointer<VornApp> self(this);
    [](QPointer<VornApp> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->services_.vaultManager.bootstrapCRDTIfNeeded();
        if (self)
            self->updateLiveSync(true, false);
    }(self);
}

void VornApp::handleSessionUserChange() {
    services_.crdtCoordinator.workspace().configure(services_.vaultManager.vaultPath(), signedInUserID());
    QTimer::singleShot(0, this, [this] { updateLiveSync(true, false); });
}

void VornApp::showSessionExpiredToast() {
    QPointer<AuthCoordinator> router(&services_.authCoordinator);
    services_.toasts.show(ToastData{QUuid::createUuid(),
                                    QStringLiteral("Your session expired. Sign in again to resume sync."),
                                    ToastStyle::warning, 6.0, QStringLiteral("Sign In"), [router] {
                                        if (router)
                                            router->setRoute(AuthCoordinator::Route::signIn);
                                    }});
}

} // namespace vorn
