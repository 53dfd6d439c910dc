#include "VornCore/Canvas/Input/InkSampleSelection.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace vorn::InkSampleSelection {

namespace {

double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}

double distanceToSegment(Point p, Point a, Point b) {
    const Point ab = b - a;
    const double lengthSquared = dot(ab, ab);
    if (lengthSquared <= 0)
        return p.distance(a);
    const double t = std::clamp(dot(p - a, ab) / lengthSquared, 0.0, 1.0);
    return p.distance(a + ab * t);
}

Rect boxOfPoints(const std::vector<Point>& points) {
    if (points.empty())
        return Rect(0, 0, 0, 0);
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

int sampleStride(int forSampleCount, int maxTests) {
    assert(maxTests > 0);
    return std::max(1, int(std::ceil(double(forSampleCount) / double(maxTests))));
}

double distanceToStroke(Point point, const InkStroke& stroke) {
    const auto& samples = stroke.samples;
    const int n = int(samples.size());
    if (n == 0)
        return std::numeric_limits<double>::infinity();
    if (n == 1)
        return point.distance(samples[0].point);
    const int stride = sampleStride(n, 256);
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0;;) {
        const int j = std::min(i + stride, n - 1);
        best = std::min(best, distanceToSegment(point, samples[i].point, samples[j].point));
        if (i + stride >= n - 1)
            break;
        i = j;
    }
    return best;
}

Rect boundingBox(const InkStroke& of) {
    if (of.samples.empty())
        return Rect(0, 0, 0, 0);
    const Point first = of.samples[0].point;
    double minX = first.x, maxX = first.x, minY = first.y, maxY = first.y;
    for (const auto& s : of.samples) {
        minX = std::min(minX, s.point.x);
        maxX = std::max(maxX, s.point.x);
        minY = std::min(minY, s.point.y);
        maxY = std::max(maxY, s.point.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

bool selectionContains(Point point, const QSet<QString>& selectedIDs, std::span<const InkStroke> in,
                       double paddingWorld) {
    if (selectedIDs.isEmpty())
        return false;
    for (const InkStroke& stroke : in)
        if (selectedIDs.contains(stroke.id) && strokeContains(point, stroke, paddingWorld))
            return true;
    return false;
}

bool strokeContains(Point point, const InkStroke& stroke, double paddingWorld) {
    if (stroke.samples.empty())
        return false;
    const double reach = stroke.width * 0.5 + paddingWorld;
    return boundingBox(stroke).insetBy(-reach, -reach).contains(point) &&
           distanceToStroke(point, stroke) <= reach;
}

bool polygonContains(Point p, const std::vector<Point>& polygonWorld) {
    const std::size_t n = polygonWorld.size();
    if (n < 3)
        return false;
    constexpr double tolerance = 0.0001;
    bool inside = false;
    Point a = polygonWorld[n - 1];
    for (std::size_t k = 0; k < n; ++k) {
        const Point b = polygonWorld[k];
        const Point ab = b - a;
        const double lengthSquared = dot(ab, ab);
        if (lengthSquared > 0) {
            // The raw cross product, not divided by the edge length.
            const double cross = (p.y - a.y) * ab.x - (p.x - a.x) * ab.y;
            const double along = dot(p - a, ab);
            if (std::abs(cross) <= tolerance && along >= 0 && along <= lengthSquared)
                return true;
        } else if (std::abs(p.x - a.x) <= tolerance && std::abs(p.y - a.y) <= tolerance) {
            return true;
        }
        if ((b.y > p.y) != (a.y > p.y)) {
            const double x = (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x;
            if (x > p.x)
                inside = !inside;
        }
        a = b;
    }
    return inside;
}

bool strokeIntersects(const std::vector<Point>& polygonWorld, const InkStroke& stroke) {
    if (polygonWorld.size() < 3 || stroke.samples.empty())
        return false;
    const Rect box = boundingBox(stroke);
    if (!box.intersects(boxOfPoints(polygonWorld)))
        return false;
    const std::size_t n = stroke.samples.size();
    const std::size_t stride = n < 20 ? 1 : n / 20;
    for (std::size_t i = 0; i < n; i += stride)
        if (polygonContains(stroke.samples[i].point, polygonWorld))
            return true;
    return polygonContains(box.center(), polygonWorld);
}

QStringList selectStrokeIDs(const std::vector<Point>& in, std::span<const InkStroke> strokes) {
    QStringList ids;
    if (in.size() < 3)
        return ids;
    for (const InkStroke& stroke : strokes)
        if (!stroke.samples.empty() && strokeIntersects(in, stroke))
            ids.push_back(stroke.id);
    return ids;
}

bool lassoSelects(const Rect& nodeBounds, const std::vector<Point>& polygonWorld) {
    if (polygonWorld.size() >= 3 && polygonContains(nodeBounds.center(), polygonWorld))
        return true;
    return std::any_of(polygonWorld.begin(), polygonWorld.end(),
                       [&](Point p) { return nodeBounds.contains(p); });
}

InkStroke translate(const InkStroke& stroke, Point by) {
    InkStroke moved = stroke;
    for (auto& s : moved.samples)
        s.point += by;
    return moved;
}

std::vector<InkStroke> translate(std::span<const InkStroke> strokes, const QSet<QString>& selectedIDs,
                                 Point by) {
    std::vector<InkStroke> out;
    out.reserve(strokes.size());
    for (const InkStroke& stroke : strokes)
        out.push_back(selectedIDs.contains(stroke.id) ? translate(stroke, by) : stroke);
    return out;
}

std::optional<Rect> selectionBounds(const QSet<QString>& selectedIDs, std::span<const InkStroke> in) {
    std::optional<Rect> result;
    for (const InkStroke& stroke : in) {
        if (stroke.samples.empty() || !selectedIDs.contains(stroke.id))
            continue;
        const Rect box = boundingBox(stroke);
        result = result ? result->united(box) : box;
    }
    return result;
}

} // namespace vorn::InkSampleSelection
