#pragma once

// Keeps the CRDT side of one created note in step with whether the note
// exists, for creations that can be undone and redone: undo calls
// setNoteExists(false) (after discarding the file), redo setNoteExists(true).
//
// At most one synchronization task runs at a time. It loops until the
// latest requested state has been synchronized: a pass publishes the note
// (noteExists) or withdraws its index entry, and when `revision` changed
// during the pass the loop runs again with the current state. States
// replaced before a pass began are never synchronized. A failed pass logs
// "Created note synchronization failed" and shows the toast "Note change
// saved. Sync could not finish." through the toasts it was made with (none
// once they are gone); it is not retried by itself.
//
// Owned by its creator (shared_ptr); a running task holds it alive until it
// ends. GUI thread only.

#include "Vorn/Vault/Services/CanvasDocuments/CreatedNode.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vorn {

class NodeFactory;
class ToastManager;

class CreatedNotePublication : public QObject, public std::enable_shared_from_this<CreatedNotePublication> {
    Q_OBJECT
public:
    static std::shared_ptr<CreatedNotePublication> make(CreatedNode created, NodeFactory& factory,
                                                        ToastManager& toasts);

    const CreatedNode& created() const { return created_; }
    bool noteExists() const { return noteExists_; }
    std::int64_t revision() const { return revision_; }
    bool isSynchronizing() const { return isSynchronizing_; }

    void setNoteExists(bool exists);
    void synchronizeIfNeeded();
    // Returns once no synchronization task runs.
    QCoro::Task<> synchronization();

signals:
    void synchronizationFinished();

private:
    CreatedNotePublication(CreatedNode created, NodeFactory& factory, ToastManager& toasts);
    QCoro::Task<> run(std::shared_ptr<CreatedNotePublication> self);

    CreatedNode created_;
    NodeFactory& factory_;
    QPointer<ToastManager> toasts_;
    bool noteExists_ = true;
    std::int64_t revision_ = 0;
    bool isSynchronizing_ = false;
};

} // namespace vorn
