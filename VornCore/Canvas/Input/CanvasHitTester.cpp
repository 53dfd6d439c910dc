#include "VornCore/Canvas/Input/CanvasHitTester.h"

#include "VornCore/Canvas/Input/InkSampleSelection.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace vorn::CanvasHitTester {

namespace {

constexpr double excerptPaddingViewport = 12;
constexpr double lineEndGrabViewport = 18;
constexpr int curveSamples = 20; // 21 points from t = 0 to 1
const Size labelHitPadding{12, 10};
const Size labelEmptyMinScreenSize{72, 32};

Rect grown(const Rect& r, double by) {
    return r.insetBy(-by, -by);
}

// The strokes of the ink marks and of the ink selection. With a lookup kept
// by the caller each id is one hash look-up; without one they are found in
// one pass over all strokes instead of a pass (and a hash look-up per
// stroke) for each mark. Entries per id in stroke order; repeated ids keep
// every stroke.
class SelectedStrokes {
public:
    SelectedStrokes(std::span<const InkStroke> strokes, std::span<const MarkHitTarget> marks,
                    const QSet<QString>& selectedInkIDs, const InkStrokeLookup* lookup)
        : lookup_(lookup) {
        if (lookup_ != nullptr)
            return;
        for (const MarkHitTarget& m : marks)
            if (m.kind == MarkKind::strokes)
                for (const QString& id : m.strokeIDs)
                    found_.insert(id, {});
        for (const QString& id : selectedInkIDs)
            found_.insert(id, {});
        if (found_.isEmpty())
            return;
        for (const InkStroke& s : strokes)
            if (auto it = found_.find(s.id); it != found_.end())
                it->push_back({&s, InkSampleSelection::boundingBox(s)});
    }

    // What InkSampleSelection::selectionContains answers over all strokes.
    bool contain(Point point, const QSet<QString>& ids, double paddingWorld) const {
        for (const QString& id : ids)
            for (const InkStrokeLookup::Entry& e : entries(id))
                if (strokeContains(point, e, paddingWorld))
                    return true;
        return false;
    }

private:
    std::span<const InkStrokeLookup::Entry> entries(const QString& id) const {
        if (lookup_ != nullptr)
            return lookup_->find(id);
        if (auto it = found_.constFind(id); it != found_.cend())
            return *it;
        return {};
    }
    // InkSampleSelection::strokeContains with the sample box known.
    static bool strokeContains(Point point, const InkStrokeLookup::Entry& e, double paddingWorld) {
        if (e.stroke->samples.empty())
            return false;
        const double reach = e.stroke->width * 0.5 + paddingWorld;
        return e.sampleBounds.insetBy(-reach, -reach).contains(point) &&
               InkSampleSelection::distanceToStroke(point, *e.stroke) <= reach;
    }

    const InkStrokeLookup* lookup_;
    QHash<QString, std::vector<InkStrokeLookup::Entry>> found_;
};

// False only when the whole quadratic from a through b to c lies farther
// than reach from p: the curve stays inside the box of its three points, so
// the sampled distance test cannot succeed either. The slack covers the
// rounding of the sampled points; NaN anywhere leaves it to the exact test.
bool withinReachOfCurveBox(Point p, Point a, Point b, Point c, double reach) {
    const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    const double dx = std::max({minX - p.x, p.x - maxX, 0.0});
    const double dy = std::max({minY - p.y, p.y - maxY, 0.0});
    const double magnitude = std::max({std::abs(minX), std::abs(maxX), std::abs(minY), std::abs(maxY)});
    const double limit = reach + 1e-9 * (1 + std::abs(p.x) + std::abs(p.y) + reach + magnitude);
    return !(dx * dx + dy * dy > limit * limit);
}

template <class T, class F>
std::optional<CanvasInputHitTarget> topmost(std::span<const T> items, F&& test) {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (auto hit = test(*it))
            return hit;
    return std::nullopt;
}

} // namespace

const NoteNode* node(Point at, std::span<const NoteNode> in) {
    return node(at, in, 0);
}

const NoteNode* node(Point near, std::span<const NoteNode> in, double proximity) {
    for (auto it = in.rbegin(); it != in.rend(); ++it)
        if (grown(it->bounds, proximity).contains(near))
            return &*it;
    return nullptr;
}

