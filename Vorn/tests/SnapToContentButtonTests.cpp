#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Window/SnapToContentButton.h"

#include "CanvasStateServicesTestSupport.h"
#include "KitTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(SnapToContentButtonTests, PressingTheTileAsksForTheAnimatedSnapEvenWithoutNodes) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    SnapToContentButton button(state, theme);
    button.resize(button.sizeHint());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Snap to content"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Snap to content"));
    ASSERT_FALSE(state.requests().pendingScrollTarget());
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.tileRect().center().toPoint());
    EXPECT_TRUE(state.requests().pendingScrollTarget());
}

TEST(SnapToContentButtonTests, ACornerJustOutsideTheRoundedTileIsNoHit) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    SnapToContentButton button(state, theme);
    button.resize(button.sizeHint());
    const QPoint corner = button.tileRect().topLeft().toPoint() + QPoint(1, 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, corner);
    EXPECT_FALSE(state.requests().pendingScrollTarget());
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.tileRect().topLeft().toPoint() + QPoint(14, 24));
    EXPECT_TRUE(state.requests().pendingScrollTarget());
}

TEST(SnapToContentButtonTests, TheSymbolIsDrawnInTheBrandAccentSharplyAtTwiceTheResolution) {
    CanvasState state{vorn::testing::canvasStateServices()};
    ThemeManager theme;
    SnapToContentButton button(state, theme);
    button.resize(button.sizeHint());
    // As inside its layer, which paints no background of its own.
    const QImage image = testing::renderWidget(button, 2.0, Qt::white);
    const QColor accent = theme.selectedTheme().brandAccent;
    int accentPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - accent.red()) < 12 && std::abs(c.green() - accent.green()) < 12 &&
                std::abs(c.blue() - accent.blue()) < 12)
                ++accentPixels;
        }
    EXPECT_GT(accentPixels, 100);
    // The corner outside the tile stays clear of the glass.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

} // namespace
} // namespace vorn
