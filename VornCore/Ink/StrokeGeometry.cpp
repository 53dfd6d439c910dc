#include "VornCore/Ink/StrokeGeometry.h"

#include <algorithm>
#include <cmath>

namespace vorn::StrokeGeometry {

namespace {

float clampedPressure(float pressure) {
    // NaN counts as 0, like any pressure at or below 0.
    return pressure > 1.0f ? 1.0f : (pressure > 0.0f ? pressure : 0.0f);
}

float widthFactor(float pressure) {
    return std::pow(clampedPressure(pressure), 0.55f) * 0.75f + 0.25f;
}

} // namespace

std::int64_t StrokeTimestampClock::milliseconds(double at) {
    if (!origin_)
        origin_ = at;
    const auto ms = static_cast<std::int64_t>(std::llround((at - *origin_) * 1000.0));
    lastTMs_ = std::max(ms, lastTMs_);
    return lastTMs_;
}

float halfWidth(float pressure, float baseWidth) {
    return baseWidth * 0.5f * widthFactor(pressure);
}

Point catmullRom(Point p0, Point p1, Point p2, Point p3, float t) {
    const float t2f = t * t;
    const float t3f = t2f * t;
    const double t1 = t, t2 = t2f, t3 = t3f;
    const auto blend = [&](double a, double b, double c, double d) {
        return 0.5 *
               (2 * b + (c - a) * t1 + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
    };
    return {blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y)};
}

std::vector<CenterlinePoint> densify(const std::vector<Sample>& samples, float baseWidth, float stepSize) {
    std::vector<CenterlinePoint> out;
    const std::size_t n = samples.size();
    if (n < 2)
        return out;
    const float h = baseWidth * 0.5f;
    // Count first so the result is allocated once.
    const auto stepsOf = [&](std::size_t i) {
        const Point a = samples[i].point, b = samples[std::min(i + 1, n - 1)].point;
        const float dx = float(b.x) - float(a.x), dy = float(b.y) - float(a.y);
        const float d = std::sqrt(dx * dx + dy * dy);
        const auto k = static_cast<long long>(d / stepSize);
        return k >= 3 ? static_cast<std::size_t>(k) : std::size_t(2);
    };
    std::size_t total = 1;
    for (std::size_t i = 0; i + 1 < n; ++i)
        total += stepsOf(i);
    out.reserve(total);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point p0 = samples[i == 0 ? 0 : i - 1].point;
        const Point p1 = samples[i].point;
        const Point p2 = samples[std::min(i + 1, n - 1)].point;
        const Point p3 = samples[std::min(i + 2, n - 1)].point;
        const float a = samples[i].pressure, b = samples[std::min(i + 1, n - 1)].pressure;
        const std::size_t steps = stepsOf(i);
        for (std::size_t j = 0; j < steps; ++j) {
            const float t = float(j) / float(steps);
            const float pressure = (1 - t) * a + t * b;
            out.push_back({catmullRom(p0, p1, p2, p3, t), h * widthFactor(pressure)});
        }
    }
    out.push_back({samples[n - 1].point, h * widthFactor(samples[n - 1].pressure)});
    return out;
}

std::vector<StripPair> expandToStrip(const std::vector<CenterlinePoint>& c) {
    std::vector<StripPair> out;
    const std::size_t m = c.size();
    if (m < 2)
        return out;
    out.reserve(m);
    for (std::size_t j = 0; j < m; ++j) {
        const Point from = c[j == 0 ? 0 : (j == m - 1 ? m - 2 : j - 1)].point;
        const Point to = c[j == 0 ? 1 : (j == m - 1 ? m - 1 : j + 1)].point;
        const float dx = float(to.x - from.x), dy = float(to.y - from.y);
        const float length = std::sqrt(dx * dx + dy * dy);
        float nx = 0, ny = 1;
        if (length > 0.0001f) {
            nx = -dy / length;
            ny = dx / length;
        }
        const float x = float(c[j].point.x), y = float(c[j].point.y), w = c[j].halfWidth;
        out.push_back({{x + nx * w, y + ny * w}, {x - nx * w, y - ny * w}});
    }
    return out;
}

} // namespace vorn::StrokeGeometry
