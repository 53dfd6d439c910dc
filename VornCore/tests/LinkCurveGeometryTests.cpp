#include "DocumentTestSupport.h"

#include "VornCore/Canvas/Presentation/LinkCulling.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vorn {
namespace {

using namespace vorn::testing;
using LinkGeometry::EndpointRole;

constexpr double eps = 1e-6;
constexpr double greatest = std::numeric_limits<double>::max();

void expectNear(Point a, Point b, double tol = eps) {
    EXPECT_NEAR(a.x, b.x, tol) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, tol) << a << " vs " << b;
}

// Source arrow off (clearance 4.4), target arrow on with `arrow` (clearance 14).
Link nodeLink(Size offset = {}) {
    Link link = Link::nodeToNode(uuid(kThirdID), uuid(kNodeID), uuid(kOtherID), offset);
    link.style.arrowheadStyle = ArrowheadStyle::arrow;
    link.style.sourceArrow = false;
    link.style.targetArrow = true;
    return link;
}

std::vector<NoteNode> twoNodes(Rect target = Rect(300, 0, 100, 60)) {
    return {nodeAt(kNodeID, Rect(0, 0, 100, 60)), nodeAt(kOtherID, target)};
}

TEST(LinkCurveGeometryTests, StraightLinkKeepsClearancesOffBothFrames) {
    auto curve = LinkGeometry::worldCurve(nodeLink(), twoNodes(), {}, {});
    ASSERT_TRUE(curve);
    // Source padding 8 + 4.4, target padding 8 + 14.
    expectNear(curve->source, {112.4, 30});
    expectNear(curve->target, {278, 30});
    expectNear(curve->control, {195.2, 30});
    expectNear(curve->midpoint, {195.2, 30});
    EXPECT_EQ(curve->shaftControl, curve->control);
    EXPECT_EQ(curve->shaftTarget, curve->target);
    EXPECT_EQ(curve->unbentSource, curve->source);
    EXPECT_EQ(curve->unbentTarget, curve->target);
    EXPECT_NEAR(curve->sourceArrowSizeLimitWorld, 12.4 * 0.8 / 1.2, eps);
    EXPECT_NEAR(curve->targetArrowSizeLimitWorld, 22 * 0.8 / 1.2, eps);
}

TEST(LinkCurveGeometryTests, UnresolvableEndsGiveNoCurve) {
    Link link = nodeLink();
    // Source missing, whatever the target.
    EXPECT_FALSE(LinkGeometry::worldCurve(link, std::vector{nodeAt(kOtherID, Rect(0, 0, 10, 10))}, {}, {}));
    // Target node missing and no other target.
    EXPECT_FALSE(LinkGeometry::worldCurve(link, std::vector{nodeAt(kNodeID, Rect(0, 0, 10, 10))}, {}, {}));
    // Target node missing but a position set: ends exactly there.
    link.targetPosition = Point{500, 30};
    auto curve = LinkGeometry::worldCurve(link, std::vector{nodeAt(kNodeID, Rect(0, 0, 100, 60))}, {}, {});
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->target, (Point{500, 30}));
    // A point target's arrow limit is a quarter of the chord.
    EXPECT_NEAR(curve->targetArrowSizeLimitWorld, (500 - 112.4) * 0.25 * 0.8 / 1.2, eps);
}

