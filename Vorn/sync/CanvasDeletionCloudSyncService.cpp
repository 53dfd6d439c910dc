#include "Vorn/sync/CanvasDeletionCloudSyncService.h"
#include "Vorn/Platform/InstalledService.h"

namespace vorn {

QCoro::Task<> CanvasDeletionCloudSyncService::propagateCanvasDeletion(QUrl, VaultManager&) {
    co_return;
}

CanvasDeletionCloudSyncService& CanvasDeletionCloudSyncService::shared() {
    return InstalledService<CanvasDeletionCloudSyncService>::get();
}

void CanvasDeletionCloudSyncService::setShared(CanvasDeletionCloudSyncService* service) {
    InstalledService<CanvasDeletionCloudSyncService>::install(service);
}

} // namespace vorn
