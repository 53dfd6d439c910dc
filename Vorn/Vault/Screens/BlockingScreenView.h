#pragma once

// The screen that covers the window while the open Vault lacks its key
// folders: the warning, the folder structure the application needs (every
// row required) and one action, "Check Again", which asks the Vault manager
// to make sure the canvas storage folder exists. The window removes the
// screen once the manager reports the Vault valid; the screen itself only
// shows "Checking..." while the check runs (and half a second after a
// success). Failures are not shown: the button comes back at once.
//
// GUI thread only; the Vault manager must outlive the screen.

#include <QTimer>
#include <QWidget>

class QPushButton;

namespace vorn {

class ThemeManager;
class VaultManager;

class BlockingScreenView final : public QWidget {
    Q_OBJECT

public:
    BlockingScreenView(VaultManager& vaultManager, ThemeManager& theme, QWidget* parent = nullptr);

    // The rows of the folder diagram, drawn exactly.
    static const QStringList& folderRows();

    bool isChecking() const { return isChecking_; }
    void checkAgain();
    QPushButton* checkButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setChecking(bool checking);
    // The button's leading icon: the arrow, or a turning ring while checking.
    void updateButtonIcon();

    VaultManager& vaultManager_;
    ThemeManager& theme_;
    bool isChecking_ = false;
    QPushButton* button_ = nullptr;
    QTimer spin_;
    int spinStep_ = 0;
};

} // namespace vorn
