// The zoom display: its text at the zoom table's values and its label 20
// points from the bottom-left edges, rendered light and dark at device
// pixel ratio 2.

#include "Vorn/Canvas/Layers/ZoomHUDView.h"

#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ZoomHUDViewTests, TheTextHasOneDecimalAndAnX) {
    const std::pair<double, const char*> rows[] = {
        {1, "1.0x"}, {0.4, "0.4x"}, {5, "5.0x"}, {1.26, "1.3x"}, {2.04, "2.0x"}};
    for (auto [zoom, text] : rows)
        EXPECT_EQ(ZoomHUDView::text(zoom), QString::fromLatin1(text)) << zoom;
}

TEST(ZoomHUDViewTests, TheLabelSitsTwentyPointsFromTheBottomLeftAndShowsTheZoom) {
    ViewportState viewport;
    ThemeManager theme;
    ZoomHUDView view(viewport, theme);
    viewport.setZoomScale(1.26);
    for (ColorScheme scheme : testing::bothSchemes) {
        theme.setColorScheme(scheme);
        for (QSizeF area : {QSizeF(300, 200), QSizeF(900, 640)}) {
            const QRectF label = ZoomHUDView::labelRect(QStringLiteral("1.3x"), area);
            EXPECT_DOUBLE_EQ(label.left(), 20);
            EXPECT_DOUBLE_EQ(area.height() - label.bottom(), 20);
            EXPECT_DOUBLE_EQ(label.height(), QFontMetricsF(ZoomHUDView::labelFont()).height() + 8);
            const QColor bg = theme.canvasTheme().canvasBgColor;
            const QImage image =
                testing::renderLayer(area.toSize(), bg, [&](QPainter& p) { view.paint(p, area); });
            testing::keepForReview(image, QStringLiteral("zoom-hud-%1-").arg(area.width()) +
                                              testing::schemeName(scheme));
            // The glass covers the label and nothing left of it; the text draws inside.
            EXPECT_TRUE(testing::near(testing::pixelAt(image, {10, area.height() - 25}), bg, 0));
            EXPECT_FALSE(testing::near(testing::pixelAt(image, {22, label.center().y()}), bg, 3));
            // Glyph pixels: inside the text box, unlike the glass around them.
            const QRectF textBox = label.adjusted(8, 4, -8, -4);
            const QColor glass = testing::pixelAt(image, {label.left() + 3, label.center().y()});
            const int boxPixels = int(textBox.width() * 2) * int(textBox.height() * 2);
            EXPECT_GT(boxPixels - testing::countNear(image, textBox, glass, 20), 40);
        }
    }
}

} // namespace
} // namespace vorn
