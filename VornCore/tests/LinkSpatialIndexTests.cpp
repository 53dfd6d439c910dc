// The link grid against a scan of every link's box, on boards larger than a
// cell, with long links kept aside and labels at every zoom.

#include "VornCore/Canvas/Input/LinkSpatialIndex.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"

#include <gtest/gtest.h>

#include <random>

using namespace vorn;

namespace {

TEST(LinkSpatialIndexTests, CandidatesHoldEveryLinkWithinReachOfItsShaft) {
    // Fixed seeds: the same boards on every run.
    for (const unsigned seed : {11u, 23u, 37u, 1216u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<NoteNode> nodes;
        for (int i = 0; i < 60; ++i)
            nodes.push_back(
                NoteNode::make(QUuid::createUuid(), "N",
                               Rect(20000 * unit(rng) - 10000, 20000 * unit(rng) - 10000, 120, 80)));
        std::vector<Link> links;
        for (int i = 0; i < 200; ++i) {
            // Mostly neighbours, some spanning the board.
            const auto a = rng() % nodes.size();
            const auto b = i % 5 == 0 ? rng() % nodes.size() : (a + 1) % nodes.size();
            links.push_back(Link::nodeToNode(QUuid::createUuid(), nodes[a].id, nodes[b].id,
                                             {400 * unit(rng) - 200, 400 * unit(rng) - 200}));
        }
        links.push_back(Link::nodeToNode(QUuid::createUuid(), QUuid::createUuid(), nodes[0].id)); // no curve
        const LinkEndpointIndex ends(nodes, {}, {});
        const LinkSpatialIndex index(links, ends);
        ASSERT_EQ(index.size(), links.size());
        EXPECT_FALSE(index.curve(links.size() - 1));

        int near = 0;
        for (int press = 0; press < 2000; ++press) {
            const double reach = 26 / (0.4 + 4.6 * unit(rng));
            Point p{20000 * unit(rng) - 10000, 20000 * unit(rng) - 10000};
            if (press % 2) { // next to a shaft
                const auto& curve = index.curve(rng() % (links.size() - 1));
                ASSERT_TRUE(curve);
                p = LinkGeometry::quadraticPoint(unit(rng), curve->source, curve->shaftControl,
                                                 curve->shaftTarget) +
                    Point{reach * (2 * unit(rng) - 1), reach * (2 * unit(rng) - 1)};
            }
            const auto candidates = index.curveCandidates(p, reach);
            ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
            for (std::size_t i = 0; i < links.size(); ++i) {
                const auto& curve = index.curve(i);
                if (!curve)
                    continue;
                const bool hit = LinkGeometry::distance(p, curve->source, curve->shaftControl,
                                                        curve->shaftTarget, 20) <= reach;
                near += hit;
                if (hit) {
                    ASSERT_TRUE(std::binary_search(candidates.begin(), candidates.end(), i))
                        << "seed " << seed << " press " << press << " link " << i;
                }
            }
            // Far fewer than all: the grid does its work.
            ASSERT_LT(candidates.size(), links.size() / 2) << "seed " << seed;
        }
        EXPECT_GT(near, 100) << "seed " << seed;
    }
}

TEST(LinkSpatialIndexTests, LabelCandidatesHoldTheLabelZoneAtEveryZoom) {
    std::vector<NoteNode> nodes{NoteNode::make(QUuid::createUuid(), "A", Rect(0, 0, 100, 60)),
                                NoteNode::make(QUuid::createUuid(), "B", Rect(3000, 400, 100, 60))};
    std::vector<Link> links{Link::nodeToNode(QUuid::createUuid(), nodes[0].id, nodes[1].id),
                            Link::nodeToNode(QUuid::createUuid(), nodes[1].id, nodes[0].id),
                            Link::nodeToNode(QUuid::createUuid(), nodes[0].id, nodes[1].id)};
    links[0].label = QStringLiteral("relates to");
    links[0].style.labelFontSize = 32;
    links[1].label = QString(2000, QChar('w')); // long enough to wrap when zoomed in
    links[2].label = QStringLiteral("   ");     // blank: never hit, never filed
    const LinkEndpointIndex ends(nodes, {}, {});
    const LinkSpatialIndex index(links, ends);
    for (double zoom : {0.4, 0.5, 1.0, 2.0, 3.3, 5.0}) {
        const Size pan{-120, 40};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto zone = LinkGeometry::labelHitZoneScreenFrame(links[i], ends, zoom, pan, links[i].label,
                                                                    {12, 10}, {72, 32});
            ASSERT_TRUE(zone);
            // Corners and centre of the zone, in world points.
            for (Point v : {Point{zone->minX(), zone->minY()},
                            Point{zone->maxX() - 1e-6, zone->maxY() - 1e-6}, zone->center()}) {
                const Point w{(v.x - pan.width) / zoom, (v.y - pan.height) / zoom};
                const auto candidates = index.labelCandidates(w, {13 / zoom, 11 / zoom});
                EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), i))
                    << "zoom " << zoom << " link " << i;
                EXPECT_FALSE(std::binary_search(candidates.begin(), candidates.end(), std::size_t(2)));
            }
        }
    }
    // Far from every label only the wrapping one, kept aside, is a candidate.
    EXPECT_EQ(index.labelCandidates({-50000, -50000}, {10, 10}), (std::vector<std::size_t>{1}));
}

} // namespace