TEST(LinkCurveGeometryTests, TargetResolutionOrderIsNodeMarkAnchor) {
    const QUuid markID = QUuid::createUuid();
    const QUuid anchorID = QUuid::createUuid();
    Link link = nodeLink();
    link.targetMarkID = markID;
    link.targetAnchorID = anchorID;
    std::vector<MarkHitTarget> marks{{markID, MarkKind::strokes, Rect(0, 300, 100, 60), {}}};
    std::vector<Excerpt> anchors{Excerpt::make(anchorID, {}, Rect(0, -300, 100, 60), "", {}, {}, Date())};

    auto toNode = LinkGeometry::worldCurve(link, twoNodes(), anchors, marks);
    ASSERT_TRUE(toNode);
    EXPECT_NEAR(toNode->target.x, 278, eps);

    std::vector<NoteNode> onlySource{nodeAt(kNodeID, Rect(0, 0, 100, 60))};
    auto toMark = LinkGeometry::worldCurve(link, onlySource, anchors, marks);
    ASSERT_TRUE(toMark);
    expectNear(toMark->target, {50, 300 - 22});

    auto toAnchor = LinkGeometry::worldCurve(link, onlySource, anchors, {});
    ASSERT_TRUE(toAnchor);
    expectNear(toAnchor->target, {50, -300 + 60 + 22});
}

TEST(LinkCurveGeometryTests, BentCurvePassesThroughDesiredMidpointOutsideFrames) {
    const Size offset{0, 80};
    auto curve = LinkGeometry::worldCurve(nodeLink(offset), twoNodes(), {}, {});
    ASSERT_TRUE(curve);
    expectNear(curve->midpoint, (curve->unbentSource + curve->unbentTarget) / 2 + Point{0, 80});
    expectNear(LinkGeometry::quadraticPoint(0.5, curve->source, curve->control, curve->target),
               curve->midpoint);
    // Each end stays at least its clearance off its frame.
    EXPECT_GE(LinkGeometry::distanceToRect(curve->source, Rect(0, 0, 100, 60)), 12.4 - 1e-6);
    EXPECT_GE(LinkGeometry::distanceToRect(curve->target, Rect(300, 0, 100, 60)), 22 - 1e-6);
    // Bending downward moves both ends below the centre line.
    EXPECT_GT(curve->source.y, 30);
    EXPECT_GT(curve->target.y, 30);
}

TEST(LinkCurveGeometryTests, OffsetThatWouldReenterAFrameIsReduced) {
    // A bend pointing straight back through the source is cut to the largest
    // fraction that still leaves the source outward.
    Link link = nodeLink({-2000, 0});
    auto curve = LinkGeometry::worldCurve(link, twoNodes(), {}, {});
    ASSERT_TRUE(curve);
    const Point sc{50, 30};
    const Point tc{350, 30};
    EXPECT_GT((curve->source - sc).x * (curve->control - curve->source).x +
                  (curve->source - sc).y * (curve->control - curve->source).y,
              0);
    EXPECT_GT((curve->target - curve->control).x * (tc - curve->target).x +
                  (curve->target - curve->control).y * (tc - curve->target).y,
              0);
    const Point chordMid = (curve->unbentSource + curve->unbentTarget) / 2;
    EXPECT_GE(curve->midpoint.x, chordMid.x - 2000);
    EXPECT_LE(curve->midpoint.x, chordMid.x);
}

TEST(LinkCurveGeometryTests, CloseFramesScaleClearancesDownToKeepAFifthOfTheGap) {
    // Gap 30; full clearances (12.4 + 22) would leave less than 20 %.
    auto curve = LinkGeometry::worldCurve(nodeLink(), twoNodes(Rect(130, 0, 100, 60)), {}, {});
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->target.x - curve->source.x, 6, 1e-4);
    const double s = (curve->source.x - 100) / 12.4;
    EXPECT_NEAR(s, 24 / 34.4, 1e-5);
    // Overlapping frames keep full clearances.
    auto overlap = LinkGeometry::worldCurve(nodeLink(), twoNodes(Rect(50, 0, 100, 60)), {}, {});
    ASSERT_TRUE(overlap);
    EXPECT_NEAR(overlap->source.x, 112.4, eps);
    EXPECT_NEAR(overlap->target.x, 50 - 22, eps);
}

TEST(LinkCurveGeometryTests, SourceOverrideStartsAtThePoint) {
    auto curve = LinkGeometry::worldCurve(nodeLink(), twoNodes(), {}, {}, Point{0, 30});
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->source, (Point{0, 30}));
    const double chord = (curve->target - curve->source).length();
    EXPECT_NEAR(curve->sourceArrowSizeLimitWorld, chord * 0.25 * 0.8 / 1.2, eps);
}

