#include "DocumentTestSupport.h"

#include "VornCore/Canvas/Presentation/LinkCulling.h"

#include <limits>
#include <vector>

namespace vorn {
namespace {

using namespace vorn::testing;

Link dangling(const char* id, Point end) {
    return Link::make(uuid(id), uuid(kNodeID), {}, end, {}, {}, LinkType::dangling);
}

TEST(LinkCullingTests, CullingRectCoversSourceAndTarget) {
    std::vector<NoteNode> nodes{NoteNode::make(uuid(kNodeID), "A", Rect(0, 0, 100, 60)),
                                NoteNode::make(uuid(kOtherID), "B", Rect(300, 200, 50, 50))};
    Link link = Link::nodeToNode(uuid(kThirdID), uuid(kNodeID), uuid(kOtherID), {0, 500});
    EXPECT_EQ(LinkGeometry::cullingWorldRect(link, nodes, {}, {}, 10), Rect(-10, -10, 370, 270));

    // Target node missing, position set: the position is in the union.
    link.targetNodeID = QUuid::createUuid();
    link.targetPosition = Point{-50, 100};
    EXPECT_EQ(LinkGeometry::cullingWorldRect(link, nodes, {}, {}, 0), Rect(-50, 0, 150, 100));
    // A mark beats the position.
    const QUuid markID = QUuid::createUuid();
    link.targetMarkID = markID;
    std::vector<MarkHitTarget> marks{{markID, MarkKind::text, Rect(0, 100, 10, 10), {}}};
    EXPECT_EQ(LinkGeometry::cullingWorldRect(link, nodes, {}, marks, 0), Rect(0, 0, 100, 110));
    // No target at all: the source bounds.
    Link bare = link;
    bare.targetMarkID.reset();
    bare.targetPosition.reset();
    EXPECT_EQ(LinkGeometry::cullingWorldRect(bare, nodes, {}, {}, 0), Rect(0, 0, 100, 60));
    // No source: nothing.
    EXPECT_FALSE(LinkGeometry::cullingWorldRect(link, std::span(nodes).subspan(1), {}, marks, 0));
}

TEST(LinkCullingTests, ClusterSamplesAndThreshold) {
    const auto points = LinkGeometry::clusterSamplePoints(Rect(0, 0, 10, 20));
    EXPECT_EQ(points, (std::vector<Point>{{5, 10}, {0, 10}, {10, 10}, {5, 0}, {5, 20}}));
    EXPECT_TRUE(LinkGeometry::clusterSamplePoints(Rect(0, 0, 0, 20)).empty());
    EXPECT_TRUE(LinkGeometry::clusterSamplePoints(Rect::null()).empty());
    EXPECT_EQ(LinkGeometry::minDistanceFromClusterToDanglingEndpoint(Rect(0, 0, 0, 0), {0, 0}),
              std::numeric_limits<double>::max());
    EXPECT_EQ(LinkGeometry::minDistanceFromClusterToDanglingEndpoint(Rect(0, 0, 10, 20), {13, 10}), 3);
    EXPECT_EQ(LinkGeometry::danglingEndpointAnnotationThresholdWorld(2), 18);
    EXPECT_EQ(LinkGeometry::danglingEndpointAnnotationThresholdWorld(0), 360000);
}

TEST(LinkCullingTests, NearestDanglingEndpoint) {
    const Rect cluster(0, 0, 10, 20); // right edge middle at (10, 10)
    // Inclusive threshold: exactly 5 away matches, a hair further does not.
    std::vector<Link> links{dangling(kNodeID, {15, 10})};
    auto hit = LinkGeometry::nearestDanglingEndpointForWritingCluster(cluster, links, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (LinkGeometry::DanglingEndpointMatch{0, uuid(kNodeID), 5}));
    links[0].targetPosition = Point{15.000001, 10};
    EXPECT_FALSE(LinkGeometry::nearestDanglingEndpointForWritingCluster(cluster, links, 5));

    // Empty cluster never matches, even with the end inside it.
    links[0].targetPosition = Point{5, 10};
    EXPECT_FALSE(LinkGeometry::nearestDanglingEndpointForWritingCluster(Rect(0, 0, 0, 20), links, 100));

    // Non-dangling links and dangling ones without a position are never candidates.
    Link interfile = Link::nodeToNode(QUuid::createUuid(), uuid(kNodeID), uuid(kOtherID));
    interfile.targetPosition = Point{10, 10};
    Link annotation = dangling(kOtherID, {10, 10});
    annotation.type = LinkType::annotation;
    Link noPosition = dangling(kThirdID, {10, 10});
    noPosition.targetPosition.reset();
    EXPECT_FALSE(LinkGeometry::nearestDanglingEndpointForWritingCluster(
        cluster, std::vector{interfile, annotation, noPosition}, 100));

    // Nearest wins; ties go to the identifier whose text sorts first, in either order.
    std::vector<Link> tie{dangling(kThirdID, {12, 10}), dangling(kOtherID, {10, 8}),
                          dangling(kNodeID, {10, 12})};
    auto nearest = LinkGeometry::nearestDanglingEndpointForWritingCluster(cluster, tie, 36);
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->linkID, uuid(kOtherID)); // "0E98..." < "6F96..." < "A1B2..."
    EXPECT_EQ(nearest->linkIndex, 1);
    std::swap(tie[0], tie[1]);
    EXPECT_EQ(LinkGeometry::nearestDanglingEndpointForWritingCluster(cluster, tie, 36)->linkIndex, 0);
    tie[0].targetPosition = Point{40, 40};
    EXPECT_EQ(LinkGeometry::nearestDanglingEndpointForWritingCluster(cluster, tie, 36)->linkID,
              uuid(kNodeID));
}

} // namespace
} // namespace vorn
