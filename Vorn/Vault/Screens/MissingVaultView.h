#pragma once

// The screen that fills the window when the Vault to restore has lost its
// folder: it names the Vault ("“<name>” can't be found"), explains what
// happened and offers "Locate Folder…", "Download Again…" (only while the
// account holds the Vault) and "Open Another Vault". The folder panel and
// what follows belong to the coordinator; the buttons are disabled while a
// panel is open. GUI thread only; the coordinator and theme outlive it.

#include "Vorn/Vault/VaultCoordinator.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

class QLabel;

namespace vorn {

class ThemeManager;
class VornPresentationButton;

class MissingVaultView final : public QWidget {
    Q_OBJECT

public:
    MissingVaultView(VaultCoordinator::MissingVault missing, QSet<QUuid> accountVaultIDs,
                     VaultCoordinator& coordinator, ThemeManager& theme, QWidget* parent = nullptr);

    // The account's Vaults changed: "Download Again…" follows.
    void setAccountVaultIDs(QSet<QUuid> ids);
    const VaultCoordinator::MissingVault& missing() const { return missing_; }
    QString titleText() const;

    void locateFolder();
    void downloadAgain();
    void openAnotherVault();

    VornPresentationButton* locateButton() const { return locate_; }
    VornPresentationButton* downloadButton() const { return download_; }
    VornPresentationButton* openAnotherButton() const { return openAnother_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void applyTheme();
    void choose(bool download);

    VaultCoordinator::MissingVault missing_;
    QSet<QUuid> accountVaultIDs_;
    VaultCoordinator& coordinator_;
    ThemeManager& theme_;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* buttons_ = nullptr;
    VornPresentationButton* locate_ = nullptr;
    VornPresentationButton* download_ = nullptr;
    VornPresentationButton* openAnother_ = nullptr;
};

} // namespace vorn
