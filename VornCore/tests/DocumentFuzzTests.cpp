// Mutated fixtures through every element decoder: each must answer with a
// value or a clear error, never crash. Bounded and seeded; the seed is printed
// on failure.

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

template <class T>
void decodeBoth(const std::string& text) {
    (void)JSONCodingService::shared().decoder().decode<T>(text);
    auto value = JSONCodingService::shared().decodeWithFallback<T>(text);
    if (value) {
        // Whatever decodes must encode, or fail to encode with an error.
        auto again = JSONCodingService::shared().encoder().encode(*value);
        if (again) {
            EXPECT_TRUE(JSONCodingService::shared().decodeWithFallback<T>(*again));
        }
    }
}

TEST(DocumentFuzzTests, MutatedElementsNeverCrash) {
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
        (void)JSONCodingService::shared().decodeCanvasNodes(canvas.dump());
        (void)JSONCodingService::shared().encodeCanvasNodes({}, canvas.dump());
    }
}

TEST(DocumentFuzzTests, TruncatedAndFlippedBytesNeverCrash) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string text = fixtures().dump();
    for (int round = 0; round < 300; ++round) {
        std::string bytes = text.substr(0, rng() % (text.size() + 1));
        for (int i = 0, n = static_cast<int>(rng() % 4); i < n && !bytes.empty(); ++i)
            bytes[rng() % bytes.size()] = static_cast<char>(rng() % 256);
        (void)JSONCodingService::shared().decodeCanvasNodes(bytes);
        (void)JSONCodingService::shared().decodeWithFallback<CanvasWrapper>(bytes);
        (void)JSONCodingService::shared().encodeCanvasNodes({}, bytes);
    }
}

} // namespace
} // namespace vorn
