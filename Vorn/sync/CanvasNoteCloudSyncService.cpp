#include "Vorn/sync/CanvasNoteCloudSyncService.h"

#include "Vorn/Canvas/State/CanvasState.h"

namespace vorn {

namespace {
CanvasNoteCloudSyncService* installedService = nullptr;
} // namespace

QCoro::Task<> CanvasNoteCloudSyncService::fetchNoteSnapshots(QUrl, std::vector<NoteNode>, VaultManager&,
                                                             QPointer<CanvasState>) {
    co_return;
}

CanvasNoteCloudSyncService& CanvasNoteCloudSyncService::shared() {
    static CanvasNoteCloudSyncService defaultService;
    return installedService ? *installedService : defaultService;
}

void CanvasNoteCloudSyncService::setShared(CanvasNoteCloudSyncService* service) {
    installedService = service;
}

} // namespace vorn
