// The hit tester and the eraser look things up through indices and reject
// by bounds; these tests hold them to plain scans over random canvases with
// repeated ids, missing ends and presses near the reach limits.

#include "VornCore/Canvas/Input/CanvasHitTester.h"
#include "VornCore/Canvas/Input/InkSampleSelection.h"
#include "VornCore/Canvas/Input/VectorEraser.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include "InkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace vorn;
using T = CanvasInputHitTarget;

namespace {

// The eraser's touch test without the bounds reject.
bool touchesByScan(const InkStroke& stroke, Point center, double radius) {
    const auto& samples = stroke.samples;
    if (samples.empty())
        return false;
    const float base = float(stroke.width);
    double previousHalf = StrokeGeometry::halfWidth(samples[0].pressure, base);
    if (center.distance(samples[0].point) <= previousHalf + radius)
        return true;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const Point a = samples[i - 1].point, b = samples[i].point;
        const double half = StrokeGeometry::halfWidth(samples[i].pressure, base);
        const Point ab = b - a;
        const double lengthSquared = ab.x * ab.x + ab.y * ab.y;
        double d;
        if (lengthSquared > 0) {
            const Point ac = center - a;
            const double t = std::clamp((ac.x * ab.x + ac.y * ab.y) / lengthSquared, 0.0, 1.0);
            d = center.distance(a + ab * t);
        } else {
            d = center.distance(a);
        }
        if (d <= std::max(previousHalf, half) + radius)
            return true;
        previousHalf = half;
    }
    return false;
}

// The hit tester's order of kinds over the scanning look-ups (no diagram
// primitives, no bag: those paths take no index).
T targetByScan(Point at, double zoom, Size pan, std::span<const NoteNode> nodes,
               const QSet<QString>& selectedInk, std::span<const InkStroke> strokes,
               std::span<const Excerpt> excerpts, std::span<const MarkHitTarget> marks,
               std::span<const Link> links, std::optional<QUuid> selectedLink) {
    const Point w{(at.x - pan.width) / zoom, (at.y - pan.height) / zoom};
    const double z = std::max(zoom, 0.0001);
    for (auto e = excerpts.rbegin(); e != excerpts.rend(); ++e)
        if (e->bounds.insetBy(-12 / z, -12 / z).contains(w))
            return T::annotationAnchor(e->id);
    if (const NoteNode* n = CanvasHitTester::node(w, nodes))
        return T::node(n->id);
    const double pad = CanvasHitTester::markHitPaddingViewport / z;
    for (auto m = marks.rbegin(); m != marks.rend(); ++m)
        if (m->kind == MarkKind::strokes
                ? InkSampleSelection::selectionContains(w, m->strokeIDs, strokes, pad)
                : m->boundsWorld.insetBy(-pad, -pad).contains(w))
            return T::mark(m->id);
    for (auto l = links.rbegin(); l != links.rend(); ++l) {
        if (!l->label || l->label->trimmed().isEmpty())
            continue;
        auto zone = LinkGeometry::labelHitZoneScreenFrame(*l, nodes, excerpts, marks, zoom, pan, l->label,
                                                          {12, 10}, {72, 32});
        if (zone && zone->contains(at))
            return T::linkLabel(l->id);
    }
    for (auto l = links.rbegin(); l != links.rend(); ++l) {
        auto curve = LinkGeometry::worldCurve(*l, nodes, excerpts, marks);
        if (!curve)
            continue;
        if (selectedLink == l->id) {
            if (w.distance(curve->target) <= CanvasHitTester::handleGrabViewport / z)
                return T::linkEndpoint(l->id, true);
            if (w.distance(curve->source) <= CanvasHitTester::handleGrabViewport / z)
                return T::linkEndpoint(l->id, false);
        }
        if (LinkGeometry::distance(w, curve->source, curve->shaftControl, curve->shaftTarget, 20) <=
            CanvasHitTester::linkCurveGrabViewport / z)
            return T::linkCurve(l->id);
    }
    if (InkSampleSelection::selectionContains(w, selectedInk, strokes,
                                              CanvasHitTester::selectedInkGrabViewport / z))
        return T::selectedInk();
    return T::background();
}

struct RandomCanvas {
    std::vector<NoteNode> nodes;
    std::vector<InkStroke> strokes;
    QSet<QString> selectedInk;
    std::vector<Excerpt> excerpts;
    std::vector<MarkHitTarget> marks;
    std::vector<Link> links;
    std::optional<QUuid> selectedLink;
};

