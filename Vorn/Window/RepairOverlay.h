#pragma once

// The overlay over the whole window while a broken reference is being
// repaired: a backdrop in the palette's canvasBgColor at 65 % and, centred,
// the repair sheet. The sheet here is the least one: it names the missing
// file and where it was expected (or that its reference points outside the
// Vault) and closes through `onDismiss`; locating and re-creating the file
// belong to the reference-integrity sheet that replaces it. GUI thread only.

#include "Vorn/Window/WindowActions.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace vorn {

class ThemeManager;

class RepairOverlay final : public QWidget {
    Q_OBJECT

public:
    explicit RepairOverlay(ThemeManager& theme, QWidget* parent = nullptr);

    void setSubject(const RepairSheetSubject& subject);
    std::function<void()> onDismiss;
    // Puts the reference-integrity sheet in place of the least one (the
    // overlay owns it and centres it at its size hint); null restores the
    // least sheet.
    void setSheet(QWidget* sheet);
    QWidget* sheet() const { return custom_ ? custom_ : sheet_; }

    QLabel* messageLabel() const { return message_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ThemeManager& theme_;
    QWidget* sheet_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* close_ = nullptr;
    QWidget* custom_ = nullptr;
};

} // namespace vorn
