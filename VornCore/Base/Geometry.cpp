#include "VornCore/Base/Geometry.h"

#include <algorithm>
#include <limits>
#include <ostream>

namespace vorn {

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
// The infinite rectangle spans the whole representable plane.
constexpr double big = std::numeric_limits<double>::max() / 2;
} // namespace

Rect Rect::null() {
    return Rect(inf, inf, 0, 0);
}
Rect Rect::infinite() {
    return Rect(-big, -big, 2 * big, 2 * big);
}

Rect Rect::fromPoints(Point a, Point b) {
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

Rect Rect::centered(Point c, Size s) {
    return Rect(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height);
}

bool Rect::isNull() const {
    return std::isinf(origin.x) || std::isinf(origin.y);
}
bool Rect::isInfinite() const {
    return *this == infinite();
}
bool Rect::isEmpty() const {
    return isNull() || size.width == 0 || size.height == 0;
}

Rect Rect::standardized() const {
    if (isNull())
        return null();
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

double Rect::minX() const {
    return standardized().origin.x;
}
double Rect::minY() const {
    return standardized().origin.y;
}
double Rect::maxX() const {
    Rect s = standardized();
    return s.origin.x + s.size.width;
}
double Rect::maxY() const {
    Rect s = standardized();
    return s.origin.y + s.size.height;
}
double Rect::midX() const {
    Rect s = standardized();
    return s.origin.x + s.size.width / 2;
}
double Rect::midY() const {
    Rect s = standardized();
    return s.origin.y + s.size.height / 2;
}
double Rect::width() const {
    return std::abs(size.width);
}
double Rect::height() const {
    return std::abs(size.height);
}

bool Rect::contains(Point p) const {
    if (isEmpty())
        return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const {
    if (isNull() || r.isNull())
        return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const {
    return !intersection(r).isNull();
}

Rect Rect::intersection(const Rect& r) const {
    if (isNull() || r.isNull())
        return null();
    double x0 = std::max(minX(), r.minX());
    double y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX());
    double y1 = std::min(maxY(), r.maxY());
    if (x1 < x0 || y1 < y0)
        return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::united(const Rect& r) const {
    if (isNull())
        return r.standardized();
    if (r.isNull())
        return standardized();
    double x0 = std::min(minX(), r.minX());
    double y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX());
    double y1 = std::max(maxY(), r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull())
        return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    if (s.size.width < 0 || s.size.height < 0)
        return null();
    return s;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull())
        return null();
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::integral() const {
    if (isNull())
        return null();
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}
std::ostream& operator<<(std::ostream& os, const Size& s) {
    return os << "(" << s.width << " x " << s.height << ")";
}
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    if (r.isNull())
        return os << "Rect(null)";
    return os << "Rect(" << r.origin << ", " << r.size << ")";
}

} // namespace vorn
