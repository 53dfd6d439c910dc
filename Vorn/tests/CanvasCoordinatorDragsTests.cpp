// Presentation events applied by the coordinator to a real canvas state:
// live drags feed only the presentation, "ended" commits with one named undo
// step that brings the saved copy back, "cancelled" leaves the model alone.

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/Presentation/DiagramPrimitiveDragPresentationState.h"
#include "Vorn/Canvas/Presentation/LinkDragPresentationState.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include "CanvasItemTestSupport.h"
#include "CanvasStateServicesTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using Event = CanvasInputPresentationEvent;

NoteNode dragTestNode(const QString& title, Rect bounds) {
    return NoteNode::make(QUuid::createUuid(), title, bounds, bounds.center());
}

InkStroke dragTestStroke(const QString& id, Point from, Point to) {
    InkStroke stroke;
    stroke.id = id;
    stroke.width = 2;
    stroke.toolType = QStringLiteral("pen");
    for (int i = 0; i < 4; ++i)
        stroke.samples.push_back({from + (to - from) * (i / 3.0), 0.5f});
    return stroke;
}

DiagramPrimitive dragTestLine(Point a, Point b) {
    return DiagramPrimitive::line(QUuid::createUuid(), a.x, a.y, b.x, b.y, std::nullopt, std::nullopt,
                                  LineStyle::solid, 2, ArrowheadStyle::none, false, false, std::nullopt);
}

class CanvasCoordinatorDragsTests : public ::testing::Test {
protected:
    CanvasCoordinatorDragsTests()
        : settings(dir.filePath("defaults.ini"), QSettings::IniFormat),
          tools(QColor::fromRgbF(0, 0, 0, 1), true, ColorScheme::light, std::nullopt, true, settings),
          coordinator(state, windowLayout, tools, onboarding, vault, analytics, testing::testVaultManager(),
                      nodes, toastManager) {}

    void drag(const DragTarget& target, Point from, std::vector<Point> moves, bool cancel = false) {
        apply(Event{Event::DragBegan{target, from}});
        Point at = from;
        for (const Point move : moves) {
            at = at + move;
            apply(Event{Event::DragChanged{target, move, at}});
        }
        if (cancel)
            apply(Event{Event::DragCancelled{target}});
        else
            apply(Event{Event::DragEnded{target, at}});
    }
    void resize(const CanvasInputResizeTarget& target, Point delta, bool cancel = false) {
        apply(Event{Event::ResizeBegan{target, {}}});
        apply(Event{Event::ResizeChanged{target, delta, delta}});
        if (cancel)
            apply(Event{Event::ResizeCancelled{target}});
        else
            apply(Event{Event::ResizeEnded{target, delta}});
    }
    void apply(const Event& event) { coordinator.applyPresentationEvent(event); }

    VornUndoManager& undo() { return state.vornUndoManager(); }
    std::optional<QString> undoName() { return undo().undoActionName(); }
    const Link& link(std::size_t i) { return state.content().links().at(i); }

    QTemporaryDir dir;
    QSettings settings;
    OnboardingManager onboarding;
    VaultCoordinator vault;
    PostHogAnalyticsService analytics;
    NodeFactory nodes{testing::testVaultManager(), testing::testCRDTCoordinator()};
    ToastManager toastManager;
    CanvasState state{vorn::testing::canvasStateServices()};
    CanvasWindowLayout windowLayout;
    DrawingToolState tools;
    CanvasCoordinator coordinator;
};

TEST_F(CanvasCoordinatorDragsTests, LassoPathFollowsOnlyALassoStroke) {
    StrokeGeometry::Sample a{Point{1, 2}}, b{Point{3, 4}};
    apply(Event{Event::PencilMoved{a}});
    EXPECT_TRUE(state.selection().liveLassoPathWorld().empty());
    apply(Event{Event::PencilBegan{a, DrawingTool::pen}});
    EXPECT_TRUE(state.selection().liveLassoPathWorld().empty());
    apply(Event{Event::PencilBegan{a, DrawingTool::lasso}});
    apply(Event{Event::PencilMoved{b}});
    EXPECT_EQ(state.selection().liveLassoPathWorld(), (std::vector<Point>{{1, 2}, {3, 4}}));
    apply(Event{Event::PencilEnded{}});
    EXPECT_TRUE(state.selection().liveLassoPathWorld().empty());
}

