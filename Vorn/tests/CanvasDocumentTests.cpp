#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentMerge.h"
#include "VornCore/JSON/JSONCodingService.h"

#include "JSONTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorn;
using vorn::testing::parseJSON;
using json = nlohmann::json;

namespace {

const char* nodeJSON = R"({"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"A","bounds":[[0,0],[100,40]],
    "position":[50,20],"createdAt":"2025-01-01T00:00:00.000Z","modifiedAt":"2025-01-01T00:00:00.000Z"})";

QByteArray doc(const std::string& body) {
    return QByteArray::fromStdString(body);
}

const char* markID = "11111111-2222-4333-8444-555555555555";

std::string markJSON(const std::string& id, const std::string& text, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","kind":"text","text":")" + text +
           R"(","position":[1,2],"fontSize":17,"textAlignment":"left","createdAt":"2025-01-01T00:00:00.000Z",
           "modifiedAt":"2025-01-01T00:00:00.000Z")" +
           extra + "}";
}

} // namespace

TEST(CanvasDocumentTests, EmptyCompleteCanvas) {
    auto decoded = decodeCanvasDocument(R"({"nodes":[],"links":[]})");
    ASSERT_TRUE(decoded);
    const auto* data = std::get_if<CanvasData>(&*decoded);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*data, CanvasData{});
}

TEST(CanvasDocumentTests, DecodingChainTable) {
    const struct {
        std::string body;
        int outcome; // 0 full, 1 nodes only, 2 unknown
    } table[] = {
        {R"({"nodes":[],"links":[]})", 0},
        {std::string(R"({"nodes":[)") + nodeJSON + "]}", 1},
        {std::string(R"({"nodes":[)") + nodeJSON + R"(],"links":[],"marks":[{"id":"nope"}]})", 1},
        {R"({"nodes":[],"links":[],"id":"not-a-uuid"})", 1},
        {R"({"links":[]})", 2},
        {R"([])", 2},
        {R"(not json)", 2},
        {R"({"nodes":{},"links":[]})", 2},
        {"", 2},
    };
    for (const auto& row : table) {
        auto decoded = decodeCanvasDocument(doc(row.body));
        if (row.outcome == 2) {
            EXPECT_FALSE(decoded) << row.body;
            continue;
        }
        ASSERT_TRUE(decoded) << row.body;
        EXPECT_EQ(static_cast<int>(decoded->index()), row.outcome) << row.body;
    }
}

TEST(CanvasDocumentTests, LegacyDatesDecode) {
    auto decoded =
        decodeCanvasDocument(doc(R"({"nodes":[{"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"A",
        "bounds":[[0,0],[1,1]],"position":[0,0],"createdAt":10,"modifiedAt":20}],"links":[]})"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->index(), 0u);
}

TEST(CanvasDocumentTests, WriterOmitsAbsentFieldsAndSortsKeys) {
    CanvasData data;
    data.id = QUuid("{6f0c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f}");
    data.diagramPrimitives = std::vector<DiagramPrimitive>{};
    data.annotationAnchors = std::vector<Excerpt>{};
    auto text = JSONCodingService().encoder().encode(data);
    ASSERT_TRUE(text);
    const json root = json::parse(*text);
    EXPECT_EQ(root.size(), 5u);
    EXPECT_EQ(root["id"], "6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F");
    EXPECT_FALSE(root.contains("strokes"));
    EXPECT_FALSE(root.contains("title"));
    EXPECT_LT(text->find("annotationAnchors"), text->find("diagramPrimitives"));
    EXPECT_LT(text->find("\"id\""), text->find("links"));
}

TEST(CanvasDocumentTests, InterpretationKeysThatAreNotUUIDsAreDropped) {
    auto decoded =
        decodeCanvasDocument(doc(std::string(R"({"nodes":[],"links":[],"markInterpretations":{
        "bogus":{"text":"x","provenance":"ocr","approved":true,"geometryHash":"","createdAt":"2025-01-01T00:00:00.000Z"},
        ")") + "11111111-2222-4333-8444-555555555555" +
                                 R"(":{"text":"y","provenance":"typed","approved":false,"geometryHash":"h",
        "createdAt":"2025-01-01T00:00:00.000Z"}}})"));
    ASSERT_TRUE(decoded);
    const auto& data = std::get<CanvasData>(*decoded);
    ASSERT_EQ(data.markInterpretations->size(), 2u);
    const auto marks = data.canvasMarks();
    ASSERT_EQ(marks.interpretations.size(), 1u);
    EXPECT_EQ(marks.interpretations.begin()->second.text, "y");
}

