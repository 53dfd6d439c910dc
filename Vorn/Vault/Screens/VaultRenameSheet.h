#pragma once

// The sheet that renames the open Vault: its name field starts with the
// Vault's current name; Rename stores the trimmed name as the sidecar's
// display name (checked as a file name first, and while the Vault syncs,
// against the account's other owned Vaults and this device's other synced
// ones); the account's list follows at once. Errors are the coordinator's,
// owned by the rename form, and shown here. Only the display name changes:
// the folder on disk keeps its name. GUI thread only.

#include <QWidget>

class QLineEdit;

namespace vorn {

class ErrorCallout;
class ThemeManager;
class VaultCoordinator;
class VaultManager;
class VornPresentationButton;

class VaultRenameSheet final : public QWidget {
    Q_OBJECT

public:
    VaultRenameSheet(QString currentName, VaultManager& vault, VaultCoordinator& coordinator,
                     ThemeManager& theme, QWidget* parent = nullptr);
    ~VaultRenameSheet() override;

    // Renames; true when the name was stored.
    bool rename();

    QLineEdit* nameField() const { return field_; }
    ErrorCallout* errorCallout() const { return error_; }
    VornPresentationButton* renameButton() const { return renameButton_; }

signals:
    void finished();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    VaultManager& vault_;
    VaultCoordinator& coordinator_;
    ThemeManager& theme_;
    QLineEdit* field_ = nullptr;
    ErrorCallout* error_ = nullptr;
    VornPresentationButton* renameButton_ = nullptr;
};

} // namespace vorn
