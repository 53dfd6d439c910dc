#pragma once

// The window's presentation of the Vault lifecycle screens: the
// missing-Vault screen over the whole window while the coordinator names a
// missing Vault and no Vault is open; otherwise, while no Vault is open, a
// plain background during the launch restore and the start screen after it;
// the sync disclosure dialog ("Enable sync for <folder>?") while a picked
// folder waits for it; the creation sheet in a 440-point
// modal while a draft exists that does not wait for sign-in (not dismissable
// while a Vault switch runs; dismissing it otherwise cancels the creation);
// the draft's return from the sign-in screen; and the coordinator's errors
// that no form on screen owns, as error toasts, and its notice as an
// information toast once no such error is up.
//
// It draws nothing itself: it places its screens as children of the window
// it is given. GUI thread only; every collaborator outlives it.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

class QWidget;

namespace vorn {

class AuthCoordinator;
class AuthState;
class MissingVaultView;
class VaultStartView;
class ThemeManager;
class ToastManager;
class VaultCoordinator;
class VaultDirectory;
class VaultManager;
class VornModal;

class VaultFlowPresentation final : public QObject {
    Q_OBJECT

public:
    VaultFlowPresentation(QWidget& window, VaultCoordinator& coordinator, VaultManager& vault,
                          VaultDirectory& directory, AuthState& auth, AuthCoordinator& authCoordinator,
                          ThemeManager& theme, ToastManager& toasts);
    ~VaultFlowPresentation() override;

    MissingVaultView* missingVaultView() const;
    VaultStartView* startView() const;
    // The plain background shown while the launch restore runs.
    QWidget* restoreBackground() const;
    VornModal* syncDisclosureModal() const { return disclosureModal_; }
    // "Enable sync for " + the waiting folder's name (or "this vault") + "?".
    static QString syncDisclosureTitle(const std::optional<QUrl>& folder);
    VornModal* creationModal() const { return creationModal_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    QWidget& window_;
    VaultCoordinator& coordinator_;
    VaultManager& vault_;
    VaultDirectory& directory_;
    AuthState& auth_;
    AuthCoordinator& authCoordinator_;
    ThemeManager& theme_;
    ToastManager& toasts_;
    void placeCover(QWidget* cover);

    QPointer<MissingVaultView> missing_;
    QPointer<VaultStartView> start_;
    QPointer<QWidget> restoring_;
    VornModal* disclosureModal_ = nullptr;
    VornModal* creationModal_ = nullptr;
    std::optional<QString> shownError_;
    std::optional<QString> shownNotice_;
};

} // namespace vorn