TEST_F(CanvasCoordinatorDragsTests, NodeDragFeedsThePresentationAndCommitsOneMoveNodeStep) {
    const NoteNode a = dragTestNode("A", {0, 0, 100, 60});
    const NoteNode b = dragTestNode("B", {300, 0, 100, 60});
    state.content().setNodes({a, b});
    state.selection().setSelectedNodeIDs({b.id});
    state.metalRuntime().setViewport(2, Point{10, 10});

    // Not selected: only the dragged node moves, by the view delta over the zoom.
    apply(Event{Event::DragBegan{DragTarget::node(a.id), {}}});
    apply(Event{Event::DragChanged{DragTarget::node(a.id), Point{20, 40}, Point{20, 40}}});
    EXPECT_EQ(state.nodeDrag().worldOffset(), (Point{10, 20}));
    EXPECT_EQ(*state.content().node(a.id), a); // the model is untouched while the drag runs
    EXPECT_FALSE(undo().canUndo());
    apply(Event{Event::DragEnded{DragTarget::node(a.id), Point{20, 40}}});
    EXPECT_EQ(state.content().node(a.id)->position, (Point{60, 50}));
    EXPECT_EQ(*state.content().node(b.id), b);
    EXPECT_EQ(undoName(), QStringLiteral("Move Node"));
    EXPECT_TRUE(coordinator.nodeDragOriginals.empty());

    undo().undo();
    EXPECT_EQ(state.content().node(a.id)->position, a.position);
    EXPECT_FALSE(undo().canUndo());

    // Selected: the whole selection moves.
    state.selection().setSelectedNodeIDs({a.id, b.id});
    drag(DragTarget::node(a.id), {}, {Point{2, 2}});
    EXPECT_EQ(state.content().node(a.id)->position, (a.position + Point{1, 1}));
    EXPECT_EQ(state.content().node(b.id)->position, (b.position + Point{1, 1}));
}

TEST_F(CanvasCoordinatorDragsTests, NodeDragCancelledOrReturnedLeavesNoStep) {
    const NoteNode a = dragTestNode("A", {0, 0, 100, 60});
    const NoteNode b = dragTestNode("B", {300, 0, 100, 60});
    state.content().setNodes({a, b});

    drag(DragTarget::nodeGroup({a.id, b.id}), {}, {Point{50, 0}}, true);
    EXPECT_EQ(state.content().nodes(), (std::vector<NoteNode>{a, b}));
    EXPECT_EQ(state.nodeDrag().worldOffset(), (Point{0, 0}));
    EXPECT_TRUE(coordinator.nodeDragOriginals.empty());
    EXPECT_FALSE(undo().canUndo());

    drag(DragTarget::nodeGroup({a.id, b.id}), {}, {Point{50, 0}, Point{-50, 0}});
    EXPECT_FALSE(undo().canUndo());

    // A group drag moves exactly its members, whatever is selected.
    state.selection().setSelectedNodeIDs({a.id});
    drag(DragTarget::nodeGroup({b.id}), {}, {Point{0, 5}});
    EXPECT_EQ(state.content().node(a.id)->position, a.position);
    EXPECT_EQ(state.content().node(b.id)->position, (b.position + Point{0, 5}));
}

