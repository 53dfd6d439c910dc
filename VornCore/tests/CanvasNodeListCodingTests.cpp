#include "DocumentTestSupport.h"

#include "VornCore/Document/CanvasWrapper.h"

#include <fstream>
#include <iterator>
#include <string>

namespace vorn {
namespace {

using nlohmann::json;
using namespace vorn::testing;

json nodeJSON(const char* id, json date = kDate) {
    return {{"id", id},
            {"bounds", {{0, 0}, {100, 50}}},
            {"position", {50, 25}},
            {"createdAt", date},
            {"modifiedAt", date},
            {"title", "a/b"}};
}

JSONCodingService service() {
    return JSONCodingService();
}

TEST(CanvasNodeListCodingTests, DecodesContainerAndBareArraysWithEitherDates) {
    json wrapped = {{"nodes", {nodeJSON(kNodeID)}}};
    auto a = service().decodeCanvasNodes(wrapped.dump());
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 1u);
    EXPECT_EQ(a->front().id, uuid(kNodeID));

    wrapped["links"] = json::array({{{"id", kOtherID}, {"sourceNodeID", kNodeID}}});
    wrapped["annotationAnchors"] = json::array({{{"id", kThirdID},
                                                 {"strokeIDs", json::array()},
                                                 {"bounds", {{0, 0}, {10, 10}}},
                                                 {"ocrText", "seen"},
                                                 {"createdAt", "2025-03-14T09:26:53.589Z"}}});
    EXPECT_TRUE(service().decodeCanvasNodes(wrapped.dump()));

    json legacy = {{"nodes", {nodeJSON(kNodeID, 700000000.0)}}};
    auto b = service().decodeCanvasNodes(legacy.dump());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->front().createdAt, Date{700000000.0});

    json bare = json::array({nodeJSON(kNodeID), nodeJSON(kOtherID)});
    auto c = service().decodeCanvasNodes(bare.dump());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size(), 2u);
    EXPECT_TRUE(service().decodeCanvasNodes(json::array({nodeJSON(kNodeID, 5)}).dump()));

    for (std::string bad : {std::string(R"({"links": []})"), std::string("42"), std::string("not json"),
                            json{{"nodes", {nodeJSON(kNodeID)}}, {"links", 3}}.dump(), std::string("")})
        EXPECT_FALSE(service().decodeCanvasNodes(bad)) << bad;
}

TEST(CanvasNodeListCodingTests, RewritesOnlyTheNodesOfAStoredDocument) {
    json stored = {{"id", kThirdID},
                   {"title", "Board"},
                   {"links", json::array({{{"id", kOtherID}, {"sourceNodeID", kNodeID}}})},
                   {"marks", json::array({{{"id", "m1"}, {"path", "a/b"}}})},
                   {"futureKey", {{"nested", {1, 2.5, "x"}}}},
                   {"nodes", json::array()}};
    NoteNode node = *service().decodeCanvasNodes(json::array({nodeJSON(kNodeID)}).dump())->begin();
    auto bytes = service().encodeCanvasNodes({node}, stored.dump());
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->find('\n'), std::string::npos); // compact
    EXPECT_NE(bytes->find(R"("a\/b")"), std::string::npos) << *bytes;
    json out = json::parse(*bytes);
    for (const char* key : {"id", "title", "links", "marks", "futureKey"})
        EXPECT_EQ(out[key], stored[key]) << key;
    ASSERT_EQ(out["nodes"].size(), 1u);
    EXPECT_EQ(out["nodes"][0]["id"], kNodeID);
    EXPECT_EQ(out["nodes"][0]["createdAt"], kDate);
    // Keys are sorted at every level.
    EXPECT_LT(bytes->find("\"futureKey\""), bytes->find("\"id\""));
    auto back = service().decodeCanvasNodes(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->front(), node);
}

