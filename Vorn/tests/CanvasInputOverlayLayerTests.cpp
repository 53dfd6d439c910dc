// The input overlay layer: the marquee and creation rectangles at known
// geometry (light and dark, device pixel ratio 2), the line's colour
// fallback, and the held circle's arming, fade and reset on a stepped clock.

#include "Vorn/Canvas/Layers/CanvasInputOverlayLayer.h"

#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Ink/CanvasOverlayState.h"

#include "CanvasStateServicesTestSupport.h"
#include "LayerTestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::bothSchemes;
using testing::keepForReview;
using testing::near;
using testing::over;
using testing::pixelAt;
using testing::renderLayer;
using testing::schemeName;

struct CanvasInputOverlayLayerFixture : ::testing::Test {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    double now = 1000.25;
    CanvasInputOverlayLayer layer{state.overlayState(), state.requests(), state.viewport(), theme,
                                  [this] { return now; }};

    QImage render(const QString& name) {
        const QImage image = renderLayer({300, 200}, theme.canvasTheme().canvasBgColor,
                                         [&](QPainter& p) { layer.paint(p, QSizeF(300, 200)); });
        keepForReview(image, name);
        return image;
    }
    void setOverlay(CanvasInputOverlay::Marquee m) { state.overlayState().setOverlay({m}); }
};

TEST_F(CanvasInputOverlayLayerFixture, TheMarqueeIsFilledAndOutlinedOnePointWideWithFourPointDashes) {
    for (ColorScheme scheme : bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        for (double z : {1.0, 2.0}) {
            state.viewport().setZoomScale(z);
            setOverlay({Rect(20 / z, 20 / z, 200 / z, 100 / z)}); // view (20, 20, 200, 100) at every zoom
            const QImage image = render(QStringLiteral("overlay-marquee-%1-").arg(z) + schemeName(scheme));
            EXPECT_TRUE(near(pixelAt(image, {120, 70}), over(t.selectionFillColor, t.canvasBgColor), 4));
            // The top edge: dash over x 20-24, gap 24-28, at every zoom.
            const QColor stroke = over(t.selectionStrokeColor, t.canvasBgColor);
            EXPECT_TRUE(near(pixelAt(image, {22, 20}), stroke, 40)) << z;
            EXPECT_FALSE(near(pixelAt(image, {26, 20.1}), stroke, 40)) << z;
            EXPECT_TRUE(near(pixelAt(image, {30, 20}), stroke, 40)) << z;
            EXPECT_TRUE(near(pixelAt(image, {22, 22}), over(t.selectionFillColor, t.canvasBgColor), 6)) << z;
        }
        state.viewport().setZoomScale(1);
    }
    // Anchor and current point together: nothing.
    setOverlay({Rect(50, 50, 0, 0)});
    const QImage empty = render(QStringLiteral("overlay-marquee-empty"));
    EXPECT_EQ(testing::countNear(empty, QRectF(0, 0, 300, 200), theme.canvasTheme().canvasBgColor, 0),
              600 * 400);
}

TEST_F(CanvasInputOverlayLayerFixture, CreationRectanglesTakeTheirKindsTintAndRadius) {
    for (ColorScheme scheme : bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        state.viewport().setZoomScale(0.5);
        state.overlayState().setOverlay(
            {CanvasInputOverlay::CreationRect{RectangleCreationKind::node, Rect(40, 40, 400, 240)}});
        const QImage node = render(QStringLiteral("overlay-creation-node-") + schemeName(scheme));
        EXPECT_TRUE(near(pixelAt(node, {120, 80}),
                         over(withOpacity(t.nodeSelectedBorderColor, 0.12), t.canvasBgColor), 4));
        // Corner radius 10.8 at zoom 0.5: the corner pixel itself is outside.
        EXPECT_TRUE(near(pixelAt(node, {20.5, 20.5}), t.canvasBgColor, 4));
        state.overlayState().setOverlay(
            {CanvasInputOverlay::CreationRect{RectangleCreationKind::region, Rect(40, 40, 400, 240)}});
        const QImage region = render(QStringLiteral("overlay-creation-region-") + schemeName(scheme));
        EXPECT_TRUE(
            near(pixelAt(region, {120, 80}), over(withOpacity(t.brandAccent, 0.12), t.canvasBgColor), 4));
        state.viewport().setZoomScale(1);
    }
}

