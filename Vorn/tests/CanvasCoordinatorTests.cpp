#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"

#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"

#include "CanvasCoordinatorTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::bowedLine;
using testing::commitInk;
using testing::penStroke;
using testing::storeOrder;

template <class Event>
CanvasInputRuntimeOutput penEvent(Event event) {
    return CanvasInputRuntimeOutput::presentation(CanvasInputPresentationEvent{std::move(event)});
}

StrokeGeometry::Sample coordinatorSample(Point p, std::int64_t tMs = 0) {
    StrokeGeometry::Sample s;
    s.point = p;
    s.pressure = 0.6f;
    s.tMs = tMs;
    return s;
}

// A canvas of an open Vault with its coordinator wired to the canvas's
// runtime, as the canvas view host wires them.
class CanvasCoordinatorTests : public testing::CanvasCoordinatorFixture {
protected:
    CanvasCoordinatorTests() : CanvasCoordinatorFixture(QStringLiteral("idea")) {}
    void SetUp() override {
        CanvasCoordinatorFixture::SetUp();
        state->operations().discardPendingCRDTOperations();
    }

    // An effect that would disturb typed writing waits until the writing is
    // finished; the helper lets that finish and the replay happen.
    void effect(const CanvasInputEffect& e) {
        coord->handle(CanvasInputRuntimeOutput::effect(e));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !coord->writingActionTask; }, 3000));
    }

    // A pen stroke through the runtime, from its first to its last point.
    void drawWith(DrawingTool tool, const std::vector<Point>& points, bool cancel = false) {
        using P = CanvasInputPresentationEvent;
        runtime().handle(penEvent(P::PencilBegan{coordinatorSample(points.front()), tool}));
        for (std::size_t i = 1; i < points.size(); ++i)
            runtime().handle(penEvent(P::PencilMoved{coordinatorSample(points[i], std::int64_t(8 * i))}));
        if (cancel)
            runtime().handle(penEvent(P::PencilCancelled{}));
        else
            runtime().handle(penEvent(P::PencilEnded{}));
    }
    std::vector<QString> undoNames() {
        std::vector<QString> names;
        VornUndoManager& undo = state->vornUndoManager();
        while (undo.canUndo()) {
            names.push_back(undo.undoActionName().value_or(QString()));
            undo.undo();
        }
        while (undo.canRedo())
            undo.redo();
        return names;
    }
    std::vector<CanvasCRDTOperation::Kind> strokeOps() const {
        std::vector<CanvasCRDTOperation::Kind> kinds;
        for (const auto& op : state->operations().pendingCRDTOperations())
            if (op.isStrokeOperation())
                kinds.push_back(op.kind());
        return kinds;
    }
    // An ink mark over the given strokes, put on the canvas directly.
    Mark placeInkMark(const std::vector<QString>& strokeIDs) {
        Mark mark = Mark::strokes(QUuid::createUuid());
        std::map<QString, QUuid> membership;
        for (const QString& id : strokeIDs)
            membership.emplace(id, mark.id);
        state->replaceMarks({mark}, membership, {});
        state->operations().discardPendingCRDTOperations();
        return mark;
    }
};

// ---- Construction and the ink path

TEST_F(CanvasCoordinatorTests, ConstructionBindsTheTutorialCanvasAndMirrorsUndoAvailability) {
    EXPECT_EQ(onboarding.bound, std::vector<CanvasState*>{state.get()});
    EXPECT_FALSE(tools->canUndo());
    drawWith(DrawingTool::pen, bowedLine({500, 500}, {600, 520}));
    drain();
    EXPECT_TRUE(tools->canUndo());
    EXPECT_FALSE(tools->canRedo());
    state->vornUndoManager().undo();
    drain();
    EXPECT_FALSE(tools->canUndo());
    EXPECT_TRUE(tools->canRedo());
}

TEST_F(CanvasCoordinatorTests, ADrawnStrokeIsOneDrawStrokeStepTaggedWithItsIdThatUndoesAndRedoes) {
    drawWith(DrawingTool::pen, bowedLine({500, 500}, {600, 520}));
    ASSERT_EQ(runtime().inkStore().strokes().size(), 1u);
    const QString id = runtime().inkStore().strokes().front().id();
    EXPECT_EQ(strokeOps(), std::vector<CanvasCRDTOperation::Kind>{CanvasCRDTOperation::Kind::strokeUpsert});
    VornUndoManager& undo = state->vornUndoManager();
    EXPECT_EQ(undo.undoActionName(), "Draw Stroke");
    EXPECT_EQ(undo.undoActionTag(), id);
    // The tutorial hears of the writing with the stroke's sample box.
    ASSERT_EQ(onboarding.events.size(), 1u);
    const auto* written = onboarding.events[0].first.as<OnboardingEvent::InkWritten>();
    ASSERT_TRUE(written);
    ASSERT_TRUE(written->bounds);
    EXPECT_DOUBLE_EQ(written->bounds->minX(), 500);
    EXPECT_DOUBLE_EQ(written->bounds->maxX(), 600);
    EXPECT_EQ(onboarding.events[0].second, state->currentCanvasPath());
    EXPECT_TRUE(analytics.events.empty());

    state->operations().discardPendingCRDTOperations();
    undo.undo();
    EXPECT_TRUE(storeOrder(*state).empty());
    EXPECT_EQ(strokeOps(), std::vector<CanvasCRDTOperation::Kind>{CanvasCRDTOperation::Kind::strokeDelete});
    undo.redo();
    EXPECT_EQ(storeOrder(*state), std::vector<QString>{id});
    EXPECT_EQ(undoNames(), std::vector<QString>{"Draw Stroke"});
}

