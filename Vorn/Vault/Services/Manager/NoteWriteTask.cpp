#include "Vorn/Vault/Services/Manager/NoteWriteTask.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace vorn {

void NoteWriteTask::finish(Result result) {
    if (result_)
        return;
    result_ = std::move(result);
    emit finished();
}

QCoro::Task<NoteWriteTask::Result> NoteWriteTask::wait() {
    if (!result_) {
        QPointer<NoteWriteTask> self(this);
        co_await qCoro(this, &NoteWriteTask::finished);
        if (!self || !result_)
            co_return std::unexpected(
                VaultError::operationFailed(QStringLiteral("Note write was abandoned")));
    }
    co_return *result_;
}

} // namespace vorn
