#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <ostream>

namespace vorn {

namespace {

constexpr double greatest = std::numeric_limits<double>::max();
constexpr double kCurveInfinity = std::numeric_limits<double>::infinity();
constexpr int bisectionSteps = 24;
constexpr int refinementPasses = 4;

double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}

// What a link end attaches to: a frame to start outside of (grown by
// padding, plus an optional title frame to clear as well), or a bare point.
struct EndpointShape {
    bool isPoint = false;
    Point point;
    Rect bounds;
    double padding = 0;
    std::optional<Rect> titleBounds;

    Point center() const { return isPoint ? point : bounds.center(); }
};

// The curve's end pushed along the ray origin + λ·direction (λ ≥ 0) to where
// it leaves `box` (slab method); unchanged when the ray misses the box.
Point pushPast(Point origin, Point direction, const Rect& box) {
    double lambdaMin = 0;
    double lambdaMax = kCurveInfinity;
    const double comps[2] = {direction.x, direction.y};
    const double origins[2] = {origin.x, origin.y};
    const double mins[2] = {box.minX(), box.minY()};
    const double maxs[2] = {box.maxX(), box.maxY()};
    for (int axis = 0; axis < 2; ++axis) {
        if (std::abs(comps[axis]) < 0.0001) {
            if (origins[axis] < mins[axis] || origins[axis] > maxs[axis])
                return origin;
            continue;
        }
        const double l1 = (mins[axis] - origins[axis]) / comps[axis];
        const double l2 = (maxs[axis] - origins[axis]) / comps[axis];
        lambdaMin = std::max(lambdaMin, std::min(l1, l2));
        lambdaMax = std::min(lambdaMax, std::max(l1, l2));
    }
    if (lambdaMax >= lambdaMin && std::isfinite(lambdaMax))
        return origin + direction * lambdaMax;
    return origin;
}

// Exit point of a rect end toward `toward`, then past its grown title frame.
Point exitPoint(const EndpointShape& shape, Point center, Point toward, double scale) {
    const double pad = scale * shape.padding;
    Point end = center == toward ? center : LinkGeometry::edgePoint(center, toward, shape.bounds, pad);
    if (shape.titleBounds)
        end = pushPast(end, toward - center, shape.titleBounds->insetBy(-pad, -pad));
    return end;
}

struct Ends {
    Point source;
    Point target;
};

struct Resolver {
    const EndpointShape& src;
    const EndpointShape& dst;
    Point sc;
    Point tc;
    Point u;

    Resolver(const EndpointShape& s, const EndpointShape& t)
        : src(s), dst(t), sc(s.center()), tc(t.center()) {
        const Point d = tc - sc;
        const double len = d.length();
        u = len > 0.0001 ? d / len : Point{};
    }

    Ends straightEndpoints(double scale) const {
        Ends e;
        e.source = exitPoint(src, sc, tc, scale);
        e.target = dst.isPoint ? dst.point : exitPoint(dst, tc, sc, scale);
        return e;
    }

    double gap(double scale) const {
        const Ends e = straightEndpoints(scale);
        return dot(e.target - e.source, u);
    }

    // Ends and control of the curve through m at t = 0.5, refined so that
    // each end lies where the curve's tangent line leaves its frame.
    std::pair<Ends, Point> refined(Ends ends, Point m, double scale) const {
        for (int pass = 0; pass < refinementPasses; ++pass) {
            const Point control = m * 2 - (ends.source + ends.target) / 2;
            if ((control - sc).length() > 0.001)
                ends.source = exitPoint(src, sc, control, scale);
            if (!dst.isPoint && (control - tc).length() > 0.001)
                ends.target = exitPoint(dst, tc, control, scale);
        }
        return {ends, m * 2 - (ends.source + ends.target) / 2};
    }

