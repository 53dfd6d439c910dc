// Reading live drags (presented nodes and excerpts) and committing finished
// drags into the model.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "CanvasStateCoreTestSupport.h"
#include "CanvasStateServicesTestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::makeLink;
using testing::core::kinds;
using testing::core::makeCornerNode;

TEST(CanvasStateDragCommitsTests, NodeDragWithoutOffsetEndsAndStoresNothing) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode node = makeCornerNode("N");
    state.addNode(node);
    state.operations().discardPendingCRDTOperations();
    state.commitNodeDrag(); // no drag: nothing
    EXPECT_FALSE(state.nodeDrag().isActive());

    state.beginNodeDrag({node.id}, {});
    EXPECT_TRUE(state.nodeDrag().isActive());
    state.commitNodeDrag();
    EXPECT_FALSE(state.nodeDrag().isActive());
    EXPECT_TRUE(state.operations().pendingCRDTOperations().empty());
}

TEST(CanvasStateDragCommitsTests, NodeDragMovesTheNodesStillThere) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode kept = makeCornerNode("Kept", std::nullopt, Point{10, 10});
    const NoteNode deleted = makeCornerNode("Deleted");
    state.addNode(kept);
    state.addNode(deleted);
    state.beginNodeDrag({kept.id, deleted.id}, {});
    state.nodeDrag().applyWorldDelta(Point{5, -3});
    state.deleteNodes({deleted.id}, "Delete Node", false);
    state.operations().discardPendingCRDTOperations();
    state.commitNodeDrag();
    ASSERT_EQ(state.content().nodes().size(), 1u);
    EXPECT_EQ(state.content().nodes()[0].position, (Point{15, 7}));
    EXPECT_EQ(state.content().nodes()[0].bounds.origin, (Point{15, 7}));
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()), std::vector<std::string>{"nodeUpsert"});
}

TEST(CanvasStateDragCommitsTests, PresentedNodesAreFittedAroundTheirPositionAndCached) {
    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode node = makeCornerNode("Title");
    node.bounds = Rect{Point{0, 0}, Size{10, 10}};
    node.position = Point{100, 50};
    state.addNode(node);
    const Size size = state.content().node(node.id)->displaySizeFittingTitle();
    auto presented = state.presentedNodes();
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].bounds, (Rect{Point{100 - size.width / 2, 50 - size.height / 2}, size}));
    ASSERT_TRUE(state.cachedFittedBounds(node.id));

    node.title = QStringLiteral("A much longer title that needs more room");
    state.addNode(node);
    const Size longer = state.content().node(node.id)->displaySizeFittingTitle();
    presented = state.presentedNodes();
    EXPECT_EQ(presented[0].bounds.size, longer);
    const auto cached = state.cachedFittedBounds(node.id);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->signature, NodeFitSignature(*state.content().node(node.id)));
}

TEST(CanvasStateDragCommitsTests, ExcerptWithoutRenderItemIsListedAsStored) {
    CanvasState state{vorn::testing::canvasStateServices()};
    Excerpt excerpt;
    excerpt.id = QUuid::createUuid();
    excerpt.bounds = Rect{Point{1, 2}, Size{3, 4}};
    state.content().setAnnotationAnchors({excerpt});
    state.writingPresentation().synchronize({}, {});
    const auto items = state.writingRenderItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], excerpt);
}

TEST(CanvasStateDragCommitsTests, BeginNodeDragCapturesTheBoundsOfCarriedMarks) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const Mark text = Mark::typedText(QStringLiteral("text"), Point{0, 0});
    Mark ink = Mark::strokes(QUuid::createUuid());
    state.content().setMarks({text, ink});
    InkStroke stroke;
    stroke.id = QStringLiteral("s1");
    stroke.width = 10;
    stroke.samples = {StrokeGeometry::Sample{Point{1, 2}}, StrokeGeometry::Sample{Point{5, 9}}};
    state.metalRuntime().setInkSync(InkSyncContract::fromSnapshot({stroke}));
    state.metalRuntime().reloadInk(false);
    state.content().setMarkMembership({{QStringLiteral("s1"), ink.id}});
    const QUuid excerptID = QUuid::createUuid();

    state.beginNodeDrag({}, {text.id, ink.id, excerptID});
    const auto& captured = state.nodeDrag().capturedWritingBoundsWorld();
    EXPECT_EQ(captured.value(ink.id), (Rect{Point{1, 2}, Size{4, 7}})); // stroke width not added
    EXPECT_TRUE(captured.contains(text.id));
    EXPECT_FALSE(captured.contains(excerptID));
    EXPECT_TRUE(state.nodeDrag().draggingAnchorIDs().contains(excerptID));
}

TEST(CanvasStateDragCommitsTests, CurveAndLabelCommitsStoreTheOffsetAlsoWhenZero) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode a = makeCornerNode("A");
    const NoteNode b = makeCornerNode("B");
    Link link = makeLink(a.id, b.id);
    link.controlPointOffset = Size{4, 4};
    state.content().setLinks({link});
    const Point source{0, 0}, target{300, 0};

    state.linkDrag().beginCurveDrag(link.id, Size{0, 0}, source, target, Point{0, 0});
    state.commitLinkCurveDrag();
    EXPECT_EQ(state.content().links()[0].controlPointOffset, (Size{0, 0}));
    EXPECT_FALSE(state.linkDrag().curveDragLinkID());

    state.linkDrag().beginLabelDrag(link.id, Size{0, 0}, source, target, Point{0, 0}, 1);
    state.linkDrag().updateLabelDrag(Point{20, 30}, 1, Size{});
    state.commitLinkLabelDrag();
    EXPECT_EQ(state.content().links()[0].style.labelPositionOffset, (Size{20, 30}));
    EXPECT_EQ(kinds(state.operations().pendingCRDTOperations()),
              (std::vector<std::string>{"linkUpsert", "linkUpsert"}));

    // A link deleted meanwhile: the drag just ends.
    state.linkDrag().beginCurveDrag(QUuid::createUuid(), Size{1, 1}, source, target, Point{0, 0});
    state.commitLinkCurveDrag();
    EXPECT_FALSE(state.linkDrag().curveDragLinkID());
    EXPECT_FALSE(state.linkDrag().isCurveDragActive());
    EXPECT_EQ(state.operations().pendingCRDTOperations().size(), 2u);
}

