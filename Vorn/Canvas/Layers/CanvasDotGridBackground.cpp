#include "Vorn/Canvas/Layers/CanvasDotGridBackground.h"

#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Theme/ThemeManager.h"

namespace vorn {

CanvasDotGridBackground::CanvasDotGridBackground(MetalCanvasLayerStack& stack, ThemeManager& themeManager,
                                                 QObject* parent)
    : QObject(parent), stack_(stack), themeManager_(themeManager) {
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, &CanvasDotGridBackground::update);
    update();
}

const MetalDotGridView::DotGridUniforms& CanvasDotGridBackground::uniforms() const {
    return stack_.dotGridLayer().uniforms;
}

void CanvasDotGridBackground::update() {
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    stack_.setCanvasColors({theme.gridColor, theme.canvasBgColor});
}

} // namespace vorn
