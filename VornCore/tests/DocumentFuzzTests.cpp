// Mutated fixtures through every element decoder: each must answer with a
// value or a decode error that names what failed, and every value that
// decodes must write out, read back to an equal value and write the same
// bytes again. Bounded and seeded; the seed is printed on failure.

#include "DocumentTestSupport.h"

#include "VornCore/Document/CanvasWrapper.h"
#include "VornCore/Document/DiagramPrimitive.h"

#include <random>

namespace vorn {
namespace {

using nlohmann::json;
using namespace vorn::testing;

json fixtures() {
    json node = {{"id", kNodeID},
                 {"kind", "portal"},
                 {"subcanvasRef", "Canvases/A.json"},
                 {"bounds", {{0, 0}, {100, 50}}},
                 {"position", {50, 25}},
                 {"createdAt", kDate},
                 {"modifiedAt", kDate},
                 {"tags", {"a"}},
                 {"glyphSize", 40}};
    json link = {{"id", kOtherID},
                 {"sourceNodeID", kNodeID},
                 {"targetNodeID", kThirdID},
                 {"type", "interfile"},
                 {"style",
                  {{"arrowheadStyle", "dot"},
                   {"lineStyle", "dashed"},
                   {"lineThickness", 2},
                   {"colorOverride", {{"red", 1}, {"green", 0}, {"blue", 0}, {"alpha", 1}}},
                   {"labelPositionOffset", {3, 4}}}},
                 {"label", "x"},
                 {"direction", "directed"},
                 {"color", "#abc"},
                 {"createdAt", kDate}};
    json primitive = {
        {"id", kThirdID},
        {"kind", "line"},
        {"bounds", {{0, 0}, {10, 5}}},
        {"startPoint", {0, 0}},
        {"lineStyle", "solid"},
        {"strokeWidth", 2},
        {"fillOpacity", 0},
        {"savedRelation", {{"sourceNodeID", kNodeID}, {"targetNodeID", kOtherID}, {"label", "l"}}},
        {"createdAt", kDate},
        {"modifiedAt", kDate}};
    return {{"node", node}, {"link", link}, {"primitive", primitive}};
}

json randomValue(std::mt19937& rng) {
    switch (rng() % 9) {
    case 0:
        return nullptr;
    case 1:
        return static_cast<bool>(rng() % 2);
    case 2:
        return static_cast<std::int64_t>(rng()) - (1LL << 31);
    case 3:
        return 1e308 * 10 * ((rng() % 2) ? 1 : 0) + static_cast<double>(rng()) / 7.0;
    case 4:
        return kNodeID;
    case 5:
        return std::string("2025-03-14T09:26:53.589Z").substr(0, rng() % 25);
    case 6:
        return json::array({static_cast<double>(rng() % 100), "x"});
    case 7:
        return json::object({{"k", 1}});
    default:
        return std::string(1, static_cast<char>('a' + rng() % 26));
    }
}

// Replaces, removes or retypes a random member somewhere in the value.
void mutate(json& v, std::mt19937& rng, int depth = 0) {
    if ((v.is_object() || v.is_array()) && !v.empty() && depth < 4 && rng() % 3 != 0) {
        auto it = v.begin();
        std::advance(it, rng() % v.size());
        mutate(*it, rng, depth + 1);
        return;
    }
    if (v.is_object() && !v.empty() && rng() % 2 == 0) {
        auto it = v.begin();
        std::advance(it, rng() % v.size());
        v.erase(it);
        return;
    }
    v = randomValue(rng);
}

// A decode error is one of the decoding kinds (invalidValue is the encoder's)
// and says what failed.
template <class T>
void expectValueOrDecodeError(const std::expected<T, JSONError>& decoded) {
    if (decoded)
        return;
    EXPECT_NE(decoded.error().kind, JSONError::Kind::invalidValue) << decoded.error();
    EXPECT_FALSE(decoded.error().debugDescription.empty()) << decoded.error();
}

// The encoder writes ISO dates, so what it wrote must read with the ISO
// decoder, to a value that writes the very same bytes. The values themselves
// are not compared: a decoded value may hold times finer than the written
// milliseconds (legacy number dates, a missing date read as now).
template <class T>
void expectStableRoundTrip(const T& value) {
    const JSONCodingService service;
    const auto written = service.encoder().encode(value);
    if (!written) {
        // Only a value JSON cannot hold fails to encode.
        EXPECT_EQ(written.error().kind, JSONError::Kind::invalidValue) << written.error();
        return;
    }
    const auto reread = service.decoder().decode<T>(*written);
    ASSERT_TRUE(reread.has_value()) << reread.error() << "\n" << *written;
    const auto rewritten = service.encoder().encode(*reread);
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
    EXPECT_EQ(*rewritten, *written);
}

template <class T>
void decodeBoth(const std::string& text) {
    SCOPED_TRACE(text);
    const auto iso = JSONCodingService().decoder().decode<T>(text);
    expectValueOrDecodeError(iso);
    const auto value = JSONCodingService().decodeWithFallback<T>(text);
    expectValueOrDecodeError(value);
    if (iso) {
        EXPECT_TRUE(value.has_value()) << "the fallback reads whatever the ISO decoder reads";
    }
    if (value)
        expectStableRoundTrip(*value);
}

// The node list of a canvas document has no error to name: it reads or it is
// absent. What reads must write into a fresh document and read back the same.
void expectCanvasNodesRoundTrip(const std::string& bytes) {
    const JSONCodingService service;
    const auto nodes = service.decodeCanvasNodes(bytes);
    if (!nodes)
        return;
    const auto written = service.encodeCanvasNodes(*nodes, {});
    ASSERT_TRUE(written.has_value()) << written.error();
    const auto reread = service.decodeCanvasNodes(*written);
    ASSERT_TRUE(reread.has_value()) << *written;
    const auto rewritten = service.encodeCanvasNodes(*reread, {});
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
    EXPECT_EQ(*rewritten, *written);
}

// Rewriting the node list keeps any stored JSON object, with "nodes" replaced;
// any other stored bytes fail with the one error that leaves the document as
// it is (or, when nothing was stored, give a fresh document).
void expectNodeListRewrite(const std::string& stored) {
    const auto written = JSONCodingService().encodeCanvasNodes({}, stored);
    if (!written) {
        EXPECT_EQ(written.error().kind, JSONError::Kind::dataCorrupted) << written.error();
        EXPECT_TRUE(written.error().debugDescription.starts_with(
            "The canvas document could not be read as a JSON object"))
            << written.error();
        return;
    }
    const json document = json::parse(*written, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(document.is_object()) << *written;
    EXPECT_EQ(document.value("nodes", json()), json::array()) << *written;
}

TEST(DocumentFuzzTests, MutatedElementsDecodeOrNameTheirError) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const json base = fixtures();
    for (int round = 0; round < 400; ++round) {
        json doc = base;
        int mutations = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < mutations; ++i)
            mutate(doc, rng);
        if (!doc.is_object())
            continue;
        if (doc.contains("node"))
            decodeBoth<NoteNode>(doc["node"].dump());
        if (doc.contains("link"))
            decodeBoth<Link>(doc["link"].dump());
        if (doc.contains("primitive"))
            decodeBoth<DiagramPrimitive>(doc["primitive"].dump());
        json canvas = {{"nodes", json::array({doc.value("node", json())})},
                       {"links", json::array({doc.value("link", json())})}};
        expectCanvasNodesRoundTrip(canvas.dump());
        expectNodeListRewrite(canvas.dump());
    }
}

TEST(DocumentFuzzTests, TruncatedAndFlippedBytesDecodeOrNameTheirError) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string text = fixtures().dump();
    for (int round = 0; round < 300; ++round) {
        std::string bytes = text.substr(0, rng() % (text.size() + 1));
        for (int i = 0, n = static_cast<int>(rng() % 4); i < n && !bytes.empty(); ++i)
            bytes[rng() % bytes.size()] = static_cast<char>(rng() % 256);
        expectCanvasNodesRoundTrip(bytes);
        decodeBoth<CanvasWrapper>(bytes);
        expectNodeListRewrite(bytes);
    }
}

} // namespace
} // namespace vorn
