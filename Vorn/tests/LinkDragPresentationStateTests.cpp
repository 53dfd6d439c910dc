// Curve, label and endpoint drags of links before anything is stored: the
// rubber band, the settled offsets, the timed settling and the previews.

#include "Vorn/Canvas/Presentation/LinkDragPresentationState.h"

#include "EventLoopTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using testing::SignalCount;

constexpr Point linkDragChordStart{0, 0};
constexpr Point linkDragChordEnd{300, 0};

NoteNode linkDragNode(const QString& title, Point center) {
    return NoteNode::make(QUuid::createUuid(), title, Rect{center.x - 50, center.y - 30, 100, 60}, center);
}

void expectSizeNear(Size actual, Size expected) {
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// A clock that the test sets by hand.
struct LinkDragFakeClock {
    std::shared_ptr<double> now = std::make_shared<double>(100);
    LinkDragPresentationState::MediaClock clock() const {
        return [now = now] { return *now; };
    }
};

TEST(LinkDragPresentationStateTests, CurveFollowsThePointerOnARubberBand) {
    LinkDragPresentationState drag;
    const QUuid id = QUuid::createUuid();
    drag.beginCurveDrag(id, Size{0, 0}, linkDragChordStart, linkDragChordEnd, Point{100, 0});
    EXPECT_TRUE(drag.isCurveDragActive());

    // Within the bounds (42 along the chord, 240 across) the offset is the pointer's travel.
    drag.updateCurveDrag(Point{130, -200}, 1, Size{});
    expectSizeNear(drag.curveControlPointOffset(), Size{30, -200});

    // Past them a third of the excess counts, and at most 56 points of it.
    drag.updateCurveDrag(Point{160, 300}, 1, Size{});
    EXPECT_EQ(drag.curveRawOffset(), (Size{60, 300}));
    expectSizeNear(drag.curveControlPointOffset(), Size{42 + 0.32 * 18, 240 + 0.32 * 56});

    // View points: (location - pan) / zoom.
    drag.updateCurveDrag(Point{210, 10}, 2, Size{10, 10});
    expectSizeNear(drag.curveRawOffset(), Size{0, 0});

    const auto result = drag.takeCurveDragResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->first, id);
    EXPECT_FALSE(drag.isCurveDragActive());
    EXPECT_EQ(drag.curveControlPointOffset(), (Size{0, 0}));
}

