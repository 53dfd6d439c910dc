#include "Vorn/sync/CanvasDeletionCloudSyncService.h"

namespace vorn {

namespace {
CanvasDeletionCloudSyncService* installedService = nullptr;
} // namespace

QCoro::Task<> CanvasDeletionCloudSyncService::propagateCanvasDeletion(QUrl, VaultManager&) {
    co_return;
}

CanvasDeletionCloudSyncService& CanvasDeletionCloudSyncService::shared() {
    static CanvasDeletionCloudSyncService defaultService;
    return installedService ? *installedService : defaultService;
}

void CanvasDeletionCloudSyncService::setShared(CanvasDeletionCloudSyncService* service) {
    installedService = service;
}

} // namespace vorn
