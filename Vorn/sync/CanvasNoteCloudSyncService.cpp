#include "Vorn/sync/CanvasNoteCloudSyncService.h"

namespace vorn {

QCoro::Task<> CanvasNoteCloudSyncService::fetchNoteSnapshots(QUrl, std::vector<NoteNode>, VaultManager&,
                                                             QPointer<CanvasState>) {
    co_return;
}

} // namespace vorn
