#pragma once

// Small painted controls the inspector panels share. Each reads its colours
// from the theme manager on every paint (so a theme change shows at once)
// and is sized in points. GUI thread only.
//
// - `ThemedText`: a line (or wrapped lines) of text in a theme colour.
// - `SymbolTextButton`: a plain button drawing a symbol and/or a title, with
//   an optional rounded backdrop; the whole rectangle is its hit area.
// - `InspectorSlider`: a horizontal slider over a range in steps, tinted with
//   the accent; reports each value and the begin and end of a drag.
// - `ToggleChip`: the on/off chip of the style editor's arrowheads.
// - `styleScrollIndicators`: the thin, rounded scroll indicator of a panel's
//   scroll area, in the theme's muted colour, without arrow buttons.

#include "Vorn/Theme/ThemeManager.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QLayout;
class QScrollArea;

namespace vorn {

using ThemeColor = std::function<QColor(const ThemeProtocol&)>;

class ThemedText final : public QWidget {
    Q_OBJECT

public:
    ThemedText(QString text, QFont font, ThemeColor color, ThemeManager& theme, QWidget* parent = nullptr,
               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, int maximumLines = 1);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setColor(ThemeColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maximumLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    ThemeColor color_;
    ThemeManager& theme_;
    Qt::Alignment alignment_;
    int maximumLines_;
};

class SymbolTextButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QString symbol;         // empty: none
        double symbolSize = 14; // points
        ThemeColor color;       // symbol and title
        QFont font;
        QSize size;          // fixed size; empty: from the content
        ThemeColor backdrop; // empty: none
        double radius = 13;
        bool stacked = false;   // symbol above the title
        ThemeColor outline;     // empty: none
        ThemeColor symbolColor; // empty: `color`
    };
    // A symbol alone in a fixed frame.
    static Look symbolOnly(QString symbol, double symbolSize, ThemeColor color, QSize frame);

    SymbolTextButton(QString title, Look look, ThemeManager& theme, QWidget* parent = nullptr);
    void setLook(Look look);
    const Look& look() const { return look_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    ThemeManager& theme_;
};

class InspectorSlider final : public QWidget {
    Q_OBJECT

public:
    InspectorSlider(double minimum, double maximum, double step, ThemeManager& theme,
                    QWidget* parent = nullptr);

    double value() const { return value_; }
    // Shows a value from outside (snapped to the range); reports nothing.
    void setValue(double value);
    std::function<void(double)> onValueChanged;
    std::function<void(bool)> onEditingChanged;

    // What a drag does, for tests: begin, move to each value, end.
    void beginDrag();
    void dragTo(double value);
    void endDrag();

    QSize sizeHint() const override { return {120, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double snapped(double value) const;
    double valueAt(double x) const;

    double minimum_;
    double maximum_;
    double step_;
    double value_;
    bool dragging_ = false;
    ThemeManager& theme_;
};

class ToggleChip final : public QAbstractButton {
    Q_OBJECT

public:
    ToggleChip(QString title, ThemeManager& theme, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeManager& theme_;
};

// Removes and deletes every item of a layout (and the widgets they hold).
void clearLayout(QLayout* layout);

// Restyles the area's vertical scroll bar as a thin indicator and follows
// theme changes for as long as the area lives.
void styleScrollIndicators(QScrollArea& area, ThemeManager& theme);

} // namespace vorn
