#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"

namespace vorn {

void emitInkCRDTOperations(const std::vector<InkMutation>& mutations, CanvasState& canvasState) {
    for (const InkMutation& m : mutations) {
        if (const auto* upsert = m.asUpsert())
            canvasState.emitCRDTOperation(CanvasCRDTOperation::strokeUpsert(
                upsert->stroke.id(), CanvasDocumentInk::strokePayload(*upsert->stroke), upsert->orderIndex));
        else
            canvasState.emitCRDTOperation(CanvasCRDTOperation::strokeDelete(m.asDelete()->id));
    }
}

} // namespace vorn