    bool leavesOutward(Point a, Point b, Point c, double gap0) const {
        const double k = gap0 >= 0 ? std::min(0.02 * gap0, 4.0) : 0.0;
        const double m = src.bounds.isEmpty() ? 1.0 : dot(a - sc, c - a);
        if (!(m > k * (a - sc).length()))
            return false;
        if (dst.isPoint)
            return true;
        return dot(b - c, tc - b) > k * (tc - b).length();
    }
};

LinkCurve plainCurve(Point a, Point b, Point c, Point mid, const Ends& unbent) {
    LinkCurve curve;
    curve.source = a;
    curve.target = b;
    curve.control = c;
    curve.shaftControl = c;
    curve.shaftTarget = b;
    curve.midpoint = mid;
    curve.unbentSource = unbent.source;
    curve.unbentTarget = unbent.target;
    return curve;
}

LinkCurve resolvedCurve(const EndpointShape& src, const EndpointShape& dst, Size offset) {
    const Resolver r(src, dst);
    const double gap0 = r.gap(0);
    double scale = 1;
    if (gap0 > 0.0001 && r.gap(1) < 0.2 * gap0) {
        double lo = 0;
        double hi = 1;
        for (int i = 0; i < bisectionSteps; ++i) {
            const double mid = (lo + hi) / 2;
            if (r.gap(mid) >= 0.2 * gap0)
                lo = mid;
            else
                hi = mid;
        }
        scale = lo;
    }

    const Ends unbent = r.straightEndpoints(scale);
    const Point cm = (unbent.source + unbent.target) / 2;
    const bool bent = offset.width != 0 || offset.height != 0;

    // Steps of one candidate with the offset scaled by w.
    auto candidate = [&](double w) {
        const Point m = LinkGeometry::desiredMidpoint(unbent.source, unbent.target, offset * w);
        if (w == 0 || !bent)
            return plainCurve(unbent.source, unbent.target, m, m, unbent);
        const auto [ends, control] = r.refined(unbent, m, scale);
        return plainCurve(ends.source, ends.target, control, m, unbent);
    };
    auto passes = [&](const LinkCurve& c) { return r.leavesOutward(c.source, c.target, c.control, gap0); };

    const LinkCurve full = candidate(1);
    if (passes(full))
        return full;

    LinkCurve best;
    if (bent) {
        const auto [ends, control] = r.refined(unbent, cm, scale);
        best = plainCurve(ends.source, ends.target, control, cm, unbent);
    } else {
        best = plainCurve(unbent.source, unbent.target, cm, cm, unbent);
    }
    double lo = 0;
    double hi = 1;
    for (int i = 0; i < bisectionSteps; ++i) {
        const double mid = (lo + hi) / 2;
        const LinkCurve c = candidate(mid);
        if (passes(c)) {
            lo = mid;
            best = c;
        } else {
            hi = mid;
        }
    }
    return best;
}

// The shaft of the curve source → control → target held back from the
// target by gap g: de Casteljau split at the parameter found by bisection.
void splitShaft(LinkCurve& curve, double g) {
    const Point p0 = curve.source;
    const Point p1 = curve.control;
    const Point p2 = curve.target;
    curve.shaftControl = p1;
    curve.shaftTarget = p2;
    const double legLength = (p2 - p1).length();
    const Point gapPoint = legLength > 0.0001 ? p2 - (p2 - p1) / legLength * std::min(legLength / 2, g) : p2;
    const double d = (p2 - gapPoint).length();
    if (d <= 0.0001)
        return;
    double lo = 0.75;
    double hi = 1;
    for (int i = 0; i < bisectionSteps; ++i) {
        const double mid = (lo + hi) / 2;
        if ((p2 - LinkGeometry::quadraticPoint(mid, p0, p1, p2)).length() > d)
            lo = mid;
        else
            hi = mid;
    }
    curve.shaftControl = p0 + (p1 - p0) * hi;
    curve.shaftTarget = LinkGeometry::quadraticPoint(hi, p0, p1, p2);
}

struct NodeFrames {
    Rect frame;
    std::optional<Rect> title;
};

NodeFrames framesOf(const NoteNode& node) {
    const auto appearance = fromRawValue<NodeAppearance>(node.appearanceRawValue.toStdString());
    if (!appearance || *appearance == NodeAppearance::card)
        return {node.bounds, std::nullopt};
    NodeFrames frames{node.appearanceVisualBoundsWorld(), std::nullopt};
    if (symbolName(*appearance))
        frames.title = node.appearanceTitleBoundsWorld();
    return frames;
}

double freeDistance(Point p, const Rect& frame, const std::optional<Rect>& title) {
    double d = LinkGeometry::distanceToRect(p, frame);
    if (title)
        d = std::min(d, LinkGeometry::distanceToRect(p, *title));
    return d;
}

template <class T>
const T* findByID(std::span<const T> items, const std::optional<QUuid>& id) {
    if (!id)
        return nullptr;
    auto it = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == *id; });
    return it == items.end() ? nullptr : &*it;
}