TEST(LinkDragPresentationStateTests, FinishWithoutADragCallsTheCompletionAtOnce) {
    LinkDragPresentationState drag;
    SignalCount curve(&drag, &LinkDragPresentationState::curveDragChanged);
    SignalCount label(&drag, &LinkDragPresentationState::labelDragChanged);
    int calls = 0;
    drag.finishCurveDrag([&] { ++calls; });
    drag.finishLabelDrag([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(curve.count() + label.count(), 0);
    EXPECT_FALSE(drag.isDisplaySnapRunning());
}

TEST(LinkDragPresentationStateTests, ReleaseAtTheSettledOffsetCompletesBeforeReturning) {
    LinkDragPresentationState drag;
    const QUuid id = QUuid::createUuid();
    drag.beginCurveDrag(id, Size{10, 10}, linkDragChordStart, linkDragChordEnd, Point{0, 0});
    drag.updateCurveDrag(Point{20.2, 0}, 1, Size{}); // raw (30.2, 10): inside the bounds
    std::optional<std::pair<QUuid, Size>> committed;
    drag.finishCurveDrag([&] { committed = drag.takeCurveDragResult(); });
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->first, id);
    expectSizeNear(committed->second, Size{30.2, 10});
    EXPECT_FALSE(drag.isDisplaySnapRunning());
    EXPECT_FALSE(drag.isCurveDragActive());

    // 0.3 past the along-chord bound: settles at once to the clamped offset.
    drag.beginCurveDrag(id, Size{}, linkDragChordStart, linkDragChordEnd, Point{0, 0});
    drag.updateCurveDrag(Point{42.3, 0}, 1, Size{});
    const Size shown = drag.curveControlPointOffset();
    EXPECT_NEAR(shown.width, 42 + 0.32 * 0.3, 1e-9);
    bool done = false;
    drag.finishCurveDrag([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(drag.curveControlPointOffset(), (Size{42, 0}));
}

TEST(LinkDragPresentationStateTests, SnapEasesOutWithOvershootAndIgnoresUpdatesMeanwhile) {
    LinkDragFakeClock clock;
    LinkDragPresentationState drag;
    drag.setMediaClock(clock.clock());
    const QUuid id = QUuid::createUuid();
    drag.beginCurveDrag(id, Size{}, linkDragChordStart, linkDragChordEnd, Point{0, 0});
    drag.updateCurveDrag(Point{0, 400}, 1, Size{}); // shown 240 + 0.32 * 56 across
    const Size from = drag.curveControlPointOffset();
    const Size to{0, 240};

    std::optional<std::pair<QUuid, Size>> committed;
    drag.finishCurveDrag([&] { committed = drag.takeCurveDragResult(); });
    EXPECT_TRUE(drag.isDisplaySnapRunning());
    EXPECT_FALSE(committed);

    drag.updateCurveDrag(Point{0, -100}, 1, Size{}); // ignored while settling
    EXPECT_EQ(drag.curveControlPointOffset(), from);

    // Half way: ease-out-back has passed the target.
    *clock.now += 0.16;
    SignalCount changed(&drag, &LinkDragPresentationState::curveDragChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 2000));
    const double u = -0.5;
    const double e = 1 + 2.70158 * u * u * u + 1.70158 * u * u;
    EXPECT_GT(e, 1);
    expectSizeNear(drag.curveControlPointOffset(), Size{0, from.height + (to.height - from.height) * e});
    EXPECT_LT(drag.curveControlPointOffset().height, to.height);
    EXPECT_FALSE(committed);

    *clock.now += 0.2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return committed.has_value(); }, 2000));
    EXPECT_EQ(committed->first, id);
    EXPECT_EQ(committed->second, to);
    EXPECT_FALSE(drag.isDisplaySnapRunning());
    EXPECT_FALSE(drag.isCurveDragActive());
}

TEST(LinkDragPresentationStateTests, ANewFinishDropsTheRunningSnapsCompletion) {
    LinkDragFakeClock clock;
    LinkDragPresentationState drag;
    drag.setMediaClock(clock.clock());
    const QUuid id = QUuid::createUuid();
    drag.beginCurveDrag(id, Size{}, linkDragChordStart, linkDragChordEnd, Point{0, 0});
    drag.beginLabelDrag(id, Size{}, linkDragChordStart, linkDragChordEnd, Point{0, 0}, 1);
    drag.updateCurveDrag(Point{0, 400}, 1, Size{});
    drag.updateLabelDrag(Point{0, 90}, 1, Size{});
    int curveDone = 0, labelDone = 0;
    drag.finishCurveDrag([&] { ++curveDone; });
    drag.finishLabelDrag([&] { ++labelDone; });
    *clock.now += 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelDone == 1; }, 2000));
    EXPECT_EQ(drag.labelPositionOffset(), (Size{0, 56}));
    QTest::qWait(40);
    EXPECT_EQ(curveDone, 0);
    // The curve drag itself still stands and settles when taken.
    const auto curve = drag.takeCurveDragResult();
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->second, (Size{0, 240}));
}

TEST(LinkDragPresentationStateTests, SnapOfAStateThatIsGoneDoesNothing) {
    LinkDragFakeClock clock;
    auto drag = std::make_unique<LinkDragPresentationState>();
    drag->setMediaClock(clock.clock());
    drag->beginCurveDrag(QUuid::createUuid(), Size{}, linkDragChordStart, linkDragChordEnd, Point{0, 0});
    drag->updateCurveDrag(Point{0, 400}, 1, Size{});
    int calls = 0;
    drag->finishCurveDrag([&] { ++calls; });
    drag.reset();
    *clock.now += 1;
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);
}

