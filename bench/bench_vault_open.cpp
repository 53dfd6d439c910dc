// Opening a Vault that holds one 50 MB canvas: reading the canvas's
// identity from its bytes, the scan that reads every document's identity
// for the workspace index, and the whole opening of the Vault. Two canvases
// of the same size: one as the application writes it (keys sorted, so "id"
// comes before the ink), one with "id" as its last member, the worst case
// for a reader that stops at the identity. Times are per operation.

#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "support/qt_benchmark_main.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace {

using namespace vorn;

constexpr qint64 kTargetBytes = 50LL * 1024 * 1024;
constexpr int kSamplesPerStroke = 200;

std::vector<InkStroke> makeStrokes(int count) {
    std::vector<InkStroke> strokes;
    strokes.reserve(static_cast<std::size_t>(count));
    for (int s = 0; s < count; ++s) {
        InkStroke stroke;
        stroke.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        stroke.width = 2;
        stroke.toolType = QStringLiteral("pen");
        stroke.createdAtMs = 1'741'944'413'589LL + s;
        stroke.samples.reserve(kSamplesPerStroke);
        for (int p = 0; p < kSamplesPerStroke; ++p)
            stroke.samples.push_back(
                {Point{s * 10.0 + p * 0.5, p * 0.25}, 0.5f, p * 8, std::nullopt, std::nullopt});
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::abort();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read the canvas");
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write the canvas");
}

// A Vault with one large canvas in its canvas storage.
struct VaultWithCanvas {
    QTemporaryDir dir;
    std::unique_ptr<WorkspaceIndex> index;
    std::unique_ptr<VaultManager> vault;
    QUrl root;
    QUrl canvasURL;
    QByteArray canvasBytes;

    explicit VaultWithCanvas(bool idLast) {
        root = QUrl::fromLocalFile(dir.filePath("Vault"));
        index = std::make_unique<WorkspaceIndex>(QUrl::fromLocalFile(dir.filePath("store")));
        vault = std::make_unique<VaultManager>(*index);
        if (!open())
            fail("cannot open the Vault");
        canvasURL = *vault->canvasFileURL(QStringLiteral("Large"));
        // Written with a few strokes to learn their size, then again until the target is reached
        // (the first write is pretty-printed, later ones are compact).
        const auto write = [&](int strokes) {
            if (!QCoro::waitFor(vault->saveCanvas(
                    {{}, {}, {}, {}, CanvasMarks{}, makeStrokes(strokes), std::nullopt, canvasURL})))
                fail("cannot save the canvas");
            return readFile(canvasURL.toLocalFile()).size();
        };
        int strokes = 100;
        for (qint64 size = write(strokes); size < kTargetBytes; size = write(strokes))
            strokes = static_cast<int>(static_cast<double>(strokes) * kTargetBytes / size * 1.01) + 1;
        canvasBytes = readFile(canvasURL.toLocalFile());
        if (idLast) {
            auto document = nlohmann::ordered_json::parse(canvasBytes.begin(), canvasBytes.end());
            const auto id = document["id"];
            document.erase("id");
            document["id"] = id;
            canvasBytes = QByteArray::fromStdString(document.dump());
            writeFile(canvasURL.toLocalFile(), canvasBytes);
        }
        if (!DocumentIdentity::uuidInCanvasJSON(canvasBytes))
            fail("the canvas has no readable identity");
    }

    bool open() {
        return QCoro::waitFor(
                   vault->initialize(root, VaultManager::VaultOrigin::sandbox, std::nullopt, std::nullopt))
            .has_value();
    }
};

VaultWithCanvas& vaultWithCanvas(bool idLast) {
    static VaultWithCanvas written(false);
    static VaultWithCanvas last(true);
    return idLast ? last : written;
}

void counters(benchmark::State& s, const VaultWithCanvas& f) {
    s.counters["MB"] = static_cast<double>(f.canvasBytes.size()) / (1024.0 * 1024.0);
}

// The identity from bytes already in memory.
void BM_CanvasIdentityFromBytes(benchmark::State& s) {
    VaultWithCanvas& f = vaultWithCanvas(s.range(0) != 0);
    for (auto _ : s)
        benchmark::DoNotOptimize(DocumentIdentity::uuidInCanvasJSON(f.canvasBytes));
    counters(s, f);
}

// The scan the opening makes: every note and canvas with its declared identity.
void BM_ScanForReconciliation(benchmark::State& s) {
    VaultWithCanvas& f = vaultWithCanvas(s.range(0) != 0);
    const QUrl storage = *f.vault->canvasStorageDirectory();
    for (auto _ : s) {
        auto scan = f.index->scanForReconciliation(f.root, f.root, storage);
        if (scan.documents.empty() || !scan.documents.back().declaredUUID)
            s.SkipWithError("the canvas was not identified");
        benchmark::DoNotOptimize(scan.documents.data());
    }
    counters(s, f);
}

// Opening the Vault again, as a start of the application does.
void BM_OpenVault(benchmark::State& s) {
    VaultWithCanvas& f = vaultWithCanvas(s.range(0) != 0);
    for (auto _ : s)
        if (!f.open())
            s.SkipWithError("the Vault did not open");
    counters(s, f);
}

BENCHMARK(BM_CanvasIdentityFromBytes)->ArgName("idLast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanForReconciliation)->ArgName("idLast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVault)->ArgName("idLast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    AppSupportRoot::declareTestHarness(); // private settings and storage, never the user's
    return bench::runQtBenchmarks<QCoreApplication>(argc, argv);
}