double endClearance(const LinkStyle& style, bool showsArrow) {
    return showsArrow ? LinkGeometry::arrowheadTailClearance(style.arrowheadStyle)
                      : LinkGeometry::bareEndInset;
}

} // namespace

LinkCurve LinkCurve::make(Point source, Point target, Point control, Point midpoint, Point unbentSource,
                          Point unbentTarget, double targetGap) {
    LinkCurve curve = plainCurve(source, target, control, midpoint, {unbentSource, unbentTarget});
    if (targetGap > 0)
        splitShaft(curve, targetGap);
    return curve;
}

double LinkCurve::arrowSizeViewport(LinkGeometry::EndpointRole endpoint, double zoomScale) const {
    const double limit = endpoint == LinkGeometry::EndpointRole::source ? sourceArrowSizeLimitWorld
                                                                        : targetArrowSizeLimitWorld;
    return std::min(zoomScale * limit, std::max(8 * zoomScale, 6.0));
}

std::ostream& operator<<(std::ostream& os, const LinkCurve& c) {
    return os << "LinkCurve{source " << c.source << ", target " << c.target << ", control " << c.control
              << ", shaft " << c.shaftControl << " -> " << c.shaftTarget << ", limits "
              << c.sourceArrowSizeLimitWorld << "/" << c.targetArrowSizeLimitWorld << ", midpoint "
              << c.midpoint << ", unbent " << c.unbentSource << " -> " << c.unbentTarget << "}";
}

namespace LinkGeometry {

namespace {

// Finds ends by scanning the spans: cheaper than building an index for one link.
struct ScanLookup {
    std::span<const NoteNode> nodes;
    std::span<const Excerpt> annotationAnchors;
    std::span<const MarkHitTarget> marks;

