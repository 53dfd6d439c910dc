#pragma once

// The note write queue of the canvas a window shows: every write of a node's
// Markdown to its note file, and waiting for those writes.
//
// The writes of one note form a chain: each write starts only once the one
// queued before it under the same note key has finished, whether that one
// succeeded or failed, so a later edit never reaches the file before an
// earlier one. Writes of different notes are independent. A failed write
// shows its notice once and leaves its task failed; the node keeps its text,
// and the next edit of the note writes the whole text again.
//
// A QObject so that a wait that suspends notices that the queue went (with
// its canvas state). GUI thread only; the file write itself runs on a worker
// inside the Vault manager.

#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class CanvasContent;
class CanvasPresentationRequests;
class NoteWriteTask;
class VaultManager;
struct VaultError;

class CanvasNoteWrites : public QObject {
    Q_OBJECT

public:
    // The content's nodes are what a retry writes; failures are reported
    // through the requests. `vault` and `canvasPath` are the canvas state's
    // variables, read at each write: the manager that writes and the open
    // canvas. All must outlive the queue.
    CanvasNoteWrites(const CanvasContent& content, CanvasPresentationRequests& requests,
                     VaultManager* const& vault, const std::optional<QUrl>& canvasPath);

    // Queues the write of the node's Markdown to its note file, after every
    // write queued before it for the same note; a failure shows "Couldn't
    // save note. " with the reason. The node is copied: later edits of the
    // live node do not change this write.
    void enqueueNoteWrite(const NoteNode& node, const QUrl& canvasURL);
    // The key of a node's write chain: its note identity, else its own id.
    static QUuid noteWriteKey(const NoteNode& node);
    // Queues again the note of every chain whose newest write failed, with
    // the text its node holds now (the disk may have room again); a failed
    // chain whose note no node holds any more is dropped.
    void retryFailedNoteWrites();
    // Waits until no note write of this note (or of any note) is running and
    // none began meanwhile; fails with the first failed write it waited for.
    QCoro::Task<std::expected<void, VaultError>> awaitPendingNoteWrites(std::optional<QUuid> noteID);
    // The newest note file write by note key (noteWriteKey); an entry is
    // replaced by the next write of that note, never removed.
    std::map<QUuid, std::shared_ptr<NoteWriteTask>> noteWriteTasks;
    // Counts every queued write; a waiter that sees it move while it waited
    // waits again.
    quint64 noteWriteRevision = 0;

private:
    const CanvasContent& content_;
    CanvasPresentationRequests& requests_;
    VaultManager* const& vault_;
    const std::optional<QUrl>& canvasPath_;
};

} // namespace vorn