// Few ids, so that nodes, marks, anchors and strokes repeat them.
RandomCanvas randomCanvas(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    auto coordinate = [&] { return 1000 * unit(rng); };
    auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
    std::vector<QUuid> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(QUuid::createUuid());
    auto someID = [&] { return ids[pick(ids.size())]; };

    RandomCanvas c;
    for (int i = int(pick(8)); i > 0; --i) {
        NoteNode n = NoteNode::make(
            someID(), "N", Rect(coordinate(), coordinate(), 40 + 150 * unit(rng), 30 + 90 * unit(rng)));
        if (unit(rng) < 0.3)
            n.appearanceRawValue = "circle";
        c.nodes.push_back(std::move(n));
    }
    for (int i = int(pick(30)); i > 0; --i) {
        std::vector<Point> points{{coordinate(), coordinate()}};
        for (int k = int(pick(12)); k > 0; --k)
            points.push_back(points.back() + Point{60 * unit(rng) - 30, 60 * unit(rng) - 30});
        c.strokes.push_back(vorn::testing::makeStroke(QString::number(pick(20)), points, 1 + 8 * unit(rng),
                                                      float(unit(rng))));
    }
    for (int i = 0; i < 20; ++i)
        if (unit(rng) < 0.3)
            c.selectedInk.insert(QString::number(i));
    for (int i = int(pick(3)); i > 0; --i)
        c.excerpts.push_back(Excerpt::make(someID(), {}, Rect(coordinate(), coordinate(), 60, 30), "x",
                                           std::nullopt, std::nullopt, Date::fromUnixMilliseconds(0)));
    for (int i = int(pick(5)); i > 0; --i) {
        MarkHitTarget m{someID(),
                        unit(rng) < 0.5 ? MarkKind::strokes : MarkKind::text,
                        Rect(coordinate(), coordinate(), 80, 20),
                        {}};
        for (int k = int(pick(4)); k > 0; --k)
            m.strokeIDs.insert(QString::number(pick(20)));
        c.marks.push_back(std::move(m));
    }
    for (int i = int(pick(10)); i > 0; --i) {
        Link link = Link::nodeToNode(QUuid::createUuid(), someID(), someID(),
                                     {300 * unit(rng) - 150, 300 * unit(rng) - 150});
        if (unit(rng) < 0.3)
            link.targetNodeID.reset();
        if (unit(rng) < 0.4)
            link.targetMarkID = someID();
        if (unit(rng) < 0.4)
            link.targetAnchorID = someID();
        if (unit(rng) < 0.3)
            link.targetPosition = Point{coordinate(), coordinate()};
        if (unit(rng) < 0.3)
            link.type = LinkType::annotation;
        if (unit(rng) < 0.5)
            link.label = unit(rng) < 0.2 ? QString(" ") : QStringLiteral("label %1").arg(i);
        link.style.labelPositionOffset = {200 * unit(rng) - 100, 200 * unit(rng) - 100};
        c.links.push_back(std::move(link));
    }
    if (!c.links.empty() && unit(rng) < 0.5)
        c.selectedLink = c.links[pick(c.links.size())].id;
    return c;
}

} // namespace

