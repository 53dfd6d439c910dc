// The circle being drawn: at zoom 2 a 3-point stroke is 6 points wide on
// the ellipse through the converted bounds; none without a circle.

#include "Vorn/Canvas/Layers/ActiveShapeOverlayLayer.h"

#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateServicesTestSupport.h"
#include "LayerTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ActiveShapeOverlayLayerTests, TheEllipseFollowsTheViewportAndItsWidthScales) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ActiveShapeOverlayLayer layer(state.requests(), state.viewport());
    const QColor bg(0xF5, 0xF2, 0xEB);
    auto render = [&] {
        return testing::renderLayer({200, 160}, bg, [&](QPainter& p) { layer.paint(p, {200, 160}); });
    };
    EXPECT_EQ(testing::countNear(render(), QRectF(0, 0, 200, 160), bg, 0), 400 * 320);
    state.viewport().setZoomScale(2);
    state.viewport().setPanOffset({10, 0});
    state.requests().setActiveCircle(ActiveCircleShape(Rect(10, 10, 40, 30), Qt::red, 3));
    // View rectangle (30, 20, 80, 60): the left edge at x 30, 6 points wide.
    const QImage image = render();
    testing::keepForReview(image, QStringLiteral("active-circle"));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {30, 50}), Qt::red, 10));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {32.5, 50}), Qt::red, 10));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {34, 50}), bg, 10));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {70, 50}), bg, 0)); // no fill
    state.requests().setActiveCircle(std::nullopt);
    EXPECT_EQ(testing::countNear(render(), QRectF(0, 0, 200, 160), bg, 0), 400 * 320);
}

} // namespace
} // namespace vorn
