#pragma once

// The screen the window shows while no Vault is open, none is restored and
// none is reported missing: "Set up a Vault" with "Create a Vault…" (the
// folder panel in its create mode, starting in Documents; the answer goes
// to the coordinator's creation flow with the sign-in state of the moment
// as the sync choice) and "Open an Existing Vault" (the open screen, which
// leads back here). A caption explains where Vaults come from while neither
// this device nor the account has one.
//
// Forms, in this order: nothing while a Vault is open; the open screen
// while it replaces this one; else the set-up column, which fades in each
// time it comes on screen (at once with reduced motion) and takes no input
// until it has. While the set-up column is on screen the Vault directory is
// refreshed for the signed-in session, again whenever the session changes.
// The action buttons are disabled while a folder panel is open.
//
// GUI thread only; every collaborator outlives the view.

#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace vorn {

class AuthCoordinator;
class AuthState;
class ThemeManager;
class VaultCatalogService;
class VaultCoordinator;
class VaultDirectory;
class VaultManager;
class VaultOpenView;
class VornPresentationButton;

class VaultStartView final : public QWidget {
    Q_OBJECT

public:
    VaultStartView(VaultManager& vault, VaultDirectory& directory, VaultCoordinator& coordinator,
                   AuthState& auth, AuthCoordinator& authCoordinator, ThemeManager& theme,
                   QWidget* parent = nullptr);
    ~VaultStartView() override;

    // "Create a Vault…": asks the folder panel once while none is open.
    void createVault();
    void showExistingVaults();

    bool showsExistingVaults() const { return showsExistingVaults_; }
    bool showsSetup() const { return showsSetup_; }
    // No Vault on this device or in the account is known.
    bool directoryIsEmpty() const;
    QString captionText() const;
    // The set-up column's opacity while it fades in.
    double setupOpacity() const;

    VornPresentationButton* createButton() const { return create_; }
    VornPresentationButton* openButton() const { return open_; }
    QLabel* caption() const { return caption_; }
    VaultOpenView* openView() const { return openView_; }
    // Skips the fade (reduced motion); tests use it too.
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    // Used in place of the REST client (tests); not owned. A refresh the
    // view started runs on after the view is gone: the catalogue must
    // outlive the listings it was asked for.
    void setCatalog(VaultCatalogService* catalog) { catalog_ = catalog; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void applyTheme();
    void fadeIn();
    void refreshDirectory();

    VaultManager& vault_;
    VaultDirectory& directory_;
    VaultCoordinator& coordinator_;
    AuthState& auth_;
    AuthCoordinator& authCoordinator_;
    ThemeManager& theme_;
    VaultCatalogService* catalog_ = nullptr;
    bool showsExistingVaults_ = false;
    bool showsSetup_ = false;
    bool reduceMotion_ = false;
    QWidget* setup_ = nullptr;
    QGraphicsOpacityEffect* setupOpacity_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* actions_ = nullptr;
    VornPresentationButton* create_ = nullptr;
    VornPresentationButton* open_ = nullptr;
    QLabel* caption_ = nullptr;
    VaultOpenView* openView_ = nullptr;
};

} // namespace vorn
