#pragma once

// Drawing feedback from the input side to the overlay layers, outside the
// canvas document: the eraser's preview circle and the overlay of the gesture
// in progress (marquee, creation rectangle, held circle, armed line). A new
// state shows neither. Observers are told before a new value is stored
// (willChange) and after (the property's own signal). GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasInputOverlay.h"

#include <QObject>
#include <optional>

namespace vorn {

// The eraser circle in world points.
struct EraserPreview {
    Point centerWorld;
    double radiusWorld = 0;
    friend bool operator==(const EraserPreview&, const EraserPreview&) = default;
};

class CanvasOverlayState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<EraserPreview>& eraserPreview() const { return eraserPreview_; }
    void setEraserPreview(std::optional<EraserPreview> value);

    const CanvasInputOverlay& overlay() const { return overlay_; }
    void setOverlay(CanvasInputOverlay value);

signals:
    void willChange();
    void eraserPreviewChanged();
    void overlayChanged();

private:
    std::optional<EraserPreview> eraserPreview_;
    CanvasInputOverlay overlay_;
};

} // namespace vorn
