#pragma once

// The world rectangle a text mark occupies and the font its text is drawn
// with; everything that draws, hit-tests, links or exports text marks asks
// here so they agree. Sizes are world points measured with the zoom-1 font.
//
// A mark wraps at its stored width, or at 420 without one, never below 24.
// Its bounds are that stored width (or the ceiling of the measured width,
// capped at the wrap width) by the ceiling of the wrapped height, at least
// 24 wide and fontSize * 1.35 high. An empty text measures as one space.
//
// Measured sizes live in a process-wide cache keyed by text, runs, stored
// width, font name and size, guarded by one mutex and emptied wholesale when
// it holds 2048 entries. Measuring runs outside the lock, so two threads
// missing on one key both measure. Callable from any thread once a
// QGuiApplication exists.

#include "VornCore/Document/Mark.h"

#include <QFont>
#include <optional>

namespace vorn::MarkTextLayout {

inline constexpr double fontSizeWorld = 17;
inline constexpr double maxNaturalWidthWorld = 420;
inline constexpr double minWidthWorld = 24;
inline constexpr double lineHeightWorld = 17 * 1.35;
inline constexpr std::size_t cacheLimit = 2048;

// The node title face without bold, at zoomScale * fontSize points.
QFont uiFont(double zoomScale, double fontSize);
double wrapWidthWorld(const Mark& mark);
// Nothing for an ink mark or a text mark without position.
std::optional<Rect> worldBounds(const Mark& mark);

int measurementCount();
std::size_t cachedEntryCount();
void resetMeasurements();

} // namespace vorn::MarkTextLayout
