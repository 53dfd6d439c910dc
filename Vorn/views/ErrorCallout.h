#pragma once

// The kit's look for errors and destructive commands, drawn from the theme
// palette on every paint:
// - `ErrorCallout`: an inline error box, a symbol in the error colour and the
//   message wrapped beside it, on the error surface; as wide as its container.
// - `paintErrorSurface`: that surface, the tinted rounded rectangle with its
//   error-coloured outline.
// - `ErrorSymbolLabel`: a label whose icon is in the error colour and whose
//   title keeps the colour it inherits.
// - `VornDestructiveButton`: a neutral button with an error-coloured outline.
// GUI thread only.

#include "Vorn/Theme/ThemeManager.h"

#include <QAbstractButton>
#include <QWidget>

namespace vorn {

void paintErrorSurface(QPainter& painter, const QRectF& rect, const ThemeProtocol& theme);

class ErrorCallout final : public QWidget {
    Q_OBJECT

public:
    ErrorCallout(QString message, QString symbol, QFont font, ThemeManager& theme, QWidget* parent = nullptr);

    const QString& message() const { return message_; }
    void setMessage(QString message);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the symbol and the text are drawn, for the current width.
    QRectF symbolRect() const;
    QRectF textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textRectFor(int width) const;
    double contentOffset() const;

    QString message_;
    QString symbol_;
    QFont font_;
    ThemeManager& theme_;
};

class ErrorSymbolLabel final : public QWidget {
    Q_OBJECT

public:
    ErrorSymbolLabel(QString symbol, QString title, ThemeManager& theme, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QString title_;
    ThemeManager& theme_;
};

class VornDestructiveButton final : public QAbstractButton {
    Q_OBJECT

public:
    VornDestructiveButton(QString title, ThemeManager& theme, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    ThemeManager& theme_;
};

} // namespace vorn