TEST_F(CanvasCoordinatorDragsTests, NodeResizeCommitsOneResizeNodeStep) {
    const NoteNode a = dragTestNode("A", {0, 0, 100, 60});
    state.content().setNodes({a});
    const auto target =
        CanvasInputResizeTarget::node(a.id, CanvasInputResizeHandle::right, NodeResizePart::block);

    resize(target, Point{-50, 0}, true);
    EXPECT_EQ(*state.content().node(a.id), a);
    EXPECT_FALSE(undo().canUndo());

    resize(target, Point{-50, 0});
    EXPECT_EQ(state.content().node(a.id)->bounds, (Rect{0, 0, 80, 60}));
    EXPECT_EQ(state.content().node(a.id)->position, (Point{40, 30}));
    EXPECT_EQ(undoName(), QStringLiteral("Resize Node"));
    EXPECT_TRUE(coordinator.nodeResizeOriginals.empty());
    undo().undo();
    EXPECT_EQ(state.content().node(a.id)->bounds, a.bounds);

    // A node that is gone at "began" starts nothing.
    resize(CanvasInputResizeTarget::node(QUuid::createUuid(), CanvasInputResizeHandle::right,
                                         NodeResizePart::block),
           Point{10, 0});
    EXPECT_FALSE(state.nodeDrag().isAnyActive());
}

