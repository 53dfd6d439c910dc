// Ink drawn on the CPU: the outline matches the GPU strip, the image maps
// the world rectangle at the given scale, strokes clip at the edge and later
// strokes cover or blend over earlier ones; bad rectangles give no image.

#include "Vorn/Canvas/InkImageRendering.h"

#include "VornCore/Ink/StrokeGeometry.h"

#include <QColor>
#include <gtest/gtest.h>
#include <limits>

namespace vorn {
namespace {

InkStroke horizontalStroke(double fromX, double toX, double y, InkColor color, double width = 10) {
    InkStroke stroke;
    stroke.id = QStringLiteral("s");
    stroke.width = width;
    stroke.color = color;
    stroke.samples = {StrokeGeometry::Sample{{fromX, y}, 1.0f}, StrokeGeometry::Sample{{toX, y}, 1.0f}};
    return stroke;
}

constexpr InkColor inkRed{1, 0, 0, 1};
constexpr InkColor inkBlue{0, 0, 1, 1};

TEST(InkImageRenderingTests, RectanglesWithoutAreaOrAValidScaleGiveAnEmptyImage) {
    const std::vector<InkStroke> strokes{horizontalStroke(0, 10, 5, inkRed)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Rect rect;
        double scale;
    } rows[] = {{{0, 0, 0, 10}, 1},   {{0, 0, 10, -1}, 1}, {{0, 0, nan, 10}, 1},
                {{0, 0, 10, inf}, 1}, {{0, 0, 10, 10}, 0}, {{0, 0, 10, 10}, nan}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.rect) + " scale " + std::to_string(row.scale));
        EXPECT_TRUE(renderInkImage(strokes, row.rect, row.scale).isNull());
    }
}

TEST(InkImageRenderingTests, TheOutlineIsTheStripLeftSideForwardAndRightSideBack) {
    const InkStroke stroke = horizontalStroke(10, 90, 20, inkRed);
    const auto path = inkStrokePath(stroke, {10, 20});
    ASSERT_TRUE(path);
    const auto pairs = StrokeGeometry::expandToStrip(StrokeGeometry::densify(stroke.samples, 10, 4));
    ASSERT_GE(pairs.size(), 2u);
    // move + lines through the other left points + lines back through every
    // right point + the closing line to the start.
    ASSERT_EQ(path->elementCount(), int(2 * pairs.size() + 1));
    EXPECT_EQ(QPointF(path->elementAt(path->elementCount() - 1)), QPointF(path->elementAt(0)));
    EXPECT_DOUBLE_EQ(path->elementAt(0).x, pairs[0].left.x - 10);
    EXPECT_DOUBLE_EQ(path->elementAt(0).y, pairs[0].left.y - 20);
    const auto lastRight = path->elementAt(int(pairs.size()));
    EXPECT_DOUBLE_EQ(lastRight.x, pairs.back().right.x - 10);
    EXPECT_DOUBLE_EQ(lastRight.y, pairs.back().right.y - 20);
    // Full pressure: half width 5 on each side of the line.
    const QRectF box = path->boundingRect();
    EXPECT_NEAR(box.left(), 0, 1e-4);
    EXPECT_NEAR(box.right(), 80, 1e-4);
    EXPECT_NEAR(box.top(), -5, 1e-4);
    EXPECT_NEAR(box.bottom(), 5, 1e-4);

    InkStroke dot = stroke;
    dot.samples.resize(1);
    EXPECT_FALSE(inkStrokePath(dot, {}));
}

TEST(InkImageRenderingTests, TheImageMapsTheWorldRectangleAtTheScale) {
    const QImage image =
        renderInkImage({horizontalStroke(110, 190, 220, inkRed)}, Rect{100, 200, 100, 40}, 2);
    ASSERT_EQ(image.size(), QSize(200, 80));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_TRUE(image.hasAlphaChannel());
    // World (150, 220) is device pixel (100, 40); (150, 230) lies 10 points off the line.
    EXPECT_EQ(image.pixelColor(100, 40), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(100, 48).alpha(), 255);
    EXPECT_EQ(image.pixelColor(100, 60).alpha(), 0);
    EXPECT_EQ(image.pixelColor(10, 40).alpha(), 0); // before the stroke starts
}

TEST(InkImageRenderingTests, ASingleSampleLeavesNoMarkAndStrokesClipAtTheEdge) {
    InkStroke dot = horizontalStroke(20, 20, 20, inkRed);
    dot.samples.resize(1);
    const QImage blank = renderInkImage({dot}, Rect{0, 0, 40, 40}, 1);
    ASSERT_FALSE(blank.isNull());
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            ASSERT_EQ(blank.pixelColor(x, y).alpha(), 0) << x << "," << y;

    const QImage clipped = renderInkImage({horizontalStroke(-50, 50, 20, inkBlue)}, Rect{0, 0, 100, 40}, 1);
    ASSERT_EQ(clipped.size(), QSize(100, 40));
    EXPECT_EQ(clipped.pixelColor(0, 20), QColor(0, 0, 255));
    EXPECT_EQ(clipped.pixelColor(45, 20), QColor(0, 0, 255));
    EXPECT_EQ(clipped.pixelColor(60, 20).alpha(), 0);
}

TEST(InkImageRenderingTests, LaterStrokesCoverEarlierOnesAndTranslucentOnesBlendInOrder) {
    const Rect rect{0, 0, 100, 40};
    const QImage covered = renderInkImage(
        {horizontalStroke(10, 90, 20, inkRed), horizontalStroke(10, 90, 20, inkBlue)}, rect, 1);
    EXPECT_EQ(covered.pixelColor(50, 20), QColor(0, 0, 255));

    InkStroke highlighter = horizontalStroke(10, 90, 20, InkColor{0, 0, 1, 0.5});
    highlighter.toolType = QStringLiteral("highlighter"); // drawn with its stored alpha, not the tool's
    const QImage blended = renderInkImage({horizontalStroke(10, 90, 20, inkRed), highlighter}, rect, 1);
    const QColor mix = blended.pixelColor(50, 20);
    EXPECT_EQ(mix.alpha(), 255);
    EXPECT_NEAR(mix.red(), 128, 2);
    EXPECT_EQ(mix.green(), 0);
    EXPECT_NEAR(mix.blue(), 128, 2);

    const QImage alone = renderInkImage({highlighter}, rect, 1);
    EXPECT_NEAR(alone.pixelColor(50, 20).alpha(), 128, 2);
}

} // namespace
} // namespace vorn