TEST(CanvasDocumentTests, TitleProjectionIgnoresEverythingElse) {
    const JSONCodingService service;
    auto p = service.decodeWithFallback<CanvasTitleProjection>(R"({"title":"Plan","nodes":"garbage"})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "Plan");
    EXPECT_FALSE(service.decodeWithFallback<CanvasTitleProjection>(R"({"title":5})"));
    auto none = service.decodeWithFallback<CanvasTitleProjection>(R"({"title":null})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->title);
}

TEST(CanvasDocumentTests, DecoderSurvivesMutatedDocuments) {
    const std::string seed =
        std::string(R"({"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","nodes":[)") + nodeJSON +
        R"(],"links":[],"strokes":{"s":{"id":"s","toolType":"pen","color":{"r":0,"g":0,"b":0,"a":1},
        "width":2,"createdAtMs":1,"points":[{"x":0,"y":0,"tMs":0}],"deleted":false}},"strokeOrder":["s"],
        "markMembership":{"s":")" +
        markID + R"("},"title":"T"})";
    ASSERT_TRUE(decodeCanvasDocument(doc(seed)));
    std::uint32_t state = 777;
    for (int round = 0; round < 1500; ++round) {
        std::string mutated = seed;
        for (int k = 0; k < 3; ++k) {
            state = state * 1664525u + 1013904223u;
            mutated[state % mutated.size()] = static_cast<char>("{}[]\",:0aZ- "[(state >> 20) % 12]);
        }
        auto decoded = decodeCanvasDocument(doc(mutated));
        (void)decoded; // a value or an error, never a crash
        auto merged = mergedCanvasJSON(doc(seed), doc(mutated));
        (void)merged;
    }
}

TEST(CanvasDocumentTests, InkConversionNormalisesTimes) {
    InkStroke stroke;
    stroke.id = "s1";
    stroke.toolType = "pen";
    stroke.width = 3;
    for (auto t : {std::optional<std::int64_t>(5), std::optional<std::int64_t>(),
                   std::optional<std::int64_t>(3), std::optional<std::int64_t>(9)}) {
        StrokeGeometry::Sample s;
        s.point = {1, 2};
        s.tMs = t;
        stroke.samples.push_back(s);
    }
    const auto payload = CanvasDocumentInk::strokePayload(stroke);
    std::vector<std::int64_t> times;
    for (const auto& p : payload.points) {
        times.push_back(p.tMs);
        EXPECT_TRUE(p.pressure);
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{5, 5, 5, 9}));
    EXPECT_FALSE(payload.deleted);

    StrokePayload bare;
    bare.id = "b";
    bare.points = {StrokePointPayload{0, 0, 0, {}, {}, {}}};
    EXPECT_FLOAT_EQ(CanvasDocumentInk::inkStroke(bare).samples[0].pressure, 0.5f);
}

TEST(CanvasDocumentTests, LiveStrokesFollowOrderThenSortedKeys) {
    auto make = [](const QString& id, int points, bool deleted = false) {
        StrokePayload p;
        p.id = id;
        p.deleted = deleted;
        for (int i = 0; i < points; ++i)
            p.points.push_back(StrokePointPayload{double(i), 0, i, {}, {}, {}});
        return p;
    };
    std::map<QString, StrokePayload> strokes{{"a", make("a", 2)}, {"b", make("b", 2)},
                                             {"d", make("d", 2)}, {"c", make("c", 2)},
                                             {"e", make("e", 1)}, {"f", make("f", 3, true)}};
    QStringList ids;
    for (const auto& s : CanvasDocumentInk::inkStrokes(strokes, {"b", "a", "b", "zz"}))
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"b", "a", "c", "d"}));
}

// --- The preserving merge ---------------------------------------------------

TEST(CanvasDocumentMergeTests, KeepsUnknownRootKeysAndTakesNewNodes) {
    const QByteArray stored = R"({"futureKey":12.50,"links":[],"nodes":[]})";
    const QByteArray current = doc(std::string(R"({"links":[],"nodes":[)") + nodeJSON + "]}");
    auto merged = mergedCanvasJSON(current, stored);
    ASSERT_TRUE(merged) << merged.error().localizedDescription.toStdString();
    const json root = parseJSON(*merged);
    EXPECT_EQ(root["futureKey"], 12.5);
    EXPECT_EQ(root["nodes"].size(), 1u);
    EXPECT_EQ(merged->indexOf('\n'), -1);
}

