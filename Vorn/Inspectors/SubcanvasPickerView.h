#pragma once

// The sheet in which the user chooses a node's subcanvas: a name field with
// "Create" for a new canvas, then the Vault's canvas files (name and
// Vault-relative path), and "Cancel". It works through SubcanvasPickerState:
// the listing runs off the GUI thread when the sheet is first shown, Create
// shows a spinner while `onCreateNew` runs, and a failed creation shows the
// error callout under the name row. Closing goes through the kit modal's
// dismissal when the sheet is presented in one, else through `close`.
// GUI thread only.

#include "Vorn/Inspectors/SubcanvasPickerState.h"
#include "Vorn/Theme/ThemeManager.h"

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace vorn {

class ErrorCallout;
class VornPresentationButton;

class SubcanvasPickerView final : public QWidget {
    Q_OBJECT

public:
    SubcanvasPickerView(std::optional<QUrl> vaultRoot, std::optional<QUrl> canvasesFolder,
                        std::function<void(const QUrl&)> onSelectExisting,
                        std::function<QCoro::Task<bool>(QString)> onCreateNew, std::function<void()> close,
                        ThemeManager& theme, QWidget* parent = nullptr);

    SubcanvasPickerState& state() { return *state_; }
    QLineEdit* nameField() const { return name_; }
    VornPresentationButton* createButton() const { return create_; }
    VornPresentationButton* cancelButton() const { return cancel_; }
    ErrorCallout* errorCallout() const { return callout_; }
    // The canvas rows shown now, in order.
    const std::vector<QWidget*>& rows() const { return rows_; }
    QWidget* listPlaceholder() const { return placeholder_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void dismiss();

    std::function<void()> close_;
    ThemeManager& theme_;
    SubcanvasPickerState* state_ = nullptr;
    QLineEdit* name_ = nullptr;
    VornPresentationButton* create_ = nullptr;
    VornPresentationButton* cancel_ = nullptr;
    QWidget* spinner_ = nullptr;
    ErrorCallout* callout_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* placeholder_ = nullptr;
    std::vector<QWidget*> rows_;
    std::vector<QUrl> shownCanvases_;
    bool listed_ = false;
    bool loaded_ = false;
};

} // namespace vorn
