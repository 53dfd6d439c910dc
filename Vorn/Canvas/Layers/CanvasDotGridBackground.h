#pragma once

// Keeps the canvas surface's dot grid (MetalDotGridView, drawn by
// MetalCanvasLayerStack) in the canvas theme: on creation and on every
// theme change it hands the theme's gridColor and canvasBgColor to the
// stack, which recomputes the grid's uniforms (stride, origin, dot size) and
// redraws. Zoom and pan reach the grid through the stack's own setViewport,
// which the canvas runtime drives; `uniforms()` is what the next frame
// draws. GUI thread only.

#include "Vorn/Canvas/MetalDotGridView.h"

#include <QObject>

namespace vorn {

class MetalCanvasLayerStack;
class ThemeManager;

class CanvasDotGridBackground final : public QObject {
    Q_OBJECT
public:
    // The stack and the theme manager must outlive the background.
    CanvasDotGridBackground(MetalCanvasLayerStack& stack, ThemeManager& themeManager,
                            QObject* parent = nullptr);

    const MetalDotGridView::DotGridUniforms& uniforms() const;

    // Applies the current canvas theme.
    void update();

private:
    MetalCanvasLayerStack& stack_;
    ThemeManager& themeManager_;
};

} // namespace vorn
