#pragma once

// Live diagram primitive drags while they run: moving primitives by a world
// offset, dragging one end of a line (snapped to the horizontal or vertical,
// or onto the edge of a node under the pointer) and resizing one primitive by
// a handle. The stored primitives stay as they were until the canvas state
// commits the drag; the diagram layer draws through primitiveForDisplay().
//
// The three drags are independent. Each has a begin, live updates, a take
// that hands the result to the commit and ends the drag, and a cancel.
// GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/CanvasInputResizeHandle.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QSet>
#include <QUuid>
#include <optional>
#include <utility>

namespace vorn {

class DiagramPrimitiveDragPresentationState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Within this many degrees of the horizontal or vertical a dragged line
    // end is turned onto it.
    static constexpr double endpointSnapThresholdDegrees = 4;
    // How far outside a hovered node's edge a dragged line end sits.
    static constexpr double endpointNodePadding = 8;

    // Translation.
    const QSet<QUuid>& translatingIDs() const { return translatingIDs_; }
    Point worldOffset() const { return worldOffset_; }
    void beginTranslate(const QUuid& primitiveID);
    // Adds the world delta to the offset while something is being moved.
    void applyTranslateWorldDelta(Point delta);
    void cancelTranslate();
    // The moved identifiers and the offset; ends the translation. Absent
    // (and nothing changes) when nothing is being moved.
    std::optional<std::pair<QSet<QUuid>, Point>> takeTranslateResult();

    // Endpoint drag of a line.
    const std::optional<QUuid>& endpointPrimitiveID() const { return endpointPrimitiveID_; }
    const std::optional<DiagramPrimitive>& endpointWorking() const { return endpointWorking_; }
    // The node the dragged end would attach to; read before taking the result.
    const std::optional<QUuid>& endpointDropNodeID() const { return endpointDropNodeID_; }
    void beginEndpointDrag(const DiagramPrimitive& primitive);
    // Moves the dragged end of the working line to the world point: snapped to
    // the horizontal or vertical through the fixed end, or, over a node, to
    // where a link from that node toward the fixed end leaves its padded edge.
    void updateEndpointDrag(const QUuid& primitiveID, DiagramPrimitiveEndpointRole role,
                            const std::optional<NoteNode>& hoverNode, Point worldPoint);
    void cancelEndpointDrag();
    // The working line; ends the drag. Absent without a working copy.
    std::optional<DiagramPrimitive> takeEndpointResult();

    // Resize of one primitive.
    const std::optional<QUuid>& resizePrimitiveID() const { return resizePrimitiveID_; }
    const std::optional<DiagramPrimitive>& resizeWorking() const { return resizeWorking_; }
    void beginResize(const DiagramPrimitive& primitive);
    // Moves the handle's edges by the world delta; neither side gets smaller
    // than minimumSize, and the edge opposite the handle stays put when one
    // would. Only the bounds change, a line's points are left alone.
    void applyResizeWorldDelta(CanvasInputResizeHandle handle, Point delta, double minimumSize);
    void cancelResize();
    std::optional<DiagramPrimitive> takeResizeResult();

    // The primitive as it must be drawn now.
    DiagramPrimitive primitiveForDisplay(const DiagramPrimitive& primitive) const;

signals:
    void translatingIDsChanged();
    void worldOffsetChanged(vorn::Point offset);
    void endpointDragChanged();
    void resizeChanged();

private:
    void setTranslation(QSet<QUuid> ids, Point offset);

    QSet<QUuid> translatingIDs_;
    Point worldOffset_;
    std::optional<QUuid> endpointPrimitiveID_;
    std::optional<DiagramPrimitive> endpointWorking_;
    std::optional<QUuid> endpointDropNodeID_;
    std::optional<QUuid> resizePrimitiveID_;
    std::optional<DiagramPrimitive> resizeWorking_;
};

} // namespace vorn
