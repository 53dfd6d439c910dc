#pragma once

// The tool palette's place in the window: a layer covering the window
// (z-index 100) that holds the palette (ToolbarView) at the bottom centre of
// the free canvas area (right of the shown Vault sidebar, left of the docked
// editor), 20 points from its sides and 20 points plus the bottom safe-area
// inset from its bottom. Where that area is narrower than the bar (beside a
// docked editor), the bar wraps its buttons onto more rows instead of
// reaching under the editor or the sidebar. Only the palette takes presses;
// everywhere else the layer lets them through to the canvas.
//
// The palette shows while a canvas is open; it slides in from and out to the
// bottom edge with a fade on a spring (response 0.3 s, damping fraction 0.7).
// Every press in the palette also commits the window's pending creation
// draft (CanvasCreationActions::commitCreationFromPalette), without keeping
// the press from the palette's own button.
//
// The canvas state, the tool state and the theme outlive the layer. GUI thread only.

#include "Vorn/Theme/SpringAnimation.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace vorn {

class CanvasCreationActions;
class CanvasState;
class DrawingToolState;
class OnboardingManager;
class ThemeManager;
class ToolbarView;

class ToolPaletteLayer final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidePadding = 20;
    static constexpr int bottomPadding = 20;

    ToolPaletteLayer(CanvasState& canvasState, DrawingToolState& toolState, ThemeManager& theme,
                     OnboardingManager& onboarding, std::unique_ptr<CanvasCreationActions> creation,
                     QWidget* parent = nullptr);
    ~ToolPaletteLayer() override;

    ToolbarView& palette() const { return *palette_; }
    CanvasCreationActions& creation() const { return *creation_; }

    // The space kept free on the leading and trailing sides (the shown
    // sidebar, the docked editor) and the bottom safe-area inset.
    std::function<double()> leadingInset = [] { return 0.0; };
    std::function<double()> trailingInset = [] { return 0.0; };
    double bottomSafeAreaInset = 0;

    // 0 hidden … 1 shown, as drawn now.
    double presence() const { return presence_.value(); }
    // Places the palette and its input region again.
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncFromModel();

    CanvasState& canvasState_;
    std::unique_ptr<CanvasCreationActions> creation_;
    ToolbarView* palette_ = nullptr;
    SpringAnimation presence_;
    bool shown_ = false;
    QTimer modelSync_;
};

} // namespace vorn
