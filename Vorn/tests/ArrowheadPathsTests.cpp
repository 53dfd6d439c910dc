// The arrowhead outlines links and diagram lines share: their vertices for
// a head pointing right and one pointing down, and the empty path of
// coinciding points.

#include "Vorn/Canvas/Layers/ArrowheadPaths.h"

#include <QPainterPath>
#include <gtest/gtest.h>

namespace vorn {
namespace {

std::vector<QPointF> vertices(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    // addPolygon repeats the first point to close; the closing moveTo adds none.
    if (points.size() > 1 && points.front() == points.back())
        points.pop_back();
    return points;
}

void expectVertices(const QPainterPath& path, std::vector<QPointF> expected, const char* what) {
    const std::vector<QPointF> got = vertices(path);
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), expected[i].x(), 1e-9) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y(), expected[i].y(), 1e-9) << what << " vertex " << i;
    }
}

TEST(ArrowheadPathsTests, VerticesFollowTheDirectionFromTheFromPointToTheEnd) {
    // Pointing right (u = (1, 0), n = (0, 1)), size 10, head length 12.
    const QPointF e(100, 50);
    const QPointF b(0, 50);
    expectVertices(DiagramArrowheads::trianglePath(e, b, 10), {{112, 50}, {100, 55}, {100, 45}},
                   "triangle right");
    expectVertices(DiagramArrowheads::diamondPath(e, b, 10), {{100, 50}, {94, 55}, {88, 50}, {94, 45}},
                   "diamond right");
    expectVertices(DiagramArrowheads::hollowTrianglePath(e, b, 10), {{100, 50}, {88, 56}, {88, 44}},
                   "hollow right");
    // Pointing down (u = (0, 1), n = (−1, 0)).
    expectVertices(DiagramArrowheads::trianglePath({20, 20}, {20, 0}, 10), {{20, 32}, {15, 20}, {25, 20}},
                   "triangle down");
    expectVertices(DiagramArrowheads::hollowTrianglePath({20, 20}, {20, 0}, 5),
                   {{20, 20}, {17, 14}, {23, 14}}, "hollow down");
}

TEST(ArrowheadPathsTests, CoincidingPointsGiveEmptyPaths) {
    EXPECT_TRUE(DiagramArrowheads::trianglePath({5, 5}, {5, 5}, 10).isEmpty());
    EXPECT_TRUE(DiagramArrowheads::diamondPath({5, 5}, {5, 5}, 10).isEmpty());
    EXPECT_TRUE(DiagramArrowheads::hollowTrianglePath({5, 5}, {5, 5}, 10).isEmpty());
}

} // namespace
} // namespace vorn
