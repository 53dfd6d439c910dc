#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Toasts/ToastManager.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/VornAnimation.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/NoteWriteTask.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include "CanvasItemTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "EventLoopTestSupport.h"
#include "PenGestureTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorn {
namespace {

using testing::makeLink;
using testing::makeNode;
using K = CanvasKeyCommand;
using P = CanvasInputPresentationEvent;

// A coordinator over a real canvas state with an open canvas.
class CanvasCoordinatorCommandsTests : public ::testing::Test {
protected:
    void SetUp() override {
        state.canvasTabs().canvasDidLoad(QUuid::createUuid(), false);
        state.setCurrentCanvasPath(canvasURL);
        ASSERT_TRUE(state.hasOpenCanvas());
        coordinator =
            std::make_unique<CanvasCoordinator>(state, windowLayout, tools, onboarding, vaultCoordinator,
                                                analytics, testing::testVaultManager(), nodes, toastManager);
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !coordinator->writingActionTask; }, 3000));
        coordinator.reset();
        testing::drainEvents();
    }
    void press(K::Value command) { coordinator->handle(K{std::move(command)}); }
    std::vector<NoteNode> placeNodes(int count) {
        std::vector<NoteNode> nodes;
        for (int i = 0; i < count; ++i)
            nodes.push_back(makeNode(QStringLiteral("n%1").arg(i), Rect(i * 200.0, 0, 120, 80)));
        testing::placeNodes(state, nodes);
        return nodes;
    }
    std::optional<QString> undoName() const { return state.vornUndoManager().undoActionName(); }
    // A text mark being typed into, with the typed text.
    Mark typeIntoNewMark(const QString& text) {
        const Mark mark = state.createTextMark(Point{400, 400});
        state.beginMarkEdit(mark.id);
        state.editSession().markTextDraft->text = text;
        return mark;
    }
    bool finishIsRunning() const { return coordinator->writingActionTask.has_value(); }
    void waitForFinish() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finishIsRunning(); }, 3000));
    }

    const QUrl canvasURL = QUrl::fromLocalFile("/vault/.vorn/Canvases/Board.json");
    QTemporaryDir settingsDir;
    QSettings settings{settingsDir.filePath("tools.ini"), QSettings::IniFormat};
    CanvasState state{vorn::testing::canvasStateServices()};
    CanvasWindowLayout windowLayout;
    DrawingToolState tools{QColor(Qt::black), true, ColorScheme::light, std::nullopt, true, settings};
    OnboardingManager onboarding;
    VaultCoordinator vaultCoordinator;
    PostHogAnalyticsService analytics;
    NodeFactory nodes{testing::testVaultManager(), testing::testCRDTCoordinator()};
    ToastManager toastManager;
    std::unique_ptr<CanvasCoordinator> coordinator;
};

// --- Key commands -----------------------------------------------------------