TEST(CanvasNodeListCodingTests, FreshContainerWhenNothingWasStored) {
    NoteNode node = NoteNode::make(uuid(kNodeID), "N", Rect(0, 0, 10, 10));
    node.createdAt = node.modifiedAt = Date::fromUnixMilliseconds(0);
    for (std::string stored :
         {std::string(""), std::string("  \n"), json::array({nodeJSON(kOtherID)}).dump()}) {
        auto bytes = service().encodeCanvasNodes({node}, stored);
        ASSERT_TRUE(bytes) << stored;
        EXPECT_NE(bytes->find('\n'), std::string::npos); // pretty
        json out = json::parse(*bytes);
        EXPECT_EQ(out.size(), 3u);
        EXPECT_EQ(out["annotationAnchors"], json::array());
        EXPECT_EQ(out["links"], json::array());
        EXPECT_EQ(out["nodes"].size(), 1u);
    }
}

TEST(CanvasNodeListCodingTests, DamagedStoredDocumentFailsInsteadOfBeingReplaced) {
    NoteNode node = NoteNode::make(uuid(kNodeID), "N", Rect(0, 0, 10, 10));
    for (std::string stored : {std::string("{\"links\": [1, 2"), std::string("42"), std::string("[1, 2]"),
                               std::string("\"text\"")}) {
        auto bytes = service().encodeCanvasNodes({node}, stored);
        ASSERT_FALSE(bytes) << stored;
        EXPECT_EQ(bytes.error().kind, JSONError::Kind::dataCorrupted);
    }
    NoteNode bad = node;
    bad.bounds.size.width = std::numeric_limits<double>::infinity();
    auto failed = service().encodeCanvasNodes({bad}, "{}");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, JSONError::Kind::invalidValue);
}

TEST(CanvasNodeListCodingTests, DeeplyNestedStoredValuesFailCleanly) {
    std::string deep = "{\"x\": " + std::string(20000, '[') + std::string(20000, ']') + "}";
    auto bytes = service().encodeCanvasNodes({}, deep);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind, JSONError::Kind::invalidValue);
    EXPECT_FALSE(service().decodeCanvasNodes(deep));
}

TEST(CanvasNodeListCodingTests, WrapperCoding) {
    CanvasWrapper w;
    w.nodes = *service().decodeCanvasNodes(json::array({nodeJSON(kNodeID)}).dump());
    auto text = service().encoder().encode(w);
    ASSERT_TRUE(text);
    json out = json::parse(*text);
    EXPECT_FALSE(out.contains("links"));
    EXPECT_FALSE(out.contains("annotationAnchors"));
    w.links = std::vector<Link>{};
    w.annotationAnchors = std::vector<Excerpt>{Excerpt::make(uuid(kThirdID), {"s1"}, Rect(1, 2, 3, 4), "seen",
                                                             std::nullopt, std::nullopt, Date{700000000.0})};
    out = json::parse(*service().encoder().encode(w));
    EXPECT_EQ(out["links"], json::array());
    ASSERT_EQ(out["annotationAnchors"].size(), 1u);
    EXPECT_EQ(out["annotationAnchors"][0]["ocrText"], "seen");
    EXPECT_EQ(service().decoder().decode<CanvasWrapper>(out.dump()), w);
}

// Canvases whose nodes hold number dates far past year 9999 (found by
// fuzzing the reader): they read, are written with expanded years, and what
// was written reads back to the same nodes and writes the same bytes.
TEST(CanvasNodeListCodingTests, ACanvasWithADateBeyondYear9999ReadsAgainAfterItIsSaved) {
    for (const char* name : {"canvas-1.bin", "canvas-2.bin"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(VORN_TEST_SOURCE_DIR "/data/hostile-inputs/") + name, std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(stored.empty());
        const auto nodes = service().decodeCanvasNodes(stored);
        ASSERT_TRUE(nodes.has_value());
        ASSERT_EQ(nodes->size(), 1u);
        EXPECT_GE(nodes->front().createdAt.secondsSinceReferenceDate, 3.0e11);
        const auto saved = service().encodeCanvasNodes(*nodes, stored);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        const auto reopened = service().decodeCanvasNodes(*saved);
        ASSERT_TRUE(reopened.has_value()) << *saved;
        EXPECT_EQ(*reopened, *nodes);
        const auto savedAgain = service().encodeCanvasNodes(*reopened, *saved);
        ASSERT_TRUE(savedAgain.has_value()) << savedAgain.error();
        EXPECT_EQ(*savedAgain, *saved);
    }
}

} // namespace
} // namespace vorn
