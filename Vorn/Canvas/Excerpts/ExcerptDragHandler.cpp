#include "Vorn/Canvas/Excerpts/ExcerptDragHandler.h"

#include "Vorn/Canvas/State/CanvasState.h"

namespace vorn {

ExcerptDragHandler::ExcerptDragHandler(CanvasState& canvasState) : canvasState_(&canvasState) {}

} // namespace vorn