TEST_F(CanvasCoordinatorCommandsTests, NothingRunsWithoutAnOpenCanvasOrWhileOneIsInstalled) {
    const auto nodes = placeNodes(1);
    state.selection().setSelectedNodeID(nodes[0].id);
    int undos = 0;
    tools.performUndo = [&] { ++undos; };
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            state.setIsInstallingLoadedCanvas(true);
        else
            state.setIsCanvasClosed(true);
        press(K::NudgeSelection{Point{10, 0}});
        press(K::Undo{});
        press(K::DeleteSelection{});
        coordinator->undo();
        coordinator->redo();
        state.setIsInstallingLoadedCanvas(false);
    }
    EXPECT_EQ(state.content().node(nodes[0].id), nodes[0]);
    EXPECT_EQ(undos, 0);
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST_F(CanvasCoordinatorCommandsTests, KeyCommandsReachTheToolStateAndTheViewport) {
    testing::SignalCount hints(&tools, &DrawingToolState::showToolbarShortcutHintsChanged);
    press(K::ShowShortcutHints{true});
    press(K::ShowShortcutHints{true});
    EXPECT_TRUE(tools.showToolbarShortcutHints());
    EXPECT_EQ(hints.count(), 1);

    state.metalRuntime().setViewport(1.5, Point{0, 0});
    press(K::Zoom{2});
    EXPECT_DOUBLE_EQ(state.metalRuntime().zoomScale(), 3);
    press(K::Zoom{4});
    EXPECT_DOUBLE_EQ(state.metalRuntime().zoomScale(), 5);

    press(K::SelectTool{DrawingTool::pen});
    EXPECT_EQ(tools.currentTool(), DrawingTool::pen);
    press(K::SelectTool{DrawingTool::highlighter});
    press(K::SwapTool{});
    EXPECT_EQ(tools.currentTool(), DrawingTool::pen);

    // Without callbacks undo and redo do nothing; with them they run once.
    press(K::Undo{});
    press(K::Redo{});
    std::vector<QString> calls;
    tools.performUndo = [&] { calls.push_back("undo"); };
    tools.performRedo = [&] { calls.push_back("redo"); };
    press(K::Undo{});
    press(K::Redo{});
    EXPECT_EQ(calls, (std::vector<QString>{"undo", "redo"}));

    // The held pan key and the rectangle command are not the coordinator's.
    const DrawingTool tool = tools.currentTool();
    press(K::HoldPan{});
    press(K::RectangleCommand{MarqueeKeyAction::createGroup});
    EXPECT_EQ(tools.currentTool(), tool);
    EXPECT_DOUBLE_EQ(state.metalRuntime().zoomScale(), 5);
}

// --- Nudge and delete -------------------------------------------------------

TEST_F(CanvasCoordinatorCommandsTests, ANudgeMovesTheSelectedNodesWithOneUndoStep) {
    const auto nodes = placeNodes(4);
    state.selection().setSelectedNodeIDs({nodes[0].id, nodes[1].id, nodes[2].id});
    press(K::NudgeSelection{Point{10, -50}});
    for (int i = 0; i < 3; ++i) {
        const NoteNode moved = *state.content().node(nodes[i].id);
        EXPECT_EQ(moved.bounds, nodes[i].bounds.offsetBy(10, -50));
        EXPECT_EQ(moved.position, (Point{nodes[i].position.x + 10, nodes[i].position.y - 50}));
    }
    EXPECT_EQ(state.content().node(nodes[3].id), nodes[3]);
    EXPECT_EQ(undoName(), QString("Nudge Node"));
    state.vornUndoManager().undo();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(state.content().node(nodes[i].id)->bounds, nodes[i].bounds);
    EXPECT_FALSE(state.vornUndoManager().canUndo());

    // The single selection counts when the set is empty; nothing selected, no step.
    state.selection().setSelectedNodeIDs({});
    state.selection().setSelectedNodeID(nodes[3].id);
    EXPECT_EQ(coordinator->selectedNodeIDsForCommand(), std::vector<QUuid>{nodes[3].id});
    state.selection().setSelectedNodeID(std::nullopt);
    press(K::NudgeSelection{Point{1, 1}});
    EXPECT_FALSE(state.vornUndoManager().canUndo());
}

TEST_F(CanvasCoordinatorCommandsTests, DeleteTakesTheLinkFirstThenTheNodes) {
    const auto nodes = placeNodes(3);
    const Link link = makeLink(nodes[0].id, nodes[2].id);
    ASSERT_TRUE(state.addLink(link, false));
    state.selection().setSelectedNodeIDs({nodes[0].id, nodes[1].id});
    state.selectLink(link.id);
    press(K::DeleteSelection{});
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_EQ(state.content().nodes().size(), 3u);
    EXPECT_EQ(undoName(), QString("Delete Link"));
    press(K::DeleteSelection{});
    EXPECT_EQ(state.content().nodes().size(), 1u);
    EXPECT_EQ(undoName(), QString("Delete Nodes"));

    state.selection().setSelectedNodeID(nodes[2].id);
    state.editSession().setEditingNode(nodes[2]);
    state.editSession().setIsMarkdownEditorOpen(true);
    press(K::DeleteSelection{});
    EXPECT_TRUE(state.content().nodes().empty());
    EXPECT_EQ(undoName(), QString("Delete Node"));
    EXPECT_FALSE(state.editSession().editingNode());
    EXPECT_FALSE(state.editSession().isMarkdownEditorOpen());
}

