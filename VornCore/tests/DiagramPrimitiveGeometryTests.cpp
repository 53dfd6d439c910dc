#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vorn;
namespace G = DiagramPrimitiveGeometry;
using Role = DiagramPrimitiveEndpointRole;

namespace {

DiagramPrimitive line(Point s, Point e, double strokeWidth = 2, std::optional<QString> title = std::nullopt) {
    return DiagramPrimitive::line(QUuid::createUuid(), s.x, s.y, e.x, e.y, std::move(title), std::nullopt,
                                  LineStyle::solid, strokeWidth, ArrowheadStyle::none, false, false,
                                  std::nullopt);
}

DiagramPrimitive group(Rect r, std::optional<QString> title = std::nullopt) {
    return DiagramPrimitive::group(std::move(title), r.origin.x, r.origin.y, r.size.width, r.size.height,
                                   std::nullopt, LineStyle::solid, 1, 0.1);
}

void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

} // namespace

TEST(DiagramPrimitiveGeometryTests, EndsAndCulling) {
    DiagramPrimitive bare = line({0, 0}, {1, 1});
    bare.startPoint.reset();
    bare.endPoint.reset();
    bare.bounds = Rect(10, 20, 30, 40);
    EXPECT_EQ(G::segmentEndpoints(bare), std::make_pair(Point{10, 20}, Point{40, 60}));
    EXPECT_EQ(G::cullingWorldRect(line({50, 10}, {20, 30}), 5), Rect(15, 5, 40, 30));
    EXPECT_EQ(G::cullingWorldRect(group(Rect(0, 0, 100, 50)), 2), Rect(-2, -2, 104, 54));
}

TEST(DiagramPrimitiveGeometryTests, TitleAnchorAndAngle) {
    const double pi = std::numbers::pi;
    EXPECT_EQ(G::titleAnchorWorld(group(Rect(100, 200, 50, 50))), (Point{116, 214}));
    EXPECT_EQ(G::titleAngle(group(Rect(0, 0, 1, 1))), 0);
    struct Row {
        Point s, e;
        Point anchor;
        double angle;
    };
    const Row rows[] = {
        {{0, 0}, {100, 0}, {50, -18}, 0},
        {{100, 0}, {0, 0}, {50, -18}, 0},     // drawn right to left: same side, never upside down
        {{0, 0}, {0, 100}, {18, 50}, pi / 2}, // vertical downward
        {{0, 100}, {0, 0}, {18, 50}, pi / 2}, // raw −π/2 becomes π/2
        {{0, 0}, {100, 100}, {50 + 18 * std::sin(pi / 4), 50 - 18 * std::cos(pi / 4)}, pi / 4},
        {{100, 100}, {0, 0}, {50 + 18 * std::sin(pi / 4), 50 - 18 * std::cos(pi / 4)}, pi / 4},
        {{0, 100}, {100, 0}, {50 - 18 * std::sin(pi / 4), 50 - 18 * std::cos(pi / 4)}, -pi / 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.s << " -> " << r.e);
        expectNear(G::titleAnchorWorld(line(r.s, r.e)), r.anchor);
        EXPECT_NEAR(G::titleAngle(line(r.s, r.e)), r.angle, 1e-12);
        const double a = G::titleAngle(line(r.s, r.e));
        EXPECT_GT(a, -pi / 2);
        EXPECT_LE(a, pi / 2);
    }
}

TEST(DiagramPrimitiveGeometryTests, TitleMeasurementAndFrame) {
    EXPECT_EQ(G::measuredTitleSize(std::nullopt, 1), (Size{0, 0}));
    EXPECT_EQ(G::measuredTitleSize(QString("  \n\t "), 1), (Size{0, 0}));
    const Size plain = G::measuredTitleSize(QString("Title"), 1);
    EXPECT_GT(plain.width, 0);
    EXPECT_GT(plain.height, 0);
    EXPECT_EQ(plain.width, std::ceil(plain.width)); // rounded outward to whole points
    EXPECT_GT(G::measuredTitleSize(QString("   Title"), 1).width, plain.width); // not trimmed
    const Size zoomed = G::measuredTitleSize(QString("Title"), 2);
    EXPECT_GT(zoomed.width, plain.width * 1.5);
    // Wraps at 280 × zoom.
    const Size wrapped = G::measuredTitleSize(QString("word ").repeated(60), 1);
    EXPECT_LE(wrapped.width, 281);
    EXPECT_GT(wrapped.height, 3 * plain.height);

    DiagramPrimitive blank = line({0, 0}, {100, 0}, 2, QString("   "));
    EXPECT_EQ(G::titleScreenFrame(blank, 1, {}), std::nullopt);
    EXPECT_EQ(G::titleScreenFrame(line({0, 0}, {100, 0}), 1, {}), std::nullopt);

    const DiagramPrimitive titled = line({0, 0}, {100, 0}, 2, QString("Title"));
    const Size t2 = G::measuredTitleSize(titled.title, 2);
    const auto frame = G::titleScreenFrame(titled, 2, {10, 20});
    ASSERT_TRUE(frame);
    // Anchor (50, −18) shows at (110, −16); centred on it, grown by 16 and 12.
    EXPECT_EQ(*frame, Rect(110 - t2.width / 2 - 16, -16 - t2.height / 2 - 12, t2.width + 32, t2.height + 24));
    const DiagramPrimitive titledGroup = group(Rect(0, 0, 200, 100), QString("Title"));
    const auto groupFrame = G::titleScreenFrame(titledGroup, 1, {});
    ASSERT_TRUE(groupFrame);
    EXPECT_EQ(groupFrame->minX(), 16 - 8); // a group's title starts at its anchor
}

