#include "Vorn/views/VornCircleView.h"

#include "KitTestSupport.h"

#include <QRandomGenerator>
#include <QtTest/QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace vorn {
namespace {

constexpr double pi = std::numbers::pi;

TEST(JitteryCircleTests, TheOutlineStartsAtTheTopAndRunsInItsDirection) {
    const QRectF rect(0, 0, 100, 100);
    for (bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise);
        const auto points = jitteryCirclePoints(rect, 0, 5, clockwise, 0);
        ASSERT_EQ(points.size(), 61u);
        EXPECT_NEAR(points[0].x(), 50, 1e-9);
        EXPECT_NEAR(points[0].y(), 0, 1e-9);
        EXPECT_EQ(points[1].x() > 50, clockwise);
        // Without jitter the outline is the circle itself, and closes on its start.
        for (const QPointF& p : points)
            EXPECT_NEAR(std::hypot(p.x() - 50, p.y() - 50), 50, 1e-9);
        EXPECT_NEAR(points.back().x(), 50, 1e-9);
    }
}

TEST(JitteryCircleTests, TheSeedDecidesTheWobbleAndTheAmountOnlyItsSize) {
    const QRectF rect(0, 0, 100, 100);
    EXPECT_EQ(jitteryCirclePoints(rect, 2, 42, true, 0.3), jitteryCirclePoints(rect, 2, 42, true, 0.3));
    EXPECT_NE(jitteryCirclePoints(rect, 2, 42, true, 0), jitteryCirclePoints(rect, 2, 43, true, 0));
    // The wobble away from the plain circle grows with the amount, point by point.
    const auto plain = jitteryCirclePoints(rect, 0, 42, true, 0);
    const auto small = jitteryCirclePoints(rect, 1, 42, true, 0);
    const auto large = jitteryCirclePoints(rect, 3, 42, true, 0);
    for (std::size_t i = 0; i < small.size(); ++i) {
        EXPECT_NEAR(large[i].x() - plain[i].x(), 3 * (small[i].x() - plain[i].x()), 1e-9) << i;
        EXPECT_NEAR(large[i].y() - plain[i].y(), 3 * (small[i].y() - plain[i].y()), 1e-9) << i;
    }
    const QPainterPath path = jitteryCirclePath(rect, 2, 42, true, 0.3);
    EXPECT_EQ(path.elementCount(), 62); // 61 points and the closing line
}

TEST(VornCircleViewTests, ANonSquareRectGetsARoundCircleOfItsLargerSideCentred) {
    QWidget host;
    host.resize(400, 300);
    VornCircleView view(QRectF(50, 80, 200, 100), Qt::red, 0, true, &host);
    EXPECT_EQ(view.diameter(), 200);
    EXPECT_EQ(view.center(), QPointF(150, 130));
    view.setSeed(7);
    view.setTrimEnd(1);
    const QRectF drawn = view.strokePath(0).boundingRect();
    EXPECT_NEAR(drawn.center().x(), 150, 4);
    EXPECT_NEAR(drawn.center().y(), 130, 4);
    EXPECT_NEAR(drawn.width(), 200, 6);
    EXPECT_NEAR(drawn.height(), 200, 6);
}

TEST(VornCircleViewTests, NothingShowsBeforeTheStrokeStartsAndADropAppearsOnceTheStrokePassesIt) {
    QWidget host;
    host.resize(300, 300);
    VornCircleView view(QRectF(50, 50, 200, 200), QColor(200, 40, 40), 0, true, &host);
    view.setSeed(3);
    view.setLayerWidthOffsets({0, 0, 0, 0});
    view.setPaintDrops({PaintDrop{pi, 12, 5, 0.6}});
    view.setTrimEnd(0);
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(view.strokePath(n).isEmpty());
    const QImage blank = testing::renderWidget(host, 1.0, Qt::white);
    EXPECT_EQ(testing::countNear(blank, QRectF(0, 0, 300, 300), Qt::white, 0), 300 * 300);

    // The drop at π sits under the bottom of the circle, the stroke's half-way point.
    EXPECT_NEAR(view.dropCenter(0).x(), 150, 1e-9);
    EXPECT_NEAR(view.dropCenter(0).y(), 150 + 100 + 12, 1e-9);
    view.setTrimEnd(0.49);
    EXPECT_EQ(view.dropAppearance(0), 0);
    view.setTrimEnd(0.51);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.dropAppearance(0) == 1; }, 3000));
    // Half the stroke is drawn: clockwise from the top down the right side.
    const QRectF half = view.strokePath(0).boundingRect();
    EXPECT_GT(half.left(), 140);
    EXPECT_GT(half.bottom(), 240);
}

TEST(VornCircleViewTests, FirstShowingChoosesTheRandomValuesAndDrawsItselfOn) {
    QRandomGenerator random(1234);
    QWidget host;
    host.resize(300, 300);
    auto* view = new VornCircleView(QRectF(50, 50, 200, 200), Qt::blue, 1.0, false, &host, &random);
    host.show();
    EXPECT_GE(view->seed(), 1);
    EXPECT_LE(view->seed(), 999);
    ASSERT_EQ(view->layerWidthOffsets().size(), 4u);
    for (double o : view->layerWidthOffsets()) {
        EXPECT_GE(o, -1);
        EXPECT_LE(o, 1);
    }
    ASSERT_EQ(view->paintDrops().size(), 6u);
    for (const PaintDrop& d : view->paintDrops()) {
        EXPECT_GE(d.angle, 0);
        EXPECT_LE(d.angle, 2 * pi);
        EXPECT_GE(d.offset, 8);
        EXPECT_LE(d.offset, 18);
        EXPECT_GE(d.size, 2);
        EXPECT_LE(d.size, 5);
        EXPECT_GE(d.opacity, 0.3);
        EXPECT_LE(d.opacity, 0.6);
    }
    const int seed = view->seed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->trimEnd() == 1; }, 3000));
    view->hide();
    view->show();
    EXPECT_EQ(view->seed(), seed);
    EXPECT_EQ(view->trimEnd(), 1);
}

} // namespace
} // namespace vorn
