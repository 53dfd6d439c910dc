// The synced canvas payload: its JSON form and element schemas, the edits of
// the live model's CRDT operations, and the conversions between the live
// canvas and the payload (nodes, links, primitives, marks and ink).

#include "VornCore/Base/UUIDText.h"
#include "VornCore/CRDT/CanvasKivoAdapter.h"
#include "VornCore/CRDT/CanvasKivoPayload.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/tests/CanvasKivoTestSupport.h"
#include "VornCore/tests/DocumentTestSupport.h"
#include "VornCore/tests/FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace vorn {
namespace {

namespace Adapter = CanvasKivoAdapter;
using testing::canvasFixture;
using testing::CanvasFixture;
using testing::kFourthID;
using testing::kNodeID;
using testing::kOtherID;
using testing::kThirdID;
using testing::noteNodeFixture;
using testing::sortedByID;
using testing::uuid;
using json = nlohmann::json;

template <class T>
std::expected<T, JSONError> decodePayload(const json& j) {
    return JSONCodingService().decoder().decode<T>(j.dump());
}

template <class T>
json encodePayload(const T& value) {
    auto text = JSONCodingService().encoder().encode(value);
    EXPECT_TRUE(text) << text.error();
    return text ? json::parse(*text) : json();
}

json minimalPayloadJSON() {
    return json::parse(R"({"schemaVersion":1,
        "meta":{"workspaceId":"w","canvasLogicalId":"c","canonicalCanvasPath":"Canvases/c.json","title":"C",
                "createdAtMs":1,"updatedAtMs":2},
        "viewport":{"zoomScale":1.5,"panX":-3,"panY":4},
        "nodes":{},"links":{},"strokes":{},"strokeOrder":[],"tombstones":{}})");
}

json minimalNodeJSON() {
    return json::parse(R"({"id":"N1","title":"T","bounds":{"x":1,"y":2,"width":3,"height":4},
        "position":{"x":5,"y":6},"createdAtMs":7,"modifiedAtMs":8})");
}

json minimalLinkJSON() {
    return json::parse(
        R"({"id":"L","sourceNodeID":"S","targetNodeID":"","controlPointOffset":{"width":0,"height":0},
        "strokeColor":{"r":0,"g":0,"b":0,"a":1},"createdAtMs":0})");
}

// --- schema ---

TEST(CanvasKivoPayloadSchemaTests, RootDefaultsAndRequiredKeys) {
    auto p = decodePayload<CanvasKivoPayload>(minimalPayloadJSON());
    ASSERT_TRUE(p) << p.error();
    EXPECT_TRUE(p->diagramPrimitives.empty() && p->excerpts.empty() && p->marks.empty() &&
                p->markMembership.empty() && p->markInterpretations.empty());
    EXPECT_EQ(p->excerptSchemaVersion, std::nullopt);
    EXPECT_EQ(p->viewport, (ViewportPayload{1.5, -3, 4}));
    const json again = encodePayload(*p);
    for (const char* key :
         {"diagramPrimitives", "excerpts", "marks", "markMembership", "markInterpretations"})
        EXPECT_EQ(again[key], json::object()) << key;
    EXPECT_EQ(again["strokeOrder"], json::array());
    EXPECT_FALSE(again.contains("excerptSchemaVersion"));
    EXPECT_EQ(again.size(), 13u);

    struct Row {
        const char* name;
        const char* key;
        json value; // a discarded value: the key is removed
        bool decodes;
    };
    const Row rows[] = {
        {"no tombstones", "tombstones", json::value_t::discarded, false},
        {"no strokeOrder", "strokeOrder", json::value_t::discarded, false},
        {"null tombstones", "tombstones", nullptr, false},
        {"null primitives", "diagramPrimitives", nullptr, true},
        {"null marks", "marks", nullptr, true},
        {"schema version 7", "schemaVersion", 7, true},
        {"schema version 1.5", "schemaVersion", 1.5, false},
        {"order of numbers", "strokeOrder", json::array({1}), false},
        {"meta without title", "meta", json::parse(R"({"workspaceId":"w","canvasLogicalId":"c",
             "canonicalCanvasPath":"p","createdAtMs":1,"updatedAtMs":2})"),
         false},
        {"viewport as text", "viewport", "1,0,0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json j = minimalPayloadJSON();
        if (row.value.is_discarded())
            j.erase(row.key);
        else
            j[row.key] = row.value;
        EXPECT_EQ(decodePayload<CanvasKivoPayload>(j).has_value(), row.decodes);
    }

    // Map keys stay as written, and the order of keys in the text does not matter.
    json keyed = minimalPayloadJSON();
    keyed["nodes"]["OTHER"] = minimalNodeJSON();
    keyed["markMembership"] = {{"s2", "M"}, {"s1", "M"}};
    auto decoded = decodePayload<CanvasKivoPayload>(keyed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->nodes.at("OTHER").id, "N1");
    auto reordered = decodePayload<CanvasKivoPayload>(json::parse(keyed.dump()));
    EXPECT_EQ(decoded, reordered);

    const CanvasKivoPayload first = CanvasKivoPayload::empty("w", "c", "Canvases/c.json", "C");
    CanvasKivoPayload second = CanvasKivoPayload::empty("w", "c", "Canvases/c.json", "C");
    EXPECT_EQ(first.meta.createdAtMs, first.meta.updatedAtMs);
    EXPECT_EQ(first.schemaVersion, 1);
    EXPECT_EQ(first.viewport, (ViewportPayload{1, 0, 0}));
    second.meta.createdAtMs = first.meta.createdAtMs;
    second.meta.updatedAtMs = first.meta.updatedAtMs;
    EXPECT_EQ(first, second);
    EXPECT_EQ(Adapter::bootstrapCanvasRoot("w", "c", "p", "t").meta.title, "t");

    ViewportPayload nan{1, std::nan(""), 0};
    EXPECT_NE(nan, nan);
    EXPECT_EQ((ViewportPayload{1, 0.0, 0}), (ViewportPayload{1, -0.0, 0}));
}