TEST(DiagramPrimitiveGeometryTests, StrokedHitBand) {
    EXPECT_EQ(G::strokedHitPath(group(Rect(0, 0, 10, 10)), 1, {}), std::nullopt);
    struct Row {
        double strokeWidth, zoom, band;
    };
    for (const Row& r : {Row{1, 0.5, 36}, Row{10, 4, 52}, Row{2, 1, 36}}) {
        SCOPED_TRACE(r.band);
        const auto path = G::strokedHitPath(line({0, 0}, {100, 0}, r.strokeWidth), r.zoom, {5, 5});
        ASSERT_TRUE(path);
        const double half = r.band / 2;
        const double midX = 50 * r.zoom + 5;
        EXPECT_TRUE(path->contains(QPointF(midX, 5 + half - 0.5)));
        EXPECT_FALSE(path->contains(QPointF(midX, 5 + half + 0.5)));
        // Round caps reach past the ends.
        EXPECT_TRUE(path->contains(QPointF(5 - half + 1, 5)));
        EXPECT_FALSE(path->contains(QPointF(5 - half - 1, 5)));
    }
    const auto dot = G::strokedHitPath(line({10, 10}, {10, 10}), 1, {});
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->contains(QPointF(10, 27)));
}

TEST(DiagramPrimitiveGeometryTests, EndHandles) {
    const DiagramPrimitive l = line({10, 20}, {110, 20});
    EXPECT_EQ(G::endpointRingCenters(l, 2, {5, 6}), std::make_pair(Point{25, 46}, Point{225, 46}));
    EXPECT_EQ(G::endpointHitFrame({10, 20}, 2, {5, 6}), Rect(8, 29, 34, 34));
    EXPECT_TRUE(G::endpointHitFrames(l, 1, {}, false).empty());
    EXPECT_TRUE(G::endpointHitFrames(group(Rect(0, 0, 1, 1)), 1, {}, true).empty());
    const auto frames = G::endpointHitFrames(l, 1, {}, true);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (G::EndpointHitFrame{Role::start, Rect(-7, 3, 34, 34)}));
    EXPECT_EQ(frames[1], (G::EndpointHitFrame{Role::end, Rect(93, 3, 34, 34)}));
}

TEST(DiagramPrimitiveGeometryTests, UpdateEndpoint) {
    DiagramPrimitive l = line({0, 0}, {100, 0});
    G::updateEndpoint(l, Role::end, {0, 0});
    EXPECT_EQ(l.bounds, Rect(0, 0, 1, 1));
    EXPECT_EQ(l.endPoint, (Point{0, 0}));

    DiagramPrimitive bare = line({0, 0}, {1, 1});
    bare.startPoint.reset();
    bare.endPoint.reset();
    bare.bounds = Rect(10, 10, 50, 50);
    G::updateEndpoint(bare, Role::start, {100, 5});
    EXPECT_EQ(bare.startPoint, (Point{100, 5}));
    EXPECT_EQ(bare.endPoint, (Point{60, 60}));
    EXPECT_EQ(bare.bounds, Rect(60, 5, 40, 55));

    DiagramPrimitive g = group(Rect(0, 0, 10, 10));
    const DiagramPrimitive before = g;
    G::updateEndpoint(g, Role::end, {500, 500});
    EXPECT_EQ(g, before);
}

TEST(DiagramPrimitiveGeometryTests, SnapToAxes) {
    const Point fixed{10, 10};
    const auto at = [&](double degrees, double length) {
        const double r = degrees * std::numbers::pi / 180;
        return fixed + Point{std::cos(r), std::sin(r)} * length;
    };
    const Point near = at(3, 100);
    const Point snapped = G::snappedWorldPoint(near, fixed, 4);
    EXPECT_NEAR(snapped.x, 110, 1e-9);
    EXPECT_EQ(snapped.y, 10);
    EXPECT_EQ(G::snappedWorldPoint(at(5, 100), fixed, 4), at(5, 100));
    const Point vertical = G::snappedWorldPoint(at(-88, 50), fixed, 4);
    EXPECT_EQ(vertical.x, 10);
    EXPECT_NEAR(vertical.y, -40, 1e-9);
    const Point left = G::snappedWorldPoint(at(183, 20), fixed, 4);
    EXPECT_NEAR(left.x, -10, 1e-9);
    EXPECT_EQ(left.y, 10);
    EXPECT_EQ(G::snappedWorldPoint(at(1, 0.9), fixed, 4), at(1, 0.9)); // too short to snap
    // At exactly the threshold it still snaps.
    EXPECT_EQ(G::snappedWorldPoint(Point{10, 10} + Point{100, 0}, fixed, 0), (Point{110, 10}));
}
