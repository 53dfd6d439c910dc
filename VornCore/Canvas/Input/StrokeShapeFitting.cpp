#include "VornCore/Canvas/Input/StrokeShapeFitting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

namespace vorn {

std::ostream& operator<<(std::ostream& os, const CircleFit& fit) {
    return os << "CircleFit(center: " << fit.center << ", radius: " << fit.radius << ")";
}

std::ostream& operator<<(std::ostream& os, const EllipseFit& fit) {
    return os << "EllipseFit(center: " << fit.center << ", semiMajor: " << fit.semiMajor
              << ", semiMinor: " << fit.semiMinor << ", rotation: " << fit.rotation << ")";
}

namespace {

double determinant3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

} // namespace

// The fit runs on coordinates relative to the centroid. On raw coordinates
// far from the origin (the home point is at 25000, 25000) the sums of cubes
// cancel catastrophically and a perfect circle comes back points off. The
// normal matrix's determinant is invariant under translation, so the
// degeneracy threshold means the same as on raw coordinates.
std::optional<CircleFit> fitCircle(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    if (n < 3)
        return std::nullopt;
    double mx = 0, my = 0;
    for (const Point& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= double(n);
    my /= double(n);

    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxxx = 0, syyy = 0, sxxy = 0, sxyy = 0;
    for (const Point& p : points) {
        const double x = p.x - mx, y = p.y - my;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        sxxx += x * x * x;
        syyy += y * y * y;
        sxxy += x * x * y;
        sxyy += x * y * y;
    }
    const double nn = double(n);
    const double a[3][3] = {{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, nn}};
    const double b[3] = {-(sxxx + sxyy), -(sxxy + syyy), -(sxx + syy)};
    const double det = determinant3(a);
    if (std::abs(det) <= 1e-10)
        return std::nullopt;

    auto replaced = [&](int column) {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = c == column ? b[r] : a[r][c];
        return determinant3(m) / det;
    };
    const double d = replaced(0), e = replaced(1), f = replaced(2);
    const double r2 = (d * d + e * e) / 4 - f;
    if (!(r2 > 0))
        return std::nullopt;
    return CircleFit{{-d / 2 + mx, -e / 2 + my}, std::sqrt(r2)};
}

double circleFitQuality(const std::vector<Point>& points, Point center, double radius) {
    if (points.empty() || !(radius > 0))
        return 0;
    double sum = 0;
    for (const Point& p : points) {
        const double residual = p.distance(center) - radius;
        sum += residual * residual;
    }
    const double rms = std::sqrt(sum / double(points.size()));
    return std::max(0.0, std::min(1.0, 1 - rms / radius));
}

double angularCoverage(const std::vector<Point>& points, Point center) {
    if (points.size() < 2)
        return 0;
    std::vector<double> angles;
    angles.reserve(points.size());
    for (const Point& p : points)
        angles.push_back(std::atan2(p.y - center.y, p.x - center.x));
    std::sort(angles.begin(), angles.end());
    double largestGap = 0;
    for (std::size_t i = 1; i < angles.size(); ++i)
        largestGap = std::max(largestGap, angles[i] - angles[i - 1]);
    constexpr double twoPi = 2 * std::numbers::pi;
    largestGap = std::max(largestGap, angles.front() + twoPi - angles.back());
    return twoPi - largestGap;
}

std::optional<EllipseFit> fitEllipse(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    if (n < 5)
        return std::nullopt;
    const double nn = double(n);
    Point c;
    for (const Point& p : points)
        c += p;
    c = c / nn;
    double sxx = 0, syy = 0, sxy = 0;
    for (const Point& p : points) {
        const Point d = p - c;
        sxx += d.x * d.x;
        syy += d.y * d.y;
        sxy += d.x * d.y;
    }
    sxx /= nn;
    syy /= nn;
    sxy /= nn;
    const double m = sxx + syy;
    const double q = m * m - 4 * (sxx * syy - sxy * sxy);
    if (q < 0)
        return std::nullopt;
    const double root = std::sqrt(q);
    const double l1 = (m + root) / 2, l2 = (m - root) / 2;
    if (l1 <= 0 || l2 <= 0)
        return std::nullopt;
    double rotation;
    if (std::abs(sxy) < 1e-10)
        rotation = sxx >= syy ? 0 : std::numbers::pi / 2;
    else
        rotation = std::atan2(l1 - sxx, sxy);
    const double a1 = std::sqrt(2 * l1), a2 = std::sqrt(2 * l2);
    return EllipseFit{c, std::max(a1, a2), std::min(a1, a2), rotation};
}

double ellipseFitQuality(const std::vector<Point>& points, const EllipseFit& fit) {
    const double a = fit.semiMajor, b = fit.semiMinor;
    if (points.empty() || !(a > 0) || !(b > 0))
        return 0;
    const double cosT = std::cos(fit.rotation), sinT = std::sin(fit.rotation);
    double sum = 0;
    for (const Point& p : points) {
        const Point v = p - fit.center;
        const double x = v.x * cosT + v.y * sinT;
        const double y = v.y * cosT - v.x * sinT;
        const double phi = std::atan2(y, x);
        const double h = std::hypot(b * std::cos(phi), a * std::sin(phi));
        if (h > 0) {
            const double residual = v.length() - a * b / h;
            sum += residual * residual;
        }
    }
    const double quality = 1 - std::sqrt(sum / double(points.size())) / ((a + b) / 2);
    return std::max(0.0, std::min(1.0, quality));
}

Rect ellipseBounds(const EllipseFit& fit) {
    const double a = fit.semiMajor, b = fit.semiMinor;
    const double c = std::cos(fit.rotation), s = std::sin(fit.rotation);
    const double w = std::sqrt(a * a * c * c + b * b * s * s);
    const double h = std::sqrt(a * a * s * s + b * b * c * c);
    return Rect(fit.center.x - w, fit.center.y - h, 2 * w, 2 * h);
}

double calculateVornStartAngle(Point start, Point center) {
    return std::atan2(start.y - center.y, start.x - center.x) + std::numbers::pi / 2;
}

double polylineLength(const std::vector<Point>& points) {
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += points[i].distance(points[i - 1]);
    return length;
}

double strokeStraightness(const std::vector<Point>& points) {
    if (points.size() < 2)
        return 1;
    const double length = polylineLength(points);
    if (length <= 0)
        return 1;
    return std::min(1.0, points.back().distance(points.front()) / length);
}

double polygonArea(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    if (n < 3)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

double circularity(const std::vector<Point>& points) {
    if (points.size() < 3)
        return 0;
    const double perimeter = polylineLength(points) + points.back().distance(points.front());
    if (perimeter <= 0)
        return 0;
    return 4 * std::numbers::pi * std::abs(polygonArea(points)) / (perimeter * perimeter);
}

bool isClosedLoop(const std::vector<Point>& points, double threshold) {
    if (points.empty())
        return false;
    return points.back().distance(points.front()) <= threshold;
}

} // namespace vorn