TEST(CanvasKivoPayloadSchemaTests, NodeAndLinkPresence) {
    auto node = decodePayload<NodePayload>(minimalNodeJSON());
    ASSERT_TRUE(node) << node.error();
    EXPECT_EQ(node->kind, "note");
    EXPECT_EQ(node->appearance, "card");
    EXPECT_FALSE(node->isResizeLocked);
    EXPECT_EQ(node->titleGap, 8.0);
    EXPECT_TRUE(node->tags.isEmpty() && node->links.isEmpty());
    EXPECT_FALSE(node->createdFromFileDrop || node->isBrokenLink);
    EXPECT_FALSE(node->fontSize || node->ref || node->noteId || node->content || node->contentPreview);
    const json written = encodePayload(*node);
    EXPECT_EQ(written["kind"], "note");
    EXPECT_EQ(written["tags"], json::array());
    EXPECT_FALSE(written.contains("fontSize"));

    struct Row {
        const char* name;
        json base;
        const char* key;
        json value;
        bool decodes;
    };
    const Row rows[] = {
        {"node titleGap null", minimalNodeJSON(), "titleGap", nullptr, true},
        {"node titleGap text", minimalNodeJSON(), "titleGap", "8", false},
        {"node without title", minimalNodeJSON(), "title", json::value_t::discarded, false},
        {"node bounds as array", minimalNodeJSON(), "bounds", json::array({1, 2, 3, 4}), false},
        {"node tags of numbers", minimalNodeJSON(), "tags", json::array({1}), false},
        {"node time with fraction", minimalNodeJSON(), "createdAtMs", 1.5, false},
        {"link without control point", minimalLinkJSON(), "controlPointOffset", json::value_t::discarded,
         false},
        {"link without stroke colour", minimalLinkJSON(), "strokeColor", json::value_t::discarded, false},
        {"link without target text", minimalLinkJSON(), "targetNodeID", json::value_t::discarded, false},
        {"link with null label", minimalLinkJSON(), "label", nullptr, true},
        {"link with bad style", minimalLinkJSON(), "style", "arrow", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json j = row.base;
        if (row.value.is_discarded())
            j.erase(row.key);
        else
            j[row.key] = row.value;
        const bool isNode = j.contains("title") || !j.contains("sourceNodeID");
        const bool decodes =
            isNode ? decodePayload<NodePayload>(j).has_value() : decodePayload<LinkPayload>(j).has_value();
        EXPECT_EQ(decodes, row.decodes);
    }
    auto link = decodePayload<LinkPayload>(minimalLinkJSON());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->style, std::nullopt);
    EXPECT_FALSE(encodePayload(*link).contains("style"));
}

TEST(CanvasKivoPayloadSchemaTests, ElementPresenceAndKnownFields) {
    const json stroke = json::parse(R"({"id":"s","toolType":"pen","color":{"r":0,"g":0,"b":0,"a":1},"width":2,
        "createdAtMs":3,"points":[{"x":1,"y":2,"tMs":0}],"deleted":false})");
    auto s = decodePayload<StrokePayload>(stroke);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->deletedAtMs, std::nullopt);
    EXPECT_EQ(encodePayload(s->points[0]), json::parse(R"({"x":1,"y":2,"tMs":0})"));
    StrokePayload pressed = *s;
    pressed.points[0].pressure = 0.5;
    EXPECT_NE(pressed, *s);

    const json primitive = json::parse(R"({"id":"P","kind":"line","bounds":{"x":0,"y":0,"width":1,"height":1},
        "lineStyle":"solid","strokeWidth":2,"fillOpacity":0,"createdAtMs":1,"modifiedAtMs":2})");
    const json mark = json::parse(R"({"id":"M","kind":"text","createdAtMs":1,"modifiedAtMs":2})");
    const json interpretation =
        json::parse(R"({"text":"t","provenance":"ocr","approved":true,"geometryHash":"h","createdAtMs":1})");
    struct Row {
        const char* name;
        json base;
        const char* key;
        json value;
        bool decodes;
    };
    auto decodes = [](const char* name, const json& j) {
        const std::string n = name;
        if (n.starts_with("stroke"))
            return decodePayload<StrokePayload>(j).has_value();
        if (n.starts_with("primitive"))
            return decodePayload<DiagramPrimitivePayload>(j).has_value();
        if (n.starts_with("mark"))
            return decodePayload<MarkPayload>(j).has_value();
        if (n.starts_with("interpretation"))
            return decodePayload<MarkInterpretationPayload>(j).has_value();
        return decodePayload<RectPayload>(j).has_value();
    };
    const Row rows[] = {
        {"stroke without deleted", stroke, "deleted", json::value_t::discarded, false},
        {"stroke with null points", stroke, "points", nullptr, false},
        {"primitive without lineStyle", primitive, "lineStyle", json::value_t::discarded, false},
        {"primitive without strokeWidth", primitive, "strokeWidth", json::value_t::discarded, false},
        {"primitive without fillOpacity", primitive, "fillOpacity", json::value_t::discarded, false},
        {"primitive with an unknown kind word", primitive, "kind", "circle", true},
        {"primitive with a bad relation", primitive, "savedRelation", json::object(), false},
        {"mark aligned middle", mark, "textAlignment", "middle", false},
        {"mark aligned null", mark, "textAlignment", nullptr, true},
        {"mark with runs", mark, "textRuns", json::parse(R"([{"location":0,"length":1,"styles":["bold"]}])"),
         true},
        {"mark with a bad run", mark, "textRuns", json::parse(R"([{"location":0}])"), false},
        {"interpretation approved as text", interpretation, "approved", "true", false},
        {"interpretation with an unknown provenance word", interpretation, "provenance", "guess", true},
        {"rect with w", json::parse(R"({"x":0,"y":0,"w":1,"height":1})"), "x", 0, false},
        {"rect with four keys", json::parse(R"({"x":0,"y":0,"width":1,"height":1})"), "x", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json j = row.base;
        if (row.value.is_discarded())
            j.erase(row.key);
        else
            j[row.key] = row.value;
        EXPECT_EQ(decodes(row.name, j), row.decodes);
    }
    auto p = decodePayload<DiagramPrimitivePayload>(primitive);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->startPoint || p->endPoint || p->arrowheadStyle || p->sourceArrow);

    EXPECT_EQ(RGBAPayload::knownFields(), (QSet<QString>{"r", "g", "b", "a"}));
    EXPECT_EQ(StrokePointPayload::knownFields(),
              (QSet<QString>{"x", "y", "tMs", "pressure", "azimuth", "altitude"}));
    EXPECT_EQ(StrokePayload::knownFields().size(), 9);
    EXPECT_EQ(MarkPayload::knownFields(),
              (QSet<QString>{"id", "kind", "text", "textRuns", "pendingDrop", "position", "width", "fontSize",
                             "textAlignment", "createdAtMs", "modifiedAtMs"}));
}

