#pragma once

// The control at the top of the Vault sidebar: its label names the open
// Vault ("Choose Vault" without one, a warning symbol while the account
// refuses its name), and its menu lists every Vault on this device or in the
// account, with "Create a Vault…", "Refresh Account Vaults" (signed in),
// "Rename Vault…" or "Choose Another Name…" and "Show Vault in Files" (while
// a Vault is open).
//
// `entries` is the menu as values, built from the merged Vault list; the
// widget turns it into a QMenu each time it opens (the sidecar records are
// read again then). GUI thread only.

#include "Vorn/Theme/Theme.h"
#include "Vorn/Vault/Services/Manager/VaultDirectory.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

class QMenu;

namespace vorn {

class AuthState;
class ThemeManager;
class VaultCoordinator;
class VaultManager;
class VornModal;

class VaultMenuButton final : public QWidget {
    Q_OBJECT

public:
    enum class EntryKind { vault, divider, createVault, refreshAccountVaults, renameVault, showVaultInFiles };
    struct Entry {
        EntryKind kind;
        QString title;
        QString subtitle;
        QString symbol;
        bool enabled = true;
        std::optional<VaultDirectory::Item> item;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct MenuInputs {
        std::vector<VaultDirectory::Item> items;
        std::optional<QUuid> openVaultID;
        bool signedIn = false;
        bool isInitialized = false;
        bool hasNameConflict = false;
        bool hasVaultPath = false;
    };
    static std::vector<Entry> entries(const MenuInputs& inputs);

    VaultMenuButton(VaultManager& vault, VaultDirectory& directory, VaultCoordinator& coordinator,
                    AuthState& auth, ThemeManager& theme, QWidget* parent = nullptr);
    ~VaultMenuButton() override;

    // "Choose Vault", the sidecar's display name, or the folder's name.
    QString currentVaultName() const;
    // The name as the label draws it at the current width: whole when it
    // fits, elided only when it does not.
    QString shownName() const;
    void setChromeTheme(std::optional<ThemeProtocol> theme);
    // The menu as it would open now.
    QMenu* buildMenu();
    MenuInputs currentInputs() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // "Create a Vault…": the folder panel (one at a time), then the
    // coordinator's create-or-open flow for the picked folder.
    void createVault();
    // "Rename Vault…" and "Choose Another Name…".
    void presentRename();
    VornModal* renameModal() const { return renameModal_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void choose(const VaultDirectory::Item& item);
    void refreshAccountVaults();
    const ThemeProtocol& theme() const;

    VaultManager& vault_;
    VaultDirectory& directory_;
    VaultCoordinator& coordinator_;
    AuthState& auth_;
    ThemeManager& themeManager_;
    std::optional<ThemeProtocol> chromeTheme_;
    Qt::ApplicationState lastAppState_ = Qt::ApplicationInactive;
    QPointer<VornModal> renameModal_;
};

} // namespace vorn
