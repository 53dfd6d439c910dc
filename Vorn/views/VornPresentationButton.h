#pragma once

// The button of dialogs and sheets: a rounded face 44 points high at least,
// filled with the accent for the default action (white text), error-coloured
// text for a destructive one, a neutral face otherwise. Dimmed to 40 % while
// disabled and to 70 % while pressed. Its label wraps, aligned to the leading
// edge, when the button is given less than its natural width. GUI thread.

#include "Vorn/Theme/ThemeManager.h"

#include <QAbstractButton>

namespace vorn {

class VornPresentationButton final : public QAbstractButton {
    Q_OBJECT

public:
    VornPresentationButton(QString title, bool emphasized, bool destructive, ThemeManager& theme,
                           QWidget* parent = nullptr);

    bool emphasized() const { return emphasized_; }
    bool destructive() const { return destructive_; }
    // Stretched to the full width, the label keeps to the leading edge.
    void setStretchesLabel(bool stretches);
    // A platform symbol drawn before the title, in the title's colour; the
    // label then stays on one line.
    void setSymbol(QString symbol);
    const QString& symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The colours of the face for the current theme.
    QColor accentColor() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool emphasized_;
    bool destructive_;
    bool stretchesLabel_ = false;
    QString symbol_;
    ThemeManager& theme_;
};

} // namespace vorn
