#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"

#include "CanvasStateServicesTestSupport.h"
#include "Vorn/Canvas/Handlers/SelectedInkDragHandler.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace vorn;

InkStroke dragStroke(const QString& id, Point from, Point to) {
    InkStroke s;
    s.id = id;
    s.width = 2;
    s.toolType = QStringLiteral("pen");
    for (int i = 0; i < 4; ++i)
        s.samples.push_back({from + (to - from) * (i / 3.0), 0.5f});
    return s;
}

QCoro::Task<QString> noRecognition(std::vector<InkStroke>, Rect) {
    co_return QString();
}

// Strokes a and b selected, c not; an excerpt over "b".
struct DragCanvas {
    CanvasState state{vorn::testing::canvasStateServices()};
    bool owned = false;
    SelectedInkDragHandler handler{state, noRecognition, &owned};
    Excerpt anchor;
    DragCanvas() {
        state.metalRuntime().setInkSync(InkSyncContract::fromSnapshot({dragStroke("a", {0, 0}, {10, 0}),
                                                                       dragStroke("b", {0, 20}, {10, 20}),
                                                                       dragStroke("c", {0, 40}, {10, 40})}));
        state.metalRuntime().reloadInk(false);
        anchor.id = QUuid::createUuid();
        anchor.strokeIDs = {"b"};
        anchor.bounds = Rect(0, 20, 10, 1);
        state.content().setAnnotationAnchors({anchor});
        InkSelectionHandler(state).applySelection({"a"}, {}, {}, {{-1, -1}, {11, -1}, {11, 1}});
        state.operations().discardPendingCRDTOperations();
    }
    Point first(const QString& id) const {
        const InkStore& store = state.metalRuntime().inkStore();
        return store.strokes()[*store.indexOf(id)]->samples[0].point;
    }
    void drag(Point by, std::optional<VornUndoAction> companion = std::nullopt) {
        owned = true;
        handler.beginDrag();
        handler.moveDrag(by);
        InkSelectionHandler(state).translateSelection(by);
        handler.settle(by);
        QCoro::waitFor(handler.finishDrag(Point{500, 500}, true, std::move(companion)));
    }
    std::size_t strokeOperations() const {
        return std::size_t(
            std::ranges::count_if(state.operations().pendingCRDTOperations(),
                                  [](const CanvasCRDTOperation& op) { return op.isStrokeOperation(); }));
    }
};

TEST(SelectedInkDragHandlerTests, DraggingInkIsOneMoveInkStepThatUndoesAndRedoes) {
    DragCanvas c;
    // The selection completed "a"; the excerpt joins through "b" only when selected.
    InkSelectionHandler(c.state).applySelection({"a", "b"}, {}, {}, {{-1, -1}, {11, -1}, {11, 21}});
    c.drag({5, 3});
    EXPECT_FALSE(c.owned);
    EXPECT_EQ(c.first("a"), (Point{5, 3}));
    EXPECT_EQ(c.first("b"), (Point{5, 23}));
    EXPECT_EQ(c.first("c"), (Point{0, 40}));
    EXPECT_EQ(c.state.content().annotationAnchorList()[0].bounds.origin, (Point{5, 23}));
    EXPECT_EQ(c.state.vornUndoManager().undoActionName(), "Move Ink");
    EXPECT_EQ(c.state.selection().modifierGestureState().selectedLassoPathWorld.front(), (Point{4, 2}));

    c.state.operations().discardPendingCRDTOperations();
    c.state.vornUndoManager().undo();
    EXPECT_EQ(c.first("a"), (Point{0, 0}));
    EXPECT_EQ(c.first("b"), (Point{0, 20}));
    EXPECT_EQ(c.state.content().annotationAnchorList()[0].bounds.origin, (Point{0, 20}));
    EXPECT_EQ(c.state.selection().modifierGestureState().selectedLassoPathWorld.front(), (Point{-1, -1}));
    EXPECT_EQ(c.strokeOperations(), 2u);
    // The contract follows the store.
    EXPECT_EQ(c.state.metalRuntime().inkSync().strokes.at("a").samples[0].x, 0);
    c.state.vornUndoManager().redo();
    EXPECT_EQ(c.first("a"), (Point{5, 3}));
}

TEST(SelectedInkDragHandlerTests, TextMarksMakeItMoveSelectionAndCompanionsNameTheStep) {
    DragCanvas c;
    Mark text = Mark::typedText(QStringLiteral("hello"), Point{0, 0});
    c.state.content().setMarks({text});
    InkSelectionHandler(c.state).applySelection({"a"}, {}, {text.id}, {});
    c.drag({0, 10});
    EXPECT_EQ(c.state.content().mark(text.id)->position, (Point{0, 10}));
    EXPECT_EQ(c.state.vornUndoManager().undoActionName(), "Move Selection");
    c.state.vornUndoManager().undo();
    EXPECT_EQ(c.state.content().mark(text.id)->position, (Point{0, 0}));

    DragCanvas n;
    int companionUndos = 0;
    n.drag({1, 1}, VornUndoAction{"Move Node", std::nullopt, nullptr, [&] { ++companionUndos; }, [] {}});
    EXPECT_EQ(n.state.vornUndoManager().undoActionName(), "Move Node");
    n.state.vornUndoManager().undo();
    EXPECT_EQ(companionUndos, 1);
    EXPECT_EQ(n.first("a"), (Point{0, 0}));
}

