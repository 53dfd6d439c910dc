#include "Vorn/sync/CanvasNoteCloudSyncService.h"

#include "Vorn/Canvas/State/CanvasState.h"

namespace vorn {

QCoro::Task<> CanvasNoteCloudSyncService::fetchNoteSnapshots(QUrl, std::vector<NoteNode>, VaultManager&,
                                                             QPointer<CanvasState>) {
    co_return;
}

} // namespace vorn
