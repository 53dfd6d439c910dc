#pragma once

// The world layout of a canvas: the home point (contentExtent, contentExtent)
// is the world point shown when nothing better is known.

#include "VornCore/Base/Geometry.h"

namespace vorn::CanvasWorldLayout {

constexpr double contentExtent = 25000;
constexpr Point home{contentExtent, contentExtent};

} // namespace vorn::CanvasWorldLayout
