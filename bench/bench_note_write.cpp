// One keystroke in a 100 KB note, from the node update the editor's write-back
// makes (its debounce excluded) to the note's bytes on disk: the canvas
// state's note write queue, the Vault manager's note write and the atomic
// file write. Reported per keystroke:
//   gui_ms        CPU time the GUI thread spends on it (goal: under 5 ms)
//   max_block_ms  the most GUI-thread CPU time of one stretch between two
//                 returns to the event loop (goal: under 2 ms; the file
//                 write itself runs on a worker)
//   and the wall time until the bytes are on disk.

#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/NoteWriteTask.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/tests/CanvasStateServicesTestSupport.h"
#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <qcoro/qcorotask.h>

namespace {

using namespace vorn;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::abort();
}

double threadCPUms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// About 100 KB of ordinary note Markdown.
QString hundredKilobyteNote() {
    const QString unit = QStringLiteral("## A heading\n\nA paragraph with **bold**, *italic*, `code` and a "
                                        "[[Wiki Link]] in it, long enough to wrap once or twice.\n\n"
                                        "- a list item\n- [ ] a task\n\n");
    QString text;
    while (text.size() < 100 * 1024)
        text += unit;
    return text;
}

struct OpenNote {
    QTemporaryDir dir;
    std::unique_ptr<WorkspaceIndex> index;
    std::unique_ptr<VaultManager> vault;
    CanvasState state{vorn::testing::canvasStateServices()};
    NoteNode node;
    QString path;

    OpenNote() {
        const QUrl root = QUrl::fromLocalFile(dir.filePath("Vault"));
        index = std::make_unique<WorkspaceIndex>(QUrl::fromLocalFile(dir.filePath("store")));
        vault = std::make_unique<VaultManager>(*index);
        if (!QCoro::waitFor(
                vault->initialize(root, VaultManager::VaultOrigin::sandbox, std::nullopt, std::nullopt)))
            fail("cannot open the Vault");
        path = dir.filePath("Vault/Note.md");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(hundredKilobyteNote().toUtf8()) < 0)
            fail("cannot write the note");
        file.close();
        state.excerptVault = vault.get();
        state.setCurrentCanvasPath(*vault->canvasFileURL(QStringLiteral("Canvas")));
        node = NoteNode::make(QUuid::createUuid(), QStringLiteral("Note"), Rect{{0, 0}, {200, 120}});
        node.ref = QStringLiteral("Note.md");
        node.markdownContent = hundredKilobyteNote();
        state.addNode(node);
    }
};

void BM_NoteKeystrokeToDisk(benchmark::State& s) {
    OpenNote f;
    bool insert = true;
    double guiTotal = 0;
    double longestBlock = 0;
    double updateTotal = 0;
    for (auto _ : s) {
        // The write-back of one typed character, then the loop runs until the write is done.
        if (insert)
            f.node.markdownContent.append(u'x');
        else
            f.node.markdownContent.chop(1);
        insert = !insert;
        const double cpuStart = threadCPUms();
        f.state.updateNode(f.node, true);
        const double update = threadCPUms() - cpuStart;
        updateTotal += update;
        longestBlock = std::max(longestBlock, update);
        const auto& write = f.state.noteWrites().noteWriteTasks.at(f.node.id);
        while (!write->isFinished()) {
            // Sleeps while nothing is posted; only the work done counts.
            const double before = threadCPUms();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longestBlock = std::max(longestBlock, threadCPUms() - before);
        }
        guiTotal += threadCPUms() - cpuStart;
        if (!*write->result())
            s.SkipWithError("the note write failed");
    }
    const double n = static_cast<double>(s.iterations());
    s.counters["gui_ms"] = n > 0 ? guiTotal / n : 0;
    s.counters["max_block_ms"] = longestBlock;
    s.counters["update_ms"] = n > 0 ? updateTotal / n : 0;
    s.counters["KB"] = static_cast<double>(f.node.markdownContent.toUtf8().size()) / 1024.0;
}

BENCHMARK(BM_NoteKeystrokeToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    AppSupportRoot::declareTestHarness(); // private settings and storage, never the user's
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