TEST_F(CanvasCoordinatorDragsTests, CardResizeKeepsItsMinimumsWithoutHoldingTheOriginBack) {
    using H = CanvasInputResizeHandle;
    struct Case {
        H handle;
        Point delta;
        Rect expected;
    };
    const Case cases[] = {
        {H::right, {-50, 0}, {0, 0, 80, 60}},          {H::left, {50, 0}, {50, 0, 80, 60}},
        {H::bottom, {0, -100}, {0, 0, 100, 44}},       {H::top, {0, 30}, {0, 30, 100, 44}},
        {H::topLeft, {-10, -10}, {-10, -10, 110, 70}}, {H::bottomRight, {10, 20}, {0, 0, 110, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        NoteNode node = dragTestNode("N", {0, 0, 100, 60});
        const Point position = CanvasCoordinator::resizedNode(node, c.handle, NodeResizePart::block, c.delta);
        EXPECT_EQ(node.bounds, c.expected);
        EXPECT_EQ(position, c.expected.center());
        EXPECT_EQ(node.position, c.expected.center());
    }
}

TEST_F(CanvasCoordinatorDragsTests, PrimitiveMoveResizeAndEndpointEachCommitOneNamedStep) {
    const DiagramPrimitive group =
        DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 200, 100, std::nullopt, LineStyle::solid, 1, 0.1);
    const DiagramPrimitive line = dragTestLine({0, 300}, {100, 300});
    state.content().setDiagramPrimitives({group, line});

    apply(Event{Event::DragBegan{DragTarget::diagramPrimitive(group.id), {}}});
    apply(Event{Event::DragChanged{DragTarget::diagramPrimitive(group.id), Point{5, 6}, Point{5, 6}}});
    EXPECT_EQ(*state.content().diagramPrimitive(group.id), group);
    EXPECT_EQ(state.primitiveDrag().primitiveForDisplay(group).bounds.origin, (Point{5, 6}));
    apply(Event{Event::DragEnded{DragTarget::diagramPrimitive(group.id), Point{5, 6}}});
    EXPECT_EQ(state.content().diagramPrimitive(group.id)->bounds.origin, (Point{5, 6}));
    EXPECT_EQ(undoName(), QStringLiteral("Move Diagram"));
    undo().undo();
    EXPECT_EQ(state.content().diagramPrimitive(group.id)->bounds, group.bounds);

    resize(CanvasInputResizeTarget::diagramPrimitive(group.id, CanvasInputResizeHandle::left), Point{500, 0});
    EXPECT_EQ(state.content().diagramPrimitive(group.id)->bounds, (Rect{120, 0, 80, 100}));
    EXPECT_EQ(undoName(), QStringLiteral("Resize Diagram"));
    undo().undo();
    EXPECT_EQ(state.content().diagramPrimitive(group.id)->bounds, group.bounds);

    // Cancelled: nothing stored, no step.
    resize(CanvasInputResizeTarget::diagramPrimitive(group.id, CanvasInputResizeHandle::left), Point{10, 0},
           true);
    EXPECT_EQ(state.content().diagramPrimitive(group.id)->bounds, group.bounds);
    EXPECT_TRUE(coordinator.primitiveOriginals.empty());

    // A line end dragged to 3 degrees off the horizontal lands on it.
    drag(DragTarget::diagramPrimitiveEndpoint(line.id, false), {100, 300}, {Point{100, 10}});
    EXPECT_EQ(state.content().diagramPrimitive(line.id)->endPoint->y, 300);
    EXPECT_EQ(undoName(), QStringLiteral("Move Line Endpoint"));
    undo().undo();
    EXPECT_EQ(state.content().diagramPrimitive(line.id)->endPoint, line.endPoint);
}

TEST_F(CanvasCoordinatorDragsTests, LineEndReleasedOnANodeAttachesTheLine) {
    const NoteNode node = dragTestNode("N", {400, 250, 100, 100});
    state.content().setNodes({node});
    const DiagramPrimitive line = dragTestLine({0, 300}, {100, 300});
    state.content().setDiagramPrimitives({line});

    // Farther than 20 world points: not offered.
    apply(Event{Event::DragBegan{DragTarget::diagramPrimitiveEndpoint(line.id, false), {100, 300}}});
    apply(Event{
        Event::DragChanged{DragTarget::diagramPrimitiveEndpoint(line.id, false), {270, 0}, {370, 300}}});
    EXPECT_FALSE(state.primitiveDrag().endpointDropNodeID());
    apply(
        Event{Event::DragChanged{DragTarget::diagramPrimitiveEndpoint(line.id, false), {15, 0}, {385, 300}}});
    EXPECT_EQ(state.primitiveDrag().endpointDropNodeID(), node.id);
    apply(Event{Event::DragEnded{DragTarget::diagramPrimitiveEndpoint(line.id, false), {385, 300}}});
    EXPECT_FALSE(state.content().diagramPrimitive(line.id));
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(link(0).id, line.id);
    EXPECT_EQ(undoName(), QStringLiteral("Attach Line"));
}

TEST_F(CanvasCoordinatorDragsTests, CurveAndLabelDragsCommitAfterSettling) {
    const NoteNode a = dragTestNode("A", {0, 0, 100, 60});
    const NoteNode b = dragTestNode("B", {400, 0, 100, 60});
    state.content().setNodes({a, b});
    const Link ab = testing::makeLink(a.id, b.id);
    state.content().setLinks({ab});

    // Within the bounds: settles at once, one "Update Link" step.
    drag(DragTarget::linkCurve(ab.id), {250, 30}, {Point{0, 40}});
    EXPECT_EQ(link(0).controlPointOffset, (Size{0, 40}));
    EXPECT_EQ(undoName(), QStringLiteral("Update Link"));
    EXPECT_TRUE(coordinator.linkDragOriginals.empty());
    undo().undo();
    EXPECT_EQ(link(0).controlPointOffset, (Size{0, 0}));

    // Past the bound across the chord: the offset springs back before it is committed.
    drag(DragTarget::linkCurve(ab.id), {250, 30}, {Point{0, 400}});
    EXPECT_TRUE(state.linkDrag().isDisplaySnapRunning());
    EXPECT_EQ(link(0).controlPointOffset, (Size{0, 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.linkDrag().isCurveDragActive(); }, 3000));
    EXPECT_NEAR(link(0).controlPointOffset.height, 240, 1e-9);
    EXPECT_EQ(undoName(), QStringLiteral("Update Link"));

    // A label released where it started leaves no step; moved, it does.
    undo().undo();
    drag(DragTarget::linkLabel(ab.id), {250, 30}, {Point{0, 30}, Point{0, -30}});
    EXPECT_EQ(undoName(), std::nullopt);
    drag(DragTarget::linkLabel(ab.id), {250, 30}, {Point{0, 30}});
    EXPECT_EQ(link(0).style.labelPositionOffset, (Size{0, 30}));
    EXPECT_EQ(undoName(), QStringLiteral("Move Link Label"));
    undo().undo();
    EXPECT_EQ(link(0).style.labelPositionOffset, ab.style.labelPositionOffset);

    // Cancelled: the link is untouched and the drag ends.
    drag(DragTarget::linkCurve(ab.id), {250, 30}, {Point{0, 30}}, true);
    EXPECT_EQ(link(0), ab);
    EXPECT_FALSE(state.linkDrag().isCurveDragActive());
}

TEST_F(CanvasCoordinatorDragsTests, LinkWithoutACurveCannotBeBent) {
    const NoteNode a = dragTestNode("A", {0, 0, 100, 60});
    state.content().setNodes({a});
    const Link loose = testing::makeLink(a.id, QUuid::createUuid()); // its target is nowhere
    state.content().setLinks({loose});
    drag(DragTarget::linkCurve(loose.id), {50, 30}, {Point{0, 40}});
    EXPECT_EQ(link(0), loose);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(state.linkDrag().isCurveDragActive());
}

TEST_F(CanvasCoordinatorDragsTests, HeadDroppedOnAnotherNodeRelinks) {
    const NoteNode a = dragTestNode("A", {0, 0, 100, 60});
    const NoteNode b = dragTestNode("B", {400, 0, 100, 60});
    const NoteNode c = dragTestNode("C", {400, 300, 100, 60});
    state.content().setNodes({a, b, c});
    const Link ab = testing::makeLink(a.id, b.id);
    state.content().setLinks({ab});

    apply(Event{Event::DragBegan{DragTarget::linkEndpoint(ab.id, true), {450, 30}}});
    apply(Event{Event::DragChanged{DragTarget::linkEndpoint(ab.id, true), {0, 300}, {450, 330}}});
    EXPECT_EQ(state.linkDrag().endpointDropNodeID(), c.id);
    EXPECT_EQ(link(0), ab);
    apply(Event{Event::DragEnded{DragTarget::linkEndpoint(ab.id, true), {450, 330}}});
    EXPECT_EQ(link(0).targetNodeID, c.id);
    EXPECT_EQ(undoName(), QStringLiteral("Relink"));
    EXPECT_FALSE(state.linkDrag().isEndpointDragActive());
    undo().undo();
    EXPECT_EQ(link(0).targetNodeID, b.id);

    // Cancelled: nothing changes.
    drag(DragTarget::linkEndpoint(ab.id, true), {450, 30}, {Point{0, 300}}, true);
    EXPECT_EQ(link(0).targetNodeID, b.id);
    EXPECT_TRUE(coordinator.linkDragOriginals.empty());
}

TEST_F(CanvasCoordinatorDragsTests, TailDroppedInOpenSpaceDetachesTheLinkIntoALine) {
    const NoteNode a = dragTestNode("A", {0, 0, 100, 60});
    const NoteNode b = dragTestNode("B", {400, 0, 100, 60});
    state.content().setNodes({a, b});
    const Link ab = testing::makeLink(a.id, b.id);
    state.content().setLinks({ab});

    drag(DragTarget::linkEndpoint(ab.id, false), {50, 30}, {Point{0, 300}});
    EXPECT_TRUE(state.content().links().empty());
    const auto line = state.content().diagramPrimitive(ab.id);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->startPoint, (Point{50, 330}));
    EXPECT_EQ(undoName(), QStringLiteral("Detach Link"));
    EXPECT_FALSE(state.linkDrag().isEndpointDragActive());

    undo().undo();
    EXPECT_FALSE(state.content().diagramPrimitive(ab.id));
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(link(0), ab);
    undo().redo();
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_TRUE(state.content().diagramPrimitive(ab.id));
}

