#pragma once

// Collects the samples of the pen stroke in progress and classifies them as
// a loop on demand. Owned by its creator (the input view or the circle hold
// detector, which shares it); main thread only.

#include "VornCore/Canvas/Input/GestureClassifier.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <optional>
#include <vector>

namespace vorn {

class VornCircleGestureHandler {
public:
    explicit VornCircleGestureHandler(GestureClassifier classifier) : classifier(classifier) {}

    void begin(const StrokeGeometry::Sample& with) { samples = {with}; }
    void append(const StrokeGeometry::Sample& sample) { samples.push_back(sample); }
    void cancel() { samples.clear(); }

    std::vector<Point> pathWorld() const;
    // Classifies the samples so far; changes nothing.
    std::optional<CircleInfo> preview() const { return classifier.classifyCircle(pathWorld()); }

    const GestureClassifier classifier;
    std::vector<StrokeGeometry::Sample> samples; // in drawing order
};

} // namespace vorn
