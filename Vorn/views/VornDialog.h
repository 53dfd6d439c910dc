#pragma once

// The one dialog of the interface: a title, an optional message, an optional
// one-line input with a placeholder, and the action buttons, in a column
// aligned to the leading edge with 24 points between items and around them.
// It draws no background of its own; it is shown inside a VornModal.
//
// Actions sit in a row at the trailing edge, or in a column (buttons full
// width) when there are more than two or any title is longer than 32
// characters; four or more scroll inside 300 points. A pressed action does
// nothing while disabled; otherwise it runs its callback, then `dismiss`.
// Return runs the first enabled default action (also when the input is
// submitted); Escape runs the cancel action. Colours follow the theme on
// every draw. GUI thread only.

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/Binding.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace vorn {

class VornPresentationButton;

enum class VornButtonRole { cancel, destructive };

struct VornDialogAction {
    QString title;
    std::optional<VornButtonRole> role;
    bool isEnabled = true;
    bool isDefault = false;
    std::function<void()> action;
};

class VornDialog final : public QWidget {
    Q_OBJECT

public:
    VornDialog(QString title, std::optional<QString> message, std::optional<Binding<QString>> input,
               QString inputLabel, std::vector<VornDialogAction> actions, std::function<void()> dismiss,
               ThemeManager& theme, QWidget* parent = nullptr);
    // The same, closed by setting `isPresented` to false.
    static VornDialog* presented(QString title, std::optional<QString> message,
                                 std::optional<Binding<QString>> input, QString inputLabel,
                                 std::vector<VornDialogAction> actions, Binding<bool> isPresented,
                                 ThemeManager& theme, QWidget* parent = nullptr);

    // Whether the actions are laid out in a column (else a row).
    bool actionsInColumn() const { return column_; }
    // Whether the actions scroll inside a 300-point area.
    bool actionsScroll() const { return scroll_ != nullptr; }
    QScrollArea* actionsScrollArea() const { return scroll_; }
    const std::vector<VornPresentationButton*>& buttons() const { return buttons_; }
    QLineEdit* inputField() const { return field_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* messageLabel() const { return messageLabel_; }

    // Presses the action at `index` as a click would.
    void trigger(std::size_t index);
    // What Return and submitting the input do.
    void submit();
    // What Escape does.
    void cancel();

    // More than two actions, or a title longer than 32 characters.
    static bool usesColumn(const std::vector<VornDialogAction>& actions);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyTheme();

    std::vector<VornDialogAction> actions_;
    std::optional<Binding<QString>> input_;
    std::function<void()> dismiss_;
    ThemeManager& theme_;
    bool column_ = false;
    QLabel* titleLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLineEdit* field_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::vector<VornPresentationButton*> buttons_;
};

} // namespace vorn
