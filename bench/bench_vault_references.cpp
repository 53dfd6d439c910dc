// Reference integrity in a large Vault: 1,000 stored canvases holding
// 100,000 note nodes, every canvas showing the one note that is renamed.
//
// BM_NoteRenameRewrite renames the note back and forth and rewrites every
// reference (each iteration: one rename, all 1,000 canvases rewritten). It
// also reports the longest gap between two ticks of a 1 ms timer on the GUI
// thread while the rewrite runs ("gui_stall_ms"): the GUI thread's stall.
// BM_BrokenReferenceScan scans the same canvases for broken references.
// Times are per operation.

#include "Vorn/Vault/BrokenLinkDetector.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/SidecarFileSystem.h"
#include "Vorn/Vault/SmartRefactor.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "support/qt_benchmark_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <qcoro/qcorotask.h>

namespace {

using namespace vorn;

constexpr int kCanvases = 1000;
constexpr int kNodesPerCanvas = 100;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::abort();
}

struct LargeVault {
    QTemporaryDir dir;
    std::unique_ptr<WorkspaceIndex> index;
    std::unique_ptr<VaultManager> vault;
    std::unique_ptr<SmartRefactor> refactor;
    std::unique_ptr<BrokenRefDetector> detector;
    QUrl root;

    LargeVault() {
        root = QUrl::fromLocalFile(dir.filePath("Vault"));
        QDir().mkpath(root.toLocalFile() + "/Notes");
        index = std::make_unique<WorkspaceIndex>(QUrl::fromLocalFile(dir.filePath("store")));
        vault = std::make_unique<VaultManager>(*index);
        if (!QCoro::waitFor(
                vault->initialize(root, VaultManager::VaultOrigin::sandbox, std::nullopt, std::nullopt)))
            fail("cannot open the Vault");
        QFile note(root.toLocalFile() + "/Notes/A.md");
        if (!note.open(QIODevice::WriteOnly) || note.write("# A\n") < 0)
            fail("cannot write the note");
        const QString storage = vault->canvasStorageDirectory()->toLocalFile();
        QDir().mkpath(storage);
        for (int c = 0; c < kCanvases; ++c) {
            std::vector<NoteNode> nodes;
            nodes.reserve(kNodesPerCanvas);
            for (int n = 0; n < kNodesPerCanvas; ++n) {
                NoteNode node = NoteNode::make(QUuid::createUuid(), QStringLiteral("Node %1").arg(n),
                                               Rect{n * 120.0, c * 80.0, 100, 60});
                // One node of each canvas shows the renamed note; a tenth of
                // the rest show notes that are gone.
                node.ref = n == 0 ? QStringLiteral("Notes/A.md")
                                  : QStringLiteral("Notes/Other %1.md").arg(n % 10 == 0 ? -n : n);
                node.markdownContent = QStringLiteral("Some text of node %1 on canvas %2.").arg(n).arg(c);
                nodes.push_back(std::move(node));
            }
            auto bytes = JSONCodingService::shared().encodeCanvasNodes(
                nodes, R"({"links":[],"annotationAnchors":[],"title":"Board"})");
            if (!bytes)
                fail("cannot encode a canvas");
            QFile file(storage + QStringLiteral("/Canvas %1.json").arg(c));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes->data(), qint64(bytes->size())) < 0)
                fail("cannot write a canvas");
        }
        for (int n = 1; n < kNodesPerCanvas; ++n)
            if (n % 10 != 0) {
                QFile other(root.toLocalFile() + QStringLiteral("/Notes/Other %1.md").arg(n));
                if (!other.open(QIODevice::WriteOnly))
                    fail("cannot write a note");
            }
        refactor = std::make_unique<SmartRefactor>(*vault, SidecarFileSystem::standard());
        detector = std::make_unique<BrokenRefDetector>(*vault, SidecarFileSystem::standard());
    }

    QUrl note(const char* name) const { return QUrl::fromLocalFile(root.toLocalFile() + "/Notes/" + name); }
};

LargeVault& largeVault() {
    static LargeVault vault;
    return vault;
}

// The longest gap between ticks of a 1 ms timer while alive.
class GuiStallProbe {
public:
    GuiStallProbe() {
        clock_.start();
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start();
    }
    double longestMs() const { return double(std::max(longest_, clock_.nsecsElapsed() - last_)) / 1e6; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void BM_NoteRenameRewrite(benchmark::State& s) {
    LargeVault& f = largeVault();
    ScopedLogCapture quiet([](const Log::Line&) {}); // the search's per-node lines
    bool atA = true;
    double stall = 0;
    int updated = 0;
    for (auto _ : s) {
        const QUrl from = f.note(atA ? "A.md" : "B.md");
        const QUrl to = f.note(atA ? "B.md" : "A.md");
        if (!QFile::rename(from.toLocalFile(), to.toLocalFile()))
            s.SkipWithError("cannot rename the note");
        GuiStallProbe probe;
        auto result = QCoro::waitFor(f.refactor->renameRefactor(from, to, nullptr));
        stall = std::max(stall, probe.longestMs());
        if (!result)
            s.SkipWithError("the rewrite failed");
        else
            updated = result->updatedNodeCount;
        atA = !atA;
    }
    s.counters["gui_stall_ms"] = stall;
    s.counters["references"] = updated;
}

void BM_BrokenReferenceScan(benchmark::State& s) {
    LargeVault& f = largeVault();
    std::size_t broken = 0;
    double stall = 0;
    for (auto _ : s) {
        GuiStallProbe probe;
        auto found = QCoro::waitFor(f.detector->scanAllCanvases());
        stall = std::max(stall, probe.longestMs());
        if (!found)
            s.SkipWithError("the scan failed");
        else
            broken = found->size();
    }
    s.counters["broken"] = double(broken);
    s.counters["gui_stall_ms"] = stall;
}

BENCHMARK(BM_NoteRenameRewrite)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_BrokenReferenceScan)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QCoreApplication>(argc, argv);
}
