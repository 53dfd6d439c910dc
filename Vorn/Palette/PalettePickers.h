#pragma once

// The two pickers the tool palette shows above its bar, at most one at a
// time, and the pieces they are made of.
//
// Eraser size picker: one button per eraser size (compact, regular, wide),
// 10 points apart, padded 10 × 6 on a glass panel of corner radius 14. Each
// button is a 44-point square holding an unfilled circle of max(d ÷ 80 ×
// 26, 12) points (12, 13, 26): the label colour 2.25 wide for the current
// size, the secondary colour at 50 % 1.25 wide for the others. A press sets
// the size and restarts the palette's collapse timer; the picker stays.
//
// Ink picker: the swatches (the current tool's default colour, then the
// custom slots) 8 apart, and below them the stroke width: a preview dot W
// points across in a 24-point frame, then a slider from 2 to 24 points in
// the brand accent. At most 320 points wide, padded 10 × 8 on a glass panel
// of corner radius 16. A press on a swatch chooses its colour; a press on
// the selected custom swatch asks `onEditSwatch` (the swatch editor of the
// palette) with its position and colour. The first swatch shows its
// half-white, half-black face unless the highlighter is current.
//
// The pickers read and change the window's DrawingToolState and keep no
// state of their own; `refresh()` rebuilds them from it. Nothing here takes
// keyboard focus, so the canvas keeps its tool shortcuts. GUI thread only.

#include "Vorn/Platform/ColorScheme.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Canvas/Presentation/EraserSize.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <vector>

namespace vorn {

class ColorSwatchButton;
class DrawingToolState;
class ThemeManager;

// The circle's diameter of an eraser size's button: 12, 13 and 26 points.
double eraserSizeButtonDiameter(EraserSize size);

class EraserSizeButton final : public QAbstractButton {
    Q_OBJECT
public:
    EraserSizeButton(EraserSize size, ThemeManager& theme, QWidget* parent);
    EraserSize size() const { return size_; }
    bool isCurrent() const { return isCurrent_; }
    void setCurrent(bool current);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    EraserSize size_;
    bool isCurrent_ = false;
    ThemeManager& theme_;
};

class EraserSizePicker final : public QWidget {
    Q_OBJECT
public:
    EraserSizePicker(DrawingToolState& toolState, ThemeManager& theme, QWidget* parent = nullptr);
    void refresh();
    const std::vector<EraserSizeButton*>& buttons() const { return buttons_; }
    // The glass panel inside the widget (the rest is the shadow's room).
    QRectF panelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DrawingToolState& toolState_;
    ThemeManager& theme_;
    std::vector<EraserSizeButton*> buttons_;
};

// The stroke-width slider: continuous from 2 to 24 points (hundredths inside).
class PaletteWidthSlider final : public QSlider {
    Q_OBJECT
public:
    static constexpr int scale = 100;
    PaletteWidthSlider(ThemeManager& theme, QWidget* parent);
    double strokeWidth() const { return value() / double(scale); }
    void setStrokeWidth(double points);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeManager& theme_;
};

class InkPicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr double maximumContentWidth = 320;

    InkPicker(DrawingToolState& toolState, ThemeManager& theme, QWidget* parent = nullptr);

    // The colour scheme the swatches are for (the palette's).
    void setColorScheme(ColorScheme scheme);
    void refresh();

    // Called for a press on the selected custom swatch at `position` (1…n).
    std::function<void(int position, QColor color)> onEditSwatch;

    const std::vector<ColorSwatchButton*>& swatches() const { return swatches_; }
    const std::vector<QColor>& swatchColors() const { return colors_; }
    PaletteWidthSlider* slider() const { return slider_; }
    QWidget* widthPreview() const { return preview_; }
    // The tool whose width the slider shows and sets.
    DrawingTool widthTool() const { return widthTool_; }
    QRectF panelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildSwatches();
    void layoutContent();

    DrawingToolState& toolState_;
    ThemeManager& theme_;
    ColorScheme scheme_ = ColorScheme::light;
    DrawingTool widthTool_ = DrawingTool::pen;
    std::vector<QColor> colors_;
    bool splitShown_ = false;
    std::vector<ColorSwatchButton*> swatches_;
    QWidget* preview_ = nullptr;
    PaletteWidthSlider* slider_ = nullptr;
};

} // namespace vorn