TEST(CanvasHitTesterModel, IndexedLookUpsAnswerAsTheScans) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    // How often each kind answered, so the comparison is not all background.
    int marks = 0, labels = 0, curves = 0, ink = 0;
    for (int round = 0; round < 100; ++round) {
        const RandomCanvas c = randomCanvas(rng);
        const LinkEndpointIndex ends(c.nodes, c.excerpts, c.marks);
        const LinkSpatialIndex linkIndex(c.links, ends);
        const InkStrokeLookup strokeLookup(c.strokes);
        const CanvasElementSpatialIndex elementIndex(c.nodes, c.excerpts, c.marks, strokeLookup);
        for (const Link& link : c.links)
            ASSERT_EQ(LinkGeometry::worldCurve(link, ends),
                      LinkGeometry::worldCurve(link, c.nodes, c.excerpts, c.marks))
                << "seed " << seed << " round " << round;
        for (int press = 0; press < 20; ++press) {
            const double zoom = 0.3 + 2 * unit(rng);
            const Size pan{200 * unit(rng) - 100, 200 * unit(rng) - 100};
            // A third of the presses near a stroke, where the reaches decide,
            // a third near a link's label box.
            Point at{1200 * zoom * unit(rng), 1200 * zoom * unit(rng)};
            if (!c.links.empty() && press % 3 == 2) {
                const Link& link = c.links[rng() % c.links.size()];
                if (auto zone = LinkGeometry::labelHitZoneScreenFrame(
                        link, c.nodes, c.excerpts, c.marks, zoom, pan, link.label, {12, 10}, {72, 32}))
                    at = zone->center() + Point{zone->width() * (unit(rng) - 0.5) * 1.2,
                                                zone->height() * (unit(rng) - 0.5) * 1.2};
            } else if (!c.strokes.empty() && press % 3 == 1) {
                const InkStroke& s = c.strokes[rng() % c.strokes.size()];
                const Point p = s.samples[rng() % s.samples.size()].point +
                                Point{30 * unit(rng) - 15, 30 * unit(rng) - 15};
                at = {p.x * zoom + pan.width, p.y * zoom + pan.height};
            }
            const T got =
                CanvasHitTester::target(at, zoom, pan, c.nodes, c.selectedInk, c.strokes, c.excerpts, c.marks,
                                        {}, std::nullopt, c.links, c.selectedLink, {});
            ASSERT_EQ(got, targetByScan(at, zoom, pan, c.nodes, c.selectedInk, c.strokes, c.excerpts, c.marks,
                                        c.links, c.selectedLink))
                << "seed " << seed << " round " << round << " press " << press;
            // The spatial index of the links changes nothing.
            ASSERT_EQ(CanvasHitTester::target(at, zoom, pan, c.nodes, c.selectedInk, c.strokes, c.excerpts,
                                              c.marks, {}, std::nullopt, c.links, c.selectedLink, {},
                                              &linkIndex),
                      got)
                << "seed " << seed << " round " << round << " press " << press;
            // Nor does the stroke lookup, which stands in for the stroke list.
            ASSERT_EQ(CanvasHitTester::target(at, zoom, pan, c.nodes, c.selectedInk, {}, c.excerpts, c.marks,
                                              {}, std::nullopt, c.links, c.selectedLink, {}, &linkIndex,
                                              &strokeLookup),
                      got)
                << "seed " << seed << " round " << round << " press " << press;
            // Nor does the spatial index of the nodes, excerpts and marks.
            ASSERT_EQ(CanvasHitTester::target(at, zoom, pan, c.nodes, c.selectedInk, {}, c.excerpts, c.marks,
                                              {}, std::nullopt, c.links, c.selectedLink, {}, &linkIndex,
                                              &strokeLookup, &elementIndex),
                      got)
                << "seed " << seed << " round " << round << " press " << press;
            marks += got.is<T::Mark>();
            labels += got.is<T::LinkLabel>();
            curves += got.is<T::LinkCurve>() || got.is<T::LinkEndpoint>();
            ink += got.is<T::SelectedInk>();
        }
    }
    EXPECT_GT(marks, 0) << "seed " << seed;
    EXPECT_GT(labels, 0) << "seed " << seed;
    EXPECT_GT(curves, 0) << "seed " << seed;
    EXPECT_GT(ink, 0) << "seed " << seed;
}

TEST(CanvasHitTesterModel, EraserBoundsRejectKeepsEveryTouch) {
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 300; ++round) {
        std::vector<InkStroke> strokes;
        for (int i = int(rng() % 12); i > 0; --i) {
            std::vector<Point> points{{200 * unit(rng), 200 * unit(rng)}};
            for (int k = int(rng() % 10); k > 0; --k)
                points.push_back(points.back() + Point{40 * unit(rng) - 20, 40 * unit(rng) - 20});
            auto s = vorn::testing::makeStroke(QString::number(i), points, 10 * unit(rng), 1);
            for (auto& sample : s.samples)
                sample.pressure = float(1.4 * unit(rng) - 0.2);
            strokes.push_back(std::move(s));
        }
        for (int step = 0; step < 20; ++step) {
            const double radius = unit(rng) < 0.1 ? 0 : 15 * unit(rng);
            Point center{200 * unit(rng), 200 * unit(rng)};
            // Just outside a sample's reach, along an axis, where the box decides.
            if (!strokes.empty() && step % 2) {
                const InkStroke& s = strokes[rng() % strokes.size()];
                const auto& sample = s.samples[rng() % s.samples.size()];
                const double reach = StrokeGeometry::halfWidth(sample.pressure, float(s.width)) + radius;
                center = sample.point + Point{reach * (1 + 1e-12 * (unit(rng) - 0.5)), 0};
            }
            VectorEraser::Result expected;
            std::vector<InkStroke> kept;
            for (std::size_t i = 0; i < strokes.size(); ++i) {
                if (radius > 0 && touchesByScan(strokes[i], center, radius)) {
                    expected.removedIndices.push_back(i);
                    expected.removedStrokeIDs.push_back(strokes[i].id);
                } else {
                    kept.push_back(strokes[i]);
                }
            }
            const auto result = VectorEraser::erasingStrokes(strokes, center, radius);
            ASSERT_EQ(result, expected) << "seed " << seed << " round " << round << " step " << step;
            auto remaining = strokes;
            VectorEraser::removeErased(remaining, result);
            ASSERT_EQ(remaining, kept) << "seed " << seed;
        }
    }
}
