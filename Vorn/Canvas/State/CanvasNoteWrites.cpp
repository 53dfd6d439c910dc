#include "Vorn/Canvas/State/CanvasNoteWrites.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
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

CanvasNoteWrites::CanvasNoteWrites(const CanvasContent& content, CanvasPresentationRequests& requests,
                                   VaultManager* const& vault, const std::optional<QUrl>& canvasPath)
    : content_(content), requests_(requests), vault_(vault), canvasPath_(canvasPath) {}

QUuid CanvasNoteWrites::noteWriteKey(const NoteNode& node) {
    return node.noteId.value_or(node.id);
}

void CanvasNoteWrites::enqueueNoteWrite(const NoteNode& node, const QUrl& canvasURL) {
    // The node's reference is Vault-relative: the canvas location only names
    // which canvas asked for the write.
    (void)canvasURL;
    const QUuid key = noteWriteKey(node);
    ++noteWriteRevision;
    std::shared_ptr<NoteWriteTask> predecessor;
    if (const auto it = noteWriteTasks.find(key); it != noteWriteTasks.end())
        predecessor = it->second;
    VaultManager* vault = vault_;
    auto task = std::make_shared<NoteWriteTask>();
    noteWriteTasks[key] = task;
    runNoteWrite(std::move(predecessor), QPointer<VaultManager>(vault),
                 QPointer<CanvasPresentationRequests>(&requests_), node, task);
}

void CanvasNoteWrites::retryFailedNoteWrites() {
    std::vector<NoteNode> retries;
    std::vector<QUuid> gone;
    for (const auto& [key, write] : noteWriteTasks) {
        if (!write || !write->isFinished() || *write->result())
            continue;
        const auto node = std::ranges::find_if(content_.nodes(), [&key](const NoteNode& candidate) {
            return noteWriteKey(candidate) == key && candidate.ref && !candidate.ref->isEmpty();
        });
        if (node != content_.nodes().end() && canvasPath_)
            retries.push_back(*node);
        else
            gone.push_back(key);
    }
    // A failed note no node of this canvas holds any more has no text left to
    // write: its failure must not hold every later wait.
    for (const QUuid& key : gone)
        noteWriteTasks.erase(key);
    for (const NoteNode& node : retries)
        enqueueNoteWrite(node, *canvasPath_);
}

QCoro::Task<std::expected<void, VaultError>>
CanvasNoteWrites::awaitPendingNoteWrites(std::optional<QUuid> noteID) {
    const QPointer<CanvasNoteWrites> self(this);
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
