// The canvas state's note write queue against a real Vault folder, with the
// Vault manager's file writer swapped where a test needs a slow or failing disk.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/NoteWriteTask.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"

#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "VaultManagerTestSupport.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <qcoro/qcorotask.h>
#include <thread>

namespace vorn {
namespace {

using testing::OpenVault;
using testing::ShownToasts;
using testing::TempFolder;

// The writer of the Vault manager, recording what reaches the disk and how
// many writes of one file ran at the same time; each write takes a while,
// so that writes that were not chained would overlap.
struct SlowDisk {
    struct Write {
        QString path;
        QByteArray data;
    };
    AtomicFileWriter writer() {
        return [this](const QString& path, const QByteArray& data) -> std::expected<void, FileError> {
            const int running = ++inFlight;
            int seen = maximumInFlight.load();
            while (running > seen && !maximumInFlight.compare_exchange_weak(seen, running)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            std::expected<void, FileError> result;
            {
                std::lock_guard lock(mutex);
                const bool fail = failures > 0;
                if (fail)
                    --failures;
                if (fail)
                    result = std::unexpected(FileError{FileError::Operation::write, path,
                                                       QStringLiteral("No space left on device")});
                else
                    writes.push_back({path, data});
            }
            if (result)
                result = detail::writeLocalFileAtomically(path, data);
            --inFlight;
            return result;
        };
    }
    std::vector<Write> recorded() {
        std::lock_guard lock(mutex);
        return writes;
    }
    void failNext(int count) {
        std::lock_guard lock(mutex);
        failures = count;
    }

    std::mutex mutex;
    std::vector<Write> writes;
    int failures = 0;
    std::atomic<int> inFlight{0};
    std::atomic<int> maximumInFlight{0};
};

struct QueueFixture {
    QueueFixture() {
        vault.manager->setAtomicFileWriter(disk.writer());
        state.excerptVault = vault.manager.get();
        state.setCurrentCanvasPath(vault.storage(QStringLiteral("Canvas.json")));
    }
    NoteNode addNote(const QString& name, std::optional<QUuid> noteID = std::nullopt) {
        vault.write(name, QString());
        NoteNode node = NoteNode::make(QUuid::createUuid(), name, Rect{{0, 0}, {200, 120}});
        node.ref = name;
        node.noteId = noteID;
        state.addNode(node);
        return node;
    }
    void edit(NoteNode node, const QString& text) {
        node.markdownContent = text;
        state.updateNode(node, true);
    }
    std::expected<void, VaultError> settle(std::optional<QUuid> key = std::nullopt) {
        return QCoro::waitFor(state.noteWrites().awaitPendingNoteWrites(key));
    }

    OpenVault vault;
    SlowDisk disk;
    CanvasState state{vorn::testing::canvasStateServices()};
};

TEST(CanvasStateNoteWriteQueueTests, EditsReachTheNoteFileInTheOrderTheyWereMade) {
    QueueFixture f;
    const NoteNode node = f.addNote(QStringLiteral("Plan.md"));
    const QStringList texts = {QStringLiteral("# Plan"), QStringLiteral("# Plan\n\n- one"),
                               QStringLiteral("# Plan\n\n- one\n- two **bold** [[Ideas]]\n")};
    for (const QString& text : texts)
        f.edit(node, text);
    EXPECT_EQ(f.state.noteWrites().noteWriteRevision, 3u);
    ASSERT_TRUE(f.settle(node.id));

    const auto writes = f.disk.recorded();
    ASSERT_EQ(writes.size(), 3u);
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].data, texts[static_cast<int>(i)].toUtf8()) << i;
    // Each write of the note began only after the one before it had returned.
    EXPECT_EQ(f.disk.maximumInFlight.load(), 1);
    EXPECT_EQ(f.vault.read(QStringLiteral("Plan.md")), texts.back());
}

TEST(CanvasStateNoteWriteQueueTests, ChainsAreKeyedByNoteIdentityElseByNode) {
    QueueFixture f;
    const QUuid shared = QUuid::createUuid();
    const NoteNode a = f.addNote(QStringLiteral("A.md"), shared);
    const NoteNode b = f.addNote(QStringLiteral("B.md"));
    const NoteNode c = f.addNote(QStringLiteral("C.md"));
    f.edit(a, QStringLiteral("a"));
    f.edit(b, QStringLiteral("b"));
    f.edit(c, QStringLiteral("c"));
    // One revision per queued write, whatever the note.
    EXPECT_EQ(f.state.noteWrites().noteWriteRevision, 3u);
    EXPECT_EQ(f.state.noteWrites().noteWriteTasks.size(), 3u);
    EXPECT_TRUE(f.state.noteWrites().noteWriteTasks.contains(shared));
    EXPECT_TRUE(f.state.noteWrites().noteWriteTasks.contains(b.id));
    EXPECT_TRUE(f.state.noteWrites().noteWriteTasks.contains(c.id));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.vault.read(QStringLiteral("A.md")), "a");
    EXPECT_EQ(f.vault.read(QStringLiteral("B.md")), "b");
    EXPECT_EQ(f.vault.read(QStringLiteral("C.md")), "c");
    // A finished write stays in the dictionary until the next one replaces it.
    EXPECT_TRUE(f.state.noteWrites().noteWriteTasks.at(b.id)->isFinished());
}