TEST_F(CanvasCoordinatorTests, StrokesThatBecomeLinksReportTheirLinkTypeAndLeaveNoInkStep) {
    const NoteNode left = testing::makeNode(QStringLiteral("Left"), Rect(0, 0, 120, 80));
    const NoteNode right = testing::makeNode(QStringLiteral("Right"), Rect(400, 0, 120, 80));
    testing::placeNodes(*state, {left, right});
    struct Row {
        const char* name;
        Point from, to;
        QString linkType;
    };
    const std::vector<Row> rows{
        {"node to node", {110, 40}, {410, 45}, QStringLiteral("interfile")},
        {"node to empty canvas", {100, 60}, {260, 300}, QStringLiteral("dangling")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        analytics.events.clear();
        state->operations().discardPendingCRDTOperations();
        const std::size_t linksBefore = state->content().links().size();
        drawWith(DrawingTool::pen, bowedLine(row.from, row.to));
        EXPECT_EQ(state->content().links().size(), linksBefore + 1);
        ASSERT_EQ(analytics.events.size(), 1u);
        EXPECT_EQ(analytics.events[0].first, "canvas_link_created");
        EXPECT_EQ(analytics.events[0].second, (QVariantMap{{QStringLiteral("link_type"), row.linkType}}));
        EXPECT_TRUE(strokeOps().empty());
        EXPECT_TRUE(storeOrder(*state).empty());
        EXPECT_EQ(state->vornUndoManager().undoActionName(), "Create Link");
    }
    EXPECT_EQ(undoNames(), (std::vector<QString>{"Create Link", "Create Link"}));
}

TEST_F(CanvasCoordinatorTests, AChangeWithoutIntentOrWithSeveralMutationsSkipsLinkDetection) {
    const NoteNode left = testing::makeNode(QStringLiteral("Left"), Rect(0, 0, 120, 80));
    testing::placeNodes(*state, {left});
    // A stroke from the node out: drawn, it would be a dangling link.
    const InkStroke out = penStroke("out", {100, 60}, {260, 300});
    const InkStroke other = penStroke("other", {700, 700}, {760, 720});
    struct Row {
        const char* name;
        InkStoreChange change;
    };
    InkStoreChange noIntent;
    noIntent.mutations = {InkMutation::upsert(SharedInkStroke(out), std::nullopt)};
    InkStoreChange two;
    two.mutations = {InkMutation::upsert(SharedInkStroke(out), std::nullopt),
                     InkMutation::upsert(SharedInkStroke(other), std::nullopt)};
    two.undoIntent = InkUndoIntent{InkUndoAction::drawStroke, {}, two.mutations};
    for (const Row& row : {Row{"no intent", noIntent}, Row{"two mutations", two}}) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(coord->handleInkChanged(row.change));
        EXPECT_TRUE(state->content().links().empty());
        state->operations().discardPendingCRDTOperations();
        coord->handleInkChange(row.change);
        EXPECT_TRUE(state->content().links().empty());
        EXPECT_EQ(strokeOps().size(), row.change.mutations.size());
    }
    // Only the change with an intent left a step.
    EXPECT_EQ(undoNames(), std::vector<QString>{"Draw Stroke"});
}

TEST_F(CanvasCoordinatorTests, ACommittedEraseIsOneEditInkStepThatBringsBackTheStrokesAndTheirMark) {
    commitInk(*state, {penStroke("a", {145, 100}, {155, 100}), penStroke("b", {145, 140}, {155, 140})});
    const Mark mark = placeInkMark({"a", "b"});
    drawWith(DrawingTool::eraser, bowedLine({150, 80}, {150, 160}, 8));
    EXPECT_TRUE(storeOrder(*state).empty());
    EXPECT_FALSE(state->content().mark(mark.id)); // left without strokes
    EXPECT_FALSE(coord->erasingMarksBefore);
    EXPECT_FALSE(coord->erasingExcerptsBefore);
    EXPECT_FALSE(state->overlayState().eraserPreview());
    EXPECT_EQ(undoNames(), std::vector<QString>{"Edit Ink"});

    state->vornUndoManager().undo();
    EXPECT_EQ(storeOrder(*state), (std::vector<QString>{"a", "b"}));
    ASSERT_TRUE(state->content().mark(mark.id));
    EXPECT_EQ(state->content().strokeIDsForMark(mark.id), (QStringList{"a", "b"}));
    state->vornUndoManager().redo();
    EXPECT_TRUE(storeOrder(*state).empty());
    EXPECT_FALSE(state->content().mark(mark.id));
}

TEST_F(CanvasCoordinatorTests, ACancelledEraseRestoresTheMarksAndExcerptsItPruned) {
    commitInk(*state, {penStroke("a", {145, 100}, {155, 100})});
    const Mark mark = placeInkMark({"a"});
    const NoteNode note = testing::makeNode(QStringLiteral("Note"), Rect(600, 0, 120, 80));
    testing::placeNodes(*state, {note});
    Excerpt excerpt = Excerpt::make(QUuid::createUuid(), {"a"}, Rect(100, 90, 100, 20), QStringLiteral("x"),
                                    note.id, std::nullopt, Date::now());
    state->content().setAnnotationAnchors({excerpt});
    state->operations().discardPendingCRDTOperations();

    drawWith(DrawingTool::eraser, bowedLine({150, 80}, {150, 120}, 6), true);
    EXPECT_EQ(storeOrder(*state), std::vector<QString>{"a"});
    ASSERT_TRUE(state->content().mark(mark.id));
    EXPECT_EQ(state->content().strokeIDsForMark(mark.id), QStringList{"a"});
    ASSERT_EQ(state->content().annotationAnchorList().size(), 1u);
    EXPECT_EQ(state->content().annotationAnchorList()[0].strokeIDs, QSet<QString>{"a"});
    EXPECT_FALSE(coord->erasingMarksBefore);
    EXPECT_FALSE(state->overlayState().eraserPreview());
    EXPECT_FALSE(state->vornUndoManager().canUndo());
}

