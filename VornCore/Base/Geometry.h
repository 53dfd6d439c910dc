#pragma once

// Plane geometry of the canvas, in 64-bit floats.
//
// Rect follows the rectangle rules the canvas code relies on, which differ
// from QRectF's:
//  - a null rectangle (Rect::null()) stands for "no rectangle": it is the
//    identity of unite() and the result of intersecting disjoint rectangles;
//  - negative sizes are allowed and every query works on the standardised
//    rectangle (non-negative size);
//  - contains(point) is half-open: min edges inside, max edges outside;
//  - rectangles that only touch intersect (their intersection has zero area);
//  - unite() keeps empty, non-null rectangles (a zero-size rectangle at a
//    point still extends the union to that point).
// Convert to QRectF only at the drawing edge.

#include <cmath>
#include <iosfwd>

namespace vorn {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point operator*(double s) const { return {x * s, y * s}; }
    Point operator/(double s) const { return {x / s, y / s}; }
    Point& operator+=(Point o) { return *this = *this + o; }
    Point& operator-=(Point o) { return *this = *this - o; }

    double length() const { return std::hypot(x, y); }
    double distance(Point o) const { return (*this - o).length(); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
    Size operator*(double s) const { return {width * s, height * s}; }
    bool isFinite() const { return std::isfinite(width) && std::isfinite(height); }
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    static Rect null();
    static Rect infinite();
    static Rect fromPoints(Point a, Point b);
    static Rect centered(Point center, Size size);

    friend bool operator==(const Rect&, const Rect&) = default;

    bool isNull() const;
    bool isInfinite() const;
    // Null, or zero width or height.
    bool isEmpty() const;

    Rect standardized() const;
    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double midX() const;
    double midY() const;
    double width() const;  // of the standardised rectangle
    double height() const; // of the standardised rectangle
    Point center() const { return {midX(), midY()}; }

    bool contains(Point p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    Rect intersection(const Rect& r) const;
    Rect united(const Rect& r) const;
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    Rect integral() const;
};

std::ostream& operator<<(std::ostream& os, const Point& p);
std::ostream& operator<<(std::ostream& os, const Size& s);
std::ostream& operator<<(std::ostream& os, const Rect& r);

} // namespace vorn
