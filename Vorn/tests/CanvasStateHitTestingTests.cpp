// A press on the canvas goes through the look-ups the canvas state keeps
// between presses (the presented nodes, excerpts and marks with their grid,
// the links' grid, the strokes by id). They must follow every change of the
// content: a link added, moved with its node, removed and restored by undo is
// found where it is now, and not where it was; so is a node, an excerpt or a
// mark that was moved, dragged or added.

#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "VornCore/Canvas/Input/CanvasHitTester.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"

namespace vorn {
namespace {

using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;
using Hit = CanvasInputHitTarget;

InkStroke hitTestInkLine(const QString& id, Point from, Point to) {
    InkStroke s;
    s.id = id;
    s.width = 4;
    s.toolType = QStringLiteral("pen");
    for (int i = 0; i <= 10; ++i)
        s.samples.push_back(
            {from + (to - from) * (i / 10.0), 0.5f, std::nullopt, std::nullopt, std::nullopt});
    return s;
}

class CanvasStateHitTesting : public ::testing::Test {
protected:
    void SetUp() override {
        a = makeNode("One", Rect(0, 0, 120, 80));
        b = makeNode("Two", Rect(600, 0, 120, 80));
        c = makeNode("Three", Rect(0, 600, 120, 80));
        placeNodes(state, {a, b, c});
    }
    // The middle of the link's shaft as the state presents it now, in view points.
    Point shaftMiddle(const QUuid& linkID) {
        const auto link = std::ranges::find(state.content().links(), linkID, &Link::id);
        EXPECT_NE(link, state.content().links().end());
        const auto curve = LinkGeometry::worldCurve(*link, state.presentedNodes(), {}, {});
        EXPECT_TRUE(curve.has_value());
        const Point w =
            LinkGeometry::quadraticPoint(0.5, curve->source, curve->shaftControl, curve->shaftTarget);
        const double z = state.metalRuntime().zoomScale();
        return w * z + state.metalRuntime().panOffset();
    }
    Hit press(Point at) { return state.hitTarget(at, {}); }
    // What the hit tester answers without any kept look-up.
    Hit pressByScan(Point at) {
        const auto& runtime = state.metalRuntime();
        std::vector<InkStroke> strokes;
        for (const SharedInkStroke& s : runtime.inkStore().strokes())
            strokes.push_back(s.stroke());
        const Point pan = runtime.panOffset();
        return CanvasHitTester::target(at, runtime.zoomScale(), Size{pan.x, pan.y}, state.presentedNodes(),
                                       runtime.inkStore().selectedStrokeIDs(), strokes,
                                       state.writingRenderItems(), state.markHitTargets(),
                                       state.content().diagramPrimitives(),
                                       state.selection().selectedDiagramPrimitiveID(),
                                       state.content().links(), state.selection().selectedLinkID(), {});
    }

    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode a, b, c;
};

TEST_F(CanvasStateHitTesting, APressFindsALinkAfterItIsAddedMovedRemovedAndRestored) {
    const Link link = makeLink(a.id, b.id);
    state.content().setLinks({link});
    const Point before = shaftMiddle(link.id);
    EXPECT_EQ(press(before), Hit::linkCurve(link.id));
    const int builds = state.hitTestIndexes().linkBuilds();

    // Presses and changes that leave links and ends alone keep the index.
    EXPECT_EQ(press(before + Point{0, 2}), Hit::linkCurve(link.id));
    state.selection().setHoveredNodeID(a.id);
    state.selection().setSelectedNodeID(c.id);
    EXPECT_EQ(press(before), Hit::linkCurve(link.id));
    EXPECT_EQ(state.hitTestIndexes().linkBuilds(), builds);

    // Its end node moved down: the shaft runs elsewhere.
    NoteNode moved = b;
    moved.position = moved.position + Point{0, 900};
    moved.bounds = moved.bounds.offsetBy(0, 900);
    state.updateNode(moved, false);
    const Point after = shaftMiddle(link.id);
    ASSERT_GT(after.distance(before), 100);
    EXPECT_EQ(press(after), Hit::linkCurve(link.id));
    EXPECT_EQ(press(before), Hit::background());

    // A second link added through the canvas's own operation.
    const Link second = makeLink(a.id, c.id);
    ASSERT_TRUE(state.addLink(second, true));
    EXPECT_EQ(press(shaftMiddle(second.id)), Hit::linkCurve(second.id));
    const Point secondMiddle = shaftMiddle(second.id);

    // Removed, then restored by undo.
    state.deleteLink(second.id, true);
    EXPECT_EQ(press(secondMiddle), Hit::background());
    state.vornUndoManager().undo();
    ASSERT_NE(std::ranges::find(state.content().links(), second.id, &Link::id),
              state.content().links().end());
    EXPECT_EQ(press(secondMiddle), Hit::linkCurve(second.id));

    // Selected: its end handle answers first.
    state.selection().setSelectedLinkID(second.id);
    const auto curve = LinkGeometry::worldCurve(
        *std::ranges::find(state.content().links(), second.id, &Link::id), state.presentedNodes(), {}, {});
    ASSERT_TRUE(curve);
    EXPECT_EQ(press(curve->target), Hit::linkEndpoint(second.id, true));
}

TEST_F(CanvasStateHitTesting, APressFindsTheSelectedInkAfterTheInkChanges) {
    InkStore& store = state.metalRuntime().inkStore();
    store.install(std::vector<InkStroke>{hitTestInkLine("first", {300, 300}, {400, 300})});
    store.setSelection({"first"});
    EXPECT_EQ(press({350, 301}), Hit::selectedInk());
    EXPECT_EQ(press({350, 420}), Hit::background());
    const int builds = state.hitTestIndexes().strokeBuilds();
    EXPECT_EQ(press({350, 300}), Hit::selectedInk());
    EXPECT_EQ(state.hitTestIndexes().strokeBuilds(), builds);

    // The stroke replaced by one lower down under the same id.
    store.install(std::vector<InkStroke>{hitTestInkLine("first", {300, 420}, {400, 420})});
    EXPECT_EQ(press({350, 301}), Hit::background());
    EXPECT_EQ(press({350, 420}), Hit::selectedInk());
    EXPECT_EQ(pressByScan({350, 420}), Hit::selectedInk());
}

TEST_F(CanvasStateHitTesting, AnswersWhatTheUnindexedHitTesterAnswers) {
    state.content().setLinks(
        {makeLink(a.id, b.id, LinkType::interfile, QStringLiteral("label")), makeLink(b.id, c.id)});
    InkStore& store = state.metalRuntime().inkStore();
    store.install(std::vector<InkStroke>{hitTestInkLine("x", {200, 200}, {260, 260}),
                                         hitTestInkLine("y", {700, 700}, {760, 700})});
    store.setSelection({"y"});
    state.metalRuntime().setViewport(1.5, Point{-40, 25});
    for (int y = -20; y < 1200; y += 37)
        for (int x = -20; x < 1200; x += 29)
            ASSERT_EQ(press({double(x), double(y)}), pressByScan({double(x), double(y)})) << x << "," << y;
}

TEST_F(CanvasStateHitTesting, APressFollowsEveryChangeOfNodesExcerptsAndMarks) {
    InkStore& store = state.metalRuntime().inkStore();
    const Mark typed = Mark::typedText(QStringLiteral("mark"), {300, 1200});
    const Mark ink = Mark::strokes(QUuid::createUuid());
    const auto markCentre = [&](const QUuid& id) {
        for (const MarkHitTarget& m : state.markHitTargets())
            if (m.id == id)
                return m.boundsWorld.center();
        ADD_FAILURE() << "no hit target for the mark";
        return Point{};
    };
    const struct {
        const char* change;
        std::function<void()> apply;
        std::function<Point()> at;
        std::function<Hit()> expected;
    } steps[] = {
        {"a node moved",
         [&] {
             NoteNode moved = b;
             moved.position = moved.position + Point{0, 900};
             moved.bounds = moved.bounds.offsetBy(0, 900);
             state.updateNode(moved, false);
         },
         [&] {
             return b.position + Point{0, 900};
         },
         [&] { return Hit::node(b.id); }},
        {"a node's old place", [] {}, [&] { return b.position; }, [] { return Hit::background(); }},
        {"a node dragged",
         [&] {
             state.nodeDrag().begin({c.id}, {}, {});
             state.nodeDrag().applyWorldDelta({400, 0});
         },
         [&] {
             return c.position + Point{400, 0};
         },
         [&] { return Hit::node(c.id); }},
        {"the drag let go", [&] { state.nodeDrag().clear(); },
         [&] {
             return c.position + Point{400, 0};
         },
         [] { return Hit::background(); }},
        {"an excerpt placed",
         [&] {
             state.content().setAnnotationAnchors(
                 {Excerpt::make(QUuid::createUuid(), {}, Rect(900, 900, 180, 60), "x", std::nullopt,
                                std::nullopt, Date::fromUnixMilliseconds(0))});
         },
         [] {
             return Point{990, 930};
         },
         [&] { return Hit::annotationAnchor(state.content().annotationAnchorList()[0].id); }},
        {"a text mark placed", [&] { state.content().setMarks({typed}); },
         [&] { return markCentre(typed.id); }, [&] { return Hit::mark(typed.id); }},
        {"ink made a mark",
         [&] {
             store.install(std::vector<InkStroke>{hitTestInkLine("s", {1200, 300}, {1300, 300})});
             state.content().setMarks({typed, ink});
             state.content().setMarkMembership({{QStringLiteral("s"), ink.id}});
         },
         [] {
             return Point{1250, 301};
         },
         [&] { return Hit::mark(ink.id); }},
        {"the mark's stroke moved",
         [&] {
             store.install(std::vector<InkStroke>{hitTestInkLine("s", {1200, 500}, {1300, 500})});
         },
         [] {
             return Point{1250, 501};
         },
         [&] { return Hit::mark(ink.id); }},
        {"the stroke's old place", [] {},
         [] {
             return Point{1250, 301};
         },
         [] { return Hit::background(); }},
        {"a mark dragged",
         [&] {
             state.markDrag().beginTranslate(typed, std::nullopt);
             state.markDrag().applyTranslateWorldDelta({0, 150});
         },
         [&] { return markCentre(typed.id); }, [&] { return Hit::mark(typed.id); }},
    };
    for (const auto& step : steps) {
        step.apply();
        EXPECT_EQ(press(step.at()), step.expected()) << step.change;
        // And everywhere else as a fresh scan answers.
        for (int y = -20; y < 1700; y += 41)
            for (int x = -20; x < 1500; x += 37)
                ASSERT_EQ(press({double(x), double(y)}), pressByScan({double(x), double(y)}))
                    << step.change << " at " << x << "," << y;
    }
}

TEST_F(CanvasStateHitTesting, PressesOnUnchangedContentBuildNothing) {
    state.content().setLinks({makeLink(a.id, b.id)});
    (void)press({10, 10});
    const auto& kept = state.hitTestIndexes();
    const int content = kept.contentBuilds(), elements = kept.elementBuilds(), links = kept.linkBuilds();
    // Selection, hover and the viewport are not what a press's content is made of.
    state.selection().setSelectedNodeID(a.id);
    state.selection().setHoveredNodeID(b.id);
    state.metalRuntime().setViewport(2, Point{30, 40});
    for (int i = 0; i < 5; ++i)
        (void)press({double(10 * i), 20});
    EXPECT_EQ(kept.contentBuilds(), content);
    EXPECT_EQ(kept.elementBuilds(), elements);
    EXPECT_EQ(kept.linkBuilds(), links);
}

} // namespace
} // namespace vorn
