#include "VornCore/Canvas/Ink/CanvasOverlayState.h"

namespace vorn {

void CanvasOverlayState::setEraserPreview(std::optional<EraserPreview> value) {
    emit willChange();
    eraserPreview_ = value;
    emit eraserPreviewChanged();
}

void CanvasOverlayState::setOverlay(CanvasInputOverlay value) {
    emit willChange();
    overlay_ = std::move(value);
    emit overlayChanged();
}

} // namespace vorn