TEST(CanvasStateDragCommitsTests, EndpointCommitRefusesASecondLinkBetweenTheSameNodes) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const NoteNode a = makeCornerNode("A");
    const NoteNode b = makeCornerNode("B");
    const NoteNode c = makeCornerNode("C");
    const Link ab = makeLink(a.id, b.id);
    const Link ac = makeLink(a.id, c.id);
    state.content().setLinks({ab, ac});

    EXPECT_FALSE(state.commitLinkEndpointDrag()); // nothing dragged

    state.linkDrag().beginEndpointDrag(ac, true);
    state.linkDrag().updateEndpointDrag(b, std::nullopt, std::nullopt, Point{});
    EXPECT_FALSE(state.commitLinkEndpointDrag());
    EXPECT_EQ(state.content().links(), (std::vector<Link>{ab, ac}));
    EXPECT_FALSE(state.linkDrag().endpointDragLinkID());

    const NoteNode d = makeCornerNode("D");
    state.linkDrag().beginEndpointDrag(ac, true);
    state.linkDrag().updateEndpointDrag(d, std::nullopt, std::nullopt, Point{});
    EXPECT_TRUE(state.commitLinkEndpointDrag());
    EXPECT_EQ(state.content().links()[1].targetNodeID, d.id);
}

TEST(CanvasStateDragCommitsTests, PrimitiveMoveShiftsLinePointsAndGroupBounds) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const DiagramPrimitive line =
        DiagramPrimitive::line(QUuid::createUuid(), 0, 0, 10, 10, std::nullopt, std::nullopt,
                               LineStyle::solid, 2, ArrowheadStyle::none, false, false, std::nullopt);
    const DiagramPrimitive group =
        DiagramPrimitive::group(QStringLiteral("G"), 5, 5, 20, 20, std::nullopt, LineStyle::solid, 1, 0.1);
    state.content().setDiagramPrimitives({line, group});

    state.commitDiagramPrimitiveMove(); // nothing moving
    EXPECT_TRUE(state.primitiveDrag().translatingIDs().isEmpty());

    state.primitiveDrag().beginTranslate(line.id);
    state.primitiveDrag().applyTranslateWorldDelta(Point{3, 4});
    state.commitDiagramPrimitiveMove();
    EXPECT_TRUE(state.primitiveDrag().translatingIDs().isEmpty());
    state.primitiveDrag().beginTranslate(group.id);
    state.primitiveDrag().applyTranslateWorldDelta(Point{3, 4});
    state.commitDiagramPrimitiveMove();
    const auto movedLine = state.content().diagramPrimitive(line.id);
    const auto movedGroup = state.content().diagramPrimitive(group.id);
    ASSERT_TRUE(movedLine && movedGroup);
    EXPECT_EQ(movedLine->startPoint, (Point{3, 4}));
    EXPECT_EQ(movedLine->endPoint, (Point{13, 14}));
    EXPECT_EQ(movedGroup->bounds.origin, (Point{8, 9}));
    EXPECT_FALSE(movedGroup->startPoint);
}

TEST(CanvasStateDragCommitsTests, ResizeOfADeletedPrimitiveStoresNothing) {
    CanvasState state{vorn::testing::canvasStateServices()};
    const DiagramPrimitive group =
        DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 20, 20, std::nullopt, LineStyle::solid, 1, 0.1);
    state.content().setDiagramPrimitives({group});
    state.primitiveDrag().beginResize(group);
    state.primitiveDrag().applyResizeWorldDelta(CanvasInputResizeHandle::bottomRight, Point{20, 20}, 0);
    state.content().setDiagramPrimitives({});
    state.commitDiagramPrimitiveResize();
    EXPECT_TRUE(state.content().diagramPrimitives().empty());
    EXPECT_FALSE(state.primitiveDrag().resizePrimitiveID());

    state.content().setDiagramPrimitives({group});
    state.primitiveDrag().beginResize(group);
    state.primitiveDrag().applyResizeWorldDelta(CanvasInputResizeHandle::bottomRight, Point{20, 20}, 0);
    state.commitDiagramPrimitiveResize();
    EXPECT_EQ(state.content().diagramPrimitive(group.id)->bounds.size, (Size{40, 40}));

    const DiagramPrimitive line =
        DiagramPrimitive::line(QUuid::createUuid(), 0, 0, 100, 0, std::nullopt, std::nullopt,
                               LineStyle::solid, 2, ArrowheadStyle::none, false, false, std::nullopt);
    state.content().setDiagramPrimitives({group, line});
    state.primitiveDrag().beginEndpointDrag(line);
    state.primitiveDrag().updateEndpointDrag(line.id, DiagramPrimitiveEndpointRole::end, std::nullopt,
                                             Point{100, 50});
    state.commitDiagramPrimitiveEndpointDrag();
    EXPECT_EQ(state.content().diagramPrimitive(line.id)->endPoint, (Point{100, 50}));
    EXPECT_FALSE(state.primitiveDrag().endpointPrimitiveID());
}

} // namespace
} // namespace vorn
