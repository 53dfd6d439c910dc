#pragma once

// An ink stroke held as a shared immutable value, with the box of its sample
// points and its largest drawn half width computed once when it is made.
// Copying one copies a pointer; stroke lists and their snapshots share the
// strokes themselves. Two are equal when their strokes are equal.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Ink/InkStroke.h"

#include <memory>

namespace vorn {

class SharedInkStroke {
public:
    explicit SharedInkStroke(InkStroke stroke);
    explicit SharedInkStroke(std::shared_ptr<const InkStroke> stroke);

    const InkStroke& operator*() const { return *stroke_; }
    const InkStroke* operator->() const { return stroke_.get(); }
    const InkStroke& stroke() const { return *stroke_; }
    const QString& id() const { return stroke_->id; }
    const std::shared_ptr<const InkStroke>& shared() const { return stroke_; }

    // The smallest rectangle around the sample points, width not counted;
    // null for a stroke without samples.
    Rect sampleBounds() const {
        return hasSamples_ ? Rect(minX_, minY_, maxX_ - minX_, maxY_ - minY_) : Rect::null();
    }
    bool hasSamples() const { return hasSamples_; }
    // The sample box's edges (meaningless without samples), read without
    // touching the stroke: scans over many strokes test these first.
    double minX() const { return minX_; }
    double minY() const { return minY_; }
    double maxX() const { return maxX_; }
    double maxY() const { return maxY_; }
    // The largest StrokeGeometry::halfWidth over the samples, at least 0.
    float maxHalfWidth() const { return maxHalfWidth_; }

    friend bool operator==(const SharedInkStroke& a, const SharedInkStroke& b) {
        return a.stroke_ == b.stroke_ || *a.stroke_ == *b.stroke_;
    }

private:
    std::shared_ptr<const InkStroke> stroke_;
    double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    float maxHalfWidth_ = 0;
    bool hasSamples_ = false;
};

} // namespace vorn
