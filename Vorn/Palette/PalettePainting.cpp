#include "Vorn/Palette/PalettePainting.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/KitPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace vorn {

PaletteColors PaletteColors::of(const ThemeManager& theme) {
    const ThemeProtocol& palette = theme.selectedTheme();
    const bool dark = theme.effectiveColorScheme() == ColorScheme::dark;
    PaletteColors c;
    c.dark = dark;
    c.label = palette.nodeTitleTextColor;
    c.secondaryLabel = withOpacity(palette.nodeTitleTextColor, 0.6);
    c.ultraThinMaterial = dark ? QColor(0x3A, 0x3A, 0x3C, 200) : QColor(0xFF, 0xFF, 0xFF, 210);
    c.glassFill = dark ? QColor(0x2C, 0x2C, 0x2E, 236) : QColor(0xFB, 0xFB, 0xFC, 240);
    c.glassEdge = dark ? QColor(255, 255, 255, 34) : QColor(0, 0, 0, 26);
    c.shadow = QColor(0, 0, 0, dark ? 110 : 46);
    c.accent = palette.brandAccent;
    return c;
}

void paintPaletteGlass(QPainter& painter, const QRectF& rect, double cornerRadius,
                       const PaletteColors& colors) {
    const QPainterPath shape = continuousRoundedRect(rect, cornerRadius);
    paintShadow(painter, shape, colors.shadow, paletteShadowMargin - 1, 0, 1);
    painter.fillPath(shape, colors.glassFill);
    strokeInside(painter, rect, cornerRadius, colors.glassEdge, 0.75);
}

QFont paletteHintFont() {
    QFont font = systemFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return font;
}

QSizeF paletteHintTextSize(const QString& hint) {
    const QFontMetricsF metrics(paletteHintFont());
    return {metrics.horizontalAdvance(hint), metrics.height()};
}

QPainterPath roundedRectWithRadii(const QRectF& rect, double topLeft, double topRight, double bottomRight,
                                  double bottomLeft) {
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const double tl = std::clamp(topLeft, 0.0, limit);
    const double tr = std::clamp(topRight, 0.0, limit);
    const double br = std::clamp(bottomRight, 0.0, limit);
    const double bl = std::clamp(bottomLeft, 0.0, limit);
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    path.quadTo(rect.topRight(), QPointF(rect.right(), rect.top() + tr));
    path.lineTo(rect.right(), rect.bottom() - br);
    path.quadTo(rect.bottomRight(), QPointF(rect.right() - br, rect.bottom()));
    path.lineTo(rect.left() + bl, rect.bottom());
    path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - bl));
    path.lineTo(rect.left(), rect.top() + tl);
    path.quadTo(rect.topLeft(), QPointF(rect.left() + tl, rect.top()));
    path.closeSubpath();
    return path;
}

} // namespace vorn