TEST_F(CanvasCoordinatorCommandsTests, ASelectedPrimitiveGoesBeforeASelectedMark) {
    const DiagramPrimitive group = DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 100, 100, std::nullopt,
                                                           LineStyle::solid, 1.5, 0.06);
    state.addDiagramPrimitive(group, QStringLiteral("Create Group"));
    const Mark mark = Mark::typedText(QStringLiteral("note"), Point{500, 500});
    state.markStore().addMark(mark);
    state.selection().setSelectedDiagramPrimitiveID(group.id);
    state.selectMark(mark.id);
    press(K::DeleteSelection{});
    EXPECT_FALSE(state.content().diagramPrimitive(group.id));
    EXPECT_TRUE(state.content().mark(mark.id));
    EXPECT_EQ(undoName(), QString("Delete Diagram"));
}

// A lasso selection of strokes, an ink mark and two nodes goes in one press.
TEST_F(CanvasCoordinatorCommandsTests, OneDeleteRemovesTheInkSelectionAndTheNodes) {
    const auto nodes = placeNodes(2);
    testing::commitInk(state, {testing::penStroke("loose", {0, 300}, {50, 320}),
                               testing::penStroke("m1", {100, 300}, {150, 320}),
                               testing::penStroke("kept", {900, 900}, {950, 910})});
    Mark inkMark = Mark::strokes(QUuid::createUuid());
    state.markStore().addMark(inkMark);
    state.markStore().setMarkMembership(QStringLiteral("m1"), inkMark.id);
    ModifierGestureState selection;
    selection.selectedStrokeIDs = {QStringLiteral("loose")};
    selection.selectedWritingIDs = {inkMark.id};
    state.selection().setModifierGestureState(selection);
    state.selection().setSelectedNodeIDs({nodes[0].id, nodes[1].id});

    press(K::DeleteSelection{});
    EXPECT_EQ(testing::storeOrder(state), std::vector<QString>{"kept"});
    EXPECT_FALSE(state.content().mark(inkMark.id));
    EXPECT_TRUE(state.content().nodes().empty());
    EXPECT_TRUE(state.selection().modifierGestureState().selectedStrokeIDs.isEmpty());
    EXPECT_TRUE(state.selection().modifierGestureState().selectedWritingIDs.isEmpty());
    EXPECT_EQ(undoName(), QString("Delete Nodes"));

    // Undoing takes one step per removal; the mark step brings mark and ink back.
    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().nodes().size(), 2u);
    while (state.vornUndoManager().canUndo() && undoName() != QString("Delete Ink"))
        state.vornUndoManager().undo();
    ASSERT_EQ(undoName(), QString("Delete Ink"));
    state.vornUndoManager().undo();
    ASSERT_TRUE(state.content().mark(inkMark.id));
    EXPECT_EQ(state.content().strokeIDsForMark(inkMark.id), QStringList{"m1"});
    const auto order = testing::storeOrder(state);
    EXPECT_NE(std::ranges::find(order, QString("m1")), order.end());
}

TEST_F(CanvasCoordinatorCommandsTests, DeletingAnExcerptTakesItsLinkAndGivesBackItsInk) {
    const auto nodes = placeNodes(2);
    const Link link = makeLink(nodes[0].id, nodes[1].id);
    ASSERT_TRUE(state.addLink(link, false));
    Excerpt excerpt = testing::makeExcerpt();
    excerpt.linkID = link.id;
    excerpt.sourceInk = std::vector<StrokePayload>{
        CanvasDocumentInk::strokePayload(testing::penStroke("read", {0, 0}, {40, 10}))};
    state.addExcerpt(excerpt);
    state.selection().setSelectedExcerptID(excerpt.id);

    press(K::DeleteSelection{});
    EXPECT_TRUE(state.content().annotationAnchorList().empty());
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_EQ(testing::storeOrder(state), std::vector<QString>{"read"});
    EXPECT_EQ(undoName(), QString("Remove Excerpt"));

    state.vornUndoManager().undo();
    ASSERT_EQ(state.content().annotationAnchorList().size(), 1u);
    EXPECT_EQ(state.content().annotationAnchorList()[0].id, excerpt.id);
    EXPECT_EQ(state.content().links().size(), 1u);
    EXPECT_TRUE(testing::storeOrder(state).empty());
    state.vornUndoManager().redo();
    EXPECT_TRUE(state.content().annotationAnchorList().empty());
    EXPECT_EQ(testing::storeOrder(state), std::vector<QString>{"read"});
}

