// The manager's side of the canvas state's CRDT operations: which canvas the
// recorded operations belong to, the quiet period before they are handed to
// the coordinator, and the chain that makes flushes strictly sequential.
//
// Cycle per binding: idle (no emit path, no debounce) -> the first operation
// fixes the emit path (the canvas it was made on) and starts the debounce ->
// each further operation restarts it -> the flush takes the emit path and
// starts a commit that first waits for the previous flush -> idle.

#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/Manager/TaskCompletion.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/sync/CRDTCoordinator.h"

#include <chrono>

namespace vorn {

CanvasState* CanvasStateManager::crdtBoundCanvasState() const {
    return crdtBoundCanvasState_.data();
}

void CanvasStateManager::bindCRDTOperations(CanvasState& canvasState) {
    crdtBoundCanvasState_ = &canvasState;
    QPointer<CanvasState> state(&canvasState);
    QPointer<CanvasStateManager> self(this);
    canvasState.operations().onCRDTOperation = [self, state](const CanvasCRDTOperation&) {
        if (!self || !state)
            return;
        self->onCRDTOperationRecorded(state);
    };
}

void CanvasStateManager::onCRDTOperationRecorded(QPointer<CanvasState> canvasState) {
    if (!crdtFlushEmitPath_)
        crdtFlushEmitPath_ = canvasState->currentCanvasPath();
    crdtFlushDebounceTask_.stop();
    disconnect(&crdtFlushDebounceTask_, &QTimer::timeout, this, nullptr);
    connect(&crdtFlushDebounceTask_, &QTimer::timeout, this, [this, canvasState] {
        if (!canvasState)
            return;
        auto task = flushCRDT(*canvasState);
        (void)task;
    });
    const double interval = crdtFlushDebounceInterval_ >= 0 ? crdtFlushDebounceInterval_ : 0;
    crdtFlushDebounceTask_.start(std::chrono::milliseconds(static_cast<long long>(interval * 1000.0)));
}

QCoro::Task<> CanvasStateManager::flushCRDT(CanvasState& canvasState) {
    const std::optional<QUrl> url = std::exchange(crdtFlushEmitPath_, std::nullopt);
    crdtFlushDebounceTask_.stop();
    if (!url)
        co_return;
    auto previous = crdtFlushTask_;
    auto completion = std::make_shared<TaskCompletion>();
    crdtFlushTask_ = completion;
    auto task = runFlush(previous, QPointer<CanvasState>(&canvasState), *url, completion);
    (void)task;
    co_await completion->wait();
}

QCoro::Task<> CanvasStateManager::runFlush(std::shared_ptr<TaskCompletion> previous,
                                           QPointer<CanvasState> canvasState, QUrl url,
                                           std::shared_ptr<TaskCompletion> completion) {
    if (previous)
        co_await previous->wait();
    if (canvasState) {
        // A failed commit is the coordinator's to report; nothing is retried here.
        auto committed =
            co_await crdtCoordinator_.commitCanvasOperations(*canvasState, url, vaultManager_, false);
        (void)committed;
    }
    completion->finish();
}

QCoro::Task<> CanvasStateManager::waitForCRDTFlushes() {
    if (auto last = crdtFlushTask_)
        co_await last->wait();
}

} // namespace vorn
