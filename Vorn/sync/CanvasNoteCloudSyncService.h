#pragma once

// Fetches from the sync backend the note snapshots that an opened canvas's
// notes lack locally and applies them, retrying each note; failures are only
// logged ("⚠️ CanvasNoteCloudSyncService: note fetch failed for ref=" + the
// reference). This base fetches nothing; the sync side's own overrides it.
// GUI thread only.

#include "VornCore/Document/NoteNode.h"

#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasState;
class VaultManager;

class CanvasNoteCloudSyncService {
public:
    virtual ~CanvasNoteCloudSyncService() = default;

    // `canvasState` may be gone when the fetch resumes.
    virtual QCoro::Task<> fetchNoteSnapshots(QUrl canvasURL, std::vector<NoteNode> nodes,
                                             VaultManager& manager, QPointer<CanvasState> canvasState);
};

} // namespace vorn