    const NoteNode* node(const std::optional<QUuid>& id) const { return findByID(nodes, id); }
    const Excerpt* annotationAnchor(const std::optional<QUuid>& id) const {
        return findByID(annotationAnchors, id);
    }
    const MarkHitTarget* mark(const std::optional<QUuid>& id) const { return findByID(marks, id); }
};

// Lookup answers node, annotationAnchor and mark by id, first match wins.
template <class Lookup>
std::optional<LinkCurve> curveOf(const Link& link, const Lookup& lookup,
                                 std::optional<Point> sourcePositionOverride, double padding) {
    const NoteNode* sourceNode = lookup.node(std::optional(link.sourceNodeID));
    if (!sourceNode)
        return std::nullopt;
    const double sourceClearance = endClearance(link.style, link.style.sourceArrow);
    const double targetClearance = endClearance(link.style, link.style.targetArrow);

    EndpointShape target;
    if (const NoteNode* node = lookup.node(link.targetNodeID)) {
        const NodeFrames frames = framesOf(*node);
        target = {false, {}, frames.frame, padding + targetClearance, frames.title};
    } else if (const MarkHitTarget* mark = lookup.mark(link.targetMarkID)) {
        target = {false, {}, mark->boundsWorld, padding + targetClearance, std::nullopt};
    } else if (const Excerpt* anchor = lookup.annotationAnchor(link.targetAnchorID)) {
        target = {false, {}, anchor->bounds, padding + targetClearance, std::nullopt};
    } else if (link.targetPosition) {
        target = {true, *link.targetPosition, {}, 0, std::nullopt};
    } else {
        return std::nullopt;
    }

    const NodeFrames sourceFrames = framesOf(*sourceNode);
    EndpointShape source;
    if (sourcePositionOverride)
        source = {
            false, {}, Rect(sourcePositionOverride->x, sourcePositionOverride->y, 0, 0), 0, std::nullopt};
    else
        source = {false, {}, sourceFrames.frame, padding + sourceClearance, sourceFrames.title};

    LinkCurve curve = resolvedCurve(source, target, link.controlPointOffset);
    if (link.type == LinkType::annotation)
        splitShaft(curve, annotationEndpointGapWorld(link.type));

    const double quarter = (curve.target - curve.source).length() * 0.25;
    const double sourceFree =
        sourcePositionOverride ? quarter : freeDistance(curve.source, sourceFrames.frame, sourceFrames.title);
    const double targetFree =
        target.isPoint ? quarter : freeDistance(curve.shaftTarget, target.bounds, target.titleBounds);
    curve.sourceArrowSizeLimitWorld = sourceFree * arrowFitFactor / arrowLengthFactor;
    curve.targetArrowSizeLimitWorld = targetFree * arrowFitFactor / arrowLengthFactor;
    return curve;
}

} // namespace

std::optional<LinkCurve> worldCurve(const Link& link, std::span<const NoteNode> nodes,
                                    std::span<const Excerpt> annotationAnchors,
                                    std::span<const MarkHitTarget> marks,
                                    std::optional<Point> sourcePositionOverride, double padding) {
    return curveOf(link, ScanLookup{nodes, annotationAnchors, marks}, sourcePositionOverride, padding);
}

std::optional<LinkCurve> worldCurve(const Link& link, const LinkEndpointIndex& ends,
                                    std::optional<Point> sourcePositionOverride, double padding) {
    return curveOf(link, ends, sourcePositionOverride, padding);
}

double arrowLength(double size) {
    return arrowLengthFactor * size;
}

double arrowheadTailClearance(ArrowheadStyle style) {
    switch (style) {
    case ArrowheadStyle::none:
        return 0;
    case ArrowheadStyle::dot:
        return 8;
    case ArrowheadStyle::arrow:
    case ArrowheadStyle::filledDiamond:
    case ArrowheadStyle::hollowDiamond:
    case ArrowheadStyle::hollowTriangle:
        return 14;
    }
    return 0;
}

double endpointPadding(const Link& link, EndpointRole endpoint, double base) {
    const bool arrow = endpoint == EndpointRole::source ? link.style.sourceArrow : link.style.targetArrow;
    return base + endClearance(link.style, arrow);
}

double annotationEndpointGapWorld(LinkType type) {
    return type == LinkType::annotation ? annotationEndGap : 0;
}

Point insetEndpoint(Point endpoint, Point towardControlPoint, double by) {
    const Point d = towardControlPoint - endpoint;
    const double len = d.length();
    if (by <= 0 || len <= 0.0001)
        return endpoint;
    return endpoint + d / len * std::min(by, len / 2);
}

Point quadraticPoint(double t, Point p0, Point p1, Point p2) {
    const double u = 1 - t;
    return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

double quadraticTangentAngle(double t, Point p0, Point p1, Point p2) {
    const Point d = (p1 - p0) * (2 * (1 - t)) + (p2 - p1) * (2 * t);
    return std::atan2(d.y, d.x);
}

Point controlPoint(Point through, Point source, Point target) {
    return (through * 4 - source - target) / 2;
}

Point desiredMidpoint(Point source, Point target, Size offset) {
    return (source + target) / 2 + Point{offset.width, offset.height};
}

Point edgePoint(Point from, Point to, const Rect& bounds, double padding) {
    const Point d = to - from;
    if (d.x == 0 && d.y == 0)
        return from;
    const double halfWidth = bounds.width() / 2 + padding;
    const double halfHeight = bounds.height() / 2 + padding;
    const double tx = d.x == 0 ? kCurveInfinity : (d.x > 0 ? halfWidth : -halfWidth) / d.x;
    const double ty = d.y == 0 ? kCurveInfinity : (d.y > 0 ? halfHeight : -halfHeight) / d.y;
    return from + d * std::min(std::abs(tx), std::abs(ty));
}

double distance(Point from, Point start, Point control, Point end, int samples) {
    assert(samples >= 0);
    double best = greatest;
    // With no samples the only parameter would be 0/0, which matches nothing.
    for (int i = 0; samples > 0 && i <= samples; ++i) {
        const double d = (from - quadraticPoint(double(i) / samples, start, control, end)).length();
        if (d < best)
            best = d;
    }
    return best;
}

Rect screenSpaceCircleFrame(Point center, double radius) {
    return Rect(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
}

double distanceToRect(Point p, const Rect& r) {
    const double dx = std::max({r.minX() - p.x, p.x - r.maxX(), 0.0});
    const double dy = std::max({r.minY() - p.y, p.y - r.maxY(), 0.0});
    return std::hypot(dx, dy);
}

} // namespace LinkGeometry

} // namespace vorn