TEST_F(CanvasCoordinatorTests, AHandlerOwnedInkChangeEmitsAndPrunesButLeavesUndoAndExcerptsAlone) {
    commitInk(*state, {penStroke("a", {100, 100}, {200, 100}), penStroke("b", {100, 140}, {200, 140})});
    const Mark mark = placeInkMark({"a"});
    const NoteNode note = testing::makeNode(QStringLiteral("Note"), Rect(600, 0, 120, 80));
    testing::placeNodes(*state, {note});
    const Excerpt excerpt = Excerpt::make(QUuid::createUuid(), {"a", "b"}, Rect(100, 90, 100, 60),
                                          QStringLiteral("x"), note.id, std::nullopt, Date::now());
    state->content().setAnnotationAnchors({excerpt});
    state->operations().discardPendingCRDTOperations();

    coord->isHandlerOwnedInkTransaction = true;
    const std::vector<InkMutation> deletion{InkMutation::deletion(QStringLiteral("a"))};
    runtime().applyInkMutations(deletion);
    InkStoreChange change;
    change.mutations = deletion;
    change.undoIntent = InkUndoIntent{InkUndoAction::moveInk, {}, deletion};
    coord->handleInkChange(change);
    EXPECT_EQ(strokeOps(), std::vector<CanvasCRDTOperation::Kind>{CanvasCRDTOperation::Kind::strokeDelete});
    EXPECT_FALSE(state->content().mark(mark.id));
    EXPECT_EQ(state->content().annotationAnchorList()[0].strokeIDs, (QSet<QString>{"a", "b"}));
    EXPECT_FALSE(state->vornUndoManager().canUndo());

    // Without the handler the excerpt follows the ink.
    coord->isHandlerOwnedInkTransaction = false;
    coord->handleInkChange(change);
    EXPECT_EQ(state->content().annotationAnchorList()[0].strokeIDs, QSet<QString>{"b"});
    EXPECT_EQ(undoNames(), std::vector<QString>{"Edit Ink"});
}

TEST_F(CanvasCoordinatorTests, ViewportAndEraserPreviewOutputsAreMirroredIntoTheSharedState) {
    runtime().setViewport(2, Point{30, -40});
    EXPECT_DOUBLE_EQ(state->viewport().zoomScale(), 2);
    EXPECT_EQ(state->viewport().panOffset(), (Size{30, -40}));
    coord->handle(CanvasMetalRuntimeOutput{CanvasMetalRuntimeOutput::EraserPreviewChanged{{5, 6}, 7}});
    EXPECT_EQ(state->overlayState().eraserPreview(), (EraserPreview{{5, 6}, 7}));
    coord->handle(CanvasMetalRuntimeOutput{CanvasMetalRuntimeOutput::EraserPreviewEnded{}});
    EXPECT_FALSE(state->overlayState().eraserPreview());
}

