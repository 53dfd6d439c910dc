#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"

namespace vorn {
namespace {

using testing::drainEvents;
using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;
using testing::recordedKinds;
using testing::ShownToasts;
using Kind = CanvasCRDTOperation::Kind;
using LineEnd = LineLinkConversion::LineEnd;

// Notes A (0..100) and B (300..400) side by side; a line from inside A to inside B.
class CanvasStateLineRelationsTests : public ::testing::Test {
protected:
    void SetUp() override {
        noteA = makeNode("Alpha", Rect{{0, 0}, {100, 60}});
        noteB = makeNode("Beta", Rect{{300, 0}, {100, 60}});
        placeNodes(state, {noteA, noteB});
    }
    DiagramPrimitive placeLine(Point from, Point to, std::optional<QString> title = std::nullopt,
                               std::optional<SavedLineRelation> relation = std::nullopt) {
        DiagramPrimitive line = DiagramPrimitive::line(QUuid::createUuid(), from.x, from.y, to.x, to.y, title,
                                                       QStringLiteral("#FF0000"), LineStyle::dashed, 2.0,
                                                       ArrowheadStyle::arrow, false, true, relation);
        state.insertDiagramPrimitive(line);
        return line;
    }
    const Link* link(const QUuid& id) const {
        for (const Link& l : state.content().links())
            if (l.id == id)
                return &l;
        return nullptr;
    }
    QString markdownOf(const QUuid& id) const { return state.content().node(id)->markdownContent; }

    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode noteA, noteB;
};

TEST_F(CanvasStateLineRelationsTests, AttachingTheStartJoinsBothNotesAndUndoRestoresLineAndNote) {
    const DiagramPrimitive line = placeLine({50, 30}, {350, 30}, QStringLiteral("uses"));
    state.attachLine(line.id, LineEnd::start, noteA, std::nullopt, true);

    ASSERT_NE(link(line.id), nullptr);
    const Link made = *link(line.id);
    EXPECT_EQ(made.type, LinkType::interfile);
    EXPECT_EQ(made.sourceNodeID, noteA.id);
    EXPECT_EQ(made.targetNodeID, noteB.id);
    EXPECT_EQ(made.label, "uses");
    EXPECT_EQ(state.selection().selectedLinkID(), line.id);
    EXPECT_FALSE(state.content().diagramPrimitive(line.id));
    EXPECT_EQ(markdownOf(noteA.id), "uses: [[Beta]]");
    EXPECT_EQ(recordedKinds(state),
              (std::vector<Kind>{Kind::diagramPrimitiveDelete, Kind::linkUpsert, Kind::nodeUpsert}));
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Attach Line");

    state.vornUndoManager().undo();
    EXPECT_EQ(link(line.id), nullptr);
    ASSERT_TRUE(state.content().diagramPrimitive(line.id));
    EXPECT_EQ(*state.content().diagramPrimitive(line.id), line);
    EXPECT_EQ(state.selection().selectedDiagramPrimitiveID(), line.id);
    // The sentence the attach wrote leaves with it.
    EXPECT_EQ(markdownOf(noteA.id), QString());

    state.vornUndoManager().redo();
    EXPECT_EQ(*link(line.id), made);
    EXPECT_FALSE(state.content().diagramPrimitive(line.id));
    EXPECT_EQ(markdownOf(noteA.id), "uses: [[Beta]]");
}

TEST_F(CanvasStateLineRelationsTests, AttachingTheEndReversesAndSwapsArrows) {
    const DiagramPrimitive line = placeLine({50, 30}, {350, 30});
    state.attachLine(line.id, LineEnd::end, noteB, std::nullopt, false);
    ASSERT_NE(link(line.id), nullptr);
    EXPECT_EQ(link(line.id)->sourceNodeID, noteB.id);
    EXPECT_EQ(link(line.id)->targetNodeID, noteA.id);
    EXPECT_TRUE(link(line.id)->style.sourceArrow);
    EXPECT_FALSE(link(line.id)->style.targetArrow);
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST_F(CanvasStateLineRelationsTests, BothEndsOnOneNodeOrARepeatedConnectionGiveALooseEnd) {
    const DiagramPrimitive inside = placeLine({10, 10}, {60, 40});
    state.attachLine(inside.id, LineEnd::start, noteA, std::nullopt, true);
    ASSERT_NE(link(inside.id), nullptr);
    EXPECT_EQ(link(inside.id)->type, LinkType::dangling);
    EXPECT_EQ(link(inside.id)->targetPosition, (Point{60, 40}));

    state.content().setLinks({makeLink(noteA.id, noteB.id)});
    ShownToasts toasts(state);
    const DiagramPrimitive across = placeLine({50, 30}, {350, 30});
    state.attachLine(across.id, LineEnd::end, noteB, std::nullopt, true);
    ASSERT_NE(link(across.id), nullptr);
    EXPECT_EQ(link(across.id)->type, LinkType::dangling);
    EXPECT_EQ(link(across.id)->sourceNodeID, noteB.id);
    EXPECT_EQ(link(across.id)->targetPosition, (Point{50, 30}));
    drainEvents();
    EXPECT_TRUE(toasts.toasts.empty());
}

TEST_F(CanvasStateLineRelationsTests, SavedRelationComesBackInItsDirectionWithItsLabel) {
    Link relation = makeLink(noteA.id, noteB.id, LinkType::interfile, QStringLiteral("cites"));
    const DiagramPrimitive detached = LineLinkConversion::line(relation, {50, 30}, {350, 30});
    ASSERT_EQ(detached.savedRelation, (SavedLineRelation{noteA.id, noteB.id, QStringLiteral("cites")}));
    for (LineEnd end : {LineEnd::start, LineEnd::end}) {
        state.content().setLinks({});
        state.content().setDiagramPrimitives({});
        state.insertDiagramPrimitive(detached);
        state.attachLine(detached.id, end, end == LineEnd::start ? noteA : noteB, std::nullopt, false);
        ASSERT_NE(link(detached.id), nullptr);
        EXPECT_EQ(link(detached.id)->sourceNodeID, noteA.id);
        EXPECT_EQ(link(detached.id)->targetNodeID, noteB.id);
        EXPECT_EQ(link(detached.id)->label, "cites");
    }

    // A relation naming other nodes leaves the line's own title as label.
    const NoteNode other = makeNode("Other", Rect{{600, 0}, {100, 60}});
    state.content().setNodes({noteA, noteB, other});
    const DiagramPrimitive foreign = placeLine({50, 30}, {350, 30}, QStringLiteral("own"),
                                               SavedLineRelation{noteA.id, other.id, QStringLiteral("x")});
    state.attachLine(foreign.id, LineEnd::start, noteA, std::nullopt, false);
    ASSERT_NE(link(foreign.id), nullptr);
    EXPECT_EQ(link(foreign.id)->label, "own");
}

TEST_F(CanvasStateLineRelationsTests, ConvertingALinkToALineAndReplacingItBack) {
    const Link ab = makeLink(noteA.id, noteB.id);
    state.content().setLinks({ab});
    state.selectLink(ab.id);
    state.editSession().setActiveLinkCurveDragID(ab.id);
    state.operations().discardPendingCRDTOperations();
    const DiagramPrimitive line = LineLinkConversion::line(ab, {50, 30}, {350, 30});
    state.convertLinkToLine(ab.id, line);
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_EQ(state.selection().selectedLinkID(), std::nullopt);
    EXPECT_EQ(state.editSession().activeLinkCurveDragID(), std::nullopt);
    EXPECT_EQ(state.selection().selectedDiagramPrimitiveID(), ab.id);
    EXPECT_EQ(recordedKinds(state), (std::vector<Kind>{Kind::linkDelete, Kind::diagramPrimitiveUpsert}));

    // A repeated connection is refused and changes nothing.
    state.content().setLinks({makeLink(noteB.id, noteA.id)});
    EXPECT_FALSE(state.replaceLine(line.id, ab));
    EXPECT_TRUE(state.content().diagramPrimitive(line.id));
    state.content().setLinks({});
    EXPECT_TRUE(state.replaceLine(line.id, ab));
    EXPECT_FALSE(state.content().diagramPrimitive(line.id));
    EXPECT_EQ(state.selection().selectedLinkID(), ab.id);
}

TEST_F(CanvasStateLineRelationsTests, CreateLineMakesALineOrALinkFromTheNodeUnderTheEnd) {
    state.createLine({1000, 1000}, {1200, 1100}, QStringLiteral("#00FF00"));
    ASSERT_EQ(state.content().diagramPrimitives().size(), 1u);
    const DiagramPrimitive& line = state.content().diagramPrimitives()[0];
    EXPECT_EQ(line.lineStyle, LineStyle::solid);
    EXPECT_DOUBLE_EQ(line.strokeWidth, 1.5);
    EXPECT_EQ(line.arrowheadStyle, ArrowheadStyle::none);
    EXPECT_FALSE(line.sourceArrow || line.targetArrow);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Create Line");
    state.vornUndoManager().undo();
    EXPECT_TRUE(state.content().diagramPrimitives().empty());
    state.vornUndoManager().redo();
    EXPECT_EQ(state.content().diagramPrimitives().size(), 1u);

    // From A (start) to B (end): the relation B to A.
    state.createLine({50, 30}, {350, 30}, std::nullopt);
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(state.content().links()[0].sourceNodeID, noteB.id);
    EXPECT_EQ(state.content().links()[0].targetNodeID, noteA.id);
    EXPECT_EQ(state.selection().selectedLinkID(), state.content().links()[0].id);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Create Link");
    EXPECT_EQ(state.content().diagramPrimitives().size(), 1u);

    // Only the start on a node: a loose end from it to the end point.
    state.content().setLinks({});
    state.createLine({50, 30}, {800, 500}, std::nullopt);
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(state.content().links()[0].sourceNodeID, noteA.id);
    EXPECT_EQ(state.content().links()[0].type, LinkType::dangling);
    EXPECT_EQ(state.content().links()[0].targetPosition, (Point{800, 500}));
}

TEST_F(CanvasStateLineRelationsTests, CreateLineBetweenJoinedNotesStaysALooseEnd) {
    const Link ab = makeLink(noteA.id, noteB.id);
    state.content().setLinks({ab});
    state.createLine({50, 30}, {350, 30}, std::nullopt);
    ASSERT_EQ(state.content().links().size(), 2u);
    const Link& made = state.content().links()[1];
    EXPECT_EQ(made.sourceNodeID, noteB.id);
    EXPECT_EQ(made.type, LinkType::dangling);
    EXPECT_EQ(made.targetPosition, (Point{50, 30}));
    EXPECT_TRUE(state.content().diagramPrimitives().empty());
}

TEST_F(CanvasStateLineRelationsTests, PromptAndRemovalOfADetachedRelation) {
    NoteNode a = *state.content().node(noteA.id);
    a.markdownContent = QStringLiteral("Intro\ncites: [[Beta]]");
    state.updateNode(a, false);
    const Link relation = makeLink(noteA.id, noteB.id, LinkType::interfile, QStringLiteral("cites"));
    const DiagramPrimitive line = LineLinkConversion::line(relation, {50, 30}, {350, 30});
    state.insertDiagramPrimitive(line);
    EXPECT_EQ(state.relationSourceTitle(line.id), "Alpha");

    ShownToasts toasts(state);
    state.promptRemoveRelationFromNote(line);
    EXPECT_TRUE(toasts.toasts.empty());
    drainEvents();
    ASSERT_EQ(toasts.toasts.size(), 1u);
    const ToastData toast = toasts.toasts[0];
    EXPECT_EQ(toast.message, "Remove relation from note?");
    EXPECT_EQ(toast.style, ToastStyle::info);
    EXPECT_DOUBLE_EQ(toast.duration, 6.0);
    EXPECT_EQ(toast.actionLabel, "Remove");

    toast.action();
    EXPECT_EQ(markdownOf(noteA.id), "Intro");
    EXPECT_EQ(state.content().diagramPrimitive(line.id)->savedRelation, std::nullopt);
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Remove from Note");
    EXPECT_EQ(state.relationSourceTitle(line.id), std::nullopt);

    // No mention left: no prompt.
    state.promptRemoveRelationFromNote(line);
    drainEvents();
    EXPECT_EQ(toasts.toasts.size(), 1u);
}

TEST_F(CanvasStateLineRelationsTests, Helpers) {
    state.content().setLinks({makeLink(noteA.id, noteB.id)});
    state.selectLink(state.content().links()[0].id);
    state.editSession().setActiveLinkEndpointDragID(state.content().links()[0].id);
    state.clearLinkSelection();
    EXPECT_EQ(state.selection().selectedLinkID(), std::nullopt);
    EXPECT_EQ(state.editSession().activeLinkEndpointDragID(), std::nullopt);
    state.requests().setPrimitiveInspectorID(QUuid::createUuid());
    state.closePrimitiveInspector();
    EXPECT_EQ(state.requests().primitiveInspectorID(), std::nullopt);
}

} // namespace
} // namespace vorn
