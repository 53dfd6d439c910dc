#pragma once

// Platform symbol names ("checkmark.circle.fill", "pencil") drawn as tinted
// icons. One table maps each symbol name the interface uses to an SVG of the
// bootstrap icon set; the icon is rendered at the painter's device pixel
// ratio and filled with the given colour. A few plain outlined shapes the set
// has no good match for are drawn here. A name without an icon, or an icon
// file that cannot be read, draws a small outlined circle of our own, so a
// missing icon is visible rather than blank. GUI thread only.

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace vorn {

// The icon file for a symbol name; empty when the table has no entry (or
// the symbol is one of the few shapes drawn here).
QString symbolIconPath(const QString& symbolName);
// True when the symbol draws as itself: an icon file that exists, or a shape
// of our own; false when it would draw the fallback circle.
bool hasSymbolIcon(const QString& symbolName);

// Draws the symbol centred in `rect`, as large as fits, in `color`.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color);
// The symbol as a menu or button icon of `side` points, sharp at device pixel ratios 1 and 2.
QIcon symbolIcon(const QString& symbolName, const QColor& color, int side = 16);

} // namespace vorn