CanvasInputHitTarget target(Point at, double zoomScale, Size panOffset, std::span<const NoteNode> nodes,
                            const QSet<QString>& selectedInkIDs, std::span<const InkStroke> strokes,
                            std::span<const Excerpt> annotationAnchors, std::span<const MarkHitTarget> marks,
                            std::span<const DiagramPrimitive> diagramPrimitives,
                            std::optional<QUuid> selectedDiagramPrimitiveID, std::span<const Link> links,
                            std::optional<QUuid> selectedLinkID, const std::vector<Point>& bagPathWorld,
                            const LinkSpatialIndex* linkIndex, const InkStrokeLookup* strokeLookup,
                            const CanvasElementSpatialIndex* elementIndex) {
    using Target = CanvasInputHitTarget;
    const Point w{(at.x - panOffset.width) / zoomScale, (at.y - panOffset.height) / zoomScale};
    const double z = std::max(zoomScale, 0.0001);

    // The element index answers only for the arrays it was built from.
    const CanvasElementSpatialIndex* elements =
        elementIndex != nullptr && elementIndex->nodeCount() == nodes.size() &&
                elementIndex->anchorCount() == annotationAnchors.size() &&
                elementIndex->markCount() == marks.size()
            ? elementIndex
            : nullptr;
    // Topmost first: over every element, or over the candidates near the point.
    const auto topmostOf = [&]<class E, class F>(std::span<const E> items,
                                                 std::vector<std::size_t> (CanvasElementSpatialIndex::*near)(
                                                     Point, double) const,
                                                 double padding, F&& test) -> std::optional<Target> {
        if (elements == nullptr)
            return topmost(items, test);
        const std::vector<std::size_t> candidates = (elements->*near)(w, padding);
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
            if (auto hit = test(items[*it]))
                return hit;
        return std::nullopt;
    };

    const double excerptPadding = excerptPaddingViewport / z;
    if (auto hit = topmostOf(annotationAnchors, &CanvasElementSpatialIndex::anchorCandidates, excerptPadding,
                             [&](const Excerpt& e) -> std::optional<Target> {
                                 if (grown(e.bounds, excerptPadding).contains(w))
                                     return Target::annotationAnchor(e.id);
                                 return std::nullopt;
                             }))
        return *hit;

    if (auto hit = topmostOf(nodes, &CanvasElementSpatialIndex::nodeCandidates, 0,
                             [&](const NoteNode& n) -> std::optional<Target> {
                                 if (grown(n.bounds, 0).contains(w))
                                     return Target::node(n.id);
                                 return std::nullopt;
                             }))
        return *hit;

    const SelectedStrokes selected(strokes, marks, selectedInkIDs, strokeLookup);
    const double markPadding = markHitPaddingViewport / z;
    if (auto hit = topmostOf(marks, &CanvasElementSpatialIndex::markCandidates, markPadding,
                             [&](const MarkHitTarget& m) -> std::optional<Target> {
                                 const bool hitsMark = m.kind == MarkKind::strokes
                                                           ? selected.contain(w, m.strokeIDs, markPadding)
                                                           : grown(m.boundsWorld, markPadding).contains(w);
                                 if (hitsMark)
                                     return Target::mark(m.id);
                                 return std::nullopt;
                             }))
        return *hit;

    if (auto hit = topmost(diagramPrimitives, [&](const DiagramPrimitive& p) -> std::optional<Target> {
            if (p.kind != DiagramPrimitiveKind::line)
                return std::nullopt;
            const Point s = p.startPoint.value_or(Point{p.bounds.minX(), p.bounds.minY()});
            const Point e = p.endPoint.value_or(Point{p.bounds.maxX(), p.bounds.maxY()});
            if (selectedDiagramPrimitiveID && *selectedDiagramPrimitiveID == p.id) {
                if (w.distance(s) <= lineEndGrabViewport / z)
                    return Target::diagramPrimitiveEndpoint(p.id, true);
                if (w.distance(e) <= lineEndGrabViewport / z)
                    return Target::diagramPrimitiveEndpoint(p.id, false);
            }
            const Point mid = (s + e) / 2;
            if (withinReachOfCurveBox(w, s, mid, e, linkCurveGrabViewport / z) &&
                LinkGeometry::distance(w, s, mid, e, curveSamples) <= linkCurveGrabViewport / z)
                return Target::diagramPrimitive(p.id);
            return std::nullopt;
        }))
        return *hit;

    const auto labelHit = [&](const Link& link,
                              const std::optional<LinkCurve>& curve) -> std::optional<Target> {
        if (!link.label || link.label->trimmed().isEmpty())
            return std::nullopt;
        auto zone = LinkGeometry::labelHitZoneScreenFrame(link, curve, zoomScale, panOffset, link.label,
                                                          labelHitPadding, labelEmptyMinScreenSize);
        if (zone && zone->contains(at))
            return Target::linkLabel(link.id);
        return std::nullopt;
    };
    const auto curveHit = [&](const Link& link,
                              const std::optional<LinkCurve>& curve) -> std::optional<Target> {
        if (!curve)
            return std::nullopt;
        if (selectedLinkID && *selectedLinkID == link.id) {
            if (w.distance(curve->target) <= handleGrabViewport / z)
                return Target::linkEndpoint(link.id, true);
            if (w.distance(curve->source) <= handleGrabViewport / z)
                return Target::linkEndpoint(link.id, false);
        }
        // Along the shaft, the stroked part, not the gap before an annotation target.
        if (withinReachOfCurveBox(w, curve->source, curve->shaftControl, curve->shaftTarget,
                                  linkCurveGrabViewport / z) &&
            LinkGeometry::distance(w, curve->source, curve->shaftControl, curve->shaftTarget, curveSamples) <=
                linkCurveGrabViewport / z)
            return Target::linkCurve(link.id);
        return std::nullopt;
    };

    if (linkIndex != nullptr && linkIndex->size() == links.size()) {
        // Topmost first among the links near the point.
        const Size labelPadding{(labelHitPadding.width + 1) / z, (labelHitPadding.height + 1) / z};
        const auto labels = linkIndex->labelCandidates(w, labelPadding);
        for (auto it = labels.rbegin(); it != labels.rend(); ++it)
            if (auto hit = labelHit(links[*it], linkIndex->curve(*it)))
                return *hit;
        auto near = linkIndex->curveCandidates(w, linkCurveGrabViewport / z);
        // The selected link's end handles can lie outside its shaft's box.
        if (selectedLinkID)
            for (std::size_t i = 0; i < links.size(); ++i)
                if (links[i].id == *selectedLinkID) {
                    const auto slot = std::lower_bound(near.begin(), near.end(), i);
                    if (slot == near.end() || *slot != i)
                        near.insert(slot, i);
                    break;
                }
        for (auto it = near.rbegin(); it != near.rend(); ++it)
            if (auto hit = curveHit(links[*it], linkIndex->curve(*it)))
                return *hit;
    } else if (!links.empty()) {
        // One index for both passes over the links.
        const LinkEndpointIndex ends(nodes, annotationAnchors, marks);
        const auto curveOf = [&](const Link& link) {
            return LinkGeometry::worldCurve(link, ends, std::nullopt, LinkGeometry::standardEndpointPadding);
        };
        if (auto hit = topmost(links, [&](const Link& link) -> std::optional<Target> {
                if (!link.label || link.label->trimmed().isEmpty())
                    return std::nullopt;
                return labelHit(link, curveOf(link));
            }))
            return *hit;
        if (auto hit = topmost(links, [&](const Link& link) { return curveHit(link, curveOf(link)); }))
            return *hit;
    }

    if (auto hit = topmost(diagramPrimitives, [&](const DiagramPrimitive& p) -> std::optional<Target> {
            if (p.kind == DiagramPrimitiveKind::group && p.bounds.contains(w))
                return Target::diagramPrimitive(p.id);
            return std::nullopt;
        }))
        return *hit;

    if (bagPathWorld.size() >= 3 && InkSampleSelection::polygonContains(w, bagPathWorld))
        return Target::selectedInk();

    if (selected.contain(w, selectedInkIDs, selectedInkGrabViewport / z))
        return Target::selectedInk();

    return Target::background();
}

} // namespace vorn::CanvasHitTester
