#pragma once

// Resize-handle geometry shared by the input view, the render layers and the
// writing layer, so that the handles drawn and the handles hit are the same
// rectangles; and the two mouse-button rules. View points throughout.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputHitTarget.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"
#include "VornCore/Canvas/Input/KeyboardUsage.h"
#include "VornCore/Document/CanvasInputResizeHandle.h"
#include "VornCore/Document/NodeResizePart.h"

#include <QSet>
#include <QUuid>
#include <array>
#include <iosfwd>
#include <optional>
#include <span>

namespace vorn::CanvasInputGeometry {

struct ResizeZone {
    CanvasInputResizeHandle handle;
    Rect rect;
    friend bool operator==(const ResizeZone&, const ResizeZone&) = default;
};

struct ResizeHit {
    QUuid id;
    CanvasInputResizeHandle handle;
    friend bool operator==(const ResizeHit&, const ResizeHit&) = default;
};

struct SymbolResizeHandle {
    NodeResizePart part;
    CanvasInputResizeHandle handle;
    Point center;
    friend bool operator==(const SymbolResizeHandle&, const SymbolResizeHandle&) = default;
};

struct FrameEntry {
    QUuid id;
    Rect frame;
};

std::ostream& operator<<(std::ostream& os, const ResizeHit& hit);
std::ostream& operator<<(std::ostream& os, const SymbolResizeHandle& handle);

// The anchor point of a handle on a frame: corners and edge midpoints.
Point anchorPoint(const Rect& frame, CanvasInputResizeHandle handle);

// Squares of side hitSize centred on the eight anchors, in handle order,
// which is also the precedence where zones overlap.
std::array<ResizeZone, 8> resizeAnchorZones(const Rect& frame, double hitSize);

// The topmost selected frame (the last entry wins) with a zone under the
// point; zones are half-open (lower edges in, upper edges out).
std::optional<ResizeHit> resizeTarget(Point at, std::span<const FrameEntry> framesViewport,
                                      const QSet<QUuid>& selectedIDs, double hitSize);

// 13 handles: the block's, 14 points off its bottom-right corner; the icon's
// four corners; the title's eight anchors.
std::array<SymbolResizeHandle, 13> symbolResizeHandles(const Rect& block, const Rect& icon,
                                                       const Rect& title);

// Button number 3 or 4 is pressed, whatever else is.
bool isMiddleMouseButton(PointerButtonMask mask);

// A mouse drag draws ink only with mouse drawing on, the primary button and
// no middle button down, off the selected ink and off any resize handle.
bool shouldPointerTouchDraw(bool isMouseDrawingEnabled, PointerButtonMask buttonMask,
                            const CanvasInputHitTarget& hitTarget,
                            const std::optional<CanvasInputResizeTarget>& resizeTarget);

} // namespace vorn::CanvasInputGeometry
