#pragma once

// Live diagram primitive drags while they run: moving a set of primitives,
// dragging a line's endpoint and resizing one primitive. The stored
// primitives stay as they were until the canvas state commits the drag.
// GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/DiagramPrimitive.h"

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

    // Translation of several primitives by one world offset.
    const QSet<QUuid>& translatingIDs() const { return translatingIDs_; }
    Point worldOffset() const { return worldOffset_; }
    void setTranslatingIDs(QSet<QUuid> ids);
    void setWorldOffset(Point offset);
    // The moved identifiers and the offset; empties both. Absent when nothing moves.
    std::optional<std::pair<QSet<QUuid>, Point>> takeTranslation();

    // Endpoint drag of a line.
    const std::optional<QUuid>& endpointPrimitiveID() const { return endpointPrimitiveID_; }
    const std::optional<DiagramPrimitive>& endpointWorking() const { return endpointWorking_; }
    const std::optional<QUuid>& endpointDropNodeID() const { return endpointDropNodeID_; }
    void beginEndpointDrag(const DiagramPrimitive& primitive);
    void updateEndpointWorking(const DiagramPrimitive& working, std::optional<QUuid> dropNodeID);
    std::optional<DiagramPrimitive> takeEndpointWorking();
    void cancelEndpointDrag();

    // Resize of one primitive.
    const std::optional<QUuid>& resizePrimitiveID() const { return resizePrimitiveID_; }
    const std::optional<DiagramPrimitive>& resizeWorking() const { return resizeWorking_; }
    void beginResize(const DiagramPrimitive& primitive);
    void updateResizeWorking(const DiagramPrimitive& working);
    std::optional<DiagramPrimitive> takeResizeWorking();
    void cancelResize();

signals:
    void translatingIDsChanged();
    void worldOffsetChanged(vorn::Point offset);
    void endpointDragChanged();
    void resizeChanged();

private:
    QSet<QUuid> translatingIDs_;
    Point worldOffset_;
    std::optional<QUuid> endpointPrimitiveID_;
    std::optional<DiagramPrimitive> endpointWorking_;
    std::optional<QUuid> endpointDropNodeID_;
    std::optional<QUuid> resizePrimitiveID_;
    std::optional<DiagramPrimitive> resizeWorking_;
};

} // namespace vorn
