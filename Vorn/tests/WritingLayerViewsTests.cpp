// The writing layer (text of typed marks) and the hand-drawn circle, each
// rendered into an image at known geometry, light and dark, at ratio 2.

#include "Vorn/Canvas/Layers/DrawnCircleLayer.h"
#include "Vorn/Canvas/Layers/MarkLayerView.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/VornCircleView.h"
#include "VornCore/Canvas/Presentation/MarkTextLayout.h"

#include "CanvasLayerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "EventLoopTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::layers::keepRender;
using testing::layers::renderView;

// Dark enough to be text of the light palette (or light enough for the dark one).
int markTextPixels(const QImage& image, QRectF viewRect, const QColor& ink) {
    const double dpr = image.devicePixelRatio();
    const QRect area = QRectF(viewRect.topLeft() * dpr, viewRect.size() * dpr).toAlignedRect() & image.rect();
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (testing::layers::isClose(image.pixelColor(x, y), ink, 70))
                ++found;
    return found;
}

TEST(MarkLayerViewTests, TypedTextDrawsAtItsWorldBoundsAndFollowsThePan) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        ThemeManager theme;
        theme.setColorScheme(scheme);
        const ThemeProtocol& palette = theme.selectedTheme();
        CanvasState state{vorn::testing::canvasStateServices()};
        const Mark typed = Mark::typedText(QStringLiteral("Write here"), Point{100, 60});
        const Mark other = Mark::typedText(QStringLiteral("Far away"), Point{5000, 5000});
        state.content().setMarks({typed, other});
        const Rect bounds = *MarkTextLayout::worldBounds(typed);
        MarkLayerView layer(state, theme);
        state.viewport().setPanOffset(Size(20, 10));
        const QSizeF view(400, 240);
        const QImage image =
            renderView(view, palette.canvasBgColor, [&](QPainter& p, const QSizeF& s) { layer.paint(p, s); });
        keepRender(image,
                   QStringLiteral("mark-layer-%1")
                       .arg(scheme == ColorScheme::light ? QStringLiteral("light") : QStringLiteral("dark")));
        // Only the mark in view is laid out and drawn.
        EXPECT_EQ(layer.lastDrawnIDs(), (std::vector<QUuid>{typed.id}));
        const QRectF drawn(bounds.minX() + 20, bounds.minY() + 10, bounds.width(), bounds.height());
        EXPECT_GT(markTextPixels(image, drawn, palette.nodeTitleTextColor), 40)
            << "no text inside the mark's bounds";
        EXPECT_EQ(markTextPixels(
                      image, QRectF(drawn.right() + 8, 0, view.width() - drawn.right() - 8, view.height()),
                      palette.nodeTitleTextColor),
                  0);
        EXPECT_EQ(markTextPixels(image, QRectF(0, drawn.bottom() + 4, view.width(), view.height()),
                                 palette.nodeTitleTextColor),
                  0);

        // The mark being edited is left to its editor.
        state.editSession().setEditingMarkID(typed.id);
        const QImage editing =
            renderView(view, palette.canvasBgColor, [&](QPainter& p, const QSizeF& s) { layer.paint(p, s); });
        EXPECT_TRUE(layer.lastDrawnIDs().empty());
        EXPECT_EQ(markTextPixels(editing, drawn, palette.nodeTitleTextColor), 0);
    }
}

TEST(MarkLayerViewTests, ALiveZoomScalesTheTextLaidOutAtTheLayoutZoom) {
    ThemeManager theme;
    CanvasState state{vorn::testing::canvasStateServices()};
    const Mark typed = Mark::typedText(QStringLiteral("Scaled"), Point{50, 40});
    state.content().setMarks({typed});
    const Rect bounds = *MarkTextLayout::worldBounds(typed);
    MarkLayerView layer(state, theme);
    ViewportState& viewport = state.viewport();
    viewport.beginZoomGesture(); // the layout zoom stays at 1
    viewport.setZoomScale(2);
    const QImage image =
        renderView(QSizeF(500, 300), Qt::white, [&](QPainter& p, const QSizeF& s) { layer.paint(p, s); });
    const QColor ink = theme.selectedTheme().nodeTitleTextColor;
    const QRectF zoomed(bounds.minX() * 2, bounds.minY() * 2, bounds.width() * 2, bounds.height() * 2);
    EXPECT_GT(markTextPixels(
                  image, QRectF(zoomed.center().x(), zoomed.top(), zoomed.width() / 2, zoomed.height()), ink),
              40)
        << "the right half of the doubled text is missing";
    EXPECT_EQ(markTextPixels(image, QRectF(zoomed.right() + 10, 0, 100, 300), ink), 0);
}

TEST(DrawnCircleLayerTests, TheCircleShowsWhileSetFollowsThePanAndGoesWhenCleared) {
    CanvasState state{vorn::testing::canvasStateServices()};
    DrawnCircleLayer layer(state.requests(), state.viewport());
    EXPECT_FALSE(layer.circleView());
    state.requests().setVornPenColor(QColor(0, 0, 255));
    state.requests().setVornCircle(Rect(100, 100, 80, 80));
    ASSERT_TRUE(layer.circleView());
    VornCircleView* circle = layer.circleView();
    circle->setTrimEnd(1); // drawn on completely
    const auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 120 && c.alpha() > 40; };
    const auto bluePixels = [&](const QImage& image, QRectF rect) {
        int found = 0;
        const QRect area = QRectF(rect.topLeft() * 2, rect.size() * 2).toAlignedRect() & image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                found += blue(image.pixelColor(x, y)) ? 1 : 0;
        return found;
    };
    const QSizeF view(400, 300);
    QImage image = renderView(view, Qt::white, [&](QPainter& p, const QSizeF& s) { layer.paint(p, s); });
    keepRender(image, QStringLiteral("drawn-circle"));
    // The stroke runs around the circle, not through its middle.
    EXPECT_GT(bluePixels(image, QRectF(92, 92, 96, 96)), 200);
    EXPECT_EQ(bluePixels(image, QRectF(125, 125, 30, 30)), 0);

    // A pan moves the drawn circle with the canvas; the same view stays.
    state.viewport().setPanOffset(Size(100, 50));
    image = renderView(view, Qt::white, [&](QPainter& p, const QSizeF& s) { layer.paint(p, s); });
    EXPECT_EQ(layer.circleView(), circle);
    EXPECT_EQ(layer.circleRect(), QRectF(200, 150, 80, 80));
    EXPECT_GT(bluePixels(image, QRectF(192, 142, 96, 96)), 200);
    EXPECT_EQ(bluePixels(image, QRectF(92, 92, 60, 40)), 0);

    state.requests().setVornCircle(std::nullopt);
    EXPECT_FALSE(layer.circleView());
    image = renderView(view, Qt::white, [&](QPainter& p, const QSizeF& s) { layer.paint(p, s); });
    EXPECT_EQ(bluePixels(image, QRectF(0, 0, 400, 300)), 0);

    // The next gesture draws its own circle from the start.
    state.requests().setVornCircle(Rect(10, 10, 40, 40));
    ASSERT_TRUE(layer.circleView());
    EXPECT_LT(layer.circleView()->trimEnd(), 1);
}

} // namespace
} // namespace vorn
