// The dot grid in the canvas theme, rendered for real on the GL surface
// (needs a display: `make test` runs under Xvfb; without one the rendered
// case is skipped): stride and origin after a pan, light and dark colours.

#include "Vorn/Canvas/Layers/CanvasDotGridBackground.h"

#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Theme/ThemeManager.h"

#include "GLTestSupport.h"
#include "LayerTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CanvasDotGridBackgroundTests, TheGridTakesTheCanvasThemeAndFollowsThemeChanges) {
    MetalCanvasLayerStack stack;
    ThemeManager theme;
    CanvasDotGridBackground grid(stack, theme);
    EXPECT_FLOAT_EQ(grid.uniforms().backgroundColor[0],
                    static_cast<float>(lightTheme().canvasBgColor.redF()));
    theme.setColorScheme(ColorScheme::dark);
    EXPECT_FLOAT_EQ(grid.uniforms().backgroundColor[0], static_cast<float>(darkTheme().canvasBgColor.redF()));
    EXPECT_NEAR(grid.uniforms().dotColor[3], darkTheme().gridColor.alphaF(), 1e-3);
    // Pan (100, 0) at zoom 1: corner at world x −100, origin −4; at zoom 0.5: stride 32, origin −8.
    stack.setViewport(1, {100, 0});
    EXPECT_FLOAT_EQ(grid.uniforms().worldOrigin[0], -4);
    stack.setViewport(0.5, {100, 0});
    EXPECT_EQ(grid.uniforms().worldStride, 32);
    EXPECT_FLOAT_EQ(grid.uniforms().worldOrigin[0], -8);
}

TEST(CanvasDotGridBackgroundTests, RenderedDotsSitOnTheStrideAfterAPanInBothThemes) {
    if (!testing::openGLAvailable())
        GTEST_SKIP() << "no OpenGL display (run under xvfb-run -a)";
    MetalCanvasLayerStack stack;
    stack.resize(200, 120);
    stack.show();
    if (stack.grabFramebuffer().isNull() || !stack.hasPipelines())
        GTEST_SKIP() << "no OpenGL display (run under xvfb-run -a)";
    ThemeManager theme;
    CanvasDotGridBackground grid(stack, theme);
    for (ColorScheme scheme : testing::bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        // Zoom 2, pan (10, 6): dots 32 points apart at view x 10 + 32 k, y 6 + 32 k, 3 across.
        stack.setViewport(2, {10, 6});
        const QImage image = stack.grabFramebuffer();
        testing::keepForReview(image, QStringLiteral("dot-grid-") + testing::schemeName(scheme));
        const double dpr = image.devicePixelRatio();
        auto at = [&](double x, double y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
        const QColor dot = testing::over(t.gridColor, t.canvasBgColor);
        for (QPointF p : {QPointF(42, 38), QPointF(74, 38), QPointF(42, 70), QPointF(106, 102)})
            EXPECT_TRUE(testing::near(at(p.x(), p.y()), dot, 6))
                << testing::schemeName(scheme).toStdString() << " " << p.x() << "," << p.y();
        for (QPointF p : {QPointF(58, 38), QPointF(42, 54), QPointF(32, 32)})
            EXPECT_TRUE(testing::near(at(p.x(), p.y()), t.canvasBgColor, 3)) << p.x() << "," << p.y();
    }
}

} // namespace
} // namespace vorn
