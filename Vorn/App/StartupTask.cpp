#include "Vorn/App/StartupTask.h"

namespace vorn {

QCoro::Task<> runStartup(StartupServices& services) {
    if (services.isRunningUnitTests())
        co_return;
    if (services.arguments().contains(QStringLiteral("-test-run")))
        co_return;

    services.prepareVaultSetup();
    co_await services.restoreActiveVault();

    const std::optional<QUrl> root = services.vaultRoot();
    const std::optional<QString> user = services.signedInUserID();
    if (root)
        services.configureCRDTVault(*root);
    services.configureWorkspaceRuntime(root, user);

    co_await services.bootstrapCRDTIfNeeded();
    services.wireSyncToSession();

    if (services.needsTutorialHandOver()) {
        if (std::optional<VaultError> failed = co_await services.handOverToTutorial())
            services.reportVaultError(std::move(*failed));
    }

    services.installAutoSave();
    services.updateLiveSync();
    services.capture(QStringLiteral("vault_init_succeeded"));
    services.identifyAnalyticsUser();
    services.shareAuthStateWithBrowser();

    if (services.hasValidSession())
        services.startCloudCanvasPass();
}

} // namespace vorn
