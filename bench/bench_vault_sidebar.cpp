// The Vault sidebar over large Vaults: loading a section (the walk off the
// GUI thread, the row preparation, then the first rows, the collapsed tree of
// the root, and the full list, every folder open) for 10,000 and 100,000
// notes, and one typed character of a search at 100,000 notes (goal: under
// 16 ms, one frame).

#include "Vorn/Vault/Browser/VaultSectionBrowsingState.h"
#include "Vorn/Vault/Browser/VaultSectionEntries.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using namespace vorn;

// A Vault of `count` notes in folders of 1,000, made once per size.
const QString& vaultOf(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    auto& dir = made[count];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < count; ++i) {
            const QString folder = dir->filePath(QStringLiteral("Folder %1").arg(i / 1000));
            if (i % 1000 == 0)
                QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/Note %1 café.md").arg(i));
            (void)file.open(QIODevice::WriteOnly);
        }
    }
    static QString path;
    path = dir->path();
    return path;
}

std::vector<VaultEntry> walk(const QString& root) {
    auto entries = VaultManager::collectEntries(QUrl::fromLocalFile(root), FileType::note, {});
    return entries ? std::move(*entries) : std::vector<VaultEntry>{};
}

// The part of a load spent walking the Vault off the GUI thread.
void BM_SidebarWalkOnly(benchmark::State& state) {
    const QString root = vaultOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto entries = walk(root);
        benchmark::DoNotOptimize(entries);
    }
    state.SetLabel("ms of the walk alone");
}
BENCHMARK(BM_SidebarWalkOnly)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SidebarLoadToFirstRows(benchmark::State& state) {
    const QString root = vaultOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VaultSectionEntries entries(walk(root));
        VaultSectionBrowsingState browsing;
        auto rows = browsing.visibleIndexes(entries, QUrl::fromLocalFile(root), {});
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel("ms to the first listed rows (collapsed root)");
}
BENCHMARK(BM_SidebarLoadToFirstRows)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SidebarLoadToFullList(benchmark::State& state) {
    const QString root = vaultOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VaultSectionEntries entries(walk(root));
        VaultSectionBrowsingState browsing;
        QSet<QUrl> open;
        for (const VaultSectionEntry& item : entries.items())
            if (item.entry.isFolder())
                open.insert(item.entry.path());
        browsing.setExpanded(open);
        auto rows = browsing.visibleIndexes(entries, QUrl::fromLocalFile(root), {});
        benchmark::DoNotOptimize(rows);
        if (static_cast<std::int64_t>(rows.size()) < state.range(0))
            state.SkipWithError("not every note was listed");
    }
    state.SetLabel("ms to the full list (every folder open)");
}
BENCHMARK(BM_SidebarLoadToFullList)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SidebarFilterOneCharacter(benchmark::State& state) {
    const QString root = vaultOf(static_cast<int>(state.range(0)));
    const VaultSectionEntries entries(walk(root));
    VaultSectionBrowsingState browsing;
    const QUrl rootURL = QUrl::fromLocalFile(root);
    (void)browsing.visibleIndexes(entries, rootURL, {});
    browsing.setSearch(QStringLiteral("note 4"));
    (void)browsing.visibleIndexes(entries, rootURL, {});
    bool longer = true;
    for (auto _ : state) {
        // The user types one more character, or takes it back.
        browsing.setSearch(longer ? QStringLiteral("note 42") : QStringLiteral("note 4"));
        longer = !longer;
        auto rows = browsing.visibleIndexes(entries, rootURL, {});
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel("ms per keystroke (goal < 16)");
}
BENCHMARK(BM_SidebarFilterOneCharacter)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
