// Encoding and decoding the elements of a large canvas document: 10,000 nodes,
// 10,000 links and 1,000 marks, written pretty-printed and compact, read back
// with the ISO date decoder. Throughput is reported over the document's bytes.

#include "VornCore/Document/CanvasWrapper.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/detail/JSONValueCoding.h"
#include "support/qt_benchmark_main.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// The elements of one canvas document: the node container and the marks.
struct CanvasElements {
    vorn::CanvasWrapper canvas;
    std::vector<vorn::Mark> marks;
};

} // namespace

template <>
struct vorn::JSONCoder<CanvasElements> {
    VORN_STREAMED_JSON_CODER(CanvasElements);
};

namespace vorn {
namespace {

template <class Out>
void encodeCanvasElements(const CanvasElements& d, const JSONEncoder& e, Out& out) {
    jsoncoding::ObjectWriter w(out, e);
    w.setIfPresent("annotationAnchors", d.canvas.annotationAnchors);
    w.setIfPresent("links", d.canvas.links);
    w.set("marks", d.marks);
    w.set("nodes", d.canvas.nodes);
}

template <class Json>
std::expected<CanvasElements, JSONError> decodeCanvasElements(const Json& v, const JSONDecoder& d) {
    CanvasElements doc;
    VORN_TRY(doc.canvas, JSONCoder<CanvasWrapper>::decode(v, d));
    VORN_TRY(auto r, jsoncoding::ObjectReader::open(v, d, "CanvasElements"));
    VORN_TRY(doc.marks, r.template required<std::vector<Mark>>("marks"));
    return doc;
}

} // namespace

VORN_DEFINE_STREAMED_JSON_CODER(CanvasElements, encodeCanvasElements, decodeCanvasElements)

} // namespace vorn

namespace {

using namespace vorn;

constexpr int kNodes = 10'000;
constexpr int kLinks = 10'000;
constexpr int kMarks = 1'000;

const CanvasElements& document() {
    static const CanvasElements doc = [] {
        CanvasElements d;
        CanvasWrapper& w = d.canvas;
        w.nodes.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            Rect bounds(i % 100 * 240.0, i / 100 * 160.0, 200, 120.5);
            NoteNode n =
                NoteNode::make(QUuid::createUuid(), QStringLiteral("Node %1 of the board").arg(i), bounds);
            n.createdAt = n.modifiedAt = Date::fromUnixMilliseconds(1'741'944'413'589LL + i);
            n.markdownContent =
                QStringLiteral("# Node %1\n\nSome text with a [[link]] and a path a/b.").arg(i);
            n.tags = {QStringLiteral("tag"), QStringLiteral("t%1").arg(i % 7)};
            if (i % 3 == 0)
                n.setAppearance(NodeAppearance::database);
            w.nodes.push_back(std::move(n));
        }
        std::vector<Link> links;
        links.reserve(kLinks);
        for (int i = 0; i < kLinks; ++i) {
            Link l = Link::nodeToNode(QUuid::createUuid(), w.nodes[i % kNodes].id,
                                      w.nodes[(i * 7 + 1) % kNodes].id, {i % 13 * 1.5, -3.25});
            l.createdAt = Date::fromUnixMilliseconds(1'741'944'413'589LL + i);
            if (i % 4 == 0)
                l.label = QStringLiteral("depends on");
            if (i % 5 == 0)
                l.applyVisualColor(QStringLiteral("#FF7F00"),
                                   *Link::visualUIColor(QStringLiteral("#FF7F00")));
            links.push_back(std::move(l));
        }
        w.links = std::move(links);
        for (int i = 0; i < kMarks; ++i)
            d.marks.push_back(Mark::typedText(QStringLiteral("Mark %1: remember the milk").arg(i),
                                              Point{i * 13.0, i * -7.5},
                                              i % 2 ? std::optional(240.0) : std::nullopt));
        return d;
    }();
    return doc;
}

void encode(benchmark::State& state, bool pretty) {
    const CanvasElements& doc = document();
    const JSONCodingService& service = JSONCodingService();
    std::size_t bytes = 0;
    for (auto _ : state) {
        JSONEncoder encoder = pretty ? service.encoder() : service.compactEncoder();
        auto text = encoder.encode(doc);
        if (!text) {
            state.SkipWithError(text.error().message().c_str());
            return;
        }
        bytes = text->size();
        benchmark::DoNotOptimize(text->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void decode(benchmark::State& state, bool pretty) {
    const JSONCodingService& service = JSONCodingService();
    auto text = (pretty ? service.encoder() : service.compactEncoder()).encode(document());
    if (!text) {
        state.SkipWithError(text.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        auto doc = service.decoder().decode<CanvasElements>(*text);
        if (!doc) {
            state.SkipWithError(doc.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(doc->canvas.nodes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(text->size()) * state.iterations());
    state.counters["MB"] = static_cast<double>(text->size()) / 1e6;
}

void BM_EncodePretty(benchmark::State& s) {
    encode(s, true);
}
void BM_EncodeCompact(benchmark::State& s) {
    encode(s, false);
}
void BM_DecodePretty(benchmark::State& s) {
    decode(s, true);
}
void BM_DecodeCompact(benchmark::State& s) {
    decode(s, false);
}

BENCHMARK(BM_EncodePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCompact)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks<QGuiApplication>(argc, argv);
}
