#pragma once

// The sheet in which a new Vault is named: a thin view over the
// coordinator's creation draft (every edit is written into the draft), with
// the switch that syncs it to the account, the inline conflict message while
// a synced Vault of this device or an owned account Vault has the trimmed
// name (exact, case-sensitive), the creation error the coordinator owns for
// this form, and Cancel (Escape) and Create (Return).
//
// The sheet creates nothing itself: Create starts the coordinator's
// createVault, which clears the draft on success (the presenter then takes
// the sheet away) or sets an error owned by the creation form. While shown
// it claims the coordinator's error display for that form and releases it
// when it goes. GUI thread only; every collaborator outlives the sheet.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vorn {

class AuthCoordinator;
class AuthState;
class ErrorCallout;
class ThemeManager;
class VaultCoordinator;
class VaultDirectory;
class VornPresentationButton;

class VaultCreationSheet final : public QWidget {
    Q_OBJECT

public:
    VaultCreationSheet(VaultCoordinator& coordinator, AuthState& auth, AuthCoordinator& authCoordinator,
                       VaultDirectory& directory, ThemeManager& theme, QWidget* parent = nullptr);
    ~VaultCreationSheet() override;

    bool isSignedIn() const;
    QString trimmedName() const;
    // The switch's value: a draft whose sync is on, while signed in.
    bool syncChoice() const;
    void setSyncChoice(bool on);
    bool hasNameConflict() const;
    // "Your account already has a Vault named “…”. Choose another name to sync this one."
    QString conflictMessage() const;
    // The coordinator's error while the creation form owns it.
    QString creationError() const;

    void create();
    void requestSignIn();

    QLineEdit* nameField() const { return nameField_; }
    QCheckBox* syncSwitch() const { return syncSwitch_; }
    QPushButton* signInButton() const { return signIn_; }
    VornPresentationButton* createButton() const { return createButton_; }
    VornPresentationButton* cancelButton() const { return cancelButton_; }
    ErrorCallout* conflictCallout() const { return conflict_; }
    ErrorCallout* errorCallout() const { return error_; }
    QLabel* folderLabel() const { return folder_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void applyTheme();

    VaultCoordinator& coordinator_;
    AuthState& auth_;
    AuthCoordinator& authCoordinator_;
    VaultDirectory& directory_;
    ThemeManager& theme_;
    QLabel* title_ = nullptr;
    QLabel* nameCaption_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* folder_ = nullptr;
    ErrorCallout* conflict_ = nullptr;
    QCheckBox* syncSwitch_ = nullptr;
    QPushButton* signIn_ = nullptr;
    ErrorCallout* error_ = nullptr;
    VornPresentationButton* cancelButton_ = nullptr;
    VornPresentationButton* createButton_ = nullptr;
};

} // namespace vorn