TEST_F(CanvasCoordinatorTests, StartingAZoomDropsHeldBackGesturesAndKeepsCommandsInOrder) {
    std::vector<int> ran;
    using A = CanvasCoordinator::PendingWritingAction;
    const auto gesture =
        A::gesture(CanvasInputPresentationEvent{CanvasInputPresentationEvent::PencilEnded{}});
    coord->pendingWritingActions = {A::command([&] { ran.push_back(1); }), gesture,
                                    A::command([&] { ran.push_back(2); }), gesture};
    coord->handle(CanvasMetalRuntimeOutput{CanvasMetalRuntimeOutput::ViewportZoomGestureChanged{true}});
    ASSERT_EQ(coord->pendingWritingActions.size(), 2u);
    for (const auto& action : coord->pendingWritingActions) {
        ASSERT_TRUE(action.asCommand());
        action.asCommand()->run();
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(state->viewport().isZoomGestureActive());
    coord->handle(CanvasMetalRuntimeOutput{CanvasMetalRuntimeOutput::ViewportZoomGestureChanged{false}});
    EXPECT_FALSE(state->viewport().isZoomGestureActive());
}

TEST_F(CanvasCoordinatorTests, EditedAnnotationTextReachesOnlyTheExcerptOfItsOwnNode) {
    const NoteNode note = testing::makeNode(QStringLiteral("Note"), Rect(600, 0, 120, 80));
    const NoteNode other = testing::makeNode(QStringLiteral("Other"), Rect(900, 0, 120, 80));
    testing::placeNodes(*state, {note, other});
    const Excerpt excerpt = Excerpt::make(QUuid::createUuid(), {}, Rect(100, 90, 100, 20),
                                          QStringLiteral("old"), note.id, std::nullopt, Date::now());
    state->content().setAnnotationAnchors({excerpt});
    struct Row {
        const char* name;
        QVariantMap userInfo;
        QString expected;
    };
    const QString a = QStringLiteral("anchorID"), t = QStringLiteral("text"), n = QStringLiteral("nodeID");
    const std::vector<Row> rows{
        {"anchor missing", {{t, QStringLiteral("x")}}, QStringLiteral("old")},
        {"anchor as text", {{a, excerpt.id.toString()}, {t, QStringLiteral("x")}}, QStringLiteral("old")},
        {"text missing", {{a, excerpt.id}}, QStringLiteral("old")},
        {"another node's copy",
         {{a, excerpt.id}, {t, QStringLiteral("x")}, {n, other.id}},
         QStringLiteral("old")},
        {"its own node", {{a, excerpt.id}, {t, QStringLiteral("new")}, {n, note.id}}, QStringLiteral("new")},
        {"no node given", {{a, excerpt.id}, {t, QStringLiteral("newer")}}, QStringLiteral("newer")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        emit state->annotationTextEdited(row.userInfo);
        drain();
        EXPECT_EQ(state->content().annotationAnchorList()[0].ocrText, row.expected);
    }
    EXPECT_EQ(state->content().annotationAnchorList()[0].rendersText, true);
}

TEST_F(CanvasCoordinatorTests, CallbacksInstalledOnTheCanvasDoNothingOnceTheCoordinatorIsGone) {
    tools->selectTool(DrawingTool::text);
    coord->endpointTextReturnTool = DrawingTool::pen;
    // The view host detaches the runtime from a coordinator it releases.
    runtime().outputHandler = {};
    coord.reset();
    state->onMarkTextEditFinished();
    state->onWriteAtLinkRequested(QUuid::createUuid());
    emit state->annotationTextEdited(
        {{QStringLiteral("anchorID"), QUuid::createUuid()}, {QStringLiteral("text"), QStringLiteral("x")}});
    state->vornUndoManager().push(VornUndoAction{QStringLiteral("Step"), std::nullopt, {}, [] {}, [] {}});
    drain();
    EXPECT_EQ(tools->currentTool(), DrawingTool::text);
    EXPECT_FALSE(tools->canUndo());
}

// ---- Effect execution

TEST_F(CanvasCoordinatorTests, SelectionEffectsSelectOneKindAndClearTheOthers) {
    const NoteNode node = testing::makeNode(QStringLiteral("Node"), Rect(0, 0, 120, 80));
    const NoteNode node2 = testing::makeNode(QStringLiteral("Node 2"), Rect(400, 0, 120, 80));
    testing::placeNodes(*state, {node, node2});
    const Link link = testing::makeLink(node.id, node2.id);
    state->content().setLinks({link});
    const Mark text = Mark::typedText(QStringLiteral("hi"), {300, 300});
    state->markStore().addMark(text);
    const QUuid primitive = QUuid::createUuid();
    const auto everySelection = [&] {
        state->selection().setSelectedNodeID(node.id);
        state->selection().setSelectedNodeIDs({node.id, node2.id});
        state->selection().setSelectedLinkID(link.id);
        state->selection().setSelectedDiagramPrimitiveID(primitive);
        state->selection().setSelectedMarkID(text.id);
    };
    everySelection();
    effect(CanvasInputEffects::selectNode(node2.id));
    EXPECT_EQ(state->selection().selectedNodeID(), node2.id);
    EXPECT_TRUE(state->selection().selectedNodeIDs().isEmpty());
    EXPECT_FALSE(state->selection().selectedLinkID());
    EXPECT_FALSE(state->selection().selectedDiagramPrimitiveID());
    EXPECT_FALSE(state->selection().selectedMarkID());

    everySelection();
    effect(CanvasInputEffects::selectLink(link.id));
    EXPECT_EQ(state->selection().selectedLinkID(), link.id);
    EXPECT_FALSE(state->selection().selectedNodeID());
    EXPECT_TRUE(state->selection().selectedNodeIDs().isEmpty());
    EXPECT_FALSE(state->selection().selectedDiagramPrimitiveID());
    EXPECT_FALSE(state->selection().selectedMarkID());

    everySelection();
    effect(CanvasInputEffects::selectPrimitive(primitive));
    EXPECT_EQ(state->selection().selectedDiagramPrimitiveID(), primitive);
    EXPECT_FALSE(state->selection().selectedNodeID());
    EXPECT_FALSE(state->selection().selectedLinkID());
    EXPECT_FALSE(state->selection().selectedMarkID());

    everySelection();
    effect(CanvasInputEffects::selectMark(text.id));
    EXPECT_EQ(state->selection().selectedMarkID(), text.id);
    EXPECT_FALSE(state->selection().selectedNodeID());
    EXPECT_FALSE(state->selection().selectedLinkID());
    EXPECT_FALSE(state->selection().selectedDiagramPrimitiveID());

    everySelection();
    effect(CanvasInputEffects::clearSelection());
    EXPECT_FALSE(state->selection().selectedNodeID());
    EXPECT_TRUE(state->selection().selectedNodeIDs().isEmpty());
    EXPECT_FALSE(state->selection().selectedLinkID());
    EXPECT_FALSE(state->selection().selectedDiagramPrimitiveID());
    EXPECT_FALSE(state->selection().selectedMarkID());
}

TEST_F(CanvasCoordinatorTests, TypedTextMarksAreMadeEditedAndCommittedAsOneCreateTextStep) {
    effect(CanvasInputEffects::createTextMark({300, 200}));
    ASSERT_EQ(state->content().marks().size(), 1u);
    const QUuid id = state->content().marks()[0].id;
    EXPECT_EQ(state->editSession().editingMarkID(), id);
    EXPECT_EQ(state->selection().selectedMarkID(), id);
    ASSERT_TRUE(state->editSession().markTextDraft);
    state->editSession().markTextDraft->text = QStringLiteral("Hello");

    // Selecting the mark being edited keeps the edit open.
    effect(CanvasInputEffects::selectMark(id));
    EXPECT_EQ(state->editSession().editingMarkID(), id);
    // Selecting something else commits it.
    effect(CanvasInputEffects::clearSelection());
    EXPECT_FALSE(state->editSession().editingMarkID());
    EXPECT_EQ(state->content().mark(id)->text, QString("Hello"));
    EXPECT_EQ(undoNames(), std::vector<QString>{"Create Text"});
    state->vornUndoManager().undo();
    EXPECT_FALSE(state->content().mark(id));
    state->vornUndoManager().redo();
    EXPECT_EQ(state->content().mark(id)->text, QString("Hello"));

    // Opening it again and changing the text is "Edit Text"; emptying a new one removes it without a step.
    effect(CanvasInputEffects::openMark(id));
    EXPECT_EQ(state->editSession().editingMarkID(), id);
    state->editSession().markTextDraft->text = QStringLiteral("Hello there");
    effect(CanvasInputEffects::selectMark(QUuid::createUuid()));
    EXPECT_EQ(state->content().mark(id)->text, QString("Hello there"));
    effect(CanvasInputEffects::createTextMark({700, 200}));
    const QUuid blank = state->editSession().editingMarkID().value();
    effect(CanvasInputEffects::clearSelection());
    EXPECT_FALSE(state->content().mark(blank));
    EXPECT_EQ(undoNames(), (std::vector<QString>{"Edit Text", "Create Text"}));
}

TEST_F(CanvasCoordinatorTests, TextAtALinkEndSwitchesToTheTextToolAndReturnsOnlyIfItIsStillSelected) {
    const NoteNode node = testing::makeNode(QStringLiteral("Node"), Rect(0, 0, 120, 80));
    const NoteNode node2 = testing::makeNode(QStringLiteral("Node 2"), Rect(400, 0, 120, 80));
    testing::placeNodes(*state, {node, node2});
    const Link dangling = Link::make(QUuid::createUuid(), node.id, std::nullopt, Point{300, 300},
                                     std::nullopt, std::nullopt, LinkType::dangling);
    const Link joined = testing::makeLink(node.id, node2.id);
    state->content().setLinks({dangling, joined});
    tools->selectTool(DrawingTool::pen);

    effect(CanvasInputEffects::createTextMarkAtLink(joined.id));
    EXPECT_EQ(tools->currentTool(), DrawingTool::pen);
    EXPECT_FALSE(coord->endpointTextReturnTool);
    EXPECT_TRUE(state->content().marks().empty());

    for (const bool switchAway : {false, true}) {
        SCOPED_TRACE(switchAway ? "tool changed meanwhile" : "text tool still selected");
        if (switchAway) {
            const Link again = Link::make(QUuid::createUuid(), node2.id, std::nullopt, Point{700, 300},
                                          std::nullopt, std::nullopt, LinkType::dangling);
            auto links = state->content().links();
            links.push_back(again);
            state->content().setLinks(links);
            effect(CanvasInputEffects::createTextMarkAtLink(again.id));
        } else {
            effect(CanvasInputEffects::createTextMarkAtLink(dangling.id));
        }
        ASSERT_TRUE(state->editSession().editingMarkID());
        const QUuid markID = *state->editSession().editingMarkID();
        EXPECT_EQ(tools->currentTool(), DrawingTool::text);
        EXPECT_EQ(coord->endpointTextReturnTool, DrawingTool::pen);
        const auto pointing = std::ranges::find(state->content().links(), markID, &Link::targetMarkID);
        EXPECT_NE(pointing, state->content().links().end());
        if (switchAway)
            tools->selectTool(DrawingTool::marker);
        state->editSession().markTextDraft->text = QStringLiteral("note");
        effect(CanvasInputEffects::clearSelection());
        EXPECT_FALSE(coord->endpointTextReturnTool);
        EXPECT_EQ(tools->currentTool(), switchAway ? DrawingTool::marker : DrawingTool::pen);
        tools->selectTool(DrawingTool::pen);
    }
}

TEST_F(CanvasCoordinatorTests, OpeningANodeEditorClosesTheOtherEditorsUnlessTheNodeCannotBeEdited) {
    NoteNode note = testing::makeNode(QStringLiteral("Note"), Rect(0, 0, 120, 80), QStringLiteral("Note.md"));
    NoteNode broken =
        testing::makeNode(QStringLiteral("Broken"), Rect(200, 0, 120, 80), QStringLiteral("Gone.md"));
    broken.isBrokenRef = true;
    NoteNode syncing =
        testing::makeNode(QStringLiteral("Later"), Rect(400, 0, 120, 80), QStringLiteral("Later.md"));
    syncing.isAwaitingSync = true;
    testing::placeNodes(*state, {note, broken, syncing});
    testing::ShownToasts toasts(*state, toastManager);
    state->requests().setPrimitiveInspectorID(QUuid::createUuid());
    state->selection().setSelectedLinkID(QUuid::createUuid());

    effect(CanvasInputEffects::openNodeEditor(QUuid::createUuid()));
    effect(CanvasInputEffects::openNodeEditor(broken.id));
    EXPECT_TRUE(state->requests().showBrokenRefAlert());
    EXPECT_EQ(state->requests().brokenRefNode()->id, broken.id);
    effect(CanvasInputEffects::openNodeEditor(syncing.id));
    EXPECT_EQ(toasts.messages(), std::vector<QString>{"Later is still syncing"});
    EXPECT_FALSE(state->editSession().isMarkdownEditorOpen());
    EXPECT_EQ(vaultCoordinator.closedEditors, 0);

    effect(CanvasInputEffects::openNodeEditor(note.id));
    EXPECT_TRUE(state->editSession().isMarkdownEditorOpen());
    EXPECT_EQ(state->editSession().editingNode()->id, note.id);
    EXPECT_EQ(vaultCoordinator.closedEditors, 1);
    EXPECT_FALSE(state->selection().selectedLinkID());
    EXPECT_FALSE(state->requests().primitiveInspectorID());

    // A docked editor stays; a floating one closes.
    windowLayout.dockedEditorWidth = 320;
    effect(CanvasInputEffects::dismissNoteEditor());
    EXPECT_TRUE(state->editSession().isMarkdownEditorOpen());
    windowLayout.dockedEditorWidth = 0;
    effect(CanvasInputEffects::dismissNoteEditor());
    EXPECT_FALSE(state->editSession().isMarkdownEditorOpen());
}

TEST_F(CanvasCoordinatorTests, CreationEffectsGoToTheInstalledCallbacks) {
    std::vector<std::pair<std::string, Rect>> asked;
    int completed = 0;
    coord->onCreateNode = [&](const Rect& r) { asked.emplace_back("node", r); };
    coord->onCreateGroupRectCompleted = [&](const Rect& r) { asked.emplace_back("region", r); };
    coord->onGestureCommitCompleted = [&] { ++completed; };
    const NoteNode a = testing::makeNode(QStringLiteral("A"), Rect(0, 0, 100, 50));
    const NoteNode b = testing::makeNode(QStringLiteral("B"), Rect(200, 100, 100, 50));
    testing::placeNodes(*state, {a, b});

    effect(CanvasInputEffects::createNodeFromRect(Rect(1, 2, 3, 4)));
    effect(CanvasInputEffects::createRegionFromRect(Rect(5, 6, 7, 8)));
    effect(CanvasInputEffects::createRegionAroundNodes({QUuid::createUuid()}));
    effect(CanvasInputEffects::createRegionAroundNodes({a.id, b.id, QUuid::createUuid()}));
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, Rect>>{{"node", Rect(1, 2, 3, 4)},
                                                                {"region", Rect(5, 6, 7, 8)},
                                                                {"region", Rect(-48, -48, 396, 246)}}));

    effect(CanvasInputEffects::createLineFromHold(ArmedLine{{600, 600}, {800, 640}, "#FF0000"}));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(state->content().diagramPrimitives().size(), 1u);
    EXPECT_EQ(state->vornUndoManager().undoActionName(), "Create Line");

    tools->selectTool(DrawingTool::pen);
    effect(CanvasInputEffects::restoreTool(DrawingTool::marker));
    EXPECT_EQ(tools->currentTool(), DrawingTool::marker);

    // Without callbacks nothing happens.
    coord->onCreateNode = {};
    coord->onCreateGroupRectCompleted = {};
    effect(CanvasInputEffects::createNodeFromRect(Rect(1, 2, 3, 4)));
    effect(CanvasInputEffects::createRegionAroundNodes({a.id}));
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(CanvasCoordinatorTests, InspectorsLabelEditorAndContextMenuAnchorFollowTheViewport) {
    const NoteNode a = testing::makeNode(QStringLiteral("A"), Rect(0, 0, 100, 50));
    const NoteNode b = testing::makeNode(QStringLiteral("B"), Rect(300, 0, 100, 50));
    testing::placeNodes(*state, {a, b});
    const Link link = testing::makeLink(a.id, b.id);
    // A link to a node that is not there has no curve, so no label frame.
    const Link loose = testing::makeLink(a.id, QUuid::createUuid());
    state->content().setLinks({link, loose});
    runtime().setViewport(2, Point{10, 20});

    effect(CanvasInputEffects::openLinkInspector(link.id));
    EXPECT_EQ(state->requests().linkStyleInspectorLinkID(), link.id);
    ASSERT_FALSE(onboarding.events.empty());
    const auto* opened = onboarding.events.back().first.as<OnboardingEvent::LinkInspectorOpened>();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->linkID, link.id);
    const QUuid primitive = QUuid::createUuid();
    effect(CanvasInputEffects::openPrimitiveInspector(primitive));
    EXPECT_EQ(state->requests().primitiveInspectorID(), primitive);

    effect(CanvasInputEffects::openLinkLabelEditor(link.id));
    EXPECT_EQ(state->editSession().linkLabelEditLinkID(), link.id);
    ASSERT_TRUE(state->editSession().linkLabelEditScreenAnchor());
    // The label sits between the two nodes, on screen.
    const Point anchor = *state->editSession().linkLabelEditScreenAnchor();
    EXPECT_GT(anchor.x, 100 * 2 + 10);
    EXPECT_LT(anchor.x, 300 * 2 + 10);
    EXPECT_GT(anchor.y, 20);
    effect(CanvasInputEffects::openLinkLabelEditor(loose.id));
    EXPECT_EQ(state->editSession().linkLabelEditScreenAnchor(), (Point{0, 0}));

    effect(CanvasInputEffects::showContextMenu(CanvasInputContextMenuTarget::node(a.id), {100, 50}));
    EXPECT_EQ(state->requests().contextMenuAnchorScreenLocation(), (Point{210, 120}));
}