// --- Escape -----------------------------------------------------------------

TEST_F(CanvasCoordinatorCommandsTests, EscapePeelsOneLayerPerPressInItsOrder) {
    const auto nodes = placeNodes(2);
    const Link link = makeLink(nodes[0].id, nodes[1].id);
    ASSERT_TRUE(state.addLink(link, false));
    const DiagramPrimitive group = DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 100, 100, std::nullopt,
                                                           LineStyle::solid, 1.5, 0.06);
    state.addDiagramPrimitive(group, QStringLiteral("Create Group"));
    const Mark mark = Mark::typedText(QStringLiteral("note"), Point{500, 500});
    state.markStore().addMark(mark);

    state.selection().setSelectedNodeID(nodes[0].id);
    state.editSession().setEditingNode(nodes[0]);
    state.editSession().setIsMarkdownEditorOpen(true);
    ModifierGestureState ink;
    ink.selectedLassoPathWorld = {Point{0, 0}, Point{10, 0}, Point{10, 10}};
    state.selection().setModifierGestureState(ink);
    state.selectMark(mark.id);
    state.selection().setSelectedDiagramPrimitiveID(group.id);
    state.requests().setPrimitiveInspectorID(group.id);
    state.requests().setIsDiagramPrimitiveContextMenuOpen(true);
    state.selectLink(link.id);
    state.editSession().setActiveLinkCurveDragID(link.id);
    // The transient layers last: selecting closes menus.
    tools.setLineCreateArmed(true);
    tools.setGroupCreateArmed(true);
    state.requests().setIsContextMenuOpen(true);
    state.requests().setIsMarkContextMenuOpen(true);
    state.requests().setExcerptContextMenuID(QUuid::createUuid());

    struct Layer {
        const char* name;
        std::function<bool()> gone;
    };
    const Layer layers[] = {
        {"line tool", [&] { return !tools.isLineCreateArmed() && tools.isGroupCreateArmed(); }},
        {"group tool", [&] { return !tools.isGroupCreateArmed() && state.requests().isContextMenuOpen(); }},
        {"node menu",
         [&] { return !state.requests().isContextMenuOpen() && state.requests().isMarkContextMenuOpen(); }},
        {"mark menu",
         [&] {
             return !state.requests().isMarkContextMenuOpen() && state.requests().excerptContextMenuID();
         }},
        {"excerpt menu",
         [&] { return !state.requests().excerptContextMenuID() && state.selection().selectedLinkID(); }},
        {"link and its drag",
         [&] {
             return !state.selection().selectedLinkID() && !state.editSession().activeLinkCurveDragID() &&
                    state.selection().selectedDiagramPrimitiveID();
         }},
        {"primitive, inspector and menu",
         [&] {
             return !state.selection().selectedDiagramPrimitiveID() &&
                    !state.requests().primitiveInspectorID() &&
                    !state.requests().isDiagramPrimitiveContextMenuOpen() &&
                    state.selection().selectedMarkID();
         }},
        {"mark selection",
         [&] {
             return !state.selection().selectedMarkID() &&
                    !state.selection().modifierGestureState().selectedLassoPathWorld.empty();
         }},
        // The ink selection and the node selection go together; the editor stays.
        {"ink and nodes",
         [&] {
             return state.selection().modifierGestureState().selectedLassoPathWorld.empty() &&
                    !state.selection().selectedNodeID() && state.editSession().isMarkdownEditorOpen();
         }},
        {"editor",
         [&] { return !state.editSession().isMarkdownEditorOpen() && !state.editSession().editingNode(); }},
    };
    for (const Layer& layer : layers) {
        press(K::Dismiss{});
        EXPECT_TRUE(layer.gone()) << layer.name;
    }
    // Nothing left: the empty node selection is cleared again and nothing else changes.
    press(K::Dismiss{});
    EXPECT_FALSE(state.selection().selectedNodeID());
    EXPECT_TRUE(state.selection().selectedNodeIDs().isEmpty());
    EXPECT_EQ(state.content().links().size(), 1u);
}

