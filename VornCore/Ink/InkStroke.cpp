#include "VornCore/Ink/InkStroke.h"

#include <QColor>

namespace vorn {

InkColor InkColor::fromColor(const QColor& color) {
    if (!color.isValid())
        return {0, 0, 0, 1};
    // Extended-range colours keep their values outside 0...1; every other
    // spec is converted to sRGB first.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    float r = 0, g = 0, b = 0, a = 1;
    rgb.getRgbF(&r, &g, &b, &a);
    return {r, g, b, a};
}

} // namespace vorn
