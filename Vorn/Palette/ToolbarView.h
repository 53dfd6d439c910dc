#pragma once

// The canvas tool palette: a floating glass bar (corner radius 18, padded
// 12 × 8) with the desktop tools in palette order (cursor, pen, eraser,
// lasso, node, region, text; CompactToolButton, 6 apart), the colour of the
// current ink tool while one is current, and undo and redo, on one row, or
// on centred rows where the bar may not be as wide (setMaximumBarWidth). Above the bar,
// 8 points up, it shows the eraser size picker while the eraser is current
// and its picker is open, or the ink picker while an ink tool is current
// and its picker is open (PalettePickers.h); a picker fades and rises in
// with the palette spring and leaves the same way.
//
// Presses act on the window's DrawingToolState: the eraser toggles its size
// picker, an ink tool its ink picker, every other tool is selected (on the
// desktop the node and region tools ask for a creation instead of becoming
// current). The selected tool is the armed creation tool when one is armed,
// else the current tool. Each tool button's object name is "CanvasTool_"
// followed by the tool's raw value (its accessibility identifier); its
// accessible name is the tool's display name; its tooltip is "Node (N)",
// "Region (G)" or the display name. Keyboard hints ("P / 2") show while the
// tool state asks for them.
//
// The swatch editor: a second press on the selected custom swatch opens a
// modal colour picker 520 points wide over the window; every colour picked
// there is written into that swatch (and becomes the tool's colour) at once;
// closing it by any means forgets which swatch it edited.
//
// During the tutorial the button of the tool the current step recommends
// carries a pulsing ring in the brand accent with the label "Select Pen
// (P / 2)" above it, redrawn every frame while (and only while) a label
// exists.
//
// Every press inside the palette is also reported through `tapped` (the
// window commits a pending creation draft with it), without keeping the
// press from its button. The palette never takes keyboard focus. GUI
// thread only; the tool state, the theme and the tutorial outlive it.

#include "Vorn/Platform/ColorScheme.h"
#include "Vorn/Theme/SpringAnimation.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"

#include <QColor>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <map>
#include <optional>

class QAbstractButton;

namespace vorn {

class CompactToolButton;
class DrawingToolState;
class EraserSizePicker;
class InkPicker;
class OnboardingManager;
class PaletteToolBar;
class ThemeManager;
class VornModal;

class ToolbarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int pickerSpacing = 8;
    static constexpr double swatchEditorWidth = 520;

    ToolbarView(DrawingToolState& toolState, ThemeManager& theme, OnboardingManager& onboarding,
                std::optional<QUrl> currentCanvasPath, bool isInstallingLoadedCanvas,
                QWidget* parent = nullptr);
    ~ToolbarView() override;

    DrawingToolState& toolState() const { return toolState_; }
    void setIsInstallingLoadedCanvas(bool installing);
    void setCurrentCanvasPath(std::optional<QUrl> path) { currentCanvasPath_ = std::move(path); }

    // The scheme the swatches are drawn for: the window's.
    ColorScheme colorScheme() const;

    CompactToolButton* toolButton(DrawingTool tool) const;
    QAbstractButton* inkColorButton() const;
    QAbstractButton* undoButton() const;
    QAbstractButton* redoButton() const;
    QWidget* toolBar() const;
    EraserSizePicker* eraserSizePicker() const { return eraserPicker_; }
    InkPicker* inkPicker() const { return inkPicker_; }
    // Whether a picker is part of the palette now (shown or fading in).
    bool isEraserSizePickerShown() const { return eraserShown_; }
    bool isInkPickerShown() const { return inkShown_; }

    // The swatch editor's view state.
    bool showSwatchColorPicker() const { return showSwatchColorPicker_; }
    QColor swatchPickerColor() const { return swatchPickerColor_; }
    std::optional<int> editingSwatchIndex() const { return editingSwatchIndex_; }
    void openSwatchEditor(int position, const QColor& color);
    void setShowSwatchColorPicker(bool shown);
    // A colour picked in the editor: written into the edited swatch.
    void setSwatchPickerColor(const QColor& color);
    VornModal* swatchEditor() const;

    // "Select " + the display name (+ " (" + the hint + ")") while the
    // tutorial recommends `tool`, no canvas is being installed and `tool`
    // is not current; nothing otherwise.
    std::optional<QString> tutorialHighlightLabel(DrawingTool tool) const;
    // The ring's phase, 0…1, repeating every 1.6 s.
    static double tutorialRingProgress(double secondsSinceReferenceDate);
    bool isTutorialRingAnimating() const { return ringTimer_.isActive(); }

    // The widest the bar may be (the canvas area it floats in); past it the
    // buttons wrap onto more rows.
    void setMaximumBarWidth(int width);
    // Where the palette draws and takes presses, in its own coordinates.
    QRegion inputRegion() const;
    QSize sizeHint() const override;

    // Reads the tool state again (the tool state's signals call it).
    void refresh();

signals:
    void tapped();
    // The palette's size or input region changed.
    void geometryNeedsUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void watchPresses(QWidget* widget);
    void pressTool(DrawingTool tool);
    void layoutContent();
    void updateRing();

    DrawingToolState& toolState_;
    ThemeManager& theme_;
    OnboardingManager& onboarding_;
    std::optional<QUrl> currentCanvasPath_;
    bool isInstallingLoadedCanvas_;
    PaletteToolBar* bar_ = nullptr;
    EraserSizePicker* eraserPicker_ = nullptr;
    InkPicker* inkPicker_ = nullptr;
    bool eraserShown_ = false;
    bool inkShown_ = false;
    // 0 hidden … 1 shown, on the palette spring.
    SpringAnimation eraserAppear_;
    SpringAnimation inkAppear_;
    bool showSwatchColorPicker_ = false;
    QColor swatchPickerColor_ = Qt::black;
    std::optional<int> editingSwatchIndex_;
    QPointer<VornModal> swatchEditor_;
    QTimer ringTimer_;
    std::optional<DrawingTool> ringedTool_;
    QString ringLabel_;
    double ringProgress_ = 0;
    bool appeared_ = false;
    // A press travels up to the palette's parents when a child ignores it:
    // it is one tap all the same.
    quint64 lastTapTimestamp_ = 0;
};

} // namespace vorn
