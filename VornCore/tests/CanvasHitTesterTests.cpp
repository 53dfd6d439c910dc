#include "VornCore/Canvas/Input/CanvasHitTester.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"

#include "InkTestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;
using vorn::testing::makeStroke;
using T = CanvasInputHitTarget;

namespace {

struct Canvas {
    std::vector<NoteNode> nodes;
    QSet<QString> selectedInk;
    std::vector<InkStroke> strokes;
    std::vector<Excerpt> excerpts;
    std::vector<MarkHitTarget> marks;
    std::vector<DiagramPrimitive> primitives;
    std::optional<QUuid> selectedPrimitive;
    std::vector<Link> links;
    std::optional<QUuid> selectedLink;
    std::vector<Point> bag;

    T at(Point p, double zoom = 1, Size pan = {}) const {
        return CanvasHitTester::target(p, zoom, pan, nodes, selectedInk, strokes, excerpts, marks, primitives,
                                       selectedPrimitive, links, selectedLink, bag);
    }
};

NoteNode node(Rect bounds) {
    return NoteNode::make(QUuid::createUuid(), "N", bounds);
}

Link labelled(const NoteNode& from, const NoteNode& to, std::optional<QString> label, double fontSize = 40) {
    Link link = Link::nodeToNode(QUuid::createUuid(), from.id, to.id);
    link.label = std::move(label);
    link.style.labelFontSize = fontSize;
    return link;
}

LinkCurve curveOf(const Canvas& c, const Link& link) {
    auto curve = LinkGeometry::worldCurve(link, c.nodes, c.excerpts, c.marks);
    EXPECT_TRUE(curve);
    return curve.value_or(LinkCurve{});
}

} // namespace

TEST(CanvasHitTester, ExcerptsWinOverNodesWithPadding) {
    Canvas c;
    c.nodes = {node(Rect(0, 0, 200, 200))};
    c.excerpts = {Excerpt::make(QUuid::createUuid(), {}, Rect(50, 50, 20, 20), "x", std::nullopt,
                                std::nullopt, Date::fromUnixMilliseconds(0))};
    EXPECT_EQ(c.at({60, 60}), T::annotationAnchor(c.excerpts[0].id));
    EXPECT_EQ(c.at({80, 60}), T::annotationAnchor(c.excerpts[0].id)); // 10 outside
    EXPECT_EQ(c.at({83, 60}), T::node(c.nodes[0].id));                // 13 outside
    // At zoom 2 with a pan, 10 view points are 5 world points.
    EXPECT_EQ(c.at({2 * 75 + 100, 2 * 60 + 40}, 2, {100, 40}), T::annotationAnchor(c.excerpts[0].id));
    EXPECT_EQ(c.at({2 * 77 + 100, 2 * 60 + 40}, 2, {100, 40}), T::node(c.nodes[0].id));
}

TEST(CanvasHitTester, TopmostNodeAndTextMarkPadding) {
    Canvas c;
    c.nodes = {node(Rect(0, 0, 100, 100)), node(Rect(50, 50, 100, 100))};
    EXPECT_EQ(c.at({75, 75}), T::node(c.nodes[1].id));
    EXPECT_EQ(c.at({10, 10}), T::node(c.nodes[0].id));
    c.marks = {MarkHitTarget{QUuid::createUuid(), MarkKind::text, Rect(300, 300, 50, 20), {}}};
    EXPECT_EQ(c.at({355, 310}), T::mark(c.marks[0].id));
    EXPECT_EQ(c.at({357, 310}), T::background());
}

TEST(CanvasHitTester, StrokeMarksAndSelectedInk) {
    Canvas c;
    c.strokes = {makeStroke("s1", {{0, 0}, {100, 0}}, 4), makeStroke("s2", {{0, 300}, {100, 300}}, 4)};
    c.marks = {MarkHitTarget{QUuid::createUuid(), MarkKind::strokes, Rect(0, 0, 100, 0), {"s1"}}};
    EXPECT_EQ(c.at({50, 7}), T::mark(c.marks[0].id));
    EXPECT_EQ(c.at({50, 9}), T::background());
    EXPECT_EQ(c.at({50, 309}), T::background());
    c.selectedInk = {"s2"};
    EXPECT_EQ(c.at({50, 309}), T::selectedInk());
    c.bag = {{500, 500}, {600, 500}};
    EXPECT_EQ(c.at({550, 500}), T::background());
    c.bag.push_back({550, 600});
    EXPECT_EQ(c.at({550, 500}), T::selectedInk());
}

