// Markdown engine: parse to styled text, serialize back and a one-keystroke
// source-mode restyle on notes of 10 KB, 100 KB and 1 MB, each beside
// cmark-gfm's own parse of the same text (the floor).

#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownTextStorage.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

const char* kCorpus =
    "# Heading with *style*\n\nA paragraph with **bold**, _italic_, `code`, ==marks== and a "
    "[link](https://x.org).\n"
    "See [[Wiki Page]] and https://example.com/path for more; 😀 漢字 e\u0301.\n\n"
    "- item one\n- item two\n  - nested *item*\n- [ ] task\n- [x] done\n\n1. first\n2. second\n\n"
    "> a quote with ~~strike~~\n\n```swift\nlet x = 1\nprint(x)\n```\n\n| a | b |\n| --- | --- |\n| 1 | 2 "
    "|\n\n---\n\n";

QString noteOfSize(qsizetype bytes) {
    const QString unit = QString::fromUtf8(kCorpus);
    QString out;
    while (out.toUtf8().size() < bytes)
        out += unit;
    return out;
}

qsizetype sizeFor(int index) {
    return index == 0 ? 10'000 : index == 1 ? 100'000 : 1'000'000;
}

void BM_CmarkFloor(benchmark::State& state) {
    const QByteArray utf8 = noteOfSize(sizeFor(int(state.range(0)))).toUtf8();
    for (auto _ : state) {
        CmarkDocument doc(utf8);
        benchmark::DoNotOptimize(doc.root());
    }
}

void BM_Parse(benchmark::State& state) {
    const QString md = noteOfSize(sizeFor(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownSerializer::parse(md));
}

void BM_Serialize(benchmark::State& state) {
    const StyledText styled = MarkdownSerializer::parse(noteOfSize(sizeFor(int(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownSerializer::serialize(styled));
}

void BM_SourceKeystroke(benchmark::State& state) {
    MarkdownTextStorage storage;
    storage.setCurrentMode(EditorMode::source);
    storage.replaceCharacters({0, 0}, noteOfSize(sizeFor(int(state.range(0)))));
    storage.applyFullDocumentStyles();
    const qsizetype at = storage.string().indexOf(QStringLiteral("A paragraph")) + 2;
    bool insert = true;
    for (auto _ : state) {
        if (insert)
            storage.replaceCharacters({at, 0}, QStringLiteral("x"));
        else
            storage.replaceCharacters({at, 1}, QString());
        insert = !insert;
    }
}

} // namespace

BENCHMARK(BM_CmarkFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Serialize)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
