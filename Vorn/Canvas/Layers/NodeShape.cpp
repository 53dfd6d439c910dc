#include "Vorn/Canvas/Layers/NodeShape.h"

#include <algorithm>

namespace vorn {

QPainterPath NodeShape::path(const QRectF& rect) const {
    QPainterPath outline;
    if (rect.width() <= 0 || rect.height() <= 0)
        return outline;
    switch (appearance) {
    case NodeAppearance::terminal: {
        // Circular ends: a continuous corner whose reach is capped at half
        // the height leaves squarish ends, and the figure must read as a pill.
        const double radius = std::min(rect.height(), rect.width()) * 0.5;
        outline.addRoundedRect(rect, radius, radius);
        return outline;
    }
    case NodeAppearance::decision:
        outline.moveTo(rect.center().x(), rect.top());
        outline.lineTo(rect.right(), rect.center().y());
        outline.lineTo(rect.center().x(), rect.bottom());
        outline.lineTo(rect.left(), rect.center().y());
        outline.closeSubpath();
        return outline;
    default:
        outline.addRect(rect);
        return outline;
    }
}

} // namespace vorn
