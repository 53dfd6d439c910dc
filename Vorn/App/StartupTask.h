#pragma once

// The application's start-up task: brings a shown window to an open Vault
// with the CRDT side configured for it and the signed-in user, sync wired to
// the session, auto-save and live sync installed, and one pass of the cloud
// canvas services started.
//
// Each step is a call on `StartupServices`, so the order is one place of
// code (`runStartup`) and tests swap every service. The steps, in order:
//   1. the sandbox store prepares the desktop Vault set-up
//      ("vorn.macVaultSetupPending" set);
//   2. the active Vault is restored (or its set-up started);
//   3. the CRDT coordinator is configured for the Vault root (when there is
//      one), then the workspace runtime for the root and the user;
//   4. the CRDT documents are bootstrapped if needed;
//   5. sync is wired to the session;
//   6. with a Vault open and no canvas yet, the Vault goes to the tutorial
//      (a failure becomes the Vault manager's error; start-up goes on);
//   7. auto-save and CRDT operation binding, then live sync;
//   8. "vault_init_succeeded", the analytics user, the browser's auth state;
//   9. with a valid session, one cloud canvas pass (not awaited).
// Under unit tests, or with the argument "-test-run", nothing runs.
//
// GUI thread only; the awaits let the window serve input meanwhile.

#include "VornCore/Vault/VaultError.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class StartupServices {
public:
    virtual ~StartupServices() = default;

    virtual bool isRunningUnitTests() const = 0;
    virtual QStringList arguments() const = 0;

    virtual void prepareVaultSetup() = 0;
    virtual QCoro::Task<> restoreActiveVault() = 0;

    virtual std::optional<QUrl> vaultRoot() const = 0;
    virtual std::optional<QString> signedInUserID() const = 0;
    virtual void configureCRDTVault(const QUrl& vaultRoot) = 0;
    virtual void configureWorkspaceRuntime(const std::optional<QUrl>& vaultRoot,
                                           const std::optional<QString>& userID) = 0;
    virtual QCoro::Task<> bootstrapCRDTIfNeeded() = 0;
    virtual void wireSyncToSession() = 0;

    // A Vault is initialised and the window shows no canvas and installs none.
    virtual bool needsTutorialHandOver() const = 0;
    // The tutorial's answer: nothing, or the error it failed with.
    virtual QCoro::Task<std::optional<VaultError>> handOverToTutorial() = 0;
    virtual void reportVaultError(VaultError error) = 0;

    virtual void installAutoSave() = 0;
    virtual void updateLiveSync() = 0;
    virtual void capture(const QString& event) = 0;
    virtual void identifyAnalyticsUser() = 0;
    virtual void shareAuthStateWithBrowser() = 0;

    virtual bool hasValidSession() const = 0;
    // Starts the cloud canvas pass without waiting for it.
    virtual void startCloudCanvasPass() = 0;
};

QCoro::Task<> runStartup(StartupServices& services);

} // namespace vorn