TEST(CanvasHitTester, LinePrimitivesAndGroups) {
    Canvas c;
    auto line = DiagramPrimitive::line(QUuid::createUuid(), 0, 0, 200, 0, std::nullopt, std::nullopt,
                                       LineStyle::solid, 2, ArrowheadStyle::none, false, false, std::nullopt);
    auto group =
        DiagramPrimitive::group(std::nullopt, -100, -100, 500, 500, std::nullopt, LineStyle::solid, 1, 0.1);
    c.primitives = {group, line};
    EXPECT_EQ(c.at({17, 0}), T::diagramPrimitive(line.id));
    EXPECT_EQ(c.at({100, 26}), T::diagramPrimitive(line.id));
    EXPECT_EQ(c.at({100, 40}), T::diagramPrimitive(group.id));
    c.selectedPrimitive = line.id;
    EXPECT_EQ(c.at({17, 0}), T::diagramPrimitiveEndpoint(line.id, true));
    EXPECT_EQ(c.at({190, 5}), T::diagramPrimitiveEndpoint(line.id, false));
    EXPECT_EQ(c.at({1000, 1000}), T::background());

    // Without end points the line runs from the bounds' minimum to maximum corner.
    DiagramPrimitive bare = line;
    bare.startPoint.reset();
    bare.endPoint.reset();
    bare.bounds = Rect(1000, 1000, 100, 100);
    c.primitives = {bare};
    EXPECT_EQ(c.at({1050, 1050}), T::diagramPrimitive(bare.id));
    EXPECT_EQ(c.at({1100, 1000}), T::background());
}

TEST(CanvasHitTester, NodeQueries) {
    const std::vector<NoteNode> nodes{node(Rect(0, 0, 100, 100)), node(Rect(119, 0, 100, 100))};
    EXPECT_EQ(CanvasHitTester::node(Point{50, 50}, nodes), &nodes[0]);
    EXPECT_EQ(CanvasHitTester::node(Point{100, 50}, nodes), nullptr);
    EXPECT_EQ(CanvasHitTester::node(Point{50, 50}, nodes, 20), &nodes[0]);
    EXPECT_EQ(CanvasHitTester::node(Point{99, 50}, nodes, 20), &nodes[1]); // later wins
    EXPECT_EQ(CanvasHitTester::node(Point{300, 50}, nodes, 20), nullptr);
}

TEST(CanvasHitTester, LinkLabelsAreHitInViewSpace) {
    Canvas c;
    c.nodes = {node(Rect(0, 0, 100, 100)), node(Rect(600, 0, 100, 100))};
    c.links = {labelled(c.nodes[0], c.nodes[1], "Label")};
    const double zoom = 2;
    const Size pan{30, 500};
    const auto zone = LinkGeometry::labelHitZoneScreenFrame(c.links[0], c.nodes, c.excerpts, c.marks, zoom,
                                                            pan, c.links[0].label, {12, 10}, {72, 32});
    ASSERT_TRUE(zone);
    const Point mid = curveOf(c, c.links[0]).midpoint;
    const Point midView{mid.x * zoom + pan.width, mid.y * zoom + pan.height};
    // The label stands on the curve's midpoint: well above the curve's reach, still on the label.
    const Point above{midView.x, zone->minY() + 2};
    ASSERT_GT(midView.y - above.y, 26 * zoom);
    EXPECT_EQ(c.at(above, zoom, pan), T::linkLabel(c.links[0].id));
    EXPECT_EQ(c.at({zone->maxX() + 1, above.y}, zoom, pan), T::background());
    EXPECT_EQ(c.at(midView, zoom, pan), T::linkLabel(c.links[0].id));

    // A blank label has no zone; the curve is still hit.
    for (const char* blank : {"   ", " \n\t", ""}) {
        c.links[0].label = QString::fromLatin1(blank);
        EXPECT_EQ(c.at(above, zoom, pan), T::background()) << blank;
        EXPECT_EQ(c.at(midView, zoom, pan), T::linkCurve(c.links[0].id)) << blank;
    }
    c.links[0].label.reset();
    EXPECT_EQ(c.at(midView, zoom, pan), T::linkCurve(c.links[0].id));
}

TEST(CanvasHitTester, EveryLabelWinsOverEveryCurve) {
    Canvas c;
    // A horizontal labelled link, and a vertical link drawn above it that
    // runs through the label.
    c.nodes = {node(Rect(0, 0, 100, 100)), node(Rect(600, 0, 100, 100)), node(Rect(300, -600, 100, 100)),
               node(Rect(300, 400, 100, 100))};
    c.links = {labelled(c.nodes[0], c.nodes[1], "Label"), labelled(c.nodes[2], c.nodes[3], std::nullopt)};
    const LinkCurve lower = curveOf(c, c.links[0]);
    const LinkCurve upper = curveOf(c, c.links[1]);
    const Point crossing{upper.midpoint.x, lower.midpoint.y - 5};
    EXPECT_EQ(c.at(crossing), T::linkLabel(c.links[0].id));
    c.links[0].label.reset();
    EXPECT_EQ(c.at(crossing), T::linkCurve(c.links[1].id)); // the later link is tried first
    EXPECT_EQ(c.at({lower.midpoint.x - 150, lower.midpoint.y}), T::linkCurve(c.links[0].id));
}

