#include "VornCore/Canvas/Input/CanvasHitTester.h"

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
