#include "Vorn/Canvas/Handlers/LinkDetectionHandler.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"

#include "CanvasStateManagerTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "PenGestureTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::commitInk;
using testing::penStroke;
using testing::storeOrder;

// Two notes side by side and some earlier ink, as a drawing session leaves them.
struct LinkCanvas {
    CanvasState state{vorn::testing::canvasStateServices()};
    testing::FixedTextRecognizer recognizer{QStringLiteral("idea")};
    LinkDetectionHandler handler{GestureClassifier(canvasGestureConfig())};
    NoteNode left = testing::makeNode(QStringLiteral("Left"), Rect(0, 0, 120, 80));
    NoteNode right = testing::makeNode(QStringLiteral("Right"), Rect(400, 0, 120, 80));
    LinkCanvas() {
        state.markStore().textRecognizer = &recognizer;
        testing::placeNodes(state, {left, right});
        commitInk(state, {penStroke("earlier", {100, 300}, {160, 320})});
    }
    LinkDetectionOutcome draw(const InkStroke& stroke) {
        commitInk(state, {stroke});
        state.operations().discardPendingCRDTOperations();
        return handler.handleCompletedStroke(stroke, state, LinkStrokeColorRole::fixed);
    }
    bool hasStroke(const QString& id) const {
        return state.metalRuntime().inkStore().indexOf(id).has_value();
    }
};

TEST(LinkDetectionHandlerTests, AStrokeBetweenTwoNodesBecomesOneUndoableLinkAndItsInkGoes) {
    LinkCanvas c;
    const InkStroke stroke = penStroke("pen-1", {110, 40}, {410, 45});
    const LinkDetectionOutcome outcome = c.draw(stroke);
    EXPECT_EQ(outcome, (LinkDetectionOutcome{LinkDetectionOutcome::NodeLinkCreated{c.left.id, c.right.id}}));
    ASSERT_EQ(c.state.content().links().size(), 1u);
    const Link link = c.state.content().links()[0];
    EXPECT_EQ(link.type, LinkType::interfile);
    EXPECT_EQ(link.targetNodeID, c.right.id);
    EXPECT_EQ(link.strokeColorRole, LinkStrokeColorRole::fixed);
    EXPECT_DOUBLE_EQ(link.strokeColorBlue, 0.7);
    EXPECT_FALSE(c.hasStroke("pen-1"));
    // The drawn ink leaves without a CRDT operation.
    EXPECT_FALSE(std::ranges::any_of(c.state.operations().pendingCRDTOperations(),
                                     [](const CanvasCRDTOperation& op) { return op.isStrokeOperation(); }));
    EXPECT_EQ(c.state.vornUndoManager().undoActionName(), "Create Link");
    EXPECT_FALSE(c.state.vornUndoManager().undoActionTag());
    // Between two notes the link is a relation: the left note mentions the right one.
    const QString mentioned = c.state.content().node(c.left.id)->markdownContent;
    EXPECT_NE(mentioned, c.left.markdownContent);
    EXPECT_TRUE(mentioned.contains(QStringLiteral("Right"))) << mentioned.toStdString();

    c.state.operations().discardPendingCRDTOperations();
    c.state.vornUndoManager().undo();
    EXPECT_TRUE(c.state.content().links().empty());
    EXPECT_EQ(storeOrder(c.state), (std::vector<QString>{"earlier", "pen-1"}));
    EXPECT_EQ(testing::recordedKinds(c.state),
              (std::vector{CanvasCRDTOperation::Kind::linkDelete, CanvasCRDTOperation::Kind::nodeUpsert,
                           CanvasCRDTOperation::Kind::strokeUpsert}));
    EXPECT_EQ(c.state.content().node(c.left.id)->markdownContent, c.left.markdownContent);

    c.state.vornUndoManager().redo();
    ASSERT_EQ(c.state.content().links().size(), 1u);
    EXPECT_EQ(c.state.content().links()[0], link);
    EXPECT_EQ(c.state.content().node(c.left.id)->markdownContent, mentioned);
    EXPECT_FALSE(c.hasStroke("pen-1"));
}

TEST(LinkDetectionHandlerTests, ShortStrokesSameNodeAndRepeatedConnectionsStayInk) {
    struct Row {
        const char* name;
        Point from, to;
        bool linked;
    };
    const Row rows[] = {
        {"39 points long", {110, 40}, {149, 40}, false},
        {"starts 15 points outside the node", {135, 40}, {410, 40}, true},
        {"starts and ends on one node", {10, 10}, {100, 70}, false},
        {"starts on empty canvas", {200, 200}, {410, 40}, false},
    };
    for (const Row& row : rows) {
        LinkCanvas c;
        // An exactly straight stroke, so its length is the distance given.
        const LinkDetectionOutcome outcome = c.draw(penStroke("s", row.from, row.to, 20, 0));
        EXPECT_EQ(!outcome.isNone(), row.linked) << row.name;
        EXPECT_EQ(c.hasStroke("s"), !row.linked) << row.name;
    }

    LinkCanvas c;
    testing::ShownToasts toasts(c.state);
    ASSERT_FALSE(c.draw(penStroke("first", {110, 40}, {410, 40})).isNone());
    EXPECT_TRUE(c.draw(penStroke("back", {410, 40}, {110, 40})).isNone());
    testing::drainEvents();
    EXPECT_EQ(toasts.messages(), std::vector<QString>{"This connection is already on the canvas"});
    EXPECT_TRUE(c.hasStroke("back"));
    EXPECT_EQ(c.state.content().links().size(), 1u);
}

