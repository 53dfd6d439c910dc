#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"

namespace vorn {
namespace {

using testing::makeNode;
using testing::placeNodes;
using testing::recordedKinds;
using Kind = CanvasCRDTOperation::Kind;

DiagramPrimitive makeLine() {
    return DiagramPrimitive::line(QUuid::createUuid(), 0, 0, 10, 10, std::nullopt, std::nullopt,
                                  LineStyle::solid, 2, ArrowheadStyle::none, false, false, std::nullopt);
}

TEST(CanvasStateDiagramPrimitivesTests, AddReplacesInPlaceAndUndoRedoReachTheCRDT) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const DiagramPrimitive first = makeLine();
    const DiagramPrimitive second = makeLine();
    state.insertDiagramPrimitive(first);
    state.insertDiagramPrimitive(second);
    DiagramPrimitive renamed = first;
    renamed.title = "renamed";
    state.addDiagramPrimitive(renamed, "Create Line");
    ASSERT_EQ(state.content().diagramPrimitives().size(), 2u);
    EXPECT_EQ(state.content().diagramPrimitives()[0], renamed);
    EXPECT_EQ(recordedKinds(state), std::vector{Kind::diagramPrimitiveUpsert});
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Create Line");

    state.operations().discardPendingCRDTOperations();
    state.vornUndoManager().undo();
    EXPECT_FALSE(state.content().diagramPrimitive(first.id));
    EXPECT_EQ(state.operations().pendingCRDTOperations(),
              std::vector{CanvasCRDTOperation::diagramPrimitiveDelete(first.id)});

    state.operations().discardPendingCRDTOperations();
    state.vornUndoManager().redo();
    const auto restored = state.content().diagramPrimitive(first.id);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title, "renamed");
    EXPECT_GT(restored->modifiedAt, renamed.modifiedAt);
    EXPECT_EQ(state.content().diagramPrimitives().back().id, first.id); // re-inserted at the end
    EXPECT_EQ(recordedKinds(state), std::vector{Kind::diagramPrimitiveUpsert});
}

TEST(CanvasStateDiagramPrimitivesTests, DeleteClearsSelectionAndUndoPutsItBackAtTheEnd) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const DiagramPrimitive a = makeLine();
    const DiagramPrimitive b = makeLine();
    state.insertDiagramPrimitive(a);
    state.insertDiagramPrimitive(b);
    state.selection().setSelectedDiagramPrimitiveID(a.id);
    state.requests().setIsDiagramPrimitiveContextMenuOpen(true);
    state.requests().setPrimitiveInspectorID(a.id);

    state.deleteDiagramPrimitive(QUuid::createUuid()); // unknown: nothing
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    state.deleteDiagramPrimitive(a.id);
    EXPECT_FALSE(state.content().diagramPrimitive(a.id));
    EXPECT_FALSE(state.selection().selectedDiagramPrimitiveID());
    EXPECT_FALSE(state.requests().isDiagramPrimitiveContextMenuOpen());
    EXPECT_FALSE(state.requests().primitiveInspectorID());
    EXPECT_EQ(state.operations().pendingCRDTOperations(),
              std::vector{CanvasCRDTOperation::diagramPrimitiveDelete(a.id)});
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Delete Diagram");

    state.vornUndoManager().undo();
    ASSERT_EQ(state.content().diagramPrimitives().size(), 2u);
    EXPECT_EQ(state.content().diagramPrimitives()[1].id, a.id);
    state.vornUndoManager().redo();
    EXPECT_FALSE(state.content().diagramPrimitive(a.id));
    EXPECT_EQ(state.operations().pendingCRDTOperations().back(),
              CanvasCRDTOperation::diagramPrimitiveDelete(a.id));
}

