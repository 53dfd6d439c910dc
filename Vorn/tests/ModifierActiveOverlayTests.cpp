// The modifier frame: 3.5 points inside the edge in the selection colour,
// fading in and out over 0.2 s with the modifier hold, never taking input.

#include "Vorn/Canvas/Layers/ModifierActiveOverlay.h"

#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"

#include "CanvasStateServicesTestSupport.h"
#include "LayerTestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ModifierActiveOverlayTests, TheFrameFadesWithTheHoldAndLiesInsideTheEdge) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    ModifierActiveOverlay overlay(state.selection(), theme);
    overlay.resize(200, 120);
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(overlay.frameOpacity(), 0);
    ModifierGestureState held;
    held.isModifierActive = true;
    state.selection().setModifierGestureState(held);
    QElapsedTimer clock;
    clock.start();
    while (overlay.frameOpacity() < 1 && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(overlay.frameOpacity(), 1);
    EXPECT_GE(clock.elapsed(), 150);
    for (ColorScheme scheme : testing::bothSchemes) {
        theme.setColorScheme(scheme);
        const ThemeProtocol& t = theme.canvasTheme();
        const QImage image = testing::renderLayer(
            {200, 120}, t.canvasBgColor, [&](QPainter& p) { overlay.paint(p, QRectF(0, 0, 200, 120)); });
        testing::keepForReview(image, QStringLiteral("modifier-frame-") + testing::schemeName(scheme));
        const QColor edge = testing::over(t.selectionStrokeColor, t.canvasBgColor);
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {0.2, 60}), edge, 6));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {3.2, 60}), edge, 6));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {4, 60}), t.canvasBgColor, 6));
        EXPECT_TRUE(testing::near(testing::pixelAt(image, {199.8, 119.8}), edge, 6));
    }
    state.selection().setModifierGestureState({});
    clock.restart();
    while (overlay.frameOpacity() > 0 && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(overlay.frameOpacity(), 0);
}

} // namespace
} // namespace vorn
