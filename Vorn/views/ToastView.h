#pragma once

// The toast itself: the style's symbol, the message and, when the toast has
// both an action label and an action, the action button. At most 280 points
// wide; a message that does not fit on one line wraps onto up to three (a
// longer one is cut with an ellipsis at the end of the third), and the toast
// grows from 50 points high to hold them. Colours come from the theme
// manager's palette on every draw. GUI thread.

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastData.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace vorn {

class ToastManager;

// The system symbol name and the palette colour of each style.
QString toastSymbol(ToastStyle style);
QColor toastColor(ToastStyle style, const ThemeProtocol& theme);

class ToastActionButton final : public QAbstractButton {
    Q_OBJECT

public:
    ToastActionButton(const ToastData& toast, ThemeManager& theme, QWidget* parent);
    QSize sizeHint() const override;
    // "Remove" shows the word; every other label shows the undo arrow.
    bool showsLabelText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToastStyle style_;
    ThemeManager& theme_;
};

class ToastView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int toastHeight = 50;
    static constexpr int widthLimit = 280;
    static constexpr int maximumLines = 3;

    ToastView(ToastData toast, ToastManager& manager, ThemeManager& theme, QWidget* parent = nullptr);

    const ToastData& toast() const { return toast_; }
    ToastActionButton* actionButton() const { return button_; }
    // The natural width, at most `maximumWidth`.
    QSize sizeHint() const override;
    // The message's lines as drawn in the current width (the last one elided
    // when the message needs more than three).
    QStringList displayedLines() const;
    // Those lines joined by line feeds.
    QString displayedMessage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF messageRect() const;
    double messageWidth(double toastWidth) const;
    // The message broken into lines that fit `width`, at most three.
    QStringList wrappedLines(double width) const;

    ToastData toast_;
    ThemeManager& theme_;
    ToastActionButton* button_ = nullptr;
};

} // namespace vorn
