#include "VornCore/Ink/SharedInkStroke.h"

#include <algorithm>

namespace vorn {

SharedInkStroke::SharedInkStroke(InkStroke stroke)
    : SharedInkStroke(std::make_shared<const InkStroke>(std::move(stroke))) {}

SharedInkStroke::SharedInkStroke(std::shared_ptr<const InkStroke> stroke)
    : stroke_(stroke ? std::move(stroke) : std::make_shared<const InkStroke>()) {
    const auto& samples = stroke_->samples;
    if (samples.empty())
        return;
    double minX = samples[0].point.x, maxX = minX, minY = samples[0].point.y, maxY = minY;
    float widest = 0;
    const float base = float(stroke_->width);
    for (const auto& s : samples) {
        minX = std::min(minX, s.point.x);
        maxX = std::max(maxX, s.point.x);
        minY = std::min(minY, s.point.y);
        maxY = std::max(maxY, s.point.y);
        widest = std::max(widest, StrokeGeometry::halfWidth(s.pressure, base));
    }
    minX_ = minX;
    minY_ = minY;
    maxX_ = maxX;
    maxY_ = maxY;
    maxHalfWidth_ = widest;
    hasSamples_ = true;
}

} // namespace vorn
