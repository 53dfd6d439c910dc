// The live lasso: world to view mapping, the dash phase's steps and wrap,
// its reset when the outline clears, and the dashed line rendered light
// and dark at device pixel ratio 2.

#include "Vorn/Canvas/Layers/LiveLassoOverlayLayer.h"

#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"

#include "CanvasStateServicesTestSupport.h"
#include "LayerTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(LiveLassoOverlayLayerTests, PointsMapToViewAndThePhaseMarchesAndWraps) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    LiveLassoOverlayLayer layer(state.selection(), state.viewport(), theme);
    EXPECT_FALSE(layer.isAnimating());
    state.viewport().setZoomScale(2);
    state.viewport().setPanOffset({10, 20});
    state.selection().setLiveLassoPathWorld({{5, 5}});
    ASSERT_EQ(layer.points().size(), 1u);
    EXPECT_EQ(layer.points()[0], QPointF(20, 30));
    EXPECT_TRUE(layer.isAnimating()); // one point starts the dashes, strokes nothing
    for (int i = 0; i < 24; ++i)
        layer.advanceDashPhase();
    EXPECT_EQ(layer.dashPhase(), 12);
    layer.advanceDashPhase();
    EXPECT_EQ(layer.dashPhase(), 0);
    layer.advanceDashPhase();
    state.selection().setLiveLassoPathWorld({});
    EXPECT_FALSE(layer.isAnimating());
    EXPECT_EQ(layer.dashPhase(), 0);
}

TEST(LiveLassoOverlayLayerTests, TheOutlineIsDashedEightOnFourOff) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    LiveLassoOverlayLayer layer(state.selection(), state.viewport(), theme);
    state.selection().setLiveLassoPathWorld({{20, 50}, {200, 50}, {200, 120}});
    for (ColorScheme scheme : testing::bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        const QImage image = testing::renderLayer({240, 160}, t.canvasBgColor, [&](QPainter& p) {
            layer.paint(p, {240, 160});
        });
        testing::keepForReview(image, QStringLiteral("lasso-") + testing::schemeName(scheme));
        QColor stroke = t.selectionStrokeColor;
        stroke.setAlphaF(1);
        // Round caps: dashes over 19-29, 31-41; the gap's middle at 30 stays clear.
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {24, 50}), stroke, 30));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {30, 50}), t.canvasBgColor, 6));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {36, 50}), stroke, 30));
    }
}

} // namespace
} // namespace vorn