// Each change the user sees carries its named animation to the views that
// observe it; the rest of the same step jumps.
TEST_F(CanvasCoordinatorCommandsTests, ChangesCarryTheirNamedAnimations) {
    std::vector<std::pair<std::string, std::optional<VornAnimation>>> seen;
    const auto record = [&](const char* name) {
        return [&seen, name] { seen.emplace_back(name, VornAnimation::current()); };
    };
    QObject::connect(&state.requests(), &CanvasPresentationRequests::isContextMenuOpenChanged, &state,
                     record("node menu"));
    QObject::connect(&state.selection(), &CanvasSelection::selectedLinkIDChanged, &state,
                     record("link selection"));
    QObject::connect(&state.editSession(), &CanvasEditSession::activeLinkCurveDragIDChanged, &state,
                     record("curve drag"));
    QObject::connect(&state.requests(), &CanvasPresentationRequests::primitiveInspectorIDChanged, &state,
                     record("primitive inspector"));
    QObject::connect(&state.requests(), &CanvasPresentationRequests::linkStyleInspectorLinkIDChanged, &state,
                     record("link inspector"));
    QObject::connect(&tools, &DrawingToolState::currentToolChanged, &state, record("tool"));
    QObject::connect(&tools, &DrawingToolState::showToolbarShortcutHintsChanged, &state, record("hints"));
    const auto nodes = placeNodes(2);
    const Link link = makeLink(nodes[0].id, nodes[1].id);
    ASSERT_TRUE(state.addLink(link, false));
    const auto lastOf = [&](const std::string& name) {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->first == name)
                return it->second;
        ADD_FAILURE() << "no change of " << name;
        return std::optional<VornAnimation>();
    };

    state.requests().setIsContextMenuOpen(true);
    EXPECT_EQ(lastOf("node menu"), std::nullopt);
    press(K::Dismiss{});
    EXPECT_EQ(lastOf("node menu"), VornAnimation::easeInOut(0.2));

    state.selectLink(link.id);
    state.editSession().setActiveLinkCurveDragID(link.id);
    press(K::Dismiss{});
    EXPECT_EQ(lastOf("link selection"), VornAnimation::easeInOut(0.18));
    EXPECT_EQ(lastOf("curve drag"), std::nullopt);

    coordinator->handle(
        CanvasInputRuntimeOutput::effect(CanvasInputEffect{CanvasInputEffect::OpenLinkInspector{link.id}}));
    EXPECT_EQ(lastOf("link inspector"), VornAnimation::easeOut(0.12));

    const DiagramPrimitive group = DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 100, 100, std::nullopt,
                                                           LineStyle::solid, 1.5, 0.06);
    state.addDiagramPrimitive(group, QStringLiteral("Create Group"));
    state.selection().setSelectedDiagramPrimitiveID(group.id);
    state.requests().setPrimitiveInspectorID(group.id);
    press(K::Dismiss{});
    EXPECT_EQ(lastOf("primitive inspector"), VornAnimation::easeInOut(0.22));

    press(K::SelectTool{DrawingTool::highlighter});
    EXPECT_EQ(lastOf("tool"), VornAnimation::spring(0.25, 0.82));
    seen.clear();
    press(K::SwapTool{});
    EXPECT_EQ(lastOf("tool"), VornAnimation::spring(0.25, 0.82));
    press(K::ShowShortcutHints{!tools.showToolbarShortcutHints()});
    EXPECT_EQ(lastOf("hints"), VornAnimation::easeOut(0.12));
}

