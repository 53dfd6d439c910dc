#include "Vorn/Canvas/State/CanvasOperationQueue.h"

namespace vorn {

void CanvasOperationQueue::record(const CanvasCRDTOperation& operation) {
    pendingCRDTOperations_.push_back(operation);
    if (onCRDTOperation)
        onCRDTOperation(operation);
}

std::vector<CanvasCRDTOperation> CanvasOperationQueue::unacknowledgedCRDTOperations() const {
    std::vector<CanvasCRDTOperation> operations;
    for (const CRDTBatch& batch : inFlightCRDTBatches_)
        operations.insert(operations.end(), batch.operations.begin(), batch.operations.end());
    operations.insert(operations.end(), pendingCRDTOperations_.begin(), pendingCRDTOperations_.end());
    return operations;
}

CanvasOperationQueue::CRDTBatch CanvasOperationQueue::beginCRDTBatch() {
    inFlightCRDTBatches_.push_back({QUuid::createUuid(), std::exchange(pendingCRDTOperations_, {})});
    return inFlightCRDTBatches_.back();
}

void CanvasOperationQueue::acknowledgeCRDTBatch(const QUuid& batchID) {
    std::erase_if(inFlightCRDTBatches_, [&](const CRDTBatch& batch) { return batch.id == batchID; });
}

} // namespace vorn