TEST(CanvasStateNoteWriteQueueTests, AFailedWriteShowsOneToastAndTheNextWriteStillRuns) {
    QueueFixture f;
    ShownToasts toasts(f.state);
    const NoteNode node = f.addNote(QStringLiteral("Plan.md"));
    f.disk.failNext(1);
    f.edit(node, QStringLiteral("first"));
    const std::shared_ptr<NoteWriteTask> failed = f.state.noteWrites().noteWriteTasks.at(node.id);
    f.edit(node, QStringLiteral("second"));
    ASSERT_TRUE(f.settle(node.id));

    ASSERT_TRUE(failed->isFinished());
    EXPECT_FALSE(*failed->result());
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, "Couldn't save note. Operation failed: No space left on device");
    EXPECT_EQ(toasts.toasts[0].style, ToastStyle::warning);
    EXPECT_EQ(toasts.toasts[0].duration, 3.0);
    EXPECT_FALSE(toasts.toasts[0].actionLabel);
    EXPECT_EQ(f.vault.read(QStringLiteral("Plan.md")), "second");
}

TEST(CanvasStateNoteWriteQueueTests, TextThatFailedToSaveStaysInTheNodeAndIsWrittenOnTheNextTry) {
    QueueFixture f;
    ShownToasts toasts(f.state);
    const NoteNode node = f.addNote(QStringLiteral("Plan.md"));
    f.disk.failNext(1);
    f.edit(node, QStringLiteral("typed while the disk was full"));
    const auto result = f.settle(node.id);
    ASSERT_FALSE(result);
    EXPECT_EQ(toasts.toasts.size(), 1u);
    // Nothing was lost: the node keeps the text, the file its old content.
    EXPECT_EQ(f.state.content().node(node.id)->markdownContent, "typed while the disk was full");
    EXPECT_EQ(f.vault.read(QStringLiteral("Plan.md")), "");

    // Leaving the canvas tries the failed note again, with what the node holds.
    f.state.noteWrites().retryFailedNoteWrites();
    EXPECT_EQ(f.state.noteWrites().noteWriteRevision, 2u);
    ASSERT_TRUE(f.settle(node.id));
    EXPECT_EQ(f.vault.read(QStringLiteral("Plan.md")), "typed while the disk was full");
    // A chain whose last write succeeded is not written again.
    f.state.noteWrites().retryFailedNoteWrites();
    EXPECT_EQ(f.state.noteWrites().noteWriteRevision, 2u);

    // A failed note whose node left the canvas holds no later wait.
    f.disk.failNext(1);
    f.edit(*f.state.content().node(node.id), QStringLiteral("lost with its node"));
    ASSERT_FALSE(f.settle());
    f.state.removeNode(node.id);
    f.state.noteWrites().retryFailedNoteWrites();
    EXPECT_EQ(f.state.noteWrites().noteWriteRevision, 3u);
    EXPECT_TRUE(f.settle());
}

TEST(CanvasStateNoteWriteQueueTests, AWriteWithoutAnOpenVaultFailsInsteadOfPassingForSaved) {
    TempFolder temp;
    WorkspaceIndex index(temp.url(QStringLiteral("Index")));
    VaultManager closed(index);
    CanvasState state{vorn::testing::canvasStateServices()};
    ShownToasts toasts(state);
    state.excerptVault = &closed;
    state.setCurrentCanvasPath(QUrl::fromLocalFile(temp.path(QStringLiteral("Canvas.json"))));
    NoteNode node = NoteNode::make(QUuid::createUuid(), QStringLiteral("Plan"), Rect{{0, 0}, {200, 120}});
    node.ref = QStringLiteral("Plan.md");
    state.addNode(node);
    node.markdownContent = QStringLiteral("text");
    state.updateNode(node, true);
    const auto result = QCoro::waitFor(state.noteWrites().awaitPendingNoteWrites(node.id));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), VaultError::vaultNotInitialized());
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, "Couldn't save note. Vault has not been initialized");
}

TEST(CanvasStateNoteWriteQueueTests, TheFileWriteRunsOffTheGuiThread) {
    QueueFixture f;
    std::atomic<bool> onGuiThread{true};
    const Qt::HANDLE gui = QThread::currentThreadId();
    f.vault.manager->setAtomicFileWriter([&](const QString& path, const QByteArray& data) {
        onGuiThread = QThread::currentThreadId() == gui;
        return detail::writeLocalFileAtomically(path, data);
    });
    const NoteNode node = f.addNote(QStringLiteral("Plan.md"));
    f.edit(node, QStringLiteral("text"));
    ASSERT_TRUE(f.settle(node.id));
    EXPECT_FALSE(onGuiThread.load());
    EXPECT_EQ(f.vault.read(QStringLiteral("Plan.md")), "text");
}

} // namespace
} // namespace vorn