TEST_F(CanvasCoordinatorTests, ALassoSelectsTheNodesAndStrokesItEncloses) {
    const NoteNode inside = testing::makeNode(QStringLiteral("In"), Rect(20, 20, 60, 40));
    const NoteNode outside = testing::makeNode(QStringLiteral("Out"), Rect(500, 500, 60, 40));
    testing::placeNodes(*state, {inside, outside});
    commitInk(*state, {penStroke("in", {30, 120}, {80, 130}), penStroke("out", {600, 600}, {650, 610})});
    effect(CanvasInputEffects::commitLassoSelection({{0, 0}, {200, 0}, {200, 200}, {0, 200}}));
    EXPECT_EQ(state->selection().selectedNodeIDs(), QSet<QUuid>{inside.id});
    EXPECT_EQ(state->selection().modifierGestureState().selectedStrokeIDs, QSet<QString>{"in"});
    EXPECT_FALSE(state->selection().modifierGestureState().selectedLassoPathWorld.empty());
}

// ---- Portals

TEST_F(CanvasCoordinatorTests, APortalOpensItsCanvasOnlyWhenItsReferenceStaysInsideTheVault) {
    std::vector<QUrl> loaded;
    CanvasTabsController& tabs = state->canvasTabs();
    tabs.load = [&](QUrl url) -> QCoro::Task<bool> {
        loaded.push_back(url);
        tabs.canvasDidLoad(QUuid::createUuid(), false);
        co_return true;
    };
    QDir().mkpath(vaultFile("Boards"));
    testing::writeFile(vaultFile("Boards/Plan.json"), "{}");
    QDir().mkpath(folder.path("Elsewhere"));
    QFile::link(folder.path("Elsewhere"), vaultFile("Escape"));
    testing::ShownToasts toasts(*state, toastManager);
    struct Row {
        const char* name;
        std::optional<QString> ref;
        std::optional<QUrl> opens;
    };
    const std::vector<Row> rows{
        {"no reference", std::nullopt, std::nullopt},
        {"in the canvas storage", QStringLiteral("Canvases/Board 2.json"), storageURL("Board 2.json")},
        {"in the Vault", QStringLiteral("Boards/Plan.json"),
         QUrl::fromLocalFile(vaultFile("Boards/Plan.json"))},
        {"climbing out", QStringLiteral("Boards/../../outside.json"), std::nullopt},
        {"absolute", QStringLiteral("/etc/passwd"), std::nullopt},
        {"with a scheme", QStringLiteral("https://example.com/x.json"), std::nullopt},
        {"through a link out", QStringLiteral("Escape/x.json"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loaded.clear();
        toasts.toasts.clear();
        vaultCoordinator.bound.clear();
        const std::size_t tabsBefore = tabs.strip().tabs.size();
        NoteNode portal = NoteNode::portal(QStringLiteral("Portal"), row.ref, Rect(0, 0, 120, 80));
        portal.kind = CanvasNodeKind::portal;
        portal.subcanvasRef = row.ref;
        testing::placeNodes(*state, {portal});
        EXPECT_TRUE(coord->openPortal(portal.id, true));
        drain();
        drain();
        if (row.opens) {
            ASSERT_EQ(loaded.size(), 1u);
            EXPECT_EQ(loaded[0].toLocalFile(), row.opens->toLocalFile());
            // Opened in a new tab.
            EXPECT_EQ(tabs.strip().tabs.size(), tabsBefore + 1);
            EXPECT_EQ(vaultCoordinator.bound, std::vector<CanvasState*>{state.get()});
            EXPECT_TRUE(toasts.toasts.empty());
        } else {
            EXPECT_TRUE(loaded.empty());
            EXPECT_EQ(toasts.messages(), std::vector<QString>{"This Portal has no Canvas."});
        }
    }
}

TEST_F(CanvasCoordinatorTests, PortalOpeningIsOnlyForPortalsAndTheEditorNeverOpensOnOne) {
    const NoteNode note = testing::makeNode(QStringLiteral("Note"), Rect(0, 0, 120, 80));
    NoteNode portal = NoteNode::portal(QStringLiteral("Portal"), std::nullopt, Rect(200, 0, 120, 80));
    portal.kind = CanvasNodeKind::portal;
    testing::placeNodes(*state, {note, portal});
    testing::ShownToasts toasts(*state, toastManager);
    EXPECT_FALSE(coord->openPortal(note.id, false));
    EXPECT_FALSE(coord->openPortal(QUuid::createUuid(), false));
    EXPECT_TRUE(toasts.toasts.empty());
    effect(CanvasInputEffects::openNodeEditor(portal.id));
    EXPECT_FALSE(state->editSession().isMarkdownEditorOpen());
    EXPECT_EQ(toasts.messages(), std::vector<QString>{"This Portal has no Canvas."});
}

// ---- Node creation tasks

TEST_F(CanvasCoordinatorTests, ADroppedFileBecomesANodeOnlyWhenItLiesInsideTheVault) {
    testing::FakeNodeFactory factory;
    state->fileNodeFactory = &factory;
    QDir().mkpath(vaultFile("Notes"));
    testing::writeFile(vaultFile("Notes/a.md"), "a");
    QDir().mkpath(folder.path("Vault2"));
    testing::writeFile(folder.path("Vault2/b.md"), "b");
    testing::writeFile(folder.path("c.md"), "c");
    testing::ShownToasts toasts(*state, toastManager);
    struct Row {
        const char* name;
        QUrl url;
        std::optional<QString> nodePath;
    };
    const std::vector<Row> rows{
        {"in a Vault folder", QUrl::fromLocalFile(vaultFile("Notes/a.md")), QStringLiteral("Notes/a.md")},
        {"in a sibling folder that starts like the Vault", QUrl::fromLocalFile(folder.path("Vault2/b.md")),
         std::nullopt},
        {"outside the Vault", QUrl::fromLocalFile(folder.path("c.md")), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        factory.requests.clear();
        toasts.toasts.clear();
        testing::run(coord->createNodeFromFile(row.url, {40, 50}));
        drain();
        if (row.nodePath) {
            ASSERT_EQ(factory.requests.size(), 1u);
            EXPECT_EQ(factory.requests[0].first, *row.nodePath);
            EXPECT_EQ(factory.requests[0].second, (Point{40, 50}));
            EXPECT_TRUE(toasts.toasts.empty());
        } else {
            EXPECT_TRUE(factory.requests.empty());
            EXPECT_EQ(toasts.messages(),
                      std::vector<QString>{"Only files inside the Vault can be placed on the canvas."});
        }
    }
    EXPECT_EQ(state->content().nodes().size(), 1u);
}

TEST_F(CanvasCoordinatorTests, ACircleTaskReportsACreatedNoteOnceAndAlwaysSignalsCompletion) {
    NodeFactory factory{*manager, coordinator};
    coord->nodeFactory = &factory;
    int completed = 0;
    coord->onGestureCommitCompleted = [&] { ++completed; };
    recognizer.setText(QStringLiteral("Groceries\nmilk"));

    // A note that cannot be written: nothing made, nothing reported, completion all the same.
    testing::FailingNoteFactory failing{*manager, coordinator};
    coord->nodeFactory = &failing;
    testing::run(coord->createNodeFromCircle(Rect(80, 80, 120, 80)));
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(analytics.events.empty());
    coord->nodeFactory = &factory;

    commitInk(*state, testing::writtenWord("w", {100, 100}));
    effect(CanvasInputEffects::createNodeFromCircle(ArmedCircle{Rect(80, 80, 120, 80), {}, false, 1.5}));
    EXPECT_EQ(state->requests().vornIsClockwise(), false);
    EXPECT_DOUBLE_EQ(state->requests().vornStartAngle(), 1.5);
    testing::waitUntil([&] { return completed == 2; });
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].first, "canvas_node_created");
    EXPECT_EQ(analytics.events[0].second,
              (QVariantMap{{QStringLiteral("creation_source"), QStringLiteral("vorn_circle")}}));
    EXPECT_EQ(state->content().nodes().size(), 1u);
}

// ---- Ink edit undo restoration

TEST(CanvasCoordinatorInkUndoTests, MarksAreCutDownToTheChangedOnes) {
    const Mark a = Mark::strokes(QUuid::createUuid());
    const Mark b = Mark::strokes(QUuid::createUuid());
    MarkInterpretation reading;
    reading.text = QStringLiteral("hi");
    const CanvasMarks marks{
        {a, b}, {{"s1", a.id}, {"s2", b.id}, {"s3", a.id}}, {{a.id, reading}, {b.id, reading}}};
    const CanvasMarks onlyA = CanvasCoordinator::marksRestricted(marks, {a.id, QUuid::createUuid()});
    EXPECT_EQ(onlyA, (CanvasMarks{{a}, {{"s1", a.id}, {"s3", a.id}}, {{a.id, reading}}}));
    EXPECT_EQ(CanvasCoordinator::marksRestricted(marks, {}), CanvasMarks{});
}

TEST(CanvasCoordinatorInkUndoTests, TheDrawnStrokesTagAndTheSampleBox) {
    const InkStroke s = penStroke("s", {0, 0}, {10, 0});
    const std::vector<InkMutation> mutations{InkMutation::deletion(QStringLiteral("x")),
                                             InkMutation::upsert(SharedInkStroke(s), std::nullopt)};
    EXPECT_EQ(CanvasCoordinator::firstAddedStrokeID(false, mutations), QString("s"));
    EXPECT_EQ(CanvasCoordinator::firstAddedStrokeID(true, mutations), std::nullopt);
    EXPECT_EQ(CanvasCoordinator::firstAddedStrokeID(false, {InkMutation::deletion(QStringLiteral("x"))}),
              std::nullopt);

    EXPECT_EQ(CanvasCoordinator::pointBounds({}), std::nullopt);
    EXPECT_EQ(CanvasCoordinator::pointBounds({coordinatorSample({3, 4})}), Rect(3, 4, 0, 0));
    EXPECT_EQ(CanvasCoordinator::pointBounds(
                  {coordinatorSample({3, 4}), coordinatorSample({-1, 9}), coordinatorSample({2, 0})}),
              Rect(-1, 0, 4, 9));
}

TEST(CanvasCoordinatorInkUndoTests, ARestorePutsStrokesFirstThenReplacesTheChangedMarksAndExcerpts) {
    auto state = std::make_unique<CanvasState>(vorn::testing::canvasStateServices());
    commitInk(*state, {penStroke("keep", {0, 0}, {10, 0})});
    const Mark stale = Mark::strokes(QUuid::createUuid());
    const Mark restored = Mark::strokes(QUuid::createUuid());
    state->replaceMarks({stale}, {{"keep", stale.id}}, {});
    const Excerpt excerpt = Excerpt::make(QUuid::createUuid(), {"back"}, Rect(0, 0, 5, 5),
                                          QStringLiteral("e"), std::nullopt, std::nullopt, Date::now());
    Excerpt changed = excerpt;
    changed.strokeIDs = {};
    state->content().setAnnotationAnchors({changed});
    state->operations().discardPendingCRDTOperations();

    CanvasCoordinator::InkEditState undo;
    undo.mutations = {
        InkMutation::upsert(SharedInkStroke(penStroke("back", {0, 20}, {10, 20})), std::nullopt)};
    undo.changedMarkIDs = {stale.id, restored.id};
    undo.marks = CanvasMarks{{restored}, {{"back", restored.id}}, {}};
    undo.excerpts = {excerpt};
    CanvasCoordinator::applyInkEditState(state.get(), {}, undo);
    EXPECT_EQ(storeOrder(*state), (std::vector<QString>{"keep", "back"}));
    EXPECT_FALSE(state->content().mark(stale.id));
    ASSERT_TRUE(state->content().mark(restored.id));
    EXPECT_EQ(state->content().strokeIDsForMark(restored.id), QStringList{"back"});
    EXPECT_EQ(state->content().annotationAnchorList(), std::vector<Excerpt>{excerpt});
    // Without a coordinator the synced document still hears of the strokes.
    EXPECT_EQ(testing::recordedKinds(*state).front(), CanvasCRDTOperation::Kind::strokeUpsert);

    // Once the canvas is gone a restore does nothing.
    const QPointer<CanvasState> gone(state.get());
    state.reset();
    CanvasCoordinator::applyInkEditState(gone, {}, undo);
}

} // namespace
} // namespace vorn
