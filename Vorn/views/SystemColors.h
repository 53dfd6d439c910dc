#pragma once

// The platform's named system colours as the interface draws them, light and
// dark. Qt's colour names are the SVG ones ("red" is #FF0000, "blue"
// #0000FF), not these, so every view that is asked for "the platform's red"
// or "the system blue" takes it from this one table. Colour texts in
// documents ("red", "#FF9500") are read by `Link::visualUIColor` instead.
// Stateless; any thread.

#include "Vorn/Platform/ColorScheme.h"

#include <QColor>

namespace vorn {

enum class SystemColor { red, blue };

QColor systemColor(SystemColor color, ColorScheme scheme = ColorScheme::light);

} // namespace vorn