TEST(LinkDragPresentationStateTests, SettledOffsetsOfLabelsAndCurves) {
    struct Case {
        const char* name;
        bool label;
        Point chordEnd;
        double zoom;
        Point pointer; // world, from a start at the origin with no offset
        Size expected;
    };
    const Case cases[] = {
        // zoom 2 x length 7.07 = 14.1 view points: a label goes home, a curve does not.
        {"label near home", true, {300, 0}, 2, {5, 5}, {0, 0}},
        {"curve near home", false, {300, 0}, 2, {5, 5}, {5, 5}},
        {"label just outside home", true, {300, 0}, 1, {0, 16.5}, {0, 16.5}},
        // No chord: clamped to the larger bound in both components.
        {"curve without axis", false, {0, 0.001}, 1, {500, -500}, {240, -240}},
        {"label without axis", true, {0, 0.001}, 1, {500, -500}, {56, -56}},
        // A chord of 96 leaves the label no room along it.
        {"label on a short chord", true, {96, 0}, 1, {30, 70}, {0, 56}},
        {"label on a long chord", true, {400, 0}, 1, {130, -10}, {96, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkDragPresentationState drag;
        const QUuid id = QUuid::createUuid();
        std::optional<std::pair<QUuid, Size>> result;
        // Zoom 1 for the pointer; the label keeps the zoom it began with.
        const Point location = c.pointer;
        if (c.label) {
            drag.beginLabelDrag(id, Size{}, Point{0, 0}, c.chordEnd, Point{0, 0}, c.zoom);
            drag.updateLabelDrag(location, 1, Size{});
            result = drag.takeLabelDragResult();
        } else {
            drag.beginCurveDrag(id, Size{}, Point{0, 0}, c.chordEnd, Point{0, 0});
            drag.updateCurveDrag(location, 1, Size{});
            result = drag.takeCurveDragResult();
        }
        ASSERT_TRUE(result);
        expectSizeNear(result->second, c.expected);
    }
}

TEST(LinkDragPresentationStateTests, CancelEndsTheDragWithoutAResult) {
    LinkDragPresentationState drag;
    const QUuid id = QUuid::createUuid();
    drag.beginCurveDrag(id, Size{3, 3}, linkDragChordStart, linkDragChordEnd, Point{0, 0});
    drag.cancelCurveDrag();
    EXPECT_FALSE(drag.takeCurveDragResult());
    drag.beginLabelDrag(id, Size{3, 3}, linkDragChordStart, linkDragChordEnd, Point{0, 0}, 1);
    drag.cancelLabelDrag();
    EXPECT_FALSE(drag.takeLabelDragResult());
    EXPECT_FALSE(drag.isLabelDragActive());
    // Updates without a drag are ignored.
    drag.updateCurveDrag(Point{10, 10}, 1, Size{});
    EXPECT_EQ(drag.curveControlPointOffset(), (Size{0, 0}));
}

TEST(LinkDragPresentationStateTests, EndpointPreviewsOverNodesExcerptsMarksAndOpenSpace) {
    const NoteNode a = linkDragNode("A", {0, 0});
    const NoteNode b = linkDragNode("B", {300, 0});
    const NoteNode c = linkDragNode("C", {300, 300});
    const Link link = Link::nodeToNode(QUuid::createUuid(), a.id, b.id);
    const QUuid anchor = QUuid::createUuid();
    const QUuid mark = QUuid::createUuid();

    LinkDragPresentationState drag;
    drag.updateEndpointDrag(c, std::nullopt, std::nullopt, Point{}); // no drag: nothing
    EXPECT_FALSE(drag.endpointPreviewLink());

    drag.beginEndpointDrag(link, true);
    EXPECT_TRUE(drag.isEndpointDragActive());
    EXPECT_EQ(drag.endpointPreviewLink(), link);

    // Head onto another node.
    drag.updateEndpointDrag(c, std::nullopt, std::nullopt, Point{300, 300});
    EXPECT_EQ(drag.endpointPreviewLink()->targetNodeID, c.id);
    EXPECT_EQ(drag.endpointDropNodeID(), c.id);

    // Head onto its own source: refused, the start link stands.
    drag.updateEndpointDrag(a, std::nullopt, std::nullopt, Point{0, 0});
    EXPECT_EQ(drag.endpointPreviewLink(), link);
    EXPECT_FALSE(drag.endpointDropNodeID());

    // Excerpt wins over mark.
    drag.updateEndpointDrag(std::nullopt, mark, anchor, Point{50, 50});
    EXPECT_EQ(drag.endpointPreviewLink()->type, LinkType::annotation);
    EXPECT_EQ(drag.endpointPreviewLink()->targetAnchorID, anchor);
    EXPECT_FALSE(drag.endpointPreviewLink()->targetNodeID);
    EXPECT_FALSE(drag.endpointPreviewLink()->targetMarkID);
    drag.updateEndpointDrag(std::nullopt, mark, std::nullopt, Point{50, 50});
    EXPECT_EQ(drag.endpointPreviewLink()->targetMarkID, mark);
    EXPECT_FALSE(drag.endpointPreviewLink()->targetAnchorID);

    // Head into open space: the head sits at the pointer.
    drag.updateEndpointDrag(std::nullopt, std::nullopt, std::nullopt, Point{70, 80});
    EXPECT_EQ(drag.endpointPreviewLink()->type, LinkType::dangling);
    EXPECT_EQ(drag.endpointPreviewLink()->targetPosition, (Point{70, 80}));
    EXPECT_FALSE(drag.endpointDragWillDemote());
    EXPECT_FALSE(drag.endpointPreviewTailWorld());

    const auto preview = drag.takeEndpointPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->targetPosition, (Point{70, 80}));
    EXPECT_FALSE(drag.isEndpointDragActive());
    EXPECT_FALSE(drag.takeEndpointPreview());

    // Tail into open space (an excerpt under it does not count): will demote,
    // drawn at the pointer, the preview is the start link.
    drag.beginEndpointDrag(link, false);
    drag.updateEndpointDrag(std::nullopt, std::nullopt, anchor, Point{-90, 10});
    EXPECT_TRUE(drag.endpointDragWillDemote());
    EXPECT_EQ(drag.endpointPreviewTailWorld(), (Point{-90, 10}));
    EXPECT_EQ(drag.endpointPreviewLink(), link);

    // Tail onto another node; onto the target node it is refused.
    drag.updateEndpointDrag(c, std::nullopt, std::nullopt, Point{300, 300});
    EXPECT_EQ(drag.endpointPreviewLink()->sourceNodeID, c.id);
    EXPECT_FALSE(drag.endpointDragWillDemote());
    EXPECT_FALSE(drag.endpointPreviewTailWorld());
    drag.updateEndpointDrag(b, std::nullopt, std::nullopt, Point{300, 0});
    EXPECT_EQ(drag.endpointPreviewLink(), link);
    EXPECT_FALSE(drag.endpointDropNodeID());

    drag.cancelEndpointDrag();
    EXPECT_FALSE(drag.isEndpointDragActive());
    EXPECT_TRUE(drag.endpointDragIsHead());
    EXPECT_FALSE(drag.endpointDragOriginal());
}

TEST(LinkDragPresentationStateTests, LinksAreDisplayedWithTheirLiveDrags) {
    const NoteNode a = linkDragNode("A", {0, 0});
    const NoteNode b = linkDragNode("B", {300, 0});
    const Link dragged = Link::nodeToNode(QUuid::createUuid(), a.id, b.id);
    const Link other = Link::nodeToNode(QUuid::createUuid(), b.id, a.id);
    LinkDragPresentationState drag;
    drag.beginCurveDrag(dragged.id, Size{}, linkDragChordStart, linkDragChordEnd, Point{0, 0});
    drag.beginLabelDrag(dragged.id, Size{}, linkDragChordStart, linkDragChordEnd, Point{0, 0}, 1);
    drag.updateCurveDrag(Point{10, 20}, 1, Size{});
    drag.updateLabelDrag(Point{-5, 30}, 1, Size{});

    const Link shown = drag.linkForDisplay(dragged);
    EXPECT_EQ(shown.controlPointOffset, (Size{10, 20}));
    EXPECT_EQ(shown.style.labelPositionOffset, (Size{-5, 30}));
    EXPECT_EQ(drag.styleForDisplay(dragged), shown.style);
    EXPECT_EQ(drag.linkForDisplay(other), other);
    EXPECT_EQ(drag.styleForDisplay(other), other.style);

    // An endpoint preview is drawn as it is.
    drag.beginEndpointDrag(dragged, true);
    drag.updateEndpointDrag(std::nullopt, std::nullopt, std::nullopt, Point{40, 40});
    EXPECT_EQ(drag.linkForDisplay(dragged), *drag.endpointPreviewLink());
}

} // namespace
} // namespace vorn
