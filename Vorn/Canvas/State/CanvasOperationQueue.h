#pragma once

// The queue of edits on their way to the canvas's CRDT document: the
// operations the canvas recorded and no commit has taken yet, and the
// batches taken for a commit and not yet confirmed. GUI thread only.

#include "VornCore/CRDT/CanvasCRDTOperation.h"

#include <QUuid>
#include <functional>
#include <utility>
#include <vector>

namespace vorn {

class CanvasOperationQueue {
public:
    // A batch of recorded operations taken for a commit and not yet confirmed.
    struct CRDTBatch {
        QUuid id;
        std::vector<CanvasCRDTOperation> operations;
    };

    // Queues the operation and tells onCRDTOperation. The canvas content
    // records through emitCRDTOperation, which drops what comes while
    // emission is suppressed.
    void record(const CanvasCRDTOperation& operation);
    // The recorded operations no commit has taken yet, oldest first.
    const std::vector<CanvasCRDTOperation>& pendingCRDTOperations() const { return pendingCRDTOperations_; }
    // Drops the recorded operations without committing them.
    void discardPendingCRDTOperations() { pendingCRDTOperations_.clear(); }
    // Takes the whole pending queue (leaving it empty) as one in-flight batch
    // with a fresh identifier and answers a copy of it.
    CRDTBatch beginCRDTBatch();
    // Removes the batch once its commit is done; nothing when none has the identifier.
    void acknowledgeCRDTBatch(const QUuid& batchID);
    // Batches taken for a commit and not yet acknowledged, oldest first.
    const std::vector<CRDTBatch>& inFlightCRDTBatches() const { return inFlightCRDTBatches_; }
    // The operations of every in-flight batch, oldest first, then the pending ones.
    std::vector<CanvasCRDTOperation> unacknowledgedCRDTOperations() const;
    bool isCRDTEmitSuppressed() const { return suppressCRDTEmit_; }

    // While one lives, emitCRDTOperation drops every operation; its end
    // restores the suppression it found. Must not outlive the queue.
    class [[nodiscard]] CRDTEmitSuppression {
    public:
        explicit CRDTEmitSuppression(CanvasOperationQueue& queue)
            : queue_(queue), wasSuppressed_(std::exchange(queue.suppressCRDTEmit_, true)) {}
        ~CRDTEmitSuppression() { queue_.suppressCRDTEmit_ = wasSuppressed_; }
        CRDTEmitSuppression(const CRDTEmitSuppression&) = delete;
        CRDTEmitSuppression& operator=(const CRDTEmitSuppression&) = delete;

    private:
        CanvasOperationQueue& queue_;
        bool wasSuppressed_;
    };

    // Told of every operation recorded, after it is queued.
    std::function<void(const CanvasCRDTOperation&)> onCRDTOperation;

private:
    bool suppressCRDTEmit_ = false; // while true, emitCRDTOperation drops every operation
    std::vector<CanvasCRDTOperation> pendingCRDTOperations_; // oldest first
    std::vector<CRDTBatch> inFlightCRDTBatches_;             // oldest first
};

} // namespace vorn
