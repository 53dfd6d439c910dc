#pragma once

// What the tool palette's pieces draw with: the platform colours the palette
// names (label, secondary label, the ultra-thin material of the hint badge)
// under the theme manager's palette, the glass panel of the bar and the
// pickers, the hint badge's font, and a rounded rectangle with a radius per
// corner. GUI thread only.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vorn {

class ThemeManager;

struct PaletteColors {
    QColor label;
    QColor secondaryLabel;
    QColor ultraThinMaterial;
    QColor glassFill;
    QColor glassEdge;
    QColor shadow;
    QColor accent;
    bool dark = false;

    static PaletteColors of(const ThemeManager& theme);
};

// The glass panels keep this much room around them for their shadow.
inline constexpr int paletteShadowMargin = 6;

// The glass background of the bar and the pickers, in `shape`'s rectangle.
void paintPaletteGlass(QPainter& painter, const QRectF& rect, double cornerRadius,
                       const PaletteColors& colors);

// 9-point bold rounded text of the hint badge, and the size a hint takes in it.
QFont paletteHintFont();
QSizeF paletteHintTextSize(const QString& hint);

// Corners clockwise from the top left; continuous-looking quadratic corners.
QPainterPath roundedRectWithRadii(const QRectF& rect, double topLeft, double topRight, double bottomRight,
                                  double bottomLeft);

} // namespace vorn
