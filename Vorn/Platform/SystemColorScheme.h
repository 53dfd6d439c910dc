#pragma once

// The desktop's light or dark preference, which Qt 6.4 does not expose.
// Where a settings portal runs on the session bus, its value
// "org.freedesktop.appearance" / "color-scheme" decides (1: prefer dark,
// 2: prefer light, 0: no preference); otherwise, and for "no preference",
// the scheme is inferred from the palette: a window colour darker than
// mid-grey means dark. The portal is asked with a short timeout, so a bus
// without a portal costs next to nothing. GUI thread only.

#include "Vorn/Platform/ColorScheme.h"

#include <QPalette>
#include <optional>

namespace vorn::SystemColorScheme {

// The portal's preference; none without a portal, an answer or a preference.
std::optional<ColorScheme> portalPreference();
// Decodes the portal's "color-scheme" value.
std::optional<ColorScheme> fromPortalValue(unsigned value);
ColorScheme fromPalette(const QPalette& palette);
// The portal's preference, else the application palette's.
ColorScheme current();

} // namespace vorn::SystemColorScheme