TEST(CanvasDocumentMergeTests, UnchangedValuesKeepTheirStoredText) {
    const QByteArray stored = R"({"id":"6f0c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f","links":[],"nodes":[]})";
    const QByteArray current = R"({"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","links":[],"nodes":[]})";
    auto merged = mergedCanvasJSON(current, stored);
    ASSERT_TRUE(merged);
    EXPECT_EQ(parseJSON(*merged)["id"], "6f0c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f");
}

TEST(CanvasDocumentMergeTests, MarkFieldsUnknownToThisVersionSurvive) {
    const std::string lower = "11111111-2222-4333-8444-555555555555";
    const QByteArray stored =
        doc(R"({"links":[],"nodes":[],"marks":[)" + markJSON(lower, "old", R"(,"inkColor":"#123")") + "]}");
    const std::string upper = "11111111-2222-4333-8444-555555555555";
    // Unchanged save keeps the field; a changed text keeps it too.
    for (const std::string text : {"old", "new"}) {
        const QByteArray current = doc(R"({"links":[],"nodes":[],"marks":[)" + markJSON(upper, text) + "]}");
        auto merged = mergedCanvasJSON(current, stored);
        ASSERT_TRUE(merged) << merged.error().localizedDescription.toStdString();
        const json mark = parseJSON(*merged)["marks"][0];
        EXPECT_EQ(mark["inkColor"], "#123") << text;
        EXPECT_EQ(mark["text"], text);
    }
}

TEST(CanvasDocumentMergeTests, LowerCaseStoredIdentifierStillMatches) {
    const QByteArray stored =
        doc(R"({"links":[],"nodes":[],"marks":[)" +
            markJSON("abcdef12-2222-4333-8444-555555555555", "t", R"(,"extra":1)") + "]}");
    const QByteArray current = doc(R"({"links":[],"nodes":[],"marks":[)" +
                                   markJSON("ABCDEF12-2222-4333-8444-555555555555", "t2") + "]}");
    auto merged = mergedCanvasJSON(current, stored);
    ASSERT_TRUE(merged);
    EXPECT_EQ(parseJSON(*merged)["marks"][0]["extra"], 1);
}

TEST(CanvasDocumentMergeTests, LaterDuplicateIsTheOneMerged) {
    const std::string id = "11111111-2222-4333-8444-555555555555";
    const QByteArray stored = doc(R"({"links":[],"nodes":[],"marks":[)" + markJSON(id, "a", R"(,"x":1)") +
                                  "," + markJSON(id, "a", R"(,"x":2)") + "]}");
    const QByteArray current = doc(R"({"links":[],"nodes":[],"marks":[)" + markJSON(id, "b") + "]}");
    auto merged = mergedCanvasJSON(current, stored);
    ASSERT_TRUE(merged);
    EXPECT_EQ(parseJSON(*merged)["marks"][0]["x"], 2);
}

TEST(CanvasDocumentMergeTests, RemovesKeysTheNewDocumentLacks) {
    const std::string id = "11111111-2222-4333-8444-555555555555";
    const QByteArray stored =
        doc(R"({"links":[],"nodes":[],"title":"T","strokes":{},"strokeOrder":[],"marks":[)" +
            markJSON(id, "a") + "]}");
    auto merged = mergedCanvasJSON(QByteArray(R"({"links":[],"nodes":[]})"), stored);
    ASSERT_TRUE(merged);
    const json root = parseJSON(*merged);
    EXPECT_FALSE(root.contains("title"));
    EXPECT_FALSE(root.contains("marks"));
    EXPECT_FALSE(root.contains("strokes"));
    EXPECT_FALSE(root.contains("strokeOrder"));
}

TEST(CanvasDocumentMergeTests, FailuresTable) {
    const struct {
        QByteArray current;
        QByteArray stored;
        const char* message; // a part of the description
    } table[] = {
        {R"({"links":[],"nodes":[]})", R"({"nodes":[]})", "links"},
        {R"({"links":[],"nodes":[]})", R"([])", "Cannot decode stored canvas writing"},
        {R"([])", R"({"links":[],"nodes":[]})", "Cannot decode stored canvas writing"},
        {R"({"links":[],"nodes":[]})", R"({)", "not valid JSON"},
        {R"(nope)", R"({"links":[],"nodes":[]})", "not valid JSON"},
    };
    for (const auto& row : table) {
        auto merged = mergedCanvasJSON(row.current, row.stored);
        ASSERT_FALSE(merged) << row.stored.toStdString();
        EXPECT_TRUE(merged.error().localizedDescription.contains(QString::fromUtf8(row.message)))
            << merged.error().localizedDescription.toStdString();
    }
}

TEST(CanvasDocumentMergeTests, SourceMarkInsidePendingDropKeepsItsFields) {
    const std::string outer = "AAAAAAAA-2222-4333-8444-555555555555";
    const std::string inner = "BBBBBBBB-2222-4333-8444-555555555555";
    const std::string drop =
        R"(,"pendingDrop":{"noteID":"CCCCCCCC-2222-4333-8444-555555555555","sourceInk":[],
        "originalLinks":[],"sourceMarks":{"marks":[)" +
        markJSON(inner, "src", R"(,"nestedOnly":"n","shared":"nested")") +
        R"(],"membership":{},"interpretations":{}}})";
    const QByteArray stored = doc(R"({"links":[],"nodes":[],"marks":[)" + markJSON(outer, "o", drop) + "," +
                                  markJSON(inner, "src", R"(,"shared":"top")") + "]}");
    // After recovery the source mark stands alone at the top level.
    const QByteArray current = doc(R"({"links":[],"nodes":[],"marks":[)" + markJSON(inner, "src") + "]}");
    auto merged = mergedCanvasJSON(current, stored);
    ASSERT_TRUE(merged) << merged.error().localizedDescription.toStdString();
    const json mark = parseJSON(*merged)["marks"][0];
    EXPECT_EQ(mark["nestedOnly"], "n");
    EXPECT_EQ(mark["shared"], "top");
}

// --- The merge into a stored form -------------------------------------------

TEST(CanvasDocumentMergeTests, AStoredFormMergesToTheBytesOfTheStoredFile) {
    const std::string id = "11111111-2222-4333-8444-555555555555";
    const std::string node = nodeJSON;
    const std::string movedNode = std::string(R"({"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"A",
        "bounds":[[7,0],[100,40]],"position":[57,20],"createdAt":"2025-01-01T00:00:00.000Z",
        "modifiedAt":"2025-01-01T00:00:00.000Z"})");
    const std::string stalePortal = std::string(R"({"id":"7F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"P",
        "bounds":[[0,0],[100,40]],"position":[50,20],"createdAt":"2025-01-01T00:00:00.000Z",
        "modifiedAt":"2025-01-01T00:00:00.000Z","subcanvasRef":"Sub.json","markdownContent":"x"})");
    const std::string drop =
        R"(,"pendingDrop":{"noteID":"CCCCCCCC-2222-4333-8444-555555555555","sourceInk":[],
        "originalLinks":[],"sourceMarks":{"marks":[)" +
        markJSON("BBBBBBBB-2222-4333-8444-555555555555", "src", R"(,"nestedOnly":"n")") +
        R"(],"membership":{},"interpretations":{}}})";
    const struct {
        const char* name;
        std::string stored;
        std::string current;
    } table[] = {
        {"unknown root keys, new nodes", R"({"futureKey":12.50,"links":[],"nodes":[]})",
         R"({"links":[],"nodes":[)" + node + "]}"},
        {"unchanged values keep their text",
         R"({"id":"6f0c1d2e-3a4b-4c5d-8e9f-0a1b2c3d4e5f","links":[],"nodes":[)" + node + "]}",
         R"({"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","links":[],"nodes":[)" + node + "]}"},
        {"changed node", R"({"links":[],"nodes":[)" + node + "]}",
         R"({"links":[],"nodes":[)" + movedNode + "]}"},
        {"number forms", R"({"links":[],"nodes":[{"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"A",
        "bounds":[[-0.0,0E0],[1.0e2,40.000]],"position":[50.0,20],"createdAt":"2025-01-01T00:00:00.000Z",
        "modifiedAt":"2025-01-01T00:00:00.000Z"}]})",
         R"({"links":[],"nodes":[{"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"A",
        "bounds":[[0,0],[100,40]],"position":[50,20],"createdAt":"2025-01-01T00:00:00.000Z",
        "modifiedAt":"2025-01-01T00:00:00.000Z"}]})"},
        {"stale portal", R"({"links":[],"nodes":[)" + stalePortal + "]}",
         R"({"links":[],"nodes":[)" + stalePortal + "]}"},
        {"mark fields unknown here",
         R"({"links":[],"nodes":[],"marks":[)" + markJSON(id, "old", R"(,"inkColor":"#123")") + "]}",
         R"({"links":[],"nodes":[],"marks":[)" + markJSON(id, "new") + "]}"},
        {"later duplicate",
         R"({"links":[],"nodes":[],"marks":[)" + markJSON(id, "a", R"(,"x":1)") + "," +
             markJSON(id, "a", R"(,"x":2)") + "]}",
         R"({"links":[],"nodes":[],"marks":[)" + markJSON(id, "a") + "]}"},
        {"source mark inside a pending drop",
         R"({"links":[],"nodes":[],"marks":[)" + markJSON("AAAAAAAA-2222-4333-8444-555555555555", "o", drop) +
             "]}",
         R"({"links":[],"nodes":[],"marks":[)" + markJSON("BBBBBBBB-2222-4333-8444-555555555555", "src") +
             "]}"},
        {"keys the new document lacks",
         R"({"links":[],"nodes":[],"title":"T","strokes":{},"strokeOrder":[],"marks":[)" + markJSON(id, "a") +
             "]}",
         R"({"links":[],"nodes":[]})"},
        {"keys sorted by code point, escapes kept",
         R"({"\u00e9":1,"a/b":"x\u0001y","Z":[],"links":[],"nodes":[],"title":"T\u00e9"})",
         R"({"links":[],"nodes":[],"title":"Other","strokeOrder":["s"]})"},
        {"legacy dates", R"({"links":[],"nodes":[{"id":"6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F","title":"A",
        "bounds":[[0,0],[100,40]],"position":[50,20],"createdAt":757382400,"modifiedAt":757382400}]})",
         R"({"links":[],"nodes":[)" + node + "]}"},
    };
    for (const auto& row : table) {
        const QByteArray stored = doc(row.stored);
        auto expected = mergedCanvasJSON(doc(row.current), stored);
        ASSERT_TRUE(expected) << row.name << ": " << expected.error().localizedDescription.toStdString();
        auto form = storedCanvasForm(stored);
        ASSERT_TRUE(form) << row.name << ": " << form.error().localizedDescription.toStdString();
        auto merged = mergedCanvasValueJSON(parseJSON(doc(row.current)), **form);
        ASSERT_TRUE(merged) << row.name << ": " << merged.error().localizedDescription.toStdString();
        EXPECT_EQ(merged->toStdString(), expected->toStdString()) << row.name;
        // A second save into its own result: the form of the result agrees too.
        auto again = storedCanvasForm(*merged);
        ASSERT_TRUE(again) << row.name;
        auto second = mergedCanvasValueJSON(parseJSON(doc(row.current)), **again);
        ASSERT_TRUE(second) << row.name;
        EXPECT_EQ(second->toStdString(), mergedCanvasJSON(doc(row.current), *merged)->toStdString())
            << row.name;
    }
}

