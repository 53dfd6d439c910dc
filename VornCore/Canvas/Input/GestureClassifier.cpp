#include "VornCore/Canvas/Input/GestureClassifier.h"

#include "VornCore/Canvas/Input/StrokeShapeFitting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

namespace vorn {

std::ostream& operator<<(std::ostream& os, const CircleInfo& info) {
    return os << "CircleInfo(bounds: " << info.boundsWorld << ", circularity: " << info.circularity
              << ", clockwise: " << info.isClockwise << ", startAngle: " << info.startAngle << ")";
}

std::ostream& operator<<(std::ostream& os, const LinkDetectionResult& result) {
    auto id = [](const std::optional<QUuid>& v) {
        return v ? v->toString(QUuid::WithoutBraces).toStdString() : std::string("none");
    };
    os << "LinkDetectionResult(source: " << id(result.sourceNodeID) << ", target: " << id(result.targetNodeID)
       << ", end: ";
    if (result.endPointWorld)
        os << *result.endPointWorld;
    else
        os << "none";
    return os << ")";
}

double GestureClassifier::signedArea(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    if (n < 3)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

bool GestureClassifier::isClockwise(const std::vector<Point>& points) {
    return signedArea(points) > 0;
}

double GestureClassifier::startAngle(const std::vector<Point>& points, Point center) {
    if (points.empty())
        return 0;
    return calculateVornStartAngle(points.front(), center);
}

std::optional<CircleInfo> GestureClassifier::classifyCircle(const std::vector<Point>& points) const {
    const GestureConfig& c = config;
    if (int(points.size()) < c.minStrokeSamples)
        return std::nullopt;

    if (auto circle = fitCircle(points)) {
        const double quality = circleFitQuality(points, circle->center, circle->radius);
        if (quality >= c.minFitQuality) {
            // A good circle decides alone: one that is too small or too open
            // is not retried as an ellipse.
            if (circle->radius < c.minCircleRadiusWorld)
                return std::nullopt;
            if (angularCoverage(points, circle->center) < c.minAngularCoverageRadians)
                return std::nullopt;
            const double r = circle->radius;
            return CircleInfo{Rect(circle->center.x - r, circle->center.y - r, 2 * r, 2 * r), quality,
                              isClockwise(points), startAngle(points, circle->center)};
        }
    }

    auto ellipse = fitEllipse(points);
    if (!ellipse)
        return std::nullopt;
    const double aspect = ellipse->semiMajor / (ellipse->semiMinor <= 0.01 ? 0.01 : ellipse->semiMinor);
    if (aspect > c.maxEllipseAspectRatio)
        return std::nullopt;
    if (ellipse->semiMinor < c.minCircleRadiusWorld)
        return std::nullopt;
    const double quality = ellipseFitQuality(points, *ellipse);
    if (quality < c.minFitQuality)
        return std::nullopt;
    if (angularCoverage(points, ellipse->center) < c.minAngularCoverageRadians)
        return std::nullopt;
    return CircleInfo{ellipseBounds(*ellipse), quality, isClockwise(points),
                      startAngle(points, ellipse->center)};
}

std::optional<CircleInfo> GestureClassifier::classifyCircle(const InkStroke& stroke) const {
    std::vector<Point> points;
    points.reserve(stroke.samples.size());
    for (const auto& s : stroke.samples)
        points.push_back(s.point);
    return classifyCircle(points);
}

LinkDetectionResult GestureClassifier::detectLink(const InkStroke& stroke,
                                                  const std::vector<NoteNode>& nodes) const {
    if (stroke.samples.empty())
        return {};
    const Point start = stroke.samples.front().point;
    const Point end = stroke.samples.back().point;
    if (end.distance(start) < config.minimumLinkLengthWorld)
        return {};
    const double d = config.nodeProximityWorld;
    auto firstNodeAt = [&](Point p) -> const NoteNode* {
        for (const NoteNode& node : nodes)
            if (node.bounds.insetBy(-d, -d).contains(p))
                return &node;
        return nullptr;
    };
    const NoteNode* source = firstNodeAt(start);
    const NoteNode* target = firstNodeAt(end);
    LinkDetectionResult result;
    if (source)
        result.sourceNodeID = source->id;
    if (target)
        result.targetNodeID = target->id;
    // The same node means equal nodes, as the node values compare.
    const bool sameNode = source && target && *source == *target;
    if ((source || target) && !sameNode)
        result.endPointWorld = end;
    return result;
}

Rect GestureClassifier::boundsOf(const std::vector<Point>& points) const {
    if (points.empty())
        return Rect::null();
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace vorn
