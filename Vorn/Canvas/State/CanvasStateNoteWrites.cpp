// The note write queue of the canvas state: every write of a node's Markdown
// to its note file, and waiting for those writes.
//
// The writes of one note form a chain: each write starts only once the one
// queued before it under the same note key has finished, whether that one
// succeeded or failed, so a later edit never reaches the file before an
// earlier one. Writes of different notes are independent. A failed write
// shows its toast once and leaves its task failed; the node keeps its text,
// and the next edit of the note writes the whole text again.
//
// `noteWriteRevision` counts every queued write; a waiter that sees it move
// while it waited waits again. Everything here runs on the GUI thread; the
// file write itself runs on a worker inside the Vault manager.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/NoteWriteTask.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

namespace {

constexpr auto noteSaveFailurePrefix = "Couldn't save note. ";
constexpr double noteSaveFailureToastSeconds = 3.0;

void showNoteSaveFailure(CanvasPresentationRequests* requests, const VaultError& error) {
    if (requests == nullptr)
        return;
    requests->reportNotice(CanvasNotice{QString::fromUtf8(noteSaveFailurePrefix) + error.errorDescription(),
                                        CanvasNotice::Style::warning, noteSaveFailureToastSeconds});
}

// One write of the chain. The node is a copy taken when the write was
// queued: later edits of the live node do not change what this write writes.
QCoro::Task<> runNoteWrite(std::shared_ptr<NoteWriteTask> predecessor, QPointer<VaultManager> vault,
                           QPointer<CanvasPresentationRequests> requests, NoteNode node,
                           std::shared_ptr<NoteWriteTask> task) {
    // The predecessor reported its own failure; this write runs regardless.
    if (predecessor)
        (void)co_await predecessor->wait();
    NoteWriteTask::Result result = std::unexpected(VaultError::vaultNotInitialized());
    if (vault)
        result = co_await vault->saveNodeContent(std::move(node));
    if (!result)
        showNoteSaveFailure(requests.data(), result.error());
    task->finish(std::move(result));
}

} // namespace

QUuid CanvasState::noteWriteKey(const NoteNode& node) {
    return node.noteId.value_or(node.id);
}

void CanvasState::enqueueNoteWrite(const NoteNode& node, const QUrl& canvasURL) {
    // The node's reference is Vault-relative: the canvas location only names
    // which canvas asked for the write.
    (void)canvasURL;
    const QUuid key = noteWriteKey(node);
    ++noteWriteRevision;
    std::shared_ptr<NoteWriteTask> predecessor;
    if (const auto it = noteWriteTasks.find(key); it != noteWriteTasks.end())
        predecessor = it->second;
    VaultManager* vault = excerptVault;
    auto task = std::make_shared<NoteWriteTask>();
    noteWriteTasks[key] = task;
    runNoteWrite(std::move(predecessor), QPointer<VaultManager>(vault),
                 QPointer<CanvasPresentationRequests>(requests_.get()), node, task);
}

void CanvasState::retryFailedNoteWrites() {
    std::vector<NoteNode> retries;
    std::vector<QUuid> gone;
    for (const auto& [key, write] : noteWriteTasks) {
        if (!write || !write->isFinished() || *write->result())
            continue;
        const auto node = std::ranges::find_if(content_->nodes(), [&key](const NoteNode& candidate) {
            return noteWriteKey(candidate) == key && candidate.ref && !candidate.ref->isEmpty();
        });
        if (node != content_->nodes().end() && currentCanvasPath_)
            retries.push_back(*node);
        else
            gone.push_back(key);
    }
    // A failed note no node of this canvas holds any more has no text left to
    // write: its failure must not hold every later wait.
    for (const QUuid& key : gone)
        noteWriteTasks.erase(key);
    for (const NoteNode& node : retries)
        enqueueNoteWrite(node, *currentCanvasPath_);
}

QCoro::Task<std::expected<void, VaultError>>
CanvasState::awaitPendingNoteWrites(std::optional<QUuid> noteID) {
    const QPointer<CanvasState> self(this);
    quint64 revision = noteWriteRevision;
    for (;;) {
        std::vector<std::shared_ptr<NoteWriteTask>> writes;
        if (noteID) {
            if (const auto it = noteWriteTasks.find(*noteID); it != noteWriteTasks.end() && it->second)
                writes.push_back(it->second);
        } else {
            for (const auto& [id, write] : noteWriteTasks)
                if (write)
                    writes.push_back(write);
        }
        for (const auto& write : writes) {
            const NoteWriteTask::Result result = co_await write->wait();
            if (!result)
                co_return result; // the writes after it are not awaited
            if (!self)
                co_return {};
        }
        // A write begun while we waited is waited for too.
        if (noteWriteRevision == revision)
            co_return {};
        revision = noteWriteRevision;
    }
}

} // namespace vorn