TEST(LinkDetectionHandlerTests, AStrokeToEmptyCanvasMakesADanglingLinkBentThroughItsMiddleSample) {
    LinkCanvas c;
    const InkStroke stroke = penStroke("pen", {110, 40}, {300, 200}, 10, 12);
    ASSERT_EQ(c.draw(stroke), (LinkDetectionOutcome{LinkDetectionOutcome::DanglingLinkCreated{c.left.id}}));
    const Link& link = c.state.content().links().at(0);
    EXPECT_EQ(link.type, LinkType::dangling);
    EXPECT_EQ(link.targetPosition, stroke.samples.back().point);
    const Point base{(60 + stroke.samples.back().point.x) / 2, (40 + stroke.samples.back().point.y) / 2};
    EXPECT_NEAR(link.controlPointOffset.width, stroke.samples[5].point.x - base.x, 1e-9);
    EXPECT_NEAR(link.controlPointOffset.height, stroke.samples[5].point.y - base.y, 1e-9);
}

TEST(LinkDetectionHandlerTests, EndingBesideLooseHandwritingGroupsItIntoAMarkThatIsLinkedAndRead) {
    LinkCanvas c;
    commitInk(c.state, testing::writtenWord("w", {300, 200}));
    // Ink over a node never joins.
    commitInk(c.state, {penStroke("on-node", {20, 20}, {60, 30})});
    const InkStroke stroke = penStroke("pen", {110, 40}, {295, 205});
    const LinkDetectionOutcome outcome = c.draw(stroke);
    ASSERT_EQ(c.state.content().marks().size(), 1u);
    const QUuid markID = c.state.content().marks()[0].id;
    EXPECT_EQ(outcome, (LinkDetectionOutcome{LinkDetectionOutcome::MarkLinkCreated{c.left.id, markID}}));
    EXPECT_EQ(c.state.content().strokeIDsForMark(markID), (QStringList{"w0", "w1", "w2"}));
    const Link& link = c.state.content().links().at(0);
    EXPECT_EQ(link.type, LinkType::annotation);
    EXPECT_EQ(link.targetMarkID, markID);
    EXPECT_EQ(c.state.content().markRecognitionStatus().at(markID), MarkRecognitionStatus::reading);
    ASSERT_TRUE(testing::waitUntil([&] { return c.state.content().markInterpretations().contains(markID); }));
    EXPECT_EQ(c.state.content().markInterpretations().at(markID).text, "idea");
    EXPECT_EQ(c.state.content().markInterpretations().at(markID).geometryHash,
              *c.state.markStore().markGeometryHash(markID));
    EXPECT_FALSE(c.state.content().markRecognitionStatus().contains(markID));

    c.state.vornUndoManager().undo();
    EXPECT_TRUE(c.state.content().marks().empty());
    EXPECT_TRUE(c.state.content().markMembership().empty());
    EXPECT_TRUE(c.state.content().links().empty());
    EXPECT_EQ(storeOrder(c.state), (std::vector<QString>{"earlier", "w0", "w1", "w2", "on-node", "pen"}));
    c.state.vornUndoManager().redo();
    EXPECT_EQ(c.state.content().marks().size(), 1u);
    EXPECT_EQ(c.state.content().strokeIDsForMark(markID).size(), 3);
    EXPECT_EQ(c.state.content().links().at(0).targetMarkID, markID);
}

TEST(LinkDetectionHandlerTests, TargetsGoNodeThenExcerptThenMarkWithTheHitRadiusInViewPoints) {
    LinkCanvas c;
    Excerpt anchor = testing::makeExcerpt();
    anchor.bounds = Rect(300, 200, 60, 30);
    c.state.content().setAnnotationAnchors({anchor});
    c.state.metalRuntime().setViewport(0.5, {});
    // 20 world points outside the excerpt: inside 12 view points at zoom 0.5.
    const LinkDetectionOutcome outcome = c.draw(penStroke("pen", {110, 40}, {280, 215}));
    EXPECT_EQ(outcome,
              (LinkDetectionOutcome{LinkDetectionOutcome::ExcerptLinkCreated{c.left.id, anchor.id}}));
    EXPECT_EQ(c.state.content().links().at(0).targetAnchorID, anchor.id);
}

TEST(LinkDetectionHandlerTests, TheCoordinatorReportsEachLinkTypeOnce) {
    testing::RecordingAnalytics analytics;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    captureLinkCreatedAnalytics({LinkDetectionOutcome::NodeLinkCreated{a, b}}, analytics);
    captureLinkCreatedAnalytics({LinkDetectionOutcome::DanglingLinkCreated{a}}, analytics);
    captureLinkCreatedAnalytics({LinkDetectionOutcome::MarkLinkCreated{a, b}}, analytics);
    captureLinkCreatedAnalytics({LinkDetectionOutcome::ExcerptLinkCreated{a, b}}, analytics);
    captureLinkCreatedAnalytics(LinkDetectionOutcome::none(), analytics);
    std::vector<QString> types;
    for (const auto& [event, properties] : analytics.events) {
        EXPECT_EQ(event, "canvas_link_created");
        types.push_back(properties.value("link_type").toString());
    }
    EXPECT_EQ(types, (std::vector<QString>{"interfile", "dangling", "mark", "excerpt"}));
}

} // namespace
} // namespace vorn
