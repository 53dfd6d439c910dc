#pragma once

// Overlays drawn over the ink while drawing: the eraser preview circle.
// New states show nothing. GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QObject>
#include <optional>

namespace vorn {

class CanvasOverlayState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Centre of the eraser preview in world points, absent when none is shown.
    const std::optional<Point>& eraserPreviewWorld() const { return eraserPreviewWorld_; }
    void setEraserPreviewWorld(std::optional<Point> value) {
        eraserPreviewWorld_ = value;
        emit eraserPreviewWorldChanged();
    }

signals:
    void eraserPreviewWorldChanged();

private:
    std::optional<Point> eraserPreviewWorld_;
};

} // namespace vorn
