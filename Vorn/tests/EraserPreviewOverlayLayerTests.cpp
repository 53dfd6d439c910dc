// The eraser circle: its view rectangle from the preview and the viewport,
// nothing for a radius of 0, and its fill and 1.5-point outline rendered
// light and dark at device pixel ratio 2.

#include "Vorn/Canvas/Layers/EraserPreviewOverlayLayer.h"

#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Ink/CanvasOverlayState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include "LayerTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace vorn {
namespace {

TEST(EraserPreviewOverlayLayerTests, TheCircleFollowsThePreviewAndTheViewport) {
    CanvasOverlayState overlay;
    ViewportState viewport;
    ThemeManager theme;
    EraserPreviewOverlayLayer layer(overlay, viewport, theme);
    EXPECT_FALSE(layer.circleViewport().has_value());
    viewport.setZoomScale(2);
    viewport.setPanOffset({100, 50});
    overlay.setEraserPreview(EraserPreview{{20, 30}, 10});
    EXPECT_EQ(layer.circleViewport(), Rect(120, 90, 40, 40));
    overlay.setEraserPreview(EraserPreview{{20, 30}, 0});
    EXPECT_FALSE(layer.circleViewport().has_value());
    overlay.setEraserPreview(EraserPreview{{20, 30}, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_FALSE(layer.circleViewport().has_value());

    overlay.setEraserPreview(EraserPreview{{20, 30}, 10});
    for (ColorScheme scheme : testing::bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        const QImage image = testing::renderLayer({240, 180}, t.canvasBgColor, [&](QPainter& p) {
            layer.paint(p, {240, 180});
        });
        testing::keepForReview(image, QStringLiteral("eraser-") + testing::schemeName(scheme));
        QColor fill = t.selectionStrokeColor;
        fill.setAlphaF(0.12f);
        QColor edge = t.selectionStrokeColor;
        edge.setAlphaF(1);
        EXPECT_TRUE(
            testing::near(testing::pixelAt(image, {140, 110}), testing::over(fill, t.canvasBgColor), 4));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {120.2, 110}), edge, 40));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {117, 110}), t.canvasBgColor, 4));
    }
}

} // namespace
} // namespace vorn
