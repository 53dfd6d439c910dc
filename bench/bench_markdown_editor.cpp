// The note editor's text view on a 10,000-line note: one typed character,
// from the key event to the restyled, repainted viewport, in writer and
// source mode (the p95 of the keystrokes is reported as "p95_ms"), and the
// serialisation of the whole note that the write-back runs.

#include "Vorn/editor/MarkdownTextView.h"

#include "support/qt_benchmark_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

using namespace vorn;

namespace {

QString tenThousandLines() {
    const QStringList unit{
        u"## Section heading"_qs,
        u"A paragraph with **bold**, *italic* and `code` in it."_qs,
        u"- a bullet item"_qs,
        u"- [ ] a task to do"_qs,
        u"1. a numbered item"_qs,
        u"> a quoted line with ~~strike~~"_qs,
        u"```"_qs,
        u"let x = 1"_qs,
        u"```"_qs,
        u""_qs,
    };
    QStringList lines;
    while (lines.size() < 10'000)
        lines += unit;
    return lines.join(u'\n');
}

void keystrokes(benchmark::State& state, EditorMode mode) {
    MarkdownTextView view;
    view.resize(900, 1000);
    if (mode != EditorMode::writer)
        view.applyMode(mode);
    view.setMarkdown(tenThousandLines());
    view.show();
    QApplication::processEvents();
    const qsizetype at = view.textStorage().string().indexOf(u"A paragraph"_qs, 40'000) + 2;
    view.setSelectedRange({at, 0});
    view.ensureCursorVisible();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    bool insert = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, insert ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        insert ? u"x"_qs : QString());
        QApplication::sendEvent(&view, &press);
        QPainter painter(&frame);
        view.viewport()->render(&painter);
        painter.end();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        insert = !insert;
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty())
        state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

void BM_KeystrokeToPaintWriter(benchmark::State& state) {
    keystrokes(state, EditorMode::writer);
}

void BM_KeystrokeToPaintSource(benchmark::State& state) {
    keystrokes(state, EditorMode::source);
}

void BM_WriteBackSerialize(benchmark::State& state) {
    MarkdownTextView view;
    view.setMarkdown(tenThousandLines());
    for (auto _ : state)
        benchmark::DoNotOptimize(view.markdown());
}

} // namespace

BENCHMARK(BM_KeystrokeToPaintWriter)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_KeystrokeToPaintSource)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_WriteBackSerialize)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QApplication>(argc, argv);
}