TEST(SelectedInkDragHandlerTests, ZeroDragPushesNothingAndSettlingTwiceMovesOnce) {
    DragCanvas c;
    c.drag({0, 0});
    EXPECT_FALSE(c.state.vornUndoManager().canUndo());

    DragCanvas twice;
    twice.owned = true;
    twice.handler.beginDrag();
    twice.handler.moveDrag({4, 0});
    twice.handler.settle({4, 0});
    twice.handler.settle({4, 0});
    QCoro::waitFor(twice.handler.finishDrag(std::nullopt, false, std::nullopt));
    EXPECT_EQ(twice.first("a"), (Point{4, 0}));
}

TEST(SelectedInkDragHandlerTests, AnExcerptDeletedDuringTheDragKeepsItsInkInPlace) {
    DragCanvas c;
    InkSelectionHandler(c.state).applySelection({"a", "b"}, {}, {}, {});
    c.owned = true;
    c.handler.beginDrag();
    c.handler.moveDrag({7, 0});
    c.state.content().setAnnotationAnchors({});
    c.handler.settle({7, 0});
    QCoro::waitFor(c.handler.finishDrag(std::nullopt, false, std::nullopt));
    EXPECT_EQ(c.first("a"), (Point{7, 0}));
    EXPECT_EQ(c.first("b"), (Point{0, 20}));
}

TEST(SelectedInkDragHandlerTests, CancelEndsTheTransactionAndTakesBackASettledMove) {
    DragCanvas c;
    c.owned = true;
    c.handler.beginDrag();
    c.handler.moveDrag({3, 3});
    c.handler.cancelDrag();
    EXPECT_FALSE(c.owned);
    EXPECT_FALSE(c.state.metalRuntime().inkStore().isDragging());
    EXPECT_EQ(c.first("a"), (Point{0, 0}));
    EXPECT_FALSE(c.state.vornUndoManager().canUndo());

    // After the settle the move was published: a cancel reverts it.
    Mark text = Mark::typedText(QStringLiteral("t"), Point{50, 50});
    c.state.content().setMarks({text});
    InkSelectionHandler(c.state).applySelection({"a"}, {}, {text.id}, {{0, 0}, {1, 0}, {1, 1}});
    c.owned = true;
    c.handler.beginDrag();
    c.handler.moveDrag({3, 3});
    InkSelectionHandler(c.state).translateSelection({3, 3});
    c.handler.settle({3, 3});
    EXPECT_EQ(c.first("a"), (Point{3, 3}));
    c.state.operations().discardPendingCRDTOperations();
    c.handler.cancelDrag();
    EXPECT_FALSE(c.owned);
    EXPECT_FALSE(c.handler.isSettled());
    EXPECT_EQ(c.first("a"), (Point{0, 0}));
    EXPECT_EQ(c.state.content().mark(text.id)->position, (Point{50, 50}));
    EXPECT_EQ(c.state.selection().modifierGestureState().selectedLassoPathWorld.front(), (Point{0, 0}));
    EXPECT_EQ(c.strokeOperations(), 1u);
    EXPECT_EQ(c.state.metalRuntime().inkSync().strokes.at("a").samples[0].x, 0);
    EXPECT_FALSE(c.state.vornUndoManager().canUndo());
    // A later drag settles again and gets its own step.
    c.drag({1, 0});
    EXPECT_EQ(c.state.vornUndoManager().undoActionName(), "Move Selection");
}

TEST(SelectedInkDragHandlerTests, ADropOntoANoteGoesToTheNoteFlow) {
    DragCanvas c;
    NoteNode note;
    note.id = QUuid::createUuid();
    note.bounds = Rect(400, 400, 200, 200);
    c.state.content().setNodes({note});
    int drops = 0;
    c.handler.dropOntoNote = [&](std::vector<InkStroke> dropped, NoteNode node, std::vector<InkStroke> before,
                                 SelectedInkDragHandler::Recognize) -> QCoro::Task<bool> {
        ++drops;
        EXPECT_EQ(dropped.size(), 1u);
        EXPECT_EQ(node.id, note.id);
        EXPECT_EQ(before.size(), 3u);
        co_return true;
    };
    c.drag({2, 2});
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(c.state.vornUndoManager().canUndo()); // the note flow records its own step
}

} // namespace