TEST_F(CanvasInputOverlayLayerFixture, ALineWithoutAReadableColourUsesThePrimaryLabelColour) {
    theme.setColorScheme(ColorScheme::light);
    state.overlayState().setOverlay(
        {CanvasInputOverlay::Line{ArmedLine{{20, 100}, {280, 100}, "no colour"}}});
    QImage image = render(QStringLiteral("overlay-line-light"));
    EXPECT_TRUE(
        near(pixelAt(image, {150, 100}), over(QColor(0, 0, 0, 158), theme.canvasTheme().canvasBgColor), 30));
    state.overlayState().setOverlay({CanvasInputOverlay::Line{ArmedLine{{20, 100}, {280, 100}, "#FF0000"}}});
    image = render(QStringLiteral("overlay-line-red"));
    EXPECT_TRUE(near(pixelAt(image, {150, 100}),
                     over(QColor(255, 0, 0, 158), theme.canvasTheme().canvasBgColor), 30));
}

ArmedCircle heldLoop(double dx = 0) {
    ArmedCircle c;
    c.boundsWorld = Rect(50 + dx, 50, 100, 100);
    for (int i = 0; i <= 36; ++i) {
        const double a = i * 10 * 3.14159265 / 180;
        c.pathWorld.push_back({100 + dx + 50 * std::cos(a), 100 + 50 * std::sin(a)});
    }
    return c;
}

TEST_F(CanvasInputOverlayLayerFixture, AHeldCircleGlowsFadesOutOverAFifteenthAndResetsOnce) {
    theme.setColorScheme(ColorScheme::light);
    state.requests().setVornPenColor(Qt::blue);
    EXPECT_FALSE(layer.isTimelineRunning());
    state.overlayState().setOverlay({CanvasInputOverlay::CircleHeld{heldLoop()}});
    ASSERT_TRUE(layer.armed().has_value());
    EXPECT_TRUE(layer.isTimelineRunning());
    now += 1; // past the tracer; glow at t = 0.25: 0.6 + 0.2 cos(π/2) = 0.6
    QImage image = render(QStringLiteral("overlay-circle"));
    const QColor glow = over(withOpacity(Qt::blue, 0.6), theme.canvasTheme().canvasBgColor);
    EXPECT_TRUE(near(pixelAt(image, {150, 100}), glow, 12));

    // Released: half-way through the fade the glow is at half its opacity.
    state.overlayState().setOverlay({});
    ASSERT_TRUE(layer.disarmedAt().has_value());
    now += 0.075;
    image = render(QStringLiteral("overlay-circle-fading"));
    EXPECT_TRUE(near(pixelAt(image, {150, 100}),
                     over(withOpacity(Qt::blue, (0.6 + 0.2 * std::cos(2 * 3.14159265 * 0.325)) * 0.5),
                          theme.canvasTheme().canvasBgColor),
                     12));
    // A second change during the fade leaves it running; the reset still comes.
    const double firstDisarm = *layer.disarmedAt();
    setOverlay({Rect(0, 0, 10, 10)});
    EXPECT_EQ(*layer.disarmedAt(), firstDisarm);
    QElapsedTimer clock;
    clock.start();
    while (layer.armed() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(layer.armed().has_value());
    EXPECT_FALSE(layer.isTimelineRunning());
}

TEST_F(CanvasInputOverlayLayerFixture, HoldingANewCircleDuringTheFadeCancelsTheReset) {
    state.overlayState().setOverlay({CanvasInputOverlay::CircleHeld{heldLoop()}});
    state.overlayState().setOverlay({});
    state.overlayState().setOverlay({CanvasInputOverlay::CircleHeld{heldLoop(20)}});
    EXPECT_FALSE(layer.disarmedAt().has_value());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(layer.armed().has_value());
    EXPECT_EQ(layer.armed()->boundsWorld.origin.x, 70);
    // A one-point loop draws nothing.
    ArmedCircle dot;
    dot.pathWorld = {{100, 100}};
    state.overlayState().setOverlay({CanvasInputOverlay::CircleHeld{dot}});
    const QImage image = render(QStringLiteral("overlay-circle-dot"));
    EXPECT_EQ(testing::countNear(image, QRectF(0, 0, 300, 200), theme.canvasTheme().canvasBgColor, 0),
              600 * 400);
}

} // namespace
} // namespace vorn
