#include "Vorn/App/VornApp.h"

#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Browser/VaultBrowserViewModel.h"
#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/auth/AuthCoordinator.h"
#include "Vorn/auth/AuthState.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "Vorn/sync/CanvasCloudServices.h"
#include "Vorn/sync/KivoWorkspaceRuntime.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/PathUtils.h"

#include <QFileInfo>
#include <QTimer>

namespace vorn {

VornApp::VornApp(CanvasState& canvasState, Services services, QStringList arguments, QObject* parent)
    : QObject(parent), canvasState_(canvasState), services_(services), arguments_(std::move(arguments)) {
    handleAuthCallback = [](const QUrl&) { return false; };
}

bool VornApp::isRunningUnitTests() const {
    return AppSupportRoot::isRunningUnitTests();
}

void VornApp::prepareVaultSetup() {
    services_.vaultCoordinator.sandboxStore().resetForMacVaultSetup();
}

std::optional<QUrl> VornApp::commandLineVaultFolder() const {
    // `Vorn <folder>`: the first argument after the program that is a folder.
    for (qsizetype index = 1; index < arguments_.size(); ++index) {
        const QString& argument = arguments_.at(index);
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        if (QFileInfo(argument).isDir())
            return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
    }
    return std::nullopt;
}

QCoro::Task<> VornApp::restoreActiveVault() {
    // A folder named on the command line opens as the Vault, unless it is
    // the one already remembered: that restores as any launch does (no
    // second pick, no second sync question). Otherwise the coordinator
    // restores the last Vault, or offers to set one up. The launch restore
    // ends either way.
    VaultCoordinator& coordinator = services_.vaultCoordinator;
    if (std::optional<QUrl> folder = commandLineVaultFolder()) {
        const std::optional<QUrl> remembered = coordinator.pickedFolders().restore();
        if (!remembered || PathUtils::standardizedPath(*remembered) != PathUtils::standardizedPath(*folder)) {
            QPointer<VaultCoordinator> self(&coordinator);
            co_await coordinator.openFolderAsVault(*folder, std::nullopt, std::nullopt, std::nullopt,
                                                   &canvasState_);
            if (self)
                self->finishRestore();
            co_return;
        }
    }
    co_await coordinator.restoreActiveVault();
}

std::optional<QUrl> VornApp::vaultRoot() const {
    return services_.vaultManager.vaultPath();
}

std::optional<QString> VornApp::signedInUserID() const {
    const auto& session = services_.authState.session();
    return session ? std::optional(session->userId) : std::nullopt;
}

void VornApp::configureCRDTVault(const QUrl& vaultRoot) {
    services_.crdtCoordinator.configureVault(vaultRoot, nullptr);
}

void VornApp::configureWorkspaceRuntime(const std::optional<QUrl>& vaultRoot,
                                        const std::optional<QString>& userID) {
    services_.crdtCoordinator.workspace().configure(vaultRoot, userID);
}

QCoro::Task<> VornApp::bootstrapCRDTIfNeeded() {
    co_await services_.vaultManager.bootstrapCRDTIfNeeded();
}

void VornApp::wireSyncToSession() {
    QPointer<AuthState> auth(&services_.authState);
    services_.crdtCoordinator.configureSyncAuth(
        [auth]() -> std::optional<QString> {
            if (!auth || !auth->session())
                return std::nullopt;
            return auth->session()->accessToken;
        },
        []() -> QCoro::Task<> {
            // Refreshing an expired session is the session manager's, which
            // signs in through the browser; without it there is nothing to
            // refresh and the sync side asks for a new sign-in.
            co_return;
        });
    QPointer<VornApp> self(this);
    services_.crdtCoordinator.onAuthExpiredNeedsReauth = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->showSessionExpiredToast();
        });
    };
}

bool VornApp::needsTutorialHandOver() const {
    return services_.vaultManager.isInitialized() && !canvasState_.currentCanvasPath() &&
           !canvasState_.isCanvasClosed() && !canvasState_.isInstallingLoadedCanvas();
}

QCoro::Task<std::optional<VaultError>> VornApp::handOverToTutorial() {
    auto handled =
        co_await services_.onboarding.handleVaultOpened(canvasState_, services_.canvasStateManager, true);
    if (!handled)
        co_return handled.error();
    co_return std::nullopt;
}

void VornApp::reportVaultError(VaultError error) {
    services_.vaultManager.setLastError(std::move(error));
}

void VornApp::installAutoSave() {
    services_.canvasStateManager.setupAutoSave(canvasState_);
    services_.canvasStateManager.bindCRDTOperations(canvasState_);
}

void VornApp::capture(const QString& event) {
    services_.analytics.capture(event, {});
}

void VornApp::identifyAnalyticsUser() {
    services_.analytics.identify(signedInUserID());
}

void VornApp::shareAuthStateWithBrowser() {
    services_.vaultBrowser.setAuthState(&services_.authState);
}

bool VornApp::hasValidSession() const {
    return services_.authState.hasValidSession() && services_.authState.session().has_value();
}

void VornApp::startCloudCanvasPass() {
    const bool allowed = shouldSendKivoServerUpdates() && isCloudSyncEnabled(services_.defaults) &&
                         services_.authState.hasValidSession();
    syncCloudCanvases(services_.authState.accessToken(), allowed);
}

QCoro::Task<> VornApp::syncCloudCanvases(QString accessToken, bool serverUpdatesAllowed) {
    // Each service reports its own failures; one failing does not stop the next.
    CanvasCloudServices& cloud = services_.cloudServices;
    co_await cloud.retryPendingDeletions();
    (void)co_await cloud.registerCanvases(accessToken, serverUpdatesAllowed, false);
    co_await cloud.syncCatalog(accessToken, serverUpdatesAllowed, false);
}

} // namespace vorn