TEST(CanvasHitTester, LinkEndsOfTheSelectedLink) {
    Canvas c;
    c.nodes = {node(Rect(0, 0, 100, 100)), node(Rect(600, 0, 100, 100))};
    c.links = {labelled(c.nodes[0], c.nodes[1], std::nullopt)};
    const LinkCurve curve = curveOf(c, c.links[0]);
    const Point nearHead = curve.target + Point{-21, 0};
    const Point nearTail = curve.source + Point{21, 0};
    EXPECT_EQ(c.at(nearHead), T::linkCurve(c.links[0].id));
    c.selectedLink = c.links[0].id;
    EXPECT_EQ(c.at(nearHead), T::linkEndpoint(c.links[0].id, true));
    EXPECT_EQ(c.at(nearTail), T::linkEndpoint(c.links[0].id, false));
    EXPECT_EQ(c.at(curve.target + Point{-23, 0}), T::linkCurve(c.links[0].id));
    // At zoom 2 the reach is 11 world points.
    EXPECT_EQ(c.at(curve.target * 2 + Point{-21, 0}, 2), T::linkEndpoint(c.links[0].id, true));
    EXPECT_EQ(c.at(curve.target * 2 + Point{-23, 0}, 2), T::linkCurve(c.links[0].id));

    // Both ends in reach: the head wins.
    c.nodes = {node(Rect(0, 0, 100, 100)), node(Rect(150, 0, 100, 100))};
    c.links = {labelled(c.nodes[0], c.nodes[1], std::nullopt)};
    c.selectedLink = c.links[0].id;
    const LinkCurve shortCurve = curveOf(c, c.links[0]);
    const Point between = (shortCurve.source + shortCurve.target) / 2;
    ASSERT_LE(between.distance(shortCurve.source), 22);
    ASSERT_LE(between.distance(shortCurve.target), 22);
    EXPECT_EQ(c.at(between), T::linkEndpoint(c.links[0].id, true));
    // A link whose target node is gone has no curve and is skipped.
    c.nodes.pop_back();
    EXPECT_EQ(c.at(between), T::background());
}

TEST(CanvasHitTester, LinkCurvesWinOverGroupsAndLoseToLines) {
    Canvas c;
    c.nodes = {node(Rect(0, 0, 100, 100)), node(Rect(600, 0, 100, 100))};
    c.links = {labelled(c.nodes[0], c.nodes[1], std::nullopt)};
    auto group =
        DiagramPrimitive::group(std::nullopt, -200, -300, 1100, 700, std::nullopt, LineStyle::solid, 1, 0.1);
    c.primitives = {group};
    const LinkCurve curve = curveOf(c, c.links[0]);
    EXPECT_EQ(c.at(curve.midpoint + Point{0, 25}), T::linkCurve(c.links[0].id));
    EXPECT_EQ(c.at(curve.midpoint + Point{0, 27}), T::diagramPrimitive(group.id));
    auto line = DiagramPrimitive::line(QUuid::createUuid(), curve.midpoint.x, -200, curve.midpoint.x, 200,
                                       std::nullopt, std::nullopt, LineStyle::solid, 2, ArrowheadStyle::none,
                                       false, false, std::nullopt);
    c.primitives.push_back(line);
    EXPECT_EQ(c.at(curve.midpoint), T::diagramPrimitive(line.id));
}

TEST(CanvasHitTester, TinyZoomReachesAreThoseOfTheGuardedZoom) {
    // The press lands on the world origin at every zoom (at == pan); only the reaches change.
    const Point at{400, 300};
    const Size pan{400, 300};
    Canvas c;
    c.excerpts = {Excerpt::make(QUuid::createUuid(), {}, Rect(110000, 0, 10, 10), "x", std::nullopt,
                                std::nullopt, Date::fromUnixMilliseconds(0))};
    // 12 view points are 120000 world points at zoom 0.0001 and below.
    for (double zoom : {0.0001, 0.00005, 0.00000001})
        EXPECT_EQ(c.at(at, zoom, pan), T::annotationAnchor(c.excerpts[0].id)) << zoom;
    EXPECT_EQ(c.at(at, 0.0002, pan), T::background());
    c.excerpts[0].bounds = Rect(130000, 0, 10, 10); // in reach only if the zoom were unguarded
    EXPECT_EQ(c.at(at, 0.00005, pan), T::background());

    // The same for a line: 26 view points are 260000 world points.
    c.excerpts.clear();
    auto line =
        DiagramPrimitive::line(QUuid::createUuid(), 250000, -10, 250000, 10, std::nullopt, std::nullopt,
                               LineStyle::solid, 2, ArrowheadStyle::none, false, false, std::nullopt);
    c.primitives = {line};
    EXPECT_EQ(c.at(at, 0.0001, pan), T::diagramPrimitive(line.id));
    EXPECT_EQ(c.at(at, 0.00005, pan), T::diagramPrimitive(line.id));
    c.primitives[0] =
        DiagramPrimitive::line(line.id, 270000, -10, 270000, 10, std::nullopt, std::nullopt, LineStyle::solid,
                               2, ArrowheadStyle::none, false, false, std::nullopt);
    EXPECT_EQ(c.at(at, 0.00005, pan), T::background());
}