TEST_F(CanvasCoordinatorDragsTests, AnnotationLinkIsNeverDetached) {
    const NoteNode a = dragTestNode("A", {0, 0, 100, 60});
    state.content().setNodes({a});
    Link annotation = testing::makeLink(a.id, a.id, LinkType::annotation);
    annotation.targetNodeID.reset();
    annotation.targetPosition = Point{300, 300};
    state.content().setLinks({annotation});
    drag(DragTarget::linkEndpoint(annotation.id, false), {50, 30}, {Point{0, 300}});
    ASSERT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(link(0), annotation);
    EXPECT_FALSE(state.content().diagramPrimitive(annotation.id));
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(state.linkDrag().isEndpointDragActive());
}

TEST_F(CanvasCoordinatorDragsTests, DragsOfThingsThatAreGoneChangeNothing) {
    const QUuid missing = QUuid::createUuid();
    drag(DragTarget::node(missing), {}, {Point{5, 5}});
    drag(DragTarget::diagramPrimitive(missing), {}, {Point{5, 5}});
    drag(DragTarget::diagramPrimitiveEndpoint(missing, true), {}, {Point{5, 5}});
    drag(DragTarget::linkCurve(missing), {}, {Point{5, 5}});
    drag(DragTarget::linkEndpoint(missing, true), {}, {Point{5, 5}});
    drag(DragTarget::mark(missing), {}, {Point{5, 5}});
    resize(CanvasInputResizeTarget::diagramPrimitive(missing, CanvasInputResizeHandle::right), Point{5, 5});
    resize(CanvasInputResizeTarget::writing(missing, CanvasInputResizeHandle::right), Point{5, 5});
    EXPECT_FALSE(undo().canUndo());
    EXPECT_TRUE(coordinator.primitiveOriginals.empty());
    EXPECT_TRUE(coordinator.linkDragOriginals.empty());
    EXPECT_TRUE(coordinator.markOriginals.empty());
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
}