TEST(LinkCurveGeometryTests, AnnotationShaftStopsShortOfTheTarget) {
    const QUuid anchorID = QUuid::createUuid();
    Link link = Link::make(uuid(kThirdID), uuid(kNodeID), {}, {}, anchorID, {}, LinkType::annotation);
    std::vector<Excerpt> anchors{Excerpt::make(anchorID, {}, Rect(300, 0, 100, 60), "", {}, {}, Date())};
    auto curve = LinkGeometry::worldCurve(link, twoNodes(), anchors, {});
    ASSERT_TRUE(curve);
    EXPECT_NEAR((curve->target - curve->shaftTarget).length(), 10, 1e-4);
    // The arrow limit is measured from the shaft's end.
    EXPECT_NEAR(curve->targetArrowSizeLimitWorld,
                LinkGeometry::distanceToRect(curve->shaftTarget, Rect(300, 0, 100, 60)) * 0.8 / 1.2, eps);

    // A short last leg holds the shaft back by half of it.
    LinkCurve shortLeg = LinkCurve::make({0, 0}, {12, 0}, {6, 0}, {6, 0}, {0, 0}, {12, 0}, 10);
    EXPECT_NEAR((shortLeg.target - shortLeg.shaftTarget).length(), 3, 1e-4);
    LinkCurve whole = LinkCurve::make({0, 0}, {12, 0}, {6, 0}, {6, 0}, {0, 0}, {12, 0}, 0);
    EXPECT_EQ(whole.shaftTarget, whole.target);
    EXPECT_EQ(whole.sourceArrowSizeLimitWorld, greatest);
}

TEST(LinkCurveGeometryTests, UnknownOrCardAppearanceUsesBounds) {
    auto card = LinkGeometry::worldCurve(nodeLink(), twoNodes(), {}, {});
    std::vector<NoteNode> nodes = twoNodes();
    nodes[0].appearanceRawValue = "no-such-appearance";
    auto bogus = LinkGeometry::worldCurve(nodeLink(), nodes, {}, {});
    ASSERT_TRUE(card && bogus);
    EXPECT_EQ(*card, *bogus);

    // A symbol appearance clears its visual frame and its title frame too.
    nodes[0].appearanceRawValue = "user";
    auto symbol = LinkGeometry::worldCurve(nodeLink(), nodes, {}, {});
    ASSERT_TRUE(symbol);
    EXPECT_GE(LinkGeometry::distanceToRect(symbol->source, nodes[0].appearanceVisualBoundsWorld()),
              12.4 - 1e-6);
    EXPECT_GE(LinkGeometry::distanceToRect(symbol->source, nodes[0].appearanceTitleBoundsWorld()), 0);
}

