#pragma once

// One ink stroke of the live model: its samples in drawing order, colour,
// base width (the full width at pressure 1, world points), the raw value of
// the drawing tool that drew it and its creation time (ms since 1970).

#include "VornCore/Ink/StrokeGeometry.h"

#include <QString>
#include <cstdint>
#include <vector>

class QColor;

namespace vorn {

// sRGB components and opacity, normally 0...1.
struct InkColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // The colour's sRGB components (extended-range values pass through);
    // opaque black for a colour that has none (an invalid colour).
    static InkColor fromColor(const QColor& color);

    friend bool operator==(const InkColor&, const InkColor&) = default;
};

struct InkStroke {
    QString id; // unique among the strokes of one canvas
    std::vector<StrokeGeometry::Sample> samples;
    InkColor color;
    double width = 0;
    QString toolType;
    std::int64_t createdAtMs = 0;

    friend bool operator==(const InkStroke&, const InkStroke&) = default;
};

} // namespace vorn