TEST_F(CanvasCoordinatorDragsTests, SelectedInkDragMovesTheInkWithOneStepAfterItsFinish) {
    state.metalRuntime().setInkSync(InkSyncContract::fromSnapshot(
        {dragTestStroke("a", {0, 0}, {10, 0}), dragTestStroke("b", {0, 40}, {10, 40})}));
    state.metalRuntime().reloadInk(false);
    InkSelectionHandler(state).applySelection({"a"}, {}, {}, {{-1, -1}, {11, -1}, {11, 1}});
    const auto first = [&](const QString& id) {
        const InkStore& store = state.metalRuntime().inkStore();
        return store.strokes()[*store.indexOf(id)]->samples[0].point;
    };

    apply(Event{Event::DragBegan{DragTarget::selectedInk(), {5, 0}}});
    EXPECT_TRUE(coordinator.isHandlerOwnedInkTransaction);
    apply(Event{Event::DragChanged{DragTarget::selectedInk(), {20, 30}, {25, 30}}});
    EXPECT_EQ(first("a"), (Point{0, 0})); // only the presentation follows
    apply(Event{Event::DragEnded{DragTarget::selectedInk(), {25, 30}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return undoName().has_value(); }, 3000));
    EXPECT_EQ(undoName(), QStringLiteral("Move Ink"));
    EXPECT_FALSE(coordinator.isHandlerOwnedInkTransaction);
    EXPECT_EQ(first("a"), (Point{20, 30}));
    EXPECT_EQ(first("b"), (Point{0, 40}));
    undo().undo();
    EXPECT_EQ(first("a"), (Point{0, 0}));

    // Cancelled: nothing moves and the handler lets go of the ink.
    apply(Event{Event::DragBegan{DragTarget::selectedInk(), {5, 0}}});
    apply(Event{Event::DragChanged{DragTarget::selectedInk(), {20, 30}, {25, 30}}});
    apply(Event{Event::DragCancelled{DragTarget::selectedInk()}});
    EXPECT_FALSE(coordinator.isHandlerOwnedInkTransaction);
    EXPECT_EQ(first("a"), (Point{0, 0}));
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(CanvasCoordinatorDragsTests, SelectedInkDragCarriesTheSelectedNodes) {
    const NoteNode a = dragTestNode("A", {300, 300, 100, 60});
    state.content().setNodes({a});
    state.metalRuntime().setInkSync(InkSyncContract::fromSnapshot({dragTestStroke("s", {0, 0}, {10, 0})}));
    state.metalRuntime().reloadInk(false);
    InkSelectionHandler(state).applySelection({"s"}, {a.id}, {}, {{-1, -1}, {11, -1}, {11, 1}});
    ASSERT_TRUE(state.selection().selectedNodeIDs().contains(a.id));

    drag(DragTarget::selectedInk(), {5, 0}, {Point{10, 10}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return undoName().has_value(); }, 3000));
    EXPECT_EQ(state.content().node(a.id)->position, (a.position + Point{10, 10}));
    // One step for ink and node together.
    undo().undo();
    EXPECT_EQ(state.content().node(a.id)->position, a.position);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(CanvasCoordinatorDragsTests, TextMarkDraggedToEmptyCanvasMovesThere) {
    const Mark text = Mark::typedText(QStringLiteral("note"), Point{10, 10});
    state.content().setMarks({text});
    apply(Event{Event::DragBegan{DragTarget::mark(text.id), {10, 10}}});
    ASSERT_EQ(coordinator.markOriginals.count(text.id), 1u);
    apply(Event{Event::DragChanged{DragTarget::mark(text.id), {40, 0}, {50, 10}}});
    EXPECT_EQ(state.content().mark(text.id)->position, (Point{10, 10}));
    apply(Event{Event::DragEnded{DragTarget::mark(text.id), {50, 10}}});
    EXPECT_EQ(state.content().mark(text.id)->position, (Point{50, 10}));
    EXPECT_TRUE(coordinator.markOriginals.empty());
    EXPECT_FALSE(state.markDrag().isActive());

    // A mark that disappears during its drag ends in the cancel path.
    apply(Event{Event::DragBegan{DragTarget::mark(text.id), {50, 10}}});
    state.content().setMarks({});
    apply(Event{Event::DragChanged{DragTarget::mark(text.id), {40, 0}, {90, 10}}});
    EXPECT_TRUE(coordinator.markOriginals.empty());
    EXPECT_FALSE(state.markDrag().isActive());
}

TEST_F(CanvasCoordinatorDragsTests, WritingResizeStoresTheMarkWithOneResizeTextStep) {
    const Mark text = Mark::typedText(QStringLiteral("a few words of text"), Point{10, 10}, 200.0);
    state.content().setMarks({text});
    state.writingPresentation().synchronize(state.content().marks(), state.content().annotationAnchorList());
    ASSERT_TRUE(state.writingPresentation().item(text.id));
    const auto target = CanvasInputResizeTarget::writing(text.id, CanvasInputResizeHandle::right);

    resize(target, Point{60, 0}, true);
    EXPECT_EQ(*state.content().mark(text.id), text);
    EXPECT_FALSE(undo().canUndo());

    resize(target, Point{60, 0});
    const Mark resized = *state.content().mark(text.id);
    EXPECT_NE(resized, text);
    EXPECT_EQ(undoName(), QStringLiteral("Resize Text"));
    EXPECT_FALSE(state.writingResize().isActive());
    undo().undo();
    EXPECT_EQ(state.content().mark(text.id)->width, text.width);
    EXPECT_EQ(state.content().mark(text.id)->fontSize, text.fontSize);
}

TEST_F(CanvasCoordinatorDragsTests, AnnotationAnchorDragMovesTheExcerptAndHandsBackTheInk) {
    Excerpt excerpt;
    excerpt.id = QUuid::createUuid();
    excerpt.bounds = Rect{10, 10, 50, 20};
    state.content().setAnnotationAnchors({excerpt});

    apply(Event{Event::DragBegan{DragTarget::annotationAnchor(excerpt.id), {20, 20}}});
    EXPECT_TRUE(coordinator.isHandlerOwnedInkTransaction);
    apply(Event{Event::DragChanged{DragTarget::annotationAnchor(excerpt.id), {30, 40}, {50, 60}}});
    EXPECT_EQ(state.content().annotationAnchorList()[0].bounds, excerpt.bounds);
    apply(Event{Event::DragEnded{DragTarget::annotationAnchor(excerpt.id), {50, 60}}});
    EXPECT_EQ(state.content().annotationAnchorList()[0].bounds, (Rect{40, 50, 50, 20}));
    EXPECT_FALSE(coordinator.isHandlerOwnedInkTransaction);
    EXPECT_FALSE(state.markDrag().isActive());

    drag(DragTarget::annotationAnchor(excerpt.id), {50, 60}, {Point{100, 0}}, true);
    EXPECT_EQ(state.content().annotationAnchorList()[0].bounds, (Rect{40, 50, 50, 20}));
    EXPECT_FALSE(coordinator.isHandlerOwnedInkTransaction);
}

} // namespace
} // namespace vorn
