#include "Vorn/sync/CanvasNoteCloudSyncService.h"
#include "Vorn/Platform/InstalledService.h"

namespace vorn {

QCoro::Task<> CanvasNoteCloudSyncService::fetchNoteSnapshots(QUrl, std::vector<NoteNode>, VaultManager&,
                                                             QPointer<CanvasState>) {
    co_return;
}

CanvasNoteCloudSyncService& CanvasNoteCloudSyncService::shared() {
    return InstalledService<CanvasNoteCloudSyncService>::get();
}

void CanvasNoteCloudSyncService::setShared(CanvasNoteCloudSyncService* service) {
    InstalledService<CanvasNoteCloudSyncService>::install(service);
}

} // namespace vorn
