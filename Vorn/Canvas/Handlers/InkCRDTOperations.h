#pragma once

// Ink mutations as the canvas's CRDT operations: a delete becomes
// strokeDelete, an upsert strokeUpsert with the stroke's payload and order
// index. Every handler that changes ink outside the runtime's own capture
// emits through this after applying the mutations to the runtime.

#include "VornCore/Canvas/Ink/InkStore.h"

#include <vector>

namespace vorn {

class CanvasState;

void emitInkCRDTOperations(const std::vector<InkMutation>& mutations, CanvasState& canvasState);

} // namespace vorn
