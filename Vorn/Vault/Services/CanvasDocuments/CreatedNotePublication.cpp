#include "Vorn/Vault/Services/CanvasDocuments/CreatedNotePublication.h"

#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"

#include <qcoro/qcorosignal.h>

namespace vorn {

std::shared_ptr<CreatedNotePublication>
CreatedNotePublication::make(CreatedNode created, NodeFactory& factory, ToastManager& toasts) {
    return std::shared_ptr<CreatedNotePublication>(
        new CreatedNotePublication(std::move(created), factory, toasts));
}

CreatedNotePublication::CreatedNotePublication(CreatedNode created, NodeFactory& factory,
                                               ToastManager& toasts)
    : created_(std::move(created)), factory_(factory), toasts_(&toasts) {}

void CreatedNotePublication::setNoteExists(bool exists) {
    noteExists_ = exists;
    ++revision_;
    synchronizeIfNeeded();
}

void CreatedNotePublication::synchronizeIfNeeded() {
    if (isSynchronizing_)
        return;
    isSynchronizing_ = true;
    // The task keeps the publication alive until it ends; the handle is
    // dropped here and the coroutine frame frees itself when done.
    auto task = run(shared_from_this());
    (void)task;
}

QCoro::Task<> CreatedNotePublication::synchronization() {
    if (!isSynchronizing_)
        co_return;
    co_await qCoro(this, &CreatedNotePublication::synchronizationFinished);
}

QCoro::Task<> CreatedNotePublication::run(std::shared_ptr<CreatedNotePublication> self) {
    (void)self; // held only to keep the publication alive while the task runs
    std::int64_t rev = revision_;
    while (true) {
        // Two statements, not a conditional of two co_awaits: g++ 12 frees
        // the result of such an expression twice.
        std::expected<void, QString> result;
        if (noteExists_)
            result = co_await factory_.publishCreatedNote(created_);
        else
            result = co_await factory_.synchronizeCreatedNote(created_);
        if (!result) {
            VaultLog::error("Created note synchronization failed", VaultLog::ErrorInfo(result.error()));
            if (toasts_)
                toasts_->show(ToastData{QUuid::createUuid(),
                                        "Note change saved. Sync could not finish.",
                                        ToastStyle::error,
                                        3.0,
                                        std::nullopt,
                                        {}});
        }
        if (revision_ == rev)
            break;
        rev = revision_;
    }
    isSynchronizing_ = false;
    emit synchronizationFinished();
}

} // namespace vorn
