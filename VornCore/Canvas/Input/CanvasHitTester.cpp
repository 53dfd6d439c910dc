#include "VornCore/Canvas/Input/CanvasHitTester.h"

#include "VornCore/Canvas/Input/InkSampleSelection.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"

#include <algorithm>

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
                            std::optional<QUuid> selectedLinkID, const std::vector<Point>& bagPathWorld) {
    using Target = CanvasInputHitTarget;
    const Point w{(at.x - panOffset.width) / zoomScale, (at.y - panOffset.height) / zoomScale};
    const double z = std::max(zoomScale, 0.0001);

    if (auto hit = topmost(annotationAnchors, [&](const Excerpt& e) -> std::optional<Target> {
            if (grown(e.bounds, excerptPaddingViewport / z).contains(w))
                return Target::annotationAnchor(e.id);
            return std::nullopt;
        }))
        return *hit;

    if (const NoteNode* n = node(w, nodes))
        return Target::node(n->id);

    const double markPadding = markHitPaddingViewport / z;
    if (auto hit = topmost(marks, [&](const MarkHitTarget& m) -> std::optional<Target> {
            const bool hitsMark =
                m.kind == MarkKind::strokes
                    ? InkSampleSelection::selectionContains(w, m.strokeIDs, strokes, markPadding)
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
            if (LinkGeometry::distance(w, s, (s + e) / 2, e, curveSamples) <= linkCurveGrabViewport / z)
                return Target::diagramPrimitive(p.id);
            return std::nullopt;
        }))
        return *hit;

    if (auto hit = topmost(links, [&](const Link& link) -> std::optional<Target> {
            if (!link.label || link.label->trimmed().isEmpty())
                return std::nullopt;
            auto zone = LinkGeometry::labelHitZoneScreenFrame(link, nodes, annotationAnchors, marks,
                                                              zoomScale, panOffset, link.label,
                                                              labelHitPadding, labelEmptyMinScreenSize);
            if (zone && zone->contains(at))
                return Target::linkLabel(link.id);
            return std::nullopt;
        }))
        return *hit;

    if (auto hit = topmost(links, [&](const Link& link) -> std::optional<Target> {
            auto curve = LinkGeometry::worldCurve(link, nodes, annotationAnchors, marks, std::nullopt,
                                                  LinkGeometry::standardEndpointPadding);
            if (!curve)
                return std::nullopt;
            if (selectedLinkID && *selectedLinkID == link.id) {
                if (w.distance(curve->target) <= handleGrabViewport / z)
                    return Target::linkEndpoint(link.id, true);
                if (w.distance(curve->source) <= handleGrabViewport / z)
                    return Target::linkEndpoint(link.id, false);
            }
            // Along the shaft, the stroked part, not the gap before an annotation target.
            if (LinkGeometry::distance(w, curve->source, curve->shaftControl, curve->shaftTarget,
                                       curveSamples) <= linkCurveGrabViewport / z)
                return Target::linkCurve(link.id);
            return std::nullopt;
        }))
        return *hit;

    if (auto hit = topmost(diagramPrimitives, [&](const DiagramPrimitive& p) -> std::optional<Target> {
            if (p.kind == DiagramPrimitiveKind::group && p.bounds.contains(w))
                return Target::diagramPrimitive(p.id);
            return std::nullopt;
        }))
        return *hit;

    if (bagPathWorld.size() >= 3 && InkSampleSelection::polygonContains(w, bagPathWorld))
        return Target::selectedInk();

    if (InkSampleSelection::selectionContains(w, selectedInkIDs, strokes, selectedInkGrabViewport / z))
        return Target::selectedInk();

    return Target::background();
}

} // namespace vorn::CanvasHitTester
