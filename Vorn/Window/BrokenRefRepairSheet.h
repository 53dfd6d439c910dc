#pragma once

// The sheet that repairs a canvas node whose file is gone: relink it to the
// moved file the user picks, create the file again where it was expected,
// or remove the node from the canvas. A card of 420 points on a clear
// backdrop; a failed repair shows its message in an error callout and the
// sheet stays open with its buttons enabled again.
//
// Relinking and re-creating go through the window's BrokenRefDetector (a
// relinked file must lie in its Vault manager's Vault) for every node that holds the same reference; while
// one runs the three repair buttons are disabled, Cancel (and Escape) still close the sheet. `onRepaired` and
// `onDismiss` may be called after the sheet is gone from the screen (a repair that finishes after Cancel).
// GUI thread only.

#include "Vorn/Vault/Services/Manager/VaultItemRepair.h"
#include "Vorn/Window/WindowActions.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;

namespace vorn {

class BrokenRefDetector;
class CanvasState;
class ErrorCallout;
class ThemeManager;
class ToastManager;

class BrokenRefRepairSheet final : public QWidget {
    Q_OBJECT

public:
    BrokenRefRepairSheet(RepairSheetSubject brokenRef, CanvasState* canvasState, QUrl currentCanvasPath,
                         BrokenRefDetector& detector, ThemeManager& theme, ToastManager& toasts,
                         QWidget* parent = nullptr);

    std::function<void()> onDismiss;
    std::function<void()> onRepaired;
    // The file picker: one file, or nothing when cancelled. The platform's
    // file dialog unless a test sets its own.
    std::function<std::optional<QUrl>()> pickFile;

    // The file name the node needs.
    QString expectedName() const;
    const std::optional<QString>& repairError() const { return repairError_; }
    bool isRepairing() const { return isRepairing_; }

    // The actions of the buttons.
    void chooseFileToRelink();
    QCoro::Task<> relink(QUrl file);
    QCoro::Task<> createAgain();
    // Repairs every node of the broken reference with the option; an error
    // stays on the sheet, a success dismisses it.
    QCoro::Task<> repair(RepairOption option);
    void removeFromCanvas();
    void cancel();

    QLabel* titleLabel() const { return title_; }
    QAbstractButton* relinkButton() const { return relink_; }
    QAbstractButton* createButton() const { return create_; }
    QAbstractButton* removeButton() const { return remove_; }
    QAbstractButton* cancelButton() const { return cancel_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void setRepairError(std::optional<QString> message);
    void setRepairing(bool repairing);
    void sync();

    RepairSheetSubject brokenRef_;
    QPointer<CanvasState> canvasState_;
    QUrl currentCanvasPath_;
    BrokenRefDetector& detector_;
    ThemeManager& theme_;
    ToastManager& toasts_;
    std::optional<QString> repairError_;
    bool isRepairing_ = false;

    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* reference_ = nullptr;
    ErrorCallout* callout_ = nullptr;
    QAbstractButton* relink_ = nullptr;
    QAbstractButton* create_ = nullptr;
    QAbstractButton* remove_ = nullptr;
    QLabel* note_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
};

// Makes the sheet the window's repair sheet.
void installBrokenRefRepairSheet(BrokenRefDetector& detector, ThemeManager& theme, ToastManager& toasts);

} // namespace vorn
