#pragma once

// The sheet that renames the open Vault: its name field starts with the
// Vault's current name, a caption says whether the name reaches other
// devices, and while the Vault has a folder a switch (on at first) renames
// the folder too, with a preview of its future path (dimmed while off).
// Rename hands the typed name to the coordinator's account-checked rename
// (one at a time; both buttons are disabled meanwhile) and closes the sheet
// when it went through. Errors are the coordinator's, owned by the rename
// form, and shown here in a callout. GUI thread only; every collaborator
// outlives the sheet.

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vorn {

class AuthState;
class ErrorCallout;
class ThemeManager;
class VaultCatalogService;
class VaultCoordinator;
class VaultManager;
class VornPresentationButton;

class VaultRenameSheet final : public QWidget {
    Q_OBJECT

public:
    VaultRenameSheet(QString currentName, VaultManager& vault, VaultCoordinator& coordinator,
                     ThemeManager& theme, QWidget* parent = nullptr);
    ~VaultRenameSheet() override;

    // Marks a rename as running and starts it on the next turn of the event
    // loop, unless the name is empty or unchanged or one runs.
    void rename();
    bool isRenaming() const { return isRenaming_; }
    // Whether Rename may be pressed now.
    bool canRename() const;
    // The folder's future path, or its current one for an empty name.
    QString folderPreview() const;
    QString captionText() const;
    // The signed-in session (none unless set: no access token) and the
    // catalogue (the REST client unless set); not owned.
    void setAuthState(AuthState* auth) { auth_ = auth; }
    void setCatalog(VaultCatalogService* catalog) { catalog_ = catalog; }

    QLineEdit* nameField() const { return field_; }
    QCheckBox* folderSwitch() const { return folderSwitch_; }
    QLabel* folderPreviewLabel() const { return preview_; }
    QLabel* caption() const { return caption_; }
    ErrorCallout* errorCallout() const { return error_; }
    VornPresentationButton* renameButton() const { return renameButton_; }

signals:
    void finished();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    // The rename itself: reads the name and the session now, then waits for
    // the coordinator.
    QCoro::Task<> runRename(bool renamesFolder);

    VaultManager& vault_;
    VaultCoordinator& coordinator_;
    ThemeManager& theme_;
    QLineEdit* field_ = nullptr;
    ErrorCallout* error_ = nullptr;
    QLabel* caption_ = nullptr;
    QCheckBox* folderSwitch_ = nullptr;
    QLabel* preview_ = nullptr;
    VornPresentationButton* cancelButton_ = nullptr;
    VornPresentationButton* renameButton_ = nullptr;
    AuthState* auth_ = nullptr;
    VaultCatalogService* catalog_ = nullptr;
    bool isRenaming_ = false;
};

} // namespace vorn