TEST(LinkCurveGeometryTests, SmallHelpers) {
    LinkCurve curve;
    curve.sourceArrowSizeLimitWorld = greatest;
    curve.targetArrowSizeLimitWorld = 3;
    EXPECT_EQ(curve.arrowSizeViewport(EndpointRole::source, 0.5), 6);
    EXPECT_EQ(curve.arrowSizeViewport(EndpointRole::source, 2), 16);
    EXPECT_EQ(curve.arrowSizeViewport(EndpointRole::target, 2), 6);

    EXPECT_DOUBLE_EQ(LinkGeometry::arrowLength(10), 12);
    const std::pair<ArrowheadStyle, double> clearances[] = {{ArrowheadStyle::none, 0},
                                                            {ArrowheadStyle::arrow, 14},
                                                            {ArrowheadStyle::dot, 8},
                                                            {ArrowheadStyle::filledDiamond, 14},
                                                            {ArrowheadStyle::hollowDiamond, 14},
                                                            {ArrowheadStyle::hollowTriangle, 14}};
    for (auto [style, clearance] : clearances)
        EXPECT_EQ(LinkGeometry::arrowheadTailClearance(style), clearance);

    Link link = nodeLink();
    EXPECT_DOUBLE_EQ(LinkGeometry::endpointPadding(link, EndpointRole::source, 8), 12.4);
    EXPECT_DOUBLE_EQ(LinkGeometry::endpointPadding(link, EndpointRole::target, 8), 22);
    link.style.arrowheadStyle = ArrowheadStyle::none;
    EXPECT_DOUBLE_EQ(LinkGeometry::endpointPadding(link, EndpointRole::target, 8), 8);

    EXPECT_EQ(LinkGeometry::annotationEndpointGapWorld(LinkType::annotation), 10);
    EXPECT_EQ(LinkGeometry::annotationEndpointGapWorld(LinkType::dangling), 0);
    EXPECT_EQ(LinkGeometry::insetEndpoint({0, 0}, {10, 0}, 3), (Point{3, 0}));
    EXPECT_EQ(LinkGeometry::insetEndpoint({0, 0}, {10, 0}, 30), (Point{5, 0}));
    EXPECT_EQ(LinkGeometry::insetEndpoint({0, 0}, {10, 0}, -1), (Point{0, 0}));
    EXPECT_EQ(LinkGeometry::controlPoint({5, 5}, {0, 0}, {10, 0}), (Point{5, 10}));
    EXPECT_DOUBLE_EQ(LinkGeometry::quadraticTangentAngle(0, {0, 0}, {0, 10}, {10, 10}), M_PI / 2);
    EXPECT_EQ(LinkGeometry::edgePoint({0, 0}, {10, 5}, Rect(99, 99, 20, 20), 0), (Point{10, 5}));
    EXPECT_EQ(LinkGeometry::edgePoint({0, 0}, {0, -1}, Rect(0, 0, 20, 20), 2), (Point{0, -12}));
    EXPECT_EQ(LinkGeometry::edgePoint({3, 3}, {3, 3}, Rect(0, 0, 20, 20), 2), (Point{3, 3}));
    EXPECT_EQ(LinkGeometry::distance({5, 3}, {0, 0}, {5, 0}, {10, 0}, 10), 3);
    EXPECT_EQ(LinkGeometry::distance({5, 3}, {0, 0}, {5, 0}, {10, 0}, 0), greatest);
    EXPECT_EQ(LinkGeometry::screenSpaceCircleFrame({10, 10}, 7), Rect(3, 3, 14, 14));
    EXPECT_EQ(LinkGeometry::distanceToRect({13, 14}, Rect(0, 0, 10, 10)), 5);
    EXPECT_EQ(LinkGeometry::distanceToRect({5, 5}, Rect(0, 0, 10, 10)), 0);
}

TEST(LinkCurveGeometryTests, RandomCurvesStayFiniteAndPassTheirMidpoint) {
    const unsigned seed = 20261215;
    std::srand(seed);
    auto rnd = [](double lo, double hi) { return lo + (hi - lo) * (std::rand() / double(RAND_MAX)); };
    for (int i = 0; i < 300; ++i) {
        std::vector<NoteNode> nodes =
            twoNodes(Rect(rnd(-400, 400), rnd(-400, 400), rnd(0, 200), rnd(0, 200)));
        auto curve = LinkGeometry::worldCurve(nodeLink({rnd(-300, 300), rnd(-300, 300)}), nodes, {}, {});
        ASSERT_TRUE(curve) << "seed " << seed << " case " << i;
        ASSERT_TRUE(curve->source.isFinite() && curve->target.isFinite() && curve->control.isFinite())
            << "seed " << seed << " case " << i << " " << *curve;
        expectNear(LinkGeometry::quadraticPoint(0.5, curve->source, curve->control, curve->target),
                   curve->midpoint, 1e-6);
    }
}

} // namespace
} // namespace vorn