TEST(CanvasStateDiagramPrimitivesTests, RawRemoveOnlyClearsWhatNamesTheIdentifier) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const DiagramPrimitive a = makeLine();
    state.insertDiagramPrimitive(a);
    state.insertDiagramPrimitive(a); // replaced, not doubled
    EXPECT_EQ(state.content().diagramPrimitives().size(), 1u);
    const QUuid other = QUuid::createUuid();
    state.selection().setSelectedDiagramPrimitiveID(other);
    state.requests().setIsDiagramPrimitiveContextMenuOpen(true);
    state.removeDiagramPrimitive(other);
    EXPECT_EQ(state.content().diagramPrimitives().size(), 1u);
    EXPECT_FALSE(state.selection().selectedDiagramPrimitiveID());
    state.removeDiagramPrimitive(a.id);
    EXPECT_TRUE(state.content().diagramPrimitives().empty());
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST(CanvasStateDiagramPrimitivesTests, UpdateAndCommitEdit) {
    CanvasState state{vorn::testing::canvasStateServices()};
    DiagramPrimitive a = makeLine();
    a.modifiedAt = Date{0};
    state.insertDiagramPrimitive(a);

    state.updateDiagramPrimitive(makeLine()); // unknown: nothing
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    state.updateDiagramPrimitive(a); // unchanged fields still get a new date and emit
    ASSERT_EQ(state.operations().pendingCRDTOperations().size(), 1u);
    const auto stored = state.content().diagramPrimitive(a.id);
    EXPECT_GT(stored->modifiedAt, Date{0});
    EXPECT_EQ(state.operations().pendingCRDTOperations()[0],
              CanvasCRDTOperation::diagramPrimitiveUpsert(*stored));
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    // A commit of an unchanged primitive records nothing.
    state.operations().discardPendingCRDTOperations();
    state.commitDiagramPrimitiveEdit(*stored, "Rename Diagram");
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    const DiagramPrimitive before = *stored;
    DiagramPrimitive edited = before;
    edited.title = "Title";
    state.replaceDiagramPrimitive(edited);
    state.commitDiagramPrimitiveEdit(before, "Rename Diagram");
    EXPECT_EQ(recordedKinds(state), std::vector{Kind::diagramPrimitiveUpsert});
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Rename Diagram");
    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().diagramPrimitive(a.id)->title, before.title);
    state.vornUndoManager().redo();
    EXPECT_EQ(state.content().diagramPrimitive(a.id)->title, "Title");
    EXPECT_EQ(state.operations().pendingCRDTOperations().size(), 3u);

    state.commitDiagramPrimitiveEdit(makeLine(), "Update Line"); // gone: nothing
    EXPECT_EQ(state.operations().pendingCRDTOperations().size(), 3u);
}

TEST(CanvasStateDiagramPrimitivesTests, GroupAroundSelectedNodesIsPaddedAndSelected) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode n1 = makeNode("a", Rect{{0, 0}, {100, 50}});
    const NoteNode n2 = makeNode("b", Rect{{200, 100}, {50, 50}});
    const NoteNode n3 = makeNode("c", Rect{{900, 900}, {50, 50}});
    placeNodes(state, {n1, n2, n3});
    EXPECT_FALSE(state.content().groupBounds({}));
    EXPECT_FALSE(state.content().groupBounds({QUuid::createUuid()}));
    EXPECT_EQ(state.content().groupBounds({n1.id, n2.id}), (Rect{{-48, -48}, {346, 246}}));

    state.selection().setSelectedNodeIDs({n1.id});
    state.selection().setSelectedNodeID(n2.id);
    testing::SignalCount dismissals(&state.selection(), &CanvasSelection::dismissMarquee);
    state.createGroupFromMarquee("G", Rect{{5000, 5000}, {10, 10}});
    EXPECT_EQ(dismissals.count(), 1);
    ASSERT_EQ(state.content().diagramPrimitives().size(), 1u);
    const DiagramPrimitive& group = state.content().diagramPrimitives()[0];
    EXPECT_EQ(group.kind, DiagramPrimitiveKind::group);
    EXPECT_EQ(group.bounds, (Rect{{-48, -48}, {346, 246}}));
    EXPECT_EQ(group.title, "G");
    EXPECT_DOUBLE_EQ(group.strokeWidth, 1.5);
    EXPECT_DOUBLE_EQ(group.fillOpacity, 0.06);
    EXPECT_FALSE(group.color);
    EXPECT_EQ(state.selection().selectedDiagramPrimitiveID(), group.id);
    EXPECT_FALSE(state.selection().selectedNodeID());
    EXPECT_TRUE(state.selection().selectedNodeIDs().isEmpty());
    EXPECT_EQ(state.vornUndoManager().undoActionName(), "Create Group");

    // Nothing selected: exactly the marquee, without padding.
    state.createGroupFromMarquee("M", Rect{{10, 20}, {30, 40}});
    EXPECT_EQ(dismissals.count(), 2);
    EXPECT_EQ(state.content().diagramPrimitives().back().bounds, (Rect{{10, 20}, {30, 40}}));

    // A selection of nodes that are gone creates nothing but still dismisses.
    state.selection().setSelectedNodeIDs({QUuid::createUuid()});
    state.createGroupFromMarquee("X", Rect{{0, 0}, {1, 1}});
    EXPECT_EQ(state.content().diagramPrimitives().size(), 2u);
    EXPECT_EQ(dismissals.count(), 3);
}

} // namespace
} // namespace vorn