std::set<std::string> writtenKeys(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

TEST(CanvasKivoPayloadSchemaTests, KeysWrittenByEveryPayloadType) {
    using Keys = std::set<std::string>;
    NodePayload fullNode = *decodePayload<NodePayload>(minimalNodeJSON());
    fullNode.glyphSize = 1;
    fullNode.fontSize = 2;
    fullNode.ref = fullNode.noteId = fullNode.contentFingerprint = fullNode.subcanvasRef = QString("x");
    fullNode.contentPreview = fullNode.content = fullNode.markdownContent = QString("x");
    LinkPayload fullLink = *decodePayload<LinkPayload>(minimalLinkJSON());
    fullLink.direction = fullLink.color = fullLink.strokeColorRole = fullLink.type = QString("x");
    fullLink.targetAnchorID = fullLink.targetMarkID = fullLink.label = fullLink.detachedSentence =
        QString("x");
    fullLink.targetPosition = PointPayload{};
    fullLink.style = LinkStyle{};
    fullLink.labelOverrideVersion = 2;
    DiagramPrimitivePayload fullPrimitive;
    fullPrimitive.title = fullPrimitive.color = fullPrimitive.arrowheadStyle = QString("x");
    fullPrimitive.startPoint = fullPrimitive.endPoint = PointPayload{};
    fullPrimitive.sourceArrow = fullPrimitive.targetArrow = false;
    fullPrimitive.savedRelation = SavedLineRelation{uuid(kNodeID), uuid(kOtherID), std::nullopt};
    MarkPayload fullMark;
    fullMark.text = QString("x");
    fullMark.textRuns = std::vector<MarkTextRun>{};
    fullMark.pendingDrop = PendingMarkDrop{};
    fullMark.position = PointPayload{};
    fullMark.width = fullMark.fontSize = 1.0;
    fullMark.textAlignment = WritingTextAlignment::right;
    StrokePayload fullStroke;
    fullStroke.deletedAtMs = 1;
    fullStroke.deletedBy = QString("x");
    StrokePointPayload fullPoint{0, 0, 0, 1.0, 2.0, 3.0};
    CanvasKivoPayload fullRoot;
    fullRoot.excerptSchemaVersion = 1;

    struct Row {
        const char* name;
        json written;
        Keys keys;
    };
    const Keys nodeAlways{"id",
                          "kind",
                          "appearance",
                          "isResizeLocked",
                          "titleGap",
                          "title",
                          "bounds",
                          "position",
                          "tags",
                          "links",
                          "createdAtMs",
                          "modifiedAtMs",
                          "createdFromFileDrop",
                          "isBrokenLink"};
    Keys nodeAll = nodeAlways;
    nodeAll.insert({"glyphSize", "fontSize", "ref", "noteId", "contentFingerprint", "subcanvasRef",
                    "contentPreview", "content", "markdownContent"});
    const Keys linkAlways{"id",          "sourceNodeID", "targetNodeID", "controlPointOffset",
                          "strokeColor", "createdAtMs"};
    Keys linkAll = linkAlways;
    linkAll.insert({"direction", "color", "strokeColorRole", "type", "targetPosition", "targetAnchorID",
                    "targetMarkID", "style", "label", "labelOverrideVersion", "detachedSentence"});
    const Keys primitiveAlways{"id",          "kind",        "bounds",      "lineStyle",
                               "strokeWidth", "fillOpacity", "createdAtMs", "modifiedAtMs"};
    Keys primitiveAll = primitiveAlways;
    primitiveAll.insert({"title", "startPoint", "endPoint", "color", "arrowheadStyle", "sourceArrow",
                         "targetArrow", "savedRelation"});
    const Keys markAlways{"id", "kind", "createdAtMs", "modifiedAtMs"};
    const Keys strokeAlways{"id", "toolType", "color", "width", "createdAtMs", "points", "deleted"};
    Keys strokeAll = strokeAlways;
    strokeAll.insert({"deletedAtMs", "deletedBy"});
    const Keys rootAlways{
        "schemaVersion", "meta",        "viewport", "nodes", "links",          "diagramPrimitives",
        "strokes",       "strokeOrder", "excerpts", "marks", "markMembership", "markInterpretations",
        "tombstones"};
    Keys rootAll = rootAlways;
    rootAll.insert("excerptSchemaVersion");
    const std::vector<Row> rows{
        {"node, minimal", encodePayload(*decodePayload<NodePayload>(minimalNodeJSON())), nodeAlways},
        {"node, full", encodePayload(fullNode), nodeAll},
        {"link, minimal", encodePayload(*decodePayload<LinkPayload>(minimalLinkJSON())), linkAlways},
        {"link, full", encodePayload(fullLink), linkAll},
        {"primitive, minimal", encodePayload(DiagramPrimitivePayload{}), primitiveAlways},
        {"primitive, full", encodePayload(fullPrimitive), primitiveAll},
        {"mark, minimal", encodePayload(MarkPayload{}), markAlways},
        {"mark, full", encodePayload(fullMark),
         [] {
             Keys k;
             for (const QString& f : MarkPayload::knownFields())
                 k.insert(f.toStdString());
             return k;
         }()},
        {"interpretation",
         encodePayload(MarkInterpretationPayload{}),
         {"text", "provenance", "approved", "geometryHash", "createdAtMs"}},
        {"stroke, minimal", encodePayload(StrokePayload{}), strokeAlways},
        {"stroke, full", encodePayload(fullStroke), strokeAll},
        {"point, minimal", encodePayload(StrokePointPayload{}), {"x", "y", "tMs"}},
        {"point, full", encodePayload(fullPoint), {"x", "y", "tMs", "pressure", "azimuth", "altitude"}},
        {"meta",
         encodePayload(CanvasMetaPayload{}),
         {"workspaceId", "canvasLogicalId", "canonicalCanvasPath", "title", "createdAtMs", "updatedAtMs"}},
        {"viewport", encodePayload(ViewportPayload{}), {"zoomScale", "panX", "panY"}},
        {"rect", encodePayload(RectPayload{}), {"x", "y", "width", "height"}},
        {"point payload", encodePayload(PointPayload{}), {"x", "y"}},
        {"size", encodePayload(SizePayload{}), {"width", "height"}},
        {"colour", encodePayload(RGBAPayload{}), {"r", "g", "b", "a"}},
        {"root, new", encodePayload(CanvasKivoPayload{}), rootAlways},
        {"root, with excerpt version", encodePayload(fullRoot), rootAll},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(writtenKeys(row.written), row.keys);
    }
    // Defaults are written as values, not left out.
    const json node = encodePayload(*decodePayload<NodePayload>(minimalNodeJSON()));
    EXPECT_EQ(node["appearance"], "card");
    EXPECT_EQ(node["titleGap"], 8.0);
    EXPECT_EQ(node["isBrokenLink"], false);
}

TEST(CanvasKivoPayloadSchemaTests, ElementTextsArePrettyWithSortedKeys) {
    NodePayload node = *decodePayload<NodePayload>(minimalNodeJSON());
    node.contentPreview = QStringLiteral("p");
    auto text = JSONCodingService().encoder().encode(node);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find('\n'), std::string::npos);
    std::vector<std::string> keys;
    const json parsed = json::parse(*text);
    for (const auto& [key, value] : parsed.items())
        keys.push_back(key);
    // The text itself lists the keys in sorted order.
    std::vector<std::size_t> positions;
    for (const std::string& key : keys)
        positions.push_back(text->find("\"" + key + "\""));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << *text;
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// --- edits ---

Excerpt excerptWithID(const char* id) {
    Excerpt e;
    e.id = uuid(id);
    return e;
}

MarkPayload markPayloadOf(const QString& id, const QString& kind, std::int64_t ms) {
    MarkPayload m;
    m.id = id;
    m.kind = kind;
    m.createdAtMs = ms;
    m.modifiedAtMs = ms;
    return m;
}

StrokePayload canvasStrokeFixture(const QString& id, int points = 2) {
    StrokePayload s;
    s.id = id;
    s.toolType = "pen";
    s.width = 3;
    s.createdAtMs = 5;
    for (int i = 0; i < points; ++i)
        s.points.push_back({double(i), double(i * 2), i, 0.5, std::nullopt, std::nullopt});
    return s;
}

TEST(CanvasKivoAdapterEditTests, OperationsKeepTombstonesOrderAndStamps) {
    using Op = CanvasCRDTOperation;
    const QString node = kNodeID;
    const QString markKey = kOtherID;
    Mark mark = Mark::strokes(uuid(kOtherID));
    struct Row {
        const char* name;
        std::vector<Op> ops;
        bool stamps;
        std::function<void(const CanvasKivoPayload&)> check;
    };
    const std::vector<Row> rows{
        {"delete of an absent node",
         {Op::nodeDelete(uuid(kNodeID))},
         true,
         [&](const CanvasKivoPayload& p) { EXPECT_EQ(p.tombstones.at(node), "node"); }},
        {"upsert lifts the tombstone",
         {Op::nodeDelete(uuid(kNodeID)), Op::nodeUpsert(noteNodeFixture(kNodeID))},
         true,
         [&](const CanvasKivoPayload& p) {
             EXPECT_FALSE(p.tombstones.contains(node));
             EXPECT_EQ(p.nodes.at(node).title, "Plan");
         }},
        {"link delete",
         {Op::linkDelete(uuid(kNodeID))},
         false,
         [&](const CanvasKivoPayload& p) { EXPECT_EQ(p.tombstones.at(node), "link"); }},
        {"primitive delete",
         {Op::diagramPrimitiveDelete(uuid(kNodeID))},
         true,
         [&](const CanvasKivoPayload& p) { EXPECT_EQ(p.tombstones.at(node), "diagramPrimitive"); }},
        {"viewport",
         {Op::viewportSet(2, Size{3, 4})},
         true,
         [](const CanvasKivoPayload& p) {
             EXPECT_EQ(p.viewport, (ViewportPayload{2, 3, 4}));
         }},
        {"stroke upserts at clamped places",
         {Op::strokeUpsert("a", canvasStrokeFixture("a"), std::nullopt),
          Op::strokeUpsert("b", canvasStrokeFixture("b"), -3),
          Op::strokeUpsert("c", canvasStrokeFixture("c"), 99),
          Op::strokeUpsert("d", canvasStrokeFixture("d"), 1),
          Op::strokeUpsert("a", canvasStrokeFixture("a", 3), 0)},
         true,
         [](const CanvasKivoPayload& p) {
             EXPECT_EQ(p.strokeOrder, (std::vector<QString>{"b", "d", "a", "c"}));
             EXPECT_EQ(p.strokes.at("a").points.size(), 3u);
         }},
        {"stroke delete of a never-upserted stroke",
         {Op::strokeDelete("x")},
         true,
         [](const CanvasKivoPayload& p) {
             EXPECT_EQ(p.tombstones.at("x"), "stroke");
             EXPECT_FALSE(p.strokes.contains("x"));
         }},
        {"stroke delete drops order copies and membership",
         {Op::strokeUpsert("a", canvasStrokeFixture("a"), std::nullopt),
          Op::markMembershipSet("a", uuid(kOtherID))},
         true,
         [&](const CanvasKivoPayload& p) {
             CanvasKivoPayload q = p;
             q.strokeOrder = {"a", "b", "a"};
             Adapter::applyOperation(Op::strokeDelete("a"), q);
             EXPECT_EQ(q.strokeOrder, (std::vector<QString>{"b"}));
             EXPECT_FALSE(q.markMembership.contains("a"));
             EXPECT_TRUE(q.strokes.at("a").deleted);
             EXPECT_TRUE(q.strokes.at("a").deletedAtMs.has_value());
             // deleteStroke alone keeps the order and the membership.
             CanvasKivoPayload r = p;
             Adapter::deleteStroke("a", r);
             EXPECT_EQ(r.strokeOrder, (std::vector<QString>{"a"}));
             EXPECT_TRUE(r.markMembership.contains("a"));
             EXPECT_EQ(r.meta.updatedAtMs, p.meta.updatedAtMs);
         }},
        {"excerpts",
         {Op::excerptUpsert(excerptWithID(kNodeID))},
         false,
         [&](const CanvasKivoPayload& p) {
             EXPECT_EQ(p.excerptSchemaVersion, 1);
             EXPECT_TRUE(p.excerpts.contains(node));
         }},
        {"excerpt delete",
         {Op::excerptDelete(uuid(kNodeID))},
         false,
         [&](const CanvasKivoPayload& p) {
             EXPECT_EQ(p.excerptSchemaVersion, 1);
             EXPECT_EQ(p.tombstones.at(node), "excerpt");
         }},
        {"mark delete drops its strokes' membership only",
         {Op::markUpsert(mark), Op::markMembershipSet("s1", uuid(kOtherID)),
          Op::markMembershipSet("s2", uuid(kOtherID)), Op::markMembershipSet("s3", uuid(kThirdID)),
          Op::markInterpretationUpsert(uuid(kOtherID),
                                       MarkInterpretation{"hi", MarkProvenance::ocr, true, "h", {}}),
          Op::markDelete(uuid(kOtherID))},
         true,
         [&](const CanvasKivoPayload& p) {
             EXPECT_EQ(p.markMembership, (std::map<QString, QString>{{"s3", kThirdID}}));
             EXPECT_TRUE(p.markInterpretations.empty());
             EXPECT_EQ(p.tombstones.at(markKey), "mark");
         }},
        {"membership clear and interpretation delete",
         {Op::markMembershipClear("s"), Op::markInterpretationDelete(uuid(kOtherID))},
         true,
         [](const CanvasKivoPayload& p) { EXPECT_TRUE(p.tombstones.empty()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CanvasKivoPayload p = CanvasKivoPayload::empty("w", "c", "p", "t");
        p.meta.updatedAtMs = -1;
        for (const Op& op : row.ops)
            Adapter::applyOperation(op, p);
        EXPECT_EQ(p.meta.updatedAtMs != -1, row.stamps);
        row.check(p);
    }
}

// --- model mapping ---

TEST(CanvasKivoAdapterModelTests, NodesBothWays) {
    NoteNode note = noteNodeFixture(kNodeID, QString(600, QChar('x')));
    note.fontSize = 17;
    NodePayload p = Adapter::nodePayload(note);
    EXPECT_EQ(p.id, kNodeID);
    EXPECT_EQ(p.fontSize, std::nullopt);
    EXPECT_EQ(p.contentPreview, QString(512, QChar('x')));
    EXPECT_EQ(p.content, note.markdownContent);
    EXPECT_EQ(p.markdownContent, note.markdownContent);
    EXPECT_EQ(p.createdAtMs, 1700000000123);
    EXPECT_EQ(Adapter::noteNode(p, {})->fontSize, 17);

    note.fontSize = 14;
    note.markdownContent = QString::fromUtf8("e\u0301") + QString(511, QChar('y')) + "z"; // 513 characters
    p = Adapter::nodePayload(note);
    EXPECT_EQ(p.fontSize, 14);
    EXPECT_EQ(p.contentPreview, note.markdownContent.chopped(1));

    note.markdownContent.clear();
    p = Adapter::nodePayload(note);
    EXPECT_EQ(p.content, QString(""));
    EXPECT_EQ(p.markdownContent, QString(""));
    EXPECT_EQ(p.contentPreview, std::nullopt);

    const QUuid noteID = uuid(kOtherID);
    note.noteId = noteID;
    note.ref = "Notes/Plan.md";
    note.markdownContent = "from the file";
    p = Adapter::nodePayload(note);
    EXPECT_EQ(p.ref, QString(kOtherID).toLower());
    EXPECT_EQ(p.noteId, kOtherID);
    EXPECT_FALSE(p.content || p.markdownContent || p.contentPreview);
    EXPECT_EQ(Adapter::noteNode(p, {{noteID, "Notes/Elsewhere.md"}})->ref, QString("Notes/Elsewhere.md"));
    EXPECT_EQ(Adapter::noteNode(p, {})->ref, QString(kOtherID).toLower());
    p.markdownContent = "stale";
    EXPECT_EQ(Adapter::noteNode(p, {})->markdownContent, "");

    NoteNode portal = noteNodeFixture(kNodeID);
    portal.subcanvasRef = "Canvases/Sub.json";
    portal.tags = {"t"};
    p = Adapter::nodePayload(portal);
    EXPECT_EQ(p.kind, "portal");
    EXPECT_TRUE(p.tags.isEmpty());
    EXPECT_FALSE(p.content || p.contentPreview || p.ref);

    struct Row {
        const char* name;
        std::function<void(NodePayload&)> edit;
        std::function<void(const NoteNode&)> check;
    };
    const std::vector<Row> rows{
        {"empty title", [](NodePayload& n) { n.title = ""; },
         [](const NoteNode& n) { EXPECT_EQ(n.title, "Untitled"); }},
        {"spaces", [](NodePayload& n) { n.title = "   "; },
         [](const NoteNode& n) { EXPECT_EQ(n.title, "untitled"); }},
        {"slash", [](NodePayload& n) { n.title = "a/b"; },
         [](const NoteNode& n) { EXPECT_EQ(n.title, NoteNode::sanitizeTitle("a/b")); }},
        {"unknown kind", [](NodePayload& n) { n.kind = "board"; },
         [](const NoteNode& n) { EXPECT_EQ(n.kind, CanvasNodeKind::note); }},
        {"portal without target", [](NodePayload& n) { n.kind = "portal"; },
         [](const NoteNode& n) { EXPECT_EQ(n.kind, CanvasNodeKind::note); }},
        {"note with a target",
         [](NodePayload& n) {
             n.subcanvasRef = "S";
             n.noteId = kOtherID;
         },
         [](const NoteNode& n) {
             EXPECT_EQ(n.kind, CanvasNodeKind::portal);
             EXPECT_EQ(n.noteId, std::nullopt);
         }},
        {"unparsable note ids",
         [](NodePayload& n) {
             n.ref = "Notes/a.md";
             n.noteId = "nope";
         },
         [](const NoteNode& n) {
             EXPECT_EQ(n.noteId, std::nullopt);
             EXPECT_EQ(n.ref, QString("Notes/a.md"));
         }},
        {"content fallback", [](NodePayload& n) { n.content = "c"; },
         [](const NoteNode& n) { EXPECT_EQ(n.markdownContent, "c"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NodePayload n = Adapter::nodePayload(noteNodeFixture(kNodeID, ""));
        n.content.reset();
        n.markdownContent.reset();
        row.edit(n);
        auto built = Adapter::noteNode(n, {});
        ASSERT_TRUE(built);
        row.check(*built);
    }
    NodePayload bad = Adapter::nodePayload(noteNodeFixture(kNodeID));
    bad.id = "not a uuid";
    EXPECT_EQ(Adapter::noteNode(bad, {}), std::nullopt);
}

LinkPayload linkPayloadFixture() {
    LinkPayload p;
    p.id = kNodeID;
    p.sourceNodeID = kOtherID;
    p.strokeColor = {0.5, 0.5, 0.5, 1};
    return p;
}

TEST(CanvasKivoAdapterModelTests, LinksBothWays) {
    Link dangling = Link::make(uuid(kNodeID), uuid(kOtherID), std::nullopt, Point{1, 2}, std::nullopt,
                               std::nullopt, LinkType::dangling);
    LinkPayload written = Adapter::linkPayload(dangling);
    EXPECT_EQ(written.targetNodeID, "");
    EXPECT_EQ(written.type, QString("dangling"));
    EXPECT_EQ(written.strokeColorRole, QString("themeDefault"));
    EXPECT_EQ(written.labelOverrideVersion, 1);
    written.type.reset();
    auto read = Adapter::link(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->targetNodeID, std::nullopt);
    EXPECT_EQ(read->type, LinkType::dangling);

    struct Row {
        const char* name;
        std::function<void(LinkPayload&)> edit;
        std::function<void(const Link&)> check;
    };
    const std::vector<Row> rows{
        {"black is theme ink",
         [](LinkPayload& l) {
             l.strokeColor = {0, 0, 0, 1};
         },
         [](const Link& l) { EXPECT_EQ(l.strokeColorRole, LinkStrokeColorRole::themeDefault); }},
        {"grey is fixed", [](LinkPayload&) {},
         [](const Link& l) { EXPECT_EQ(l.strokeColorRole, LinkStrokeColorRole::fixed); }},
        {"translucent white is fixed",
         [](LinkPayload& l) {
             l.strokeColor = {1, 1, 1, 0.9};
         },
         [](const Link& l) { EXPECT_EQ(l.strokeColorRole, LinkStrokeColorRole::fixed); }},
        {"target node gives interfile", [](LinkPayload& l) { l.targetNodeID = kThirdID; },
         [](const Link& l) {
             EXPECT_EQ(l.type, LinkType::interfile);
             EXPECT_EQ(l.style, LinkStyle::defaultFor(LinkType::interfile));
         }},
        {"directed rewrites the arrows",
         [](LinkPayload& l) {
             l.direction = "directed";
             LinkStyle s = LinkStyle::defaultFor(LinkType::interfile);
             s.arrowheadStyle = ArrowheadStyle::filledDiamond;
             s.sourceArrow = true;
             l.style = s;
         },
         [](const Link& l) {
             EXPECT_EQ(l.direction, LinkDirection::directed);
             EXPECT_EQ(l.style.arrowheadStyle, ArrowheadStyle::arrow);
             EXPECT_FALSE(l.style.sourceArrow);
             EXPECT_TRUE(l.style.targetArrow);
         }},
        {"arrows without a head get an arrow",
         [](LinkPayload& l) {
             LinkStyle s = LinkStyle::defaultFor(LinkType::interfile);
             s.targetArrow = true;
             l.style = s;
         },
         [](const Link& l) { EXPECT_EQ(l.style.arrowheadStyle, ArrowheadStyle::arrow); }},
        {"unknown direction", [](LinkPayload& l) { l.direction = "sideways"; },
         [](const Link& l) { EXPECT_EQ(l.direction, std::nullopt); }},
        {"hex colour", [](LinkPayload& l) { l.color = "  #FF8000 "; },
         [](const Link& l) {
             EXPECT_EQ(l.color, QString("#FF8000"));
             ASSERT_TRUE(l.style.colorOverride);
             EXPECT_EQ(l.style.colorOverride->red, 1.0);
             EXPECT_EQ(l.strokeColorRole, LinkStrokeColorRole::fixed);
         }},
        {"unreadable colour", [](LinkPayload& l) { l.color = "#12"; },
         [](const Link& l) {
             EXPECT_EQ(l.color, std::nullopt);
             EXPECT_EQ(l.style.colorOverride, std::nullopt);
         }},
        {"blank label without version", [](LinkPayload& l) { l.label = "   "; },
         [](const Link& l) {
             EXPECT_EQ(l.label, std::nullopt);
             EXPECT_EQ(l.labelOverrideVersion, 1);
         }},
        {"blank label with version 2",
         [](LinkPayload& l) {
             l.label = "   ";
             l.labelOverrideVersion = 2;
         },
         [](const Link& l) {
             EXPECT_EQ(l.label, QString("   "));
             EXPECT_EQ(l.labelOverrideVersion, 2);
         }},
        {"version 0", [](LinkPayload& l) { l.labelOverrideVersion = 0; },
         [](const Link& l) { EXPECT_EQ(l.labelOverrideVersion, 1); }},
        {"unparsable anchor",
         [](LinkPayload& l) {
             l.targetAnchorID = "x";
             l.targetMarkID = kThirdID;
         },
         [](const Link& l) {
             EXPECT_EQ(l.targetAnchorID, std::nullopt);
             EXPECT_EQ(l.targetMarkID, uuid(kThirdID));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkPayload p = linkPayloadFixture();
        row.edit(p);
        auto l = Adapter::link(p);
        ASSERT_TRUE(l);
        row.check(*l);
    }
    LinkPayload badSource = linkPayloadFixture();
    badSource.sourceNodeID = "x";
    EXPECT_EQ(Adapter::link(badSource), std::nullopt);
}

TEST(CanvasKivoAdapterModelTests, PrimitivesBothWays) {
    DiagramPrimitive group =
        DiagramPrimitive::group(QString("G"), 10, 10, -4, 6, std::nullopt, LineStyle::dashed, 2, 0.3);
    DiagramPrimitivePayload p = Adapter::diagramPrimitivePayload(group);
    EXPECT_EQ(p.bounds, (RectPayload{10, 10, 4, 6}));
    EXPECT_EQ(p.kind, "group");
    EXPECT_EQ(p.arrowheadStyle, QString("none"));
    EXPECT_EQ(p.sourceArrow, false);

    DiagramPrimitivePayload unknownHead = p;
    unknownHead.arrowheadStyle = "spiral";
    unknownHead.sourceArrow.reset();
    EXPECT_EQ(Adapter::diagramPrimitive(unknownHead)->arrowheadStyle, ArrowheadStyle::none);
    EXPECT_EQ(Adapter::diagramPrimitive(unknownHead)->sourceArrow, false);
    for (auto edit : {+[](DiagramPrimitivePayload& d) { d.lineStyle = "wavy"; },
                      +[](DiagramPrimitivePayload& d) { d.kind = "circle"; },
                      +[](DiagramPrimitivePayload& d) { d.id = "x"; }}) {
        DiagramPrimitivePayload broken = p;
        edit(broken);
        EXPECT_EQ(Adapter::diagramPrimitive(broken), std::nullopt);
    }
}

TEST(CanvasKivoAdapterModelTests, WholeCanvasWritesReplaceAndKeepStrokeTombstones) {
    CanvasKivoPayload p = CanvasKivoPayload::empty("w", "c", "p", "t");
    p.nodes["OLD"] = Adapter::nodePayload(noteNodeFixture(kThirdID));
    p.tombstones = {{kNodeID, "node"}, {"s1", "stroke"}};
    p.meta.updatedAtMs = -1;
    Adapter::applyViewport(2, Size{3, 4}, p);
    EXPECT_EQ(p.meta.updatedAtMs, -1);
    EXPECT_EQ(Adapter::readViewport(p), (Adapter::Viewport{2, Size{3, 4}}));
    Adapter::applyCanvasValuesToDoc({noteNodeFixture(kNodeID)}, {}, {}, 1, Size{}, {}, {}, {}, p);
    EXPECT_EQ(p.tombstones, (std::map<QString, QString>{{"s1", "stroke"}}));
    EXPECT_EQ(p.nodes.size(), 1u);
    EXPECT_TRUE(p.nodes.contains(kNodeID));
    EXPECT_EQ(p.excerptSchemaVersion, 1);
    EXPECT_NE(p.meta.updatedAtMs, -1);
    EXPECT_EQ(p.meta.title, "t");
}

// --- marks and ink ---

TEST(CanvasKivoAdapterInkTests, MarksAndInterpretations) {
    Mark m = Mark::strokes(uuid(kNodeID));
    m.createdAt = Date::fromUnixSeconds(1700000000.0027);
    m.modifiedAt = m.createdAt;
    const MarkPayload p = Adapter::markPayload(m);
    EXPECT_EQ(p.createdAtMs, 1700000000003);
    EXPECT_EQ(Adapter::markInterpretationPayload(
                  MarkInterpretation{"t", MarkProvenance::vision, false, "h", m.createdAt})
                  .createdAtMs,
              1700000000002);
    EXPECT_EQ(p.fontSize, 17);
    EXPECT_EQ(p.textAlignment, WritingTextAlignment::left);

    const MarkPayload bare = markPayloadOf(kNodeID, "text", 1);
    auto read = Adapter::mark(bare);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fontSize, 17.0);
    EXPECT_EQ(read->textAlignment, WritingTextAlignment::left);

    CanvasKivoPayload payload = CanvasKivoPayload::empty("w", "c", "p", "t");
    auto markAt = [](const char* id, std::int64_t ms) {
        return markPayloadOf(QString(id).toLower(), "strokes", ms);
    };
    payload.marks = {{"k1", markAt(kThirdID, 5)},
                     {"k2", markAt(kOtherID, 5)},
                     {"k3", markAt(kNodeID, 1)},
                     {"k4", markPayloadOf(kFourthID, "blob", 0)}};
    payload.markMembership = {{"live", kOtherID},    {"tomb", kOtherID},     {"gone", kOtherID},
                              {"noentry", kThirdID}, {"unknown", kFourthID}, {"bad", "x"}};
    payload.tombstones = {{"tomb", "node"}};
    payload.strokes = {{"live", canvasStrokeFixture("live")}, {"gone", canvasStrokeFixture("gone")}};
    payload.strokes["gone"].deleted = true;
    const MarkInterpretationPayload ocr{"hi", "ocr", true, "h", 1};
    payload.markInterpretations = {{QString(kOtherID).toLower(), ocr},
                                   {"not a uuid", ocr},
                                   {kFourthID, ocr},
                                   {kThirdID, MarkInterpretationPayload{"x", "guess", false, "h", 1}}};
    const CanvasMarks marks = Adapter::canvasMarks(payload);
    std::vector<QUuid> order;
    for (const Mark& mark : marks.marks)
        order.push_back(mark.id);
    EXPECT_EQ(order, (std::vector<QUuid>{uuid(kNodeID), uuid(kOtherID), uuid(kThirdID)}));
    EXPECT_EQ(marks.membership,
              (std::map<QString, QUuid>{{"live", uuid(kOtherID)}, {"noentry", uuid(kThirdID)}}));
    ASSERT_EQ(marks.interpretations.size(), 1u);
    EXPECT_EQ(marks.interpretations.at(uuid(kOtherID)).provenance, MarkProvenance::ocr);

    payload.meta.updatedAtMs = -1;
    Adapter::applyCanvasMarks(CanvasMarks{}, payload);
    EXPECT_TRUE(payload.marks.empty() && payload.markMembership.empty() &&
                payload.markInterpretations.empty());
    EXPECT_EQ(payload.tombstones.size(), 1u);
    EXPECT_EQ(payload.meta.updatedAtMs, -1);
}

TEST(CanvasKivoAdapterInkTests, StrokesAndTheInkContract) {
    InkStroke stroke{"s", {}, {0.1, 0.2, 0.3, 1}, 4, "pen", 9};
    for (std::optional<std::int64_t> t : {std::optional<std::int64_t>(5), std::optional<std::int64_t>(),
                                          std::optional<std::int64_t>(3), std::optional<std::int64_t>(9)})
        stroke.samples.push_back({{1, 2}, 0.25f, t, std::nullopt, 0.5});
    StrokePayload p = Adapter::strokePayload(stroke);
    std::vector<std::int64_t> times;
    for (const auto& point : p.points) {
        times.push_back(point.tMs);
        EXPECT_EQ(point.pressure, 0.25);
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{5, 5, 5, 9}));
    EXPECT_FALSE(p.deleted || p.deletedAtMs || p.deletedBy);
    stroke.samples = {{{0, 0}, 1, -2, std::nullopt, std::nullopt}};
    EXPECT_EQ(Adapter::strokePayload(stroke).points[0].tMs, 0);
    StrokePayload noPressure = canvasStrokeFixture("n");
    noPressure.points[0].pressure.reset();
    EXPECT_EQ(Adapter::inkStroke(noPressure).samples[0].pressure, 0.5f);

    CanvasKivoPayload payload = CanvasKivoPayload::empty("w", "c", "p", "t");
    for (const char* id : {"a", "b", "c", "d"})
        payload.strokes[id] = canvasStrokeFixture(id);
    payload.strokes["e"] = canvasStrokeFixture("e", 1);
    payload.strokeOrder = {"b", "a", "b", "e"};
    std::vector<QString> ids;
    for (const InkStroke& s : Adapter::inkStrokes(payload))
        ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<QString>{"b", "a", "c", "d"}));

    CanvasKivoPayload sync = CanvasKivoPayload::empty("w", "c", "p", "t");
    for (const char* id : {"a", "b", "c", "t"})
        sync.strokes[id] = canvasStrokeFixture(id);
    sync.strokes["one"] = canvasStrokeFixture("one", 1);
    sync.strokes["del"] = canvasStrokeFixture("del");
    sync.strokes["del"].deleted = true;
    sync.strokes["del"].deletedAtMs = 44;
    sync.strokeOrder = {"a", "b", "one", "t"};
    sync.tombstones = {{"t", "stroke"}, {"N", "node"}};
    const InkSyncContract contract = Adapter::inkSync(sync);
    EXPECT_EQ(contract.strokeOrder, (std::vector<QString>{"a", "b", "one"}));
    EXPECT_FALSE(contract.strokes.contains("c"));
    EXPECT_EQ(contract.tombstones.at("del").deletedAtMs, 44);
    EXPECT_EQ(contract.tombstones.at("t").deletedAtMs, 0);
    EXPECT_EQ(contract.tombstones.at("N").deletedAtMs, 0);
    EXPECT_EQ(contract.tombstones.size(), 3u);
}

// --- round trip of a whole canvas ---

TEST(CanvasKivoAdapterRoundTripTests, ModelToPayloadToJSONAndBack) {
    const CanvasFixture f = canvasFixture();
    CanvasKivoPayload payload = Adapter::bootstrapCanvasRoot("w", "c", "Canvases/c.json", "C");
    Adapter::applyCanvasValuesToDoc(f.nodes, f.links, f.primitives, 1.25, Size{-10, 20}, f.strokes,
                                    f.excerpts, f.marks, payload);

    // Through the JSON byte form.
    auto text = JSONCodingService().encoder().encode(payload);
    ASSERT_TRUE(text) << text.error();
    auto decoded = JSONCodingService().decoder().decode<CanvasKivoPayload>(*text);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, payload);

    const Adapter::BuiltCanvasState state = Adapter::buildCanvasStateFromDoc(*decoded, f.notePaths);
    EXPECT_EQ(sortedByID(state.nodes), sortedByID(f.nodes));
    EXPECT_EQ(sortedByID(state.links), sortedByID(f.links));
    EXPECT_EQ(state.diagramPrimitives, f.primitives);
    EXPECT_EQ(state.inkSync.inkStrokes(), f.strokes);
    EXPECT_EQ(state.inkSync.strokeOrder, (std::vector<QString>{"s2", "s1"}));
    EXPECT_EQ(Adapter::inkStrokes(*decoded), f.strokes);
    EXPECT_EQ(state.marks, f.marks);
    EXPECT_EQ(state.zoomScale, 1.25);
    EXPECT_EQ(state.panOffset, (Size{-10, 20}));
    ASSERT_EQ(decoded->excerpts.size(), 1u);
    EXPECT_EQ(decoded->excerpts.begin()->second, f.excerpts[0]);

    // Writing what was read gives the same payload again.
    CanvasKivoPayload again = payload;
    Adapter::applyCanvasValuesToDoc(state.nodes, state.links, state.diagramPrimitives, state.zoomScale,
                                    state.panOffset, state.inkSync.inkStrokes(), f.excerpts, state.marks,
                                    again);
    again.meta.updatedAtMs = payload.meta.updatedAtMs;
    EXPECT_EQ(again, payload);

    // Operations reach the same payload as a whole-canvas write.
    CanvasKivoPayload viaOps = Adapter::bootstrapCanvasRoot("w", "c", "Canvases/c.json", "C");
    using Op = CanvasCRDTOperation;
    for (const NoteNode& n : f.nodes)
        Adapter::applyOperation(Op::nodeUpsert(n), viaOps);
    for (const Link& l : f.links)
        Adapter::applyOperation(Op::linkUpsert(l), viaOps);
    for (const DiagramPrimitive& d : f.primitives)
        Adapter::applyOperation(Op::diagramPrimitiveUpsert(d), viaOps);
    for (const InkStroke& s : f.strokes)
        Adapter::applyOperation(Op::strokeUpsert(s.id, Adapter::strokePayload(s), std::nullopt), viaOps);
    for (const Excerpt& e : f.excerpts)
        Adapter::applyOperation(Op::excerptUpsert(e), viaOps);
    for (const Mark& m : f.marks.marks)
        Adapter::applyOperation(Op::markUpsert(m), viaOps);
    for (const auto& [stroke, mark] : f.marks.membership)
        Adapter::applyOperation(Op::markMembershipSet(stroke, mark), viaOps);
    for (const auto& [mark, interpretation] : f.marks.interpretations)
        Adapter::applyOperation(Op::markInterpretationUpsert(mark, interpretation), viaOps);
    Adapter::applyOperation(Op::viewportSet(1.25, Size{-10, 20}), viaOps);
    viaOps.meta = payload.meta;
    EXPECT_EQ(viaOps, payload);
}

TEST(CanvasKivoPayloadFuzzTests, MutatedPayloadTextsGiveAValueOrAnError) {
    const CanvasFixture f = canvasFixture();
    CanvasKivoPayload payload = Adapter::bootstrapCanvasRoot("w", "c", "Canvases/c.json", "C");
    Adapter::applyCanvasValuesToDoc(f.nodes, f.links, f.primitives, 1, Size{}, f.strokes, f.excerpts, f.marks,
                                    payload);
    const json fixture = encodePayload(payload);
    const auto& decoder = JSONCodingService().decoder();
    testing::fuzzDecoder(fixture, [&](const std::string& text) {
        auto decoded = decoder.decode<CanvasKivoPayload>(text);
        if (!decoded) {
            EXPECT_FALSE(decoded.error().message().empty());
            return false;
        }
        // Whatever reads converts to a live canvas and back without trouble.
        const Adapter::BuiltCanvasState state = Adapter::buildCanvasStateFromDoc(*decoded, {});
        CanvasKivoPayload rewritten = *decoded;
        Adapter::applyCanvasValuesToDoc(state.nodes, state.links, state.diagramPrimitives, state.zoomScale,
                                        state.panOffset, state.inkSync.inkStrokes(), {}, state.marks,
                                        rewritten);
        auto again = JSONCodingService().encoder().encode(*decoded);
        if (again) {
            EXPECT_EQ(decoder.decode<CanvasKivoPayload>(*again), *decoded);
        }
        return true;
    });
}

} // namespace
} // namespace vorn
