#include "Vorn/sync/CanvasDeletionCloudSyncService.h"

namespace vorn {

QCoro::Task<> CanvasDeletionCloudSyncService::propagateCanvasDeletion(QUrl, VaultManager&) {
    co_return;
}

} // namespace vorn
