#include "VornCore/Canvas/Input/CanvasInputGeometry.h"

#include <ostream>

namespace vorn::CanvasInputGeometry {

namespace {

constexpr std::array<CanvasInputResizeHandle, 8> allHandles{
    CanvasInputResizeHandle::topLeft,     CanvasInputResizeHandle::top,
    CanvasInputResizeHandle::topRight,    CanvasInputResizeHandle::right,
    CanvasInputResizeHandle::bottomRight, CanvasInputResizeHandle::bottom,
    CanvasInputResizeHandle::bottomLeft,  CanvasInputResizeHandle::left,
};

const char* handleName(CanvasInputResizeHandle h) {
    constexpr const char* names[] = {"topLeft",     "top",    "topRight",   "right",
                                     "bottomRight", "bottom", "bottomLeft", "left"};
    return names[int(h)];
}

} // namespace

std::ostream& operator<<(std::ostream& os, const ResizeHit& hit) {
    return os << "ResizeHit(" << hit.id.toString(QUuid::WithoutBraces).toStdString() << ", "
              << handleName(hit.handle) << ")";
}

std::ostream& operator<<(std::ostream& os, const SymbolResizeHandle& handle) {
    constexpr const char* parts[] = {"block", "icon", "title"};
    return os << "SymbolResizeHandle(" << parts[int(handle.part)] << ", " << handleName(handle.handle) << ", "
              << handle.center << ")";
}

Point anchorPoint(const Rect& f, CanvasInputResizeHandle handle) {
    switch (handle) {
    case CanvasInputResizeHandle::topLeft:
        return {f.minX(), f.minY()};
    case CanvasInputResizeHandle::top:
        return {f.midX(), f.minY()};
    case CanvasInputResizeHandle::topRight:
        return {f.maxX(), f.minY()};
    case CanvasInputResizeHandle::right:
        return {f.maxX(), f.midY()};
    case CanvasInputResizeHandle::bottomRight:
        return {f.maxX(), f.maxY()};
    case CanvasInputResizeHandle::bottom:
        return {f.midX(), f.maxY()};
    case CanvasInputResizeHandle::bottomLeft:
        return {f.minX(), f.maxY()};
    case CanvasInputResizeHandle::left:
        return {f.minX(), f.midY()};
    }
    return f.origin;
}

std::array<ResizeZone, 8> resizeAnchorZones(const Rect& frame, double hitSize) {
    std::array<ResizeZone, 8> zones{};
    for (std::size_t i = 0; i < allHandles.size(); ++i) {
        const Point a = anchorPoint(frame, allHandles[i]);
        zones[i] = {allHandles[i], Rect(a.x - hitSize / 2, a.y - hitSize / 2, hitSize, hitSize)};
    }
    return zones;
}

std::optional<ResizeHit> resizeTarget(Point at, std::span<const FrameEntry> framesViewport,
                                      const QSet<QUuid>& selectedIDs, double hitSize) {
    for (auto it = framesViewport.rbegin(); it != framesViewport.rend(); ++it) {
        if (!selectedIDs.contains(it->id))
            continue;
        for (const ResizeZone& zone : resizeAnchorZones(it->frame, hitSize))
            if (zone.rect.contains(at))
                return ResizeHit{it->id, zone.handle};
    }
    return std::nullopt;
}

std::array<SymbolResizeHandle, 13> symbolResizeHandles(const Rect& block, const Rect& icon,
                                                       const Rect& title) {
    using H = CanvasInputResizeHandle;
    std::array<SymbolResizeHandle, 13> handles{};
    std::size_t i = 0;
    handles[i++] = {NodeResizePart::block, H::bottomRight, {block.maxX() + 14, block.maxY() + 14}};
    for (H h : {H::topLeft, H::topRight, H::bottomRight, H::bottomLeft})
        handles[i++] = {NodeResizePart::icon, h, anchorPoint(icon, h)};
    for (H h : allHandles)
        handles[i++] = {NodeResizePart::title, h, anchorPoint(title, h)};
    return handles;
}

bool isMiddleMouseButton(PointerButtonMask mask) {
    return mask.contains(PointerButtonMask::forButtonNumber(3)) ||
           mask.contains(PointerButtonMask::forButtonNumber(4));
}

bool shouldPointerTouchDraw(bool isMouseDrawingEnabled, PointerButtonMask buttonMask,
                            const CanvasInputHitTarget& hitTarget,
                            const std::optional<CanvasInputResizeTarget>& resizeTarget) {
    if (!isMouseDrawingEnabled || !buttonMask.contains(PointerButtonMask::primary()))
        return false;
    if (isMiddleMouseButton(buttonMask))
        return false;
    if (hitTarget.is<CanvasInputHitTarget::SelectedInk>())
        return false;
    return !resizeTarget.has_value();
}

} // namespace vorn::CanvasInputGeometry
