#include "Vorn/Vault/Services/Manager/TaskCompletion.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace vorn {

void TaskCompletion::finish() {
    if (done_)
        return;
    done_ = true;
    emit finished();
}

QCoro::Task<> TaskCompletion::wait() {
    if (done_)
        co_return;
    co_await qCoro(this, &TaskCompletion::finished);
}

} // namespace vorn