TEST_F(CanvasCoordinatorCommandsTests, EscapeCommitsTypedTextAndTheNextEscapeActsOnTheSelection) {
    const Mark mark = typeIntoNewMark(QStringLiteral("hello"));
    ASSERT_EQ(state.selection().selectedMarkID(), mark.id);
    press(K::Dismiss{});
    EXPECT_TRUE(finishIsRunning());
    waitForFinish();
    EXPECT_FALSE(state.editSession().editingMarkID());
    EXPECT_EQ(state.content().mark(mark.id)->text, QString("hello"));
    EXPECT_EQ(state.selection().selectedMarkID(), mark.id);
    press(K::Dismiss{});
    EXPECT_FALSE(state.selection().selectedMarkID());
}

// --- Held-back actions ------------------------------------------------------

TEST_F(CanvasCoordinatorCommandsTests, CommandsDuringAFinishRunOnceInArrivalOrder) {
    typeIntoNewMark(QStringLiteral("draft"));
    std::vector<QString> calls;
    tools.performUndo = [&] { calls.push_back("undo"); };
    tools.performRedo = [&] { calls.push_back("redo"); };
    QObject::connect(&tools, &DrawingToolState::currentToolChanged,
                     [&] { calls.push_back(QStringLiteral("tool ") + id(tools.currentTool())); });
    press(K::Undo{});
    press(K::SelectTool{DrawingTool::pen});
    press(K::Redo{});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(coordinator->pendingWritingActions.size(), 3u);
    waitForFinish();
    EXPECT_EQ(calls, (std::vector<QString>{"undo", "tool pen", "redo"}));
    EXPECT_TRUE(coordinator->pendingWritingActions.empty());
}

TEST_F(CanvasCoordinatorCommandsTests, DeleteWhileTypingCommitsTheTextThenDeletesOnce) {
    const Mark mark = typeIntoNewMark(QStringLiteral("gone soon"));
    press(K::DeleteSelection{});
    EXPECT_TRUE(state.content().mark(mark.id));
    waitForFinish();
    EXPECT_FALSE(state.content().mark(mark.id));
    EXPECT_EQ(undoName(), QString("Delete Ink"));
    // Undo brings back the committed text.
    coordinator->undo();
    ASSERT_TRUE(state.content().mark(mark.id));
    EXPECT_EQ(state.content().mark(mark.id)->text, QString("gone soon"));
}

TEST_F(CanvasCoordinatorCommandsTests, ACanvasSwitchDuringTheFinishDropsTheHeldActions) {
    typeIntoNewMark(QStringLiteral("x"));
    int undos = 0;
    tools.performUndo = [&] { ++undos; };
    press(K::Undo{});
    state.setCurrentCanvasPath(QUrl::fromLocalFile("/vault/.vorn/Canvases/Other.json"));
    waitForFinish();
    EXPECT_EQ(undos, 0);
}

TEST_F(CanvasCoordinatorCommandsTests, AFailedFinishDropsTheQueueAndSaysWhy) {
    testing::ShownToasts toasts(toastManager);
    typeIntoNewMark(QStringLiteral("x"));
    auto write = std::make_shared<NoteWriteTask>();
    write->finish(std::unexpected(VaultError::operationFailed(QStringLiteral("disk full"))));
    state.noteWrites().noteWriteTasks[QUuid::createUuid()] = write;
    int undos = 0;
    tools.performUndo = [&] { ++undos; };
    press(K::Undo{});
    press(K::Undo{});
    waitForFinish();
    EXPECT_EQ(undos, 0);
    EXPECT_TRUE(coordinator->pendingWritingActions.empty());
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message,
              "Couldn't finish writing. " +
                  VaultError::operationFailed(QStringLiteral("disk full")).errorDescription());
    EXPECT_EQ(toasts.toasts[0].style, ToastStyle::warning);
    EXPECT_EQ(toasts.toasts[0].duration, 3.0);
}