TEST(CanvasDocumentMergeTests, AStoredFormFailsWhereTheMergeFails) {
    for (const QByteArray& stored : {QByteArray(R"({"nodes":[]})"), QByteArray("[]"), QByteArray("{")}) {
        auto merged = mergedCanvasJSON(R"({"links":[],"nodes":[]})", stored);
        auto form = storedCanvasForm(stored);
        ASSERT_FALSE(merged);
        ASSERT_FALSE(form) << stored.toStdString();
        EXPECT_EQ(form.error().localizedDescription, merged.error().localizedDescription);
    }
    auto form = storedCanvasForm(QByteArray(R"({"links":[],"nodes":[]})"));
    ASSERT_TRUE(form);
    auto merged = mergedCanvasValueJSON(json::array(), **form);
    ASSERT_FALSE(merged);
    EXPECT_TRUE(merged.error().localizedDescription.contains("Cannot decode stored canvas writing"));
}

TEST(CanvasDocumentMergeTests, StoredFormsServeOnlyTheBytesTheyWereTakenFrom) {
    StoredCanvasForms forms;
    const QByteArray bytes = R"({"links":[],"nodes":[]})";
    forms.prepare("/v/A.json", bytes);
    EXPECT_NE(forms.find("/v/A.json", bytes), nullptr);
    EXPECT_EQ(forms.find("/v/A.json", R"({"links":[],"nodes":[],"x":1})"), nullptr);
    EXPECT_EQ(forms.find("/v/B.json", bytes), nullptr);
    // Bytes the merge cannot read have no form.
    forms.prepare("/v/A.json", R"({"nodes":[]})");
    EXPECT_EQ(forms.find("/v/A.json", R"({"nodes":[]})"), nullptr);
    // Only the most recent paths are kept.
    for (int i = 0; i <= StoredCanvasForms::capacity; ++i)
        forms.prepare(QString("/v/%1.json").arg(i), bytes);
    EXPECT_EQ(forms.find("/v/0.json", bytes), nullptr);
    EXPECT_NE(forms.find(QString("/v/%1.json").arg(StoredCanvasForms::capacity), bytes), nullptr);
}
