// The drop ghost: its card geometry at three zooms, nothing without a
// centre, the fade at the end of a landing, and the see-through card
// rendered light and dark at device pixel ratio 2.

#include "Vorn/Canvas/Layers/CanvasDropGhostLayer.h"

#include "Vorn/Canvas/Presentation/CanvasDropGhostState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include "LayerTestSupport.h"

#include <QElapsedTimer>
#include <QUuid>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CanvasDropGhostLayerTests, TheCardIs220By140WorldPointsAroundTheCentre) {
    CanvasDropGhostState ghost;
    ViewportState viewport;
    ThemeManager theme;
    CanvasDropGhostLayer layer(ghost, viewport, theme);
    EXPECT_FALSE(layer.cardViewRect().has_value());
    ghost.update(Point{500, 300});
    EXPECT_EQ(layer.cardViewRect(), Rect(390, 230, 220, 140));
    viewport.setZoomScale(0.5);
    EXPECT_EQ(layer.cardViewRect()->size, (Size{110, 70}));
    viewport.setZoomScale(2);
    EXPECT_EQ(layer.cardViewRect()->size, (Size{440, 280}));
    viewport.setZoomScale(1);
    ghost.update(Point{150, 100});
    for (ColorScheme scheme : testing::bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        const QImage image = testing::renderLayer({300, 200}, t.canvasBgColor, [&](QPainter& p) {
            layer.paint(p, {300, 200});
        });
        testing::keepForReview(image, QStringLiteral("drop-ghost-") + testing::schemeName(scheme));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {150, 100}),
                                  testing::over(withOpacity(t.nodeBgColor, 0.3), t.canvasBgColor), 4));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {30, 20}), t.canvasBgColor,
                                  4)); // the corner is rounded off
    }
    // Cleared at once, it is gone at once.
    ghost.clear();
    EXPECT_FALSE(layer.cardViewRect().has_value());
}

TEST(CanvasDropGhostLayerTests, ALandedGhostFadesOut) {
    CanvasDropGhostState ghost;
    ViewportState viewport;
    ThemeManager theme;
    CanvasDropGhostLayer layer(ghost, viewport, theme);
    ghost.update(Point{100, 100});
    ghost.setLandingID(QUuid::createUuid());
    ghost.scheduleLandingClear();
    QElapsedTimer clock;
    clock.start();
    while (ghost.centerWorld().has_value() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(ghost.centerWorld().has_value());
    EXPECT_TRUE(layer.cardViewRect().has_value()); // still fading
    while (layer.cardViewRect().has_value() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(layer.cardViewRect().has_value());
}

} // namespace
} // namespace vorn