TEST_F(CanvasCoordinatorCommandsTests, WithoutAnEditNothingIsHeldBack) {
    EXPECT_FALSE(
        coordinator->enqueueWritingActionIfNeeded(CanvasCoordinator::PendingWritingAction::command({})));
    EXPECT_TRUE(coordinator->pendingWritingActions.empty());
    EXPECT_FALSE(finishIsRunning());
}

TEST_F(CanvasCoordinatorCommandsTests, OnlyEffectsThatWouldDisturbTheWritingWait) {
    const Mark typed = typeIntoNewMark(QStringLiteral("x"));
    const QUuid other = QUuid::createUuid();
    using E = CanvasInputEffect;
    struct Row {
        const char* name;
        E effect;
        bool waits;
    };
    const Row rows[] = {
        {"select the typed mark", E{E::SelectMark{typed.id}}, false},
        {"open the typed mark", E{E::OpenMark{typed.id}}, false},
        {"select another mark", E{E::SelectMark{other}}, true},
        {"open an excerpt while a mark is typed", E{E::OpenExcerpt{other}}, true},
        {"select a node", E{E::SelectNode{other}}, true},
        {"clear the selection", E{E::ClearSelection{}}, true},
        {"context menu", E{E::ShowContextMenu{CanvasInputContextMenuTarget::node(other), Point{}}}, true},
        {"restore a tool", E{E::RestoreTool{DrawingTool::pen}}, false},
        {"dismiss the editor", E{E::DismissNoteEditor{}}, false},
        {"node from a rectangle", E{E::CreateNodeFromRect{Rect(0, 0, 10, 10)}}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(coordinator->effectInterruptsWriting(row.effect), row.waits) << row.name;
    state.commitMarkEdit();
}

TEST_F(CanvasCoordinatorCommandsTests, HeldDragUpdatesOfOneTargetMergeAndOthersStay) {
    const QUuid node = QUuid::createUuid();
    const QUuid another = QUuid::createUuid();
    const DragTarget nodeTarget = DragTarget::node(node);
    coordinator->pendingWritingActions.push_back(
        CanvasCoordinator::PendingWritingAction::gesture(P{P::DragBegan{nodeTarget, Point{0, 0}}}));
    for (int i = 1; i <= 10; ++i)
        coordinator->enqueuePendingGesture(P{P::DragChanged{nodeTarget, Point{1, 2}, Point{double(i), 0}}});
    ASSERT_EQ(coordinator->pendingWritingActions.size(), 2u);
    EXPECT_EQ(coordinator->pendingWritingActions[1].asGesture()->event,
              (P{P::DragChanged{nodeTarget, Point{10, 20}, Point{10, 0}}}));

    coordinator->enqueuePendingGesture(P{P::DragChanged{DragTarget::node(another), Point{1, 1}, Point{}}});
    EXPECT_EQ(coordinator->pendingWritingActions.size(), 3u);

    using R = CanvasInputResizeTarget;
    const R nodeResize = R::node(node, CanvasInputResizeHandle::bottomRight, NodeResizePart::block);
    const R writingResize = R::writing(node, CanvasInputResizeHandle::bottomRight);
    EXPECT_FALSE(CanvasCoordinator::coalescedGesture(P{P::ResizeChanged{nodeResize, Point{1, 1}, Point{}}},
                                                     P{P::ResizeChanged{nodeResize, Point{1, 1}, Point{}}}));
    EXPECT_EQ(
        CanvasCoordinator::coalescedGesture(P{P::ResizeChanged{writingResize, Point{1, 1}, Point{}}},
                                            P{P::ResizeChanged{writingResize, Point{2, 3}, Point{5, 5}}}),
        (P{P::ResizeChanged{writingResize, Point{3, 4}, Point{5, 5}}}));
    EXPECT_FALSE(CanvasCoordinator::coalescedGesture(P{P::DragEnded{nodeTarget, Point{}}},
                                                     P{P::DragEnded{nodeTarget, Point{}}}));
    coordinator->pendingWritingActions.clear();
}

// --- Context menus ----------------------------------------------------------

TEST_F(CanvasCoordinatorCommandsTests, ContextMenusOpenWithTheirSelectionAndCloseTogether) {
    const auto nodes = placeNodes(2);
    const Link link = makeLink(nodes[0].id, nodes[1].id);
    ASSERT_TRUE(state.addLink(link, false));
    using T = CanvasInputContextMenuTarget;

    state.selectLink(link.id);
    state.selection().setSelectedNodeIDs({nodes[1].id});
    coordinator->openContextMenu(T::node(nodes[0].id));
    EXPECT_FALSE(state.selection().selectedLinkID());
    EXPECT_EQ(state.selection().selectedNodeID(), nodes[0].id);
    EXPECT_EQ(state.selection().selectedNodeIDs(), QSet<QUuid>{nodes[1].id});
    EXPECT_TRUE(state.requests().isContextMenuOpen());

    coordinator->openContextMenu(T::link(link.id));
    EXPECT_EQ(state.selection().selectedLinkID(), link.id);
    EXPECT_EQ(state.requests().linkContextMenuID(), link.id);

    // A primitive deleted meanwhile changes nothing.
    coordinator->openContextMenu(T::diagramPrimitive(QUuid::createUuid()));
    EXPECT_TRUE(state.requests().isContextMenuOpen());
    EXPECT_FALSE(state.requests().isDiagramPrimitiveContextMenuOpen());

    const DiagramPrimitive group = DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 100, 100, std::nullopt,
                                                           LineStyle::solid, 1.5, 0.06);
    state.addDiagramPrimitive(group, QStringLiteral("Create Group"));
    state.requests().setPrimitiveInspectorID(group.id);
    coordinator->openContextMenu(T::diagramPrimitive(group.id));
    EXPECT_EQ(state.selection().selectedDiagramPrimitiveID(), group.id);
    EXPECT_FALSE(state.requests().primitiveInspectorID());
    EXPECT_FALSE(state.requests().isContextMenuOpen());
    EXPECT_TRUE(state.requests().isDiagramPrimitiveContextMenuOpen());

    state.requests().setIsContextMenuOpen(true);
    state.requests().setIsMarkContextMenuOpen(true);
    state.requests().setExcerptContextMenuID(QUuid::createUuid());
    coordinator->closeContextMenus();
    EXPECT_FALSE(state.requests().isContextMenuOpen());
    EXPECT_FALSE(state.requests().isMarkContextMenuOpen());
    EXPECT_FALSE(state.requests().isDiagramPrimitiveContextMenuOpen());
    EXPECT_FALSE(state.requests().linkContextMenuID());
    EXPECT_FALSE(state.requests().excerptContextMenuID());
}

TEST_F(CanvasCoordinatorCommandsTests, AMarkMenuCommitsTheOtherEditAndClearsEveryOtherSelection) {
    const auto nodes = placeNodes(1);
    const Mark typed = typeIntoNewMark(QStringLiteral("typed"));
    const Mark target = Mark::typedText(QStringLiteral("target"), Point{900, 900});
    state.markStore().addMark(target);
    state.selection().setSelectedNodeID(nodes[0].id);
    ModifierGestureState ink;
    ink.selectedStrokeIDs = {QStringLiteral("s")};
    state.selection().setModifierGestureState(ink);

    coordinator->openContextMenu(CanvasInputContextMenuTarget::mark(target.id));
    EXPECT_FALSE(state.editSession().editingMarkID());
    EXPECT_EQ(state.content().mark(typed.id)->text, QString("typed"));
    EXPECT_FALSE(state.selection().selectedNodeID());
    EXPECT_TRUE(state.selection().modifierGestureState().selectedStrokeIDs.isEmpty());
    EXPECT_EQ(state.selection().selectedMarkID(), target.id);
    EXPECT_TRUE(state.requests().isMarkContextMenuOpen());
}

} // namespace
} // namespace vorn
