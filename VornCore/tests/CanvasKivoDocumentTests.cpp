// The canvas as a Kivo document: the container layout the writer fills, the
// incremental writes and their take-back on failure, the stroke-order edit,
// the tolerant reader, the byte forms and merges, convergence of devices that
// edit one canvas at the same time, and the update cutter over a document.

#include "VornCore/CRDT/CanvasKivoDocument.h"
#include "VornCore/CRDT/CanvasStrokeOrderEdit.h"
#include "VornCore/CRDT/KivoDocUpdateChunker.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/tests/CanvasKivoTestSupport.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>
#include <set>

namespace vorn {
namespace {

namespace Adapter = CanvasKivoAdapter;
namespace Box = Adapter::CanvasContainer;
using kivo::ffi::KivoDoc;
using kivo::ffi::KivoValue;
using testing::canvasFixture;
using testing::CanvasFixture;
using testing::sortedByID;

CanvasKivoPayload canvasDocRichPayload(const CanvasFixture& f = canvasFixture()) {
    CanvasKivoPayload p = Adapter::bootstrapCanvasRoot("w", "c", "Canvases/c.json", "C");
    Adapter::applyCanvasValuesToDoc(f.nodes, f.links, f.primitives, 1.25, Size{-10, 20}, f.strokes,
                                    f.excerpts, f.marks, p);
    p.tombstones["DEAD0000-0000-4000-8000-000000000000"] = "node";
    p.tombstones["s9"] = "stroke";
    return p;
}

// What a document read gives back for a written payload: no viewport.
CanvasKivoPayload canvasDocAsRead(CanvasKivoPayload p) {
    p.viewport = {1.0, 0, 0};
    return p;
}

KivoValue::Map canvasDocRootMap(const KivoDoc& doc, const char* name) {
    auto value = (*doc.get_map(name))->get_value();
    const auto* map = value->as<KivoValue::Map>();
    return map ? *map : KivoValue::Map{};
}

std::vector<KivoValue> canvasDocOrderList(const KivoDoc& doc) {
    auto value = (*doc.get_list(Box::strokeOrder))->get_value();
    const auto* list = value->as<KivoValue::List>();
    return list ? *list : std::vector<KivoValue>{};
}

// An element's text as the writer stores it: compact, keys sorted.
std::string canvasDocElementText(const auto& element) {
    auto text = JSONCodingService().compactEncoder().encode(element);
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
}

void canvasDocWrite(const KivoDoc& doc, const CanvasKivoPayload* prev, const CanvasKivoPayload& next) {
    auto r = Adapter::applyPayloadDiffToDoc(doc, prev, next);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(doc.commit());
}

std::uint64_t canvasDocOps(const KivoDoc& doc) {
    EXPECT_TRUE(doc.commit());
    return doc.len_ops().value_or(0);
}

CanvasKivoPayload canvasDocRead(const KivoDoc& doc) {
    auto p = Adapter::decodePayloadFromDoc(doc);
    EXPECT_TRUE(p) << p.error();
    return p.value_or(CanvasKivoPayload{});
}

KivoBytes canvasDocBytes(std::string_view text) {
    return KivoBytes(text.begin(), text.end());
}

// --- writer ---

TEST(CanvasKivoDocumentWriterTests, AWholeCanvasLandsInItsNamedContainersAndReadsBack) {
    const CanvasFixture f = canvasFixture();
    const CanvasKivoPayload p = canvasDocRichPayload(f);
    const KivoDoc doc;
    canvasDocWrite(doc, nullptr, p);

    const KivoValue::Map docMap = canvasDocRootMap(doc, Box::doc);
    EXPECT_EQ(docMap, (KivoValue::Map{{"schemaVersion", std::int64_t{1}},
                                      {"excerptSchemaVersion", std::int64_t{1}}}));
    const KivoValue::Map meta = canvasDocRootMap(doc, Box::meta);
    EXPECT_EQ(meta, (KivoValue::Map{{"workspaceId", "w"},
                                    {"canvasLogicalId", "c"},
                                    {"canonicalCanvasPath", "Canvases/c.json"},
                                    {"title", "C"},
                                    {"createdAtMs", p.meta.createdAtMs},
                                    {"updatedAtMs", p.meta.updatedAtMs}}));

    // Every element map holds the compact, key-sorted text of each element
    // under the payload's key.
    auto expectTexts = [&](const char* name, const auto& elements) {
        KivoValue::Map expected;
        for (const auto& [key, element] : elements)
            expected.emplace(key.toStdString(), canvasDocElementText(element));
        EXPECT_EQ(canvasDocRootMap(doc, name), expected) << name;
        for (const auto& [key, value] : expected)
            EXPECT_EQ(value.template as<std::string>()->find('\n'), std::string::npos) << name << " " << key;
    };
    expectTexts(Box::nodes, p.nodes);
    expectTexts(Box::links, p.links);
    expectTexts(Box::strokes, p.strokes);
    expectTexts(Box::diagramPrimitives, p.diagramPrimitives);
    expectTexts(Box::excerpts, p.excerpts);
    expectTexts(Box::marks, p.marks);
    expectTexts(Box::markInterpretations, p.markInterpretations);
    auto expectStrings = [&](const char* name, const std::map<QString, QString>& entries) {
        KivoValue::Map expected;
        for (const auto& [key, value] : entries)
            expected.emplace(key.toStdString(), value.toStdString());
        EXPECT_EQ(canvasDocRootMap(doc, name), expected) << name;
    };
    expectStrings(Box::markMembership, p.markMembership);
    expectStrings(Box::tombstones, p.tombstones);
    EXPECT_EQ(canvasDocOrderList(doc), (std::vector<KivoValue>{"s2", "s1"}));

    // Read back: the payload without its viewport, and the live canvas.
    const CanvasKivoPayload read = canvasDocRead(doc);
    EXPECT_EQ(read, canvasDocAsRead(p));
    const auto state = Adapter::buildCanvasStateFromDoc(read, f.notePaths);
    EXPECT_EQ(sortedByID(state.nodes), sortedByID(f.nodes));
    EXPECT_EQ(sortedByID(state.links), sortedByID(f.links));
    EXPECT_EQ(state.diagramPrimitives, f.primitives);
    EXPECT_EQ(state.inkSync.inkStrokes(), f.strokes);
    EXPECT_EQ(state.marks, f.marks);
    ASSERT_EQ(read.excerpts.size(), 1u);
    EXPECT_EQ(read.excerpts.begin()->second, f.excerpts[0]);

    // The snapshot of a new document and the update of a write carry the same.
    auto snapshot = Adapter::encodeKivoSnapshot(p);
    ASSERT_TRUE(snapshot) << snapshot.error();
    auto fromSnapshot = Adapter::decodePayloadFromAnyBytes(*snapshot);
    ASSERT_TRUE(fromSnapshot) << fromSnapshot.error();
    EXPECT_EQ(*fromSnapshot, canvasDocAsRead(p));
    const KivoDoc other;
    auto exported = Adapter::writeAndExportUpdate(other, nullptr, p, nullptr);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_TRUE(exported->newVv->eq(**other.state_vv()));
    const KivoDoc receiver;
    ASSERT_TRUE(receiver.import(exported->updateBytes));
    EXPECT_EQ(canvasDocRead(receiver), canvasDocAsRead(p));
}

TEST(CanvasKivoDocumentWriterTests, OnlyWhatDiffersIsWritten) {
    CanvasKivoPayload p = canvasDocRichPayload();
    p.excerptSchemaVersion.reset();
    const KivoDoc doc;
    canvasDocWrite(doc, nullptr, p);
    const std::uint64_t afterFirst = canvasDocOps(doc);

    // Nothing changed: nothing is written.
    canvasDocWrite(doc, &p, p);
    EXPECT_EQ(canvasDocOps(doc), afterFirst);

    // With an excerpt schema version it is inserted on every call (the
    // engine records no operation for a key set to the value it holds).
    CanvasKivoPayload versioned = p;
    versioned.excerptSchemaVersion = 1;
    canvasDocWrite(doc, &p, versioned);
    canvasDocWrite(doc, &versioned, versioned);
    EXPECT_EQ(canvasDocOps(doc), afterFirst + 1);
    EXPECT_EQ(canvasDocRootMap(doc, Box::doc).at("excerptSchemaVersion"), KivoValue(std::int64_t{1}));

    // A moved node is one insert; the rest stays untouched.
    CanvasKivoPayload moved = versioned;
    moved.excerptSchemaVersion.reset();
    moved.nodes.begin()->second.position.x += 40;
    const std::uint64_t beforeMove = canvasDocOps(doc);
    canvasDocWrite(doc, &versioned, moved);
    EXPECT_EQ(canvasDocOps(doc), beforeMove + 1);
    CanvasKivoPayload expected = canvasDocAsRead(moved);
    expected.excerptSchemaVersion = 1; // a stored version stays when the payload has none
    EXPECT_EQ(canvasDocRead(doc), expected);
}

// A copied payload shares its strokes' point arrays, so the writer tells an
// unchanged stroke by the shared array; strokes built apart compare point by
// point, and a changed point detaches the copy and is written.
TEST(CanvasKivoDocumentWriterTests, UnchangedStrokesAreToldBySharedPointsOrPointByPoint) {
    const CanvasKivoPayload p = canvasDocRichPayload();
    ASSERT_FALSE(p.strokes.empty());
    const QString strokeID = p.strokes.begin()->first;
    const KivoDoc doc;
    canvasDocWrite(doc, nullptr, p);
    const std::uint64_t afterFirst = canvasDocOps(doc);

    const CanvasKivoPayload copied = p;
    EXPECT_EQ(copied.strokes.at(strokeID).points.constData(), p.strokes.at(strokeID).points.constData());
    canvasDocWrite(doc, &p, copied);
    EXPECT_EQ(canvasDocOps(doc), afterFirst);

    auto bytes = Adapter::encodePayload(p);
    ASSERT_TRUE(bytes) << bytes.error();
    auto apart = Adapter::decodePayload(*bytes);
    ASSERT_TRUE(apart) << apart.error();
    EXPECT_NE(apart->strokes.at(strokeID).points.constData(), p.strokes.at(strokeID).points.constData());
    EXPECT_EQ(apart->strokes, p.strokes);
    canvasDocWrite(doc, &p, *apart);
    EXPECT_EQ(canvasDocOps(doc), afterFirst);

    CanvasKivoPayload moved = p;
    moved.strokes.at(strokeID).points[0].x += 1;
    EXPECT_NE(moved.strokes.at(strokeID), p.strokes.at(strokeID));
    EXPECT_EQ(p.strokes.at(strokeID), apart->strokes.at(strokeID)); // the original kept its point
    canvasDocWrite(doc, &p, moved);
    EXPECT_EQ(canvasDocOps(doc), afterFirst + 1);
    EXPECT_EQ(canvasDocRead(doc).strokes, moved.strokes);

    // The one place where sharing and point-by-point comparison differ: a
    // NaN, which equals nothing, except through an array shared with itself.
    StrokePayload odd = p.strokes.at(strokeID);
    odd.points[0].x = std::nan("");
    const StrokePayload oddCopy = odd;
    StrokePayload oddApart = odd;
    oddApart.points.detach();
    EXPECT_EQ(oddCopy, odd);
    EXPECT_NE(oddApart, odd);
}

// A copied payload shares its element maps until one is changed: the copy
// is still a value of its own, and the writer passes a shared map by without
// a look.
TEST(CanvasKivoDocumentWriterTests, CopiedPayloadsShareTheMapsTheirEditLeavesAlone) {
    const CanvasKivoPayload p = canvasDocRichPayload();
    ASSERT_FALSE(p.nodes.empty());
    ASSERT_FALSE(p.strokes.empty());
    const QString nodeID = p.nodes.begin()->first;

    CanvasKivoPayload copy = p;
    EXPECT_TRUE(copy.nodes.sharesWith(p.nodes));
    // Reading, and removals that find nothing, keep the sharing.
    EXPECT_TRUE(std::as_const(copy).nodes.contains(nodeID));
    EXPECT_EQ(copy.nodes.erase(QStringLiteral("no such id")), 0u);
    EXPECT_EQ(copy.markMembership.eraseIf([](const auto&) { return false; }), 0u);
    EXPECT_TRUE(copy.nodes.sharesWith(p.nodes));
    EXPECT_TRUE(copy.markMembership.sharesWith(p.markMembership));

    // A change detaches the one map it touches; the original keeps its value.
    copy.nodes.at(nodeID).position.x += 40;
    EXPECT_FALSE(copy.nodes.sharesWith(p.nodes));
    EXPECT_NE(copy.nodes, p.nodes);
    EXPECT_NE(copy.nodes.at(nodeID).position.x, p.nodes.at(nodeID).position.x);
    EXPECT_TRUE(copy.strokes.sharesWith(p.strokes));
    // Maps built apart are equal by their elements.
    CanvasPayloadMap<NodePayload> apart(p.nodes.map());
    EXPECT_FALSE(apart.sharesWith(p.nodes));
    EXPECT_EQ(apart, p.nodes);
    // Clearing a shared map empties this copy only.
    CanvasKivoPayload cleared = p;
    cleared.strokes.clear();
    EXPECT_TRUE(cleared.strokes.empty());
    EXPECT_FALSE(p.strokes.empty());

    // The writer: the moved node is the one operation; a stroke added to a
    // copy is written with its place in the order.
    const KivoDoc doc;
    canvasDocWrite(doc, nullptr, p);
    const std::uint64_t afterFirst = canvasDocOps(doc);
    canvasDocWrite(doc, &p, copy);
    EXPECT_EQ(canvasDocOps(doc), afterFirst + 1);
    CanvasKivoPayload drawn = copy;
    StrokePayload stroke = p.strokes.begin()->second;
    stroke.id = QStringLiteral("A1B2C3D4-0000-4000-8000-00000000F00D");
    drawn.strokes.insert_or_assign(stroke.id, stroke);
    drawn.strokeOrder.push_back(stroke.id);
    EXPECT_TRUE(drawn.nodes.sharesWith(copy.nodes));
    canvasDocWrite(doc, &copy, drawn);
    EXPECT_EQ(canvasDocOps(doc), afterFirst + 3);
    EXPECT_EQ(canvasDocRead(doc), canvasDocAsRead(drawn));
}

TEST(CanvasKivoDocumentWriterTests, DeletionsFollowThePreviousPayloadNotTheDocument) {
    const CanvasKivoPayload p = canvasDocRichPayload();
    const KivoDoc doc;
    canvasDocWrite(doc, nullptr, p);
    auto nodes = *doc.get_map(Box::nodes);
    auto docMap = *doc.get_map(Box::doc);

    // Another device's node (unknown to prev), pretty-printed as earlier
    // versions stored texts, and its version of a known node.
    const QString known = p.nodes.begin()->first;
    NodePayload foreign = p.nodes.begin()->second;
    foreign.id = "F0000000-0000-4000-8000-000000000000";
    ASSERT_TRUE(
        nodes->insert(foreign.id.toStdString(), KivoValue(*JSONCodingService().encoder().encode(foreign))));
    NodePayload remoteVersion = p.nodes.begin()->second;
    remoteVersion.title = "Remote";
    ASSERT_TRUE(nodes->insert(known.toStdString(), KivoValue(canvasDocElementText(remoteVersion))));
    ASSERT_TRUE(docMap->insert("drawingPKData", KivoValue(KivoValue::Binary{1, 2})));
    ASSERT_TRUE(doc.commit());

    // A node of prev that next lacks is deleted; the foreign node stays; the
    // known node equal in prev and next is not rewritten over the remote one.
    CanvasKivoPayload next = p;
    const QString dropped = std::next(p.nodes.begin())->first;
    next.nodes.erase(dropped);
    canvasDocWrite(doc, &p, next);
    const CanvasKivoPayload read = canvasDocRead(doc);
    EXPECT_FALSE(read.nodes.contains(dropped));
    EXPECT_TRUE(read.nodes.contains(foreign.id));
    EXPECT_EQ(read.nodes.at(known).title, "Remote");
    EXPECT_FALSE(canvasDocRootMap(doc, Box::doc).contains("drawingPKData"));
}

TEST(CanvasKivoDocumentWriterTests, MarksAndExcerptsKeepWhatTheStoredTextHolds) {
    CanvasKivoPayload p = canvasDocRichPayload();
    const QString markKey = p.marks.begin()->first;
    MarkPayload& mark = p.marks.at(markKey);
    mark.text = "local";
    mark.width = 10;
    const KivoDoc doc;
    canvasDocWrite(doc, nullptr, p);

    // Another version stored "remote" and a key this version does not know.
    auto marks = *doc.get_map(Box::marks);
    nlohmann::json stored = nlohmann::json::parse(canvasDocElementText(mark));
    stored["text"] = "remote";
    stored["future"] = 7;
    ASSERT_TRUE(marks->insert(markKey.toStdString(), KivoValue(stored.dump())));
    ASSERT_TRUE(doc.commit());

    CanvasKivoPayload next = p;
    next.marks.at(markKey).width = 20;
    canvasDocWrite(doc, &p, next);
    const std::string text = *canvasDocRootMap(doc, Box::marks).at(markKey.toStdString()).as<std::string>();
    EXPECT_EQ(text.find('\n'), std::string::npos) << "a merged text is compact";
    const nlohmann::json merged = nlohmann::json::parse(text);
    EXPECT_EQ(merged["future"], 7);
    EXPECT_EQ(merged["text"], "remote"); // not changed by this edit: the stored value stays
    EXPECT_EQ(merged["width"], 20);
    EXPECT_EQ(canvasDocRead(doc).marks.at(markKey).width, 20);

    // A stored text that is JSON but no object is overwritten.
    ASSERT_TRUE(marks->insert(markKey.toStdString(), KivoValue("[1]")));
    CanvasKivoPayload again = next;
    again.marks.at(markKey).width = 30;
    canvasDocWrite(doc, &next, again);
    EXPECT_EQ(canvasDocRead(doc).marks.at(markKey), again.marks.at(markKey));
}

TEST(CanvasKivoDocumentWriterTests, AFailedWriteTakesBackItsFinishedSteps) {
    const CanvasKivoPayload p = canvasDocRichPayload();
    struct Row {
        const char* name;
        std::function<void(const KivoDoc&, CanvasKivoPayload&)> breakIt;
        bool jsonError;
        bool prevLacksTheExcerpt = false;
    };
    const QString markKey = p.marks.begin()->first;
    const QString excerptKey = p.excerpts.begin()->first;
    const Row rows[] = {
        {"a stroke holds a width that is not finite",
         [](const KivoDoc&, CanvasKivoPayload& next) { next.strokes.at("s1").width = std::nan(""); }, true},
        {"the stored text of a changed mark is no JSON",
         [&](const KivoDoc& doc, CanvasKivoPayload& next) {
             ASSERT_TRUE((*doc.get_map(Box::marks))->insert(markKey.toStdString(), KivoValue("{not json")));
             next.marks.at(markKey).width = 99;
         },
         true},
        {"the stored excerpt does not decode and prev does not know it",
         [&](const KivoDoc& doc, CanvasKivoPayload& next) {
             ASSERT_TRUE(
                 (*doc.get_map(Box::excerpts))->insert(excerptKey.toStdString(), KivoValue("{\"id\":3}")));
             next.excerpts.at(excerptKey).ocrText = "new";
         },
         true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KivoDoc doc;
        canvasDocWrite(doc, nullptr, p);
        CanvasKivoPayload next = p;
        next.meta.title = "Renamed";
        next.nodes.begin()->second.position.x += 5;
        next.strokeOrder = {"s1", "s2"};
        row.breakIt(doc, next);
        ASSERT_TRUE(doc.commit());
        const KivoValue before = *doc.get_deep_value();
        CanvasKivoPayload prev = p;
        if (row.prevLacksTheExcerpt)
            prev.excerpts.erase(excerptKey);
        auto r = Adapter::applyPayloadDiffToDoc(doc, &prev, next);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().jsonError() != nullptr, row.jsonError) << r.error();
        // The meta, node and order writes before the failure are taken back.
        ASSERT_TRUE(doc.commit());
        EXPECT_EQ(*doc.get_deep_value(), before);
    }
}

TEST(CanvasKivoDocumentWriterTests, StrokeOrderEditsTheListInPlace) {
    struct Row {
        std::vector<QString> current;
        std::vector<QString> desired;
        std::uint64_t operations;
    };
    const Row rows[] = {
        {{"a", "b", "c"}, {"b", "c", "a"}, 2}, // delete at 0, insert "a" at 2
        {{}, {"a", "b", "c"}, 3},
        {{"a", "b", "c"}, {}, 3},
        {{"a", "b"}, {"a", "b"}, 0},
        {{"a", "x", "b", "y"}, {"y", "a", "b", "z"}, 4},
        {{"a", "a", "b"}, {"b", "a", "a"}, 2},
        {{"\u00e9t\u00e9", "b"}, {"\u00e9t\u00e9", "b"}, 0}, // UTF-8 longer than UTF-16
        {{"a", "\u00e9"}, {"\u00e9", "a"}, 2},
        // the stored bytes of "\u00e9" are the UTF-16 units of the wanted id
        {{"\u00e9", "c"}, {"\u00c3\u00a9", "c"}, 2},
    };
    for (const Row& row : rows) {
        CanvasKivoPayload p = CanvasKivoPayload::empty("w", "c", "", "");
        p.strokeOrder = row.current;
        const KivoDoc doc;
        canvasDocWrite(doc, nullptr, p);
        const std::uint64_t before = canvasDocOps(doc);
        CanvasKivoPayload next = p;
        next.strokeOrder = row.desired;
        canvasDocWrite(doc, &p, next);
        EXPECT_EQ(canvasDocOps(doc) - before, row.operations) << row.desired.size();
        EXPECT_EQ(canvasDocRead(doc).strokeOrder, row.desired);
    }

    // An element that is no id keeps its place and is not counted as one.
    CanvasKivoPayload p = CanvasKivoPayload::empty("w", "c", "", "");
    const KivoDoc doc;
    canvasDocWrite(doc, nullptr, p);
    auto list = *doc.get_list(Box::strokeOrder);
    ASSERT_TRUE(list->push(KivoValue("a")));
    ASSERT_TRUE(list->push(KivoValue(std::int64_t{5})));
    ASSERT_TRUE(list->push(KivoValue("b")));
    ASSERT_TRUE(doc.commit());
    EXPECT_EQ(canvasDocRead(doc).strokeOrder, (std::vector<QString>{"a", "b"}));
    CanvasKivoPayload next = p;
    next.strokeOrder = {"b", "c", "a", "d"};
    canvasDocWrite(doc, &p, next);
    EXPECT_EQ(canvasDocRead(doc).strokeOrder, next.strokeOrder);
    const std::vector<KivoValue> items = canvasDocOrderList(doc);
    EXPECT_EQ(std::count(items.begin(), items.end(), KivoValue(std::int64_t{5})), 1);
    // Its ids unchanged, the list is left alone, the foreign element too.
    const std::uint64_t settled = canvasDocOps(doc);
    canvasDocWrite(doc, &next, next);
    EXPECT_EQ(canvasDocOps(doc), settled);

    // A stored text that is no valid UTF-8 reads as its replacement
    // characters, and an order that names it so is already in place.
    CanvasKivoPayload raw = CanvasKivoPayload::empty("w", "c", "", "");
    const KivoDoc rawDoc;
    canvasDocWrite(rawDoc, nullptr, raw);
    ASSERT_TRUE((*rawDoc.get_list(Box::strokeOrder))->push(KivoValue(std::string("\xFF"))));
    const std::uint64_t rawBefore = canvasDocOps(rawDoc);
    CanvasKivoPayload rawNext = raw;
    rawNext.strokeOrder = {QString(QChar(0xFFFD))};
    canvasDocWrite(rawDoc, &raw, rawNext);
    EXPECT_EQ(canvasDocOps(rawDoc), rawBefore);
}

// The edit an index-pair list describes, applied to a plain list.
std::vector<QString> canvasDocApplyPairs(const std::vector<QString>& current,
                                         const std::vector<QString>& desired,
                                         const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
    std::vector<QString> list = current;
    std::set<std::size_t> keptCurrent, keptDesired;
    for (const auto& [i, j] : pairs) {
        keptCurrent.insert(i);
        keptDesired.insert(j);
    }
    for (std::size_t i = current.size(); i-- > 0;)
        if (!keptCurrent.contains(i))
            list.erase(list.begin() + std::ptrdiff_t(i));
    for (std::size_t j = 0; j < desired.size(); ++j)
        if (!keptDesired.contains(j))
            list.insert(list.begin() + std::ptrdiff_t(j), desired[j]);
    return list;
}

TEST(CanvasKivoDocumentWriterTests, TableAndLinearSpaceStrokeOrderEditsAgree) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto randomOrder = [&](std::size_t maxLength, int alphabet) {
        std::vector<QString> out(rng() % (maxLength + 1));
        for (QString& s : out)
            s = QString::number(rng() % alphabet);
        return out;
    };
    auto check = [](const std::vector<QString>& a, const std::vector<QString>& b) {
        const auto table = CanvasStrokeOrderEdit::commonPairs(a, b);
        const auto linear = CanvasStrokeOrderEdit::commonPairs(a, b, 0);
        ASSERT_EQ(table.size(), linear.size());
        for (const auto* pairs : {&table, &linear}) {
            for (std::size_t k = 0; k < pairs->size(); ++k) {
                const auto [i, j] = (*pairs)[k];
                ASSERT_EQ(a[i], b[j]);
                if (k > 0) {
                    ASSERT_TRUE(i > (*pairs)[k - 1].first && j > (*pairs)[k - 1].second);
                }
            }
            EXPECT_EQ(canvasDocApplyPairs(a, b, *pairs), b);
        }
    };
    for (int round = 0; round < 300; ++round)
        check(randomOrder(30, 1 + int(rng() % 8)), randomOrder(30, 1 + int(rng() % 8)));

    // Thousands of strokes, rotated by one (no common prefix or suffix).
    std::vector<QString> many(3000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = QStringLiteral("stroke-%1").arg(i);
    std::vector<QString> rotated(many.begin() + 1, many.end());
    rotated.push_back(many.front());
    const auto linear = CanvasStrokeOrderEdit::commonPairs(many, rotated, 0);
    EXPECT_EQ(linear.size(), many.size() - 1);
    EXPECT_EQ(canvasDocApplyPairs(many, rotated, linear), rotated);
}

// --- reader ---

TEST(CanvasKivoDocumentReaderTests, ReadingIsTolerant) {
    using Check = std::function<void(const std::optional<CanvasKivoPayload>&)>;
    using Setup = std::function<void(const KivoDoc&)>;
    auto meta = [](const KivoDoc& doc) {
        auto m = *doc.get_map(Box::meta);
        ASSERT_TRUE(m->insert("workspaceId", KivoValue("w")));
        ASSERT_TRUE(m->insert("canvasLogicalId", KivoValue("c")));
    };
    auto put = [](const KivoDoc& doc, const char* box, const std::string& key, KivoValue v) {
        ASSERT_TRUE((*doc.get_map(box))->insert(key, v));
    };
    NodePayload node;
    node.id = "B";
    node.title = "T";
    const std::string nodeText = canvasDocElementText(node);
    struct Row {
        const char* name;
        Setup setup;
        Check check;
    };
    const Row rows[] = {
        {"a new document", [](const KivoDoc&) {}, [](const auto& p) { EXPECT_FALSE(p); }},
        {"canvasLogicalId stored as an integer",
         [&](const KivoDoc& doc) {
             put(doc, Box::meta, "workspaceId", "w");
             put(doc, Box::meta, "canvasLogicalId", std::int64_t{3});
         },
         [](const auto& p) { EXPECT_FALSE(p); }},
        {"meta only", meta,
         [](const auto& p) {
             ASSERT_TRUE(p);
             CanvasKivoPayload expected;
             expected.meta.workspaceId = "w";
             expected.meta.canvasLogicalId = "c";
             EXPECT_EQ(*p, expected);
         }},
        {"schemaVersion stored as text",
         [&](const KivoDoc& doc) {
             meta(doc);
             put(doc, Box::doc, "schemaVersion", "2");
             put(doc, Box::doc, "excerptSchemaVersion", 1.5);
             put(doc, Box::meta, "title", std::int64_t{4});
         },
         [](const auto& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(p->schemaVersion, 1);
             EXPECT_FALSE(p->excerptSchemaVersion);
             EXPECT_EQ(p->meta.title, "");
         }},
        {"broken, keyed-elsewhere and container entries",
         [&](const KivoDoc& doc) {
             meta(doc);
             put(doc, Box::nodes, "A", nodeText);
             put(doc, Box::nodes, "BROKEN", "{\"id\":");
             put(doc, Box::nodes, "NUMBER", std::int64_t{1});
             ASSERT_TRUE(
                 (*doc.get_map(Box::nodes))->insert_map_container("CHILD", *kivo::ffi::KivoMap::new_()));
         },
         [&](const auto& p) {
             ASSERT_TRUE(p);
             ASSERT_EQ(p->nodes.size(), 1u);
             EXPECT_EQ(p->nodes.at("A").id, "B");
         }},
        {"tombstones",
         [&](const KivoDoc& doc) {
             meta(doc);
             put(doc, Box::nodes, "A", nodeText);
             put(doc, Box::strokes, "s", canvasDocElementText(StrokePayload{}));
             ASSERT_TRUE((*doc.get_list(Box::strokeOrder))->push(KivoValue("s")));
             MarkPayload mark;
             mark.id = "m";
             put(doc, Box::marks, "m", canvasDocElementText(mark));
             put(doc, Box::markInterpretations, "m", canvasDocElementText(MarkInterpretationPayload{}));
             put(doc, Box::markMembership, "s", "m");
             put(doc, Box::markMembership, "m", "other");
             put(doc, Box::tombstones, "A", "node");
             put(doc, Box::tombstones, "s", "stroke");
             put(doc, Box::tombstones, "m", "mark");
             put(doc, Box::tombstones, "odd", std::int64_t{1});
         },
         [](const auto& p) {
             ASSERT_TRUE(p);
             EXPECT_TRUE(p->nodes.empty());
             EXPECT_TRUE(p->strokes.contains("s"));
             EXPECT_EQ(p->strokeOrder, std::vector<QString>{"s"});
             EXPECT_TRUE(p->marks.empty());
             EXPECT_TRUE(p->markInterpretations.empty());
             EXPECT_EQ(p->markMembership, (std::map<QString, QString>{{"m", "other"}}));
             EXPECT_EQ(p->tombstones,
                       (std::map<QString, QString>{{"A", "node"}, {"s", "stroke"}, {"m", "mark"}}));
         }},
        {"a number between two stroke ids",
         [](const KivoDoc& doc) {
             auto m = *doc.get_map(Box::meta);
             ASSERT_TRUE(m->insert("workspaceId", KivoValue("w")));
             ASSERT_TRUE(m->insert("canvasLogicalId", KivoValue("c")));
             auto list = *doc.get_list(Box::strokeOrder);
             ASSERT_TRUE(list->push(KivoValue("a")));
             ASSERT_TRUE(list->push(KivoValue(std::int64_t{2})));
             ASSERT_TRUE(list->push(KivoValue("b")));
         },
         [](const auto& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(p->strokeOrder, (std::vector<QString>{"a", "b"}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KivoDoc doc;
        row.setup(doc);
        const auto p = Adapter::decodePayloadFromStructuredContainers(doc);
        row.check(p);
        EXPECT_EQ(Adapter::decodePayloadFromDoc(doc).has_value(), p.has_value());
        if (!p) {
            EXPECT_TRUE(Adapter::decodePayloadFromDoc(doc).error().isMissingStructuredMeta());
        }
    }
}

// --- byte forms ---

TEST(CanvasKivoDocumentBytesTests, FormsImportsAndMerges) {
    const CanvasKivoPayload p = canvasDocRichPayload();
    const KivoBytes json = *Adapter::encodePayload(p);
    const KivoBytes snapshot = *Adapter::encodeKivoSnapshot(p);
    EXPECT_TRUE(Adapter::isNativeKivo({}));
    EXPECT_TRUE(Adapter::isNativeKivo(canvasDocBytes("{}")));
    EXPECT_FALSE(Adapter::isNativeKivo(json));
    EXPECT_TRUE(Adapter::isNativeKivo(snapshot));
    EXPECT_EQ(*Adapter::decodePayload(json), p);

    // Empty bytes leave the document alone.
    const KivoDoc doc;
    auto none = Adapter::importRemoteUpdate(doc, {});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(*doc.len_ops(), 0u);

    // Payload JSON and engine bytes import alike.
    ASSERT_TRUE(Adapter::importRemoteUpdate(doc, json));
    EXPECT_EQ(canvasDocRead(doc), canvasDocAsRead(p));

    // An update whose predecessor is missing leaves the document waiting.
    const KivoDoc writer;
    auto first = Adapter::writeAndExportUpdate(writer, nullptr, p, nullptr);
    ASSERT_TRUE(first);
    CanvasKivoPayload renamed = p;
    renamed.meta.title = "Renamed";
    auto second = Adapter::writeAndExportUpdate(writer, &p, renamed, first->newVv.get());
    ASSERT_TRUE(second);
    const KivoDoc late;
    auto waiting = Adapter::importRemoteUpdate(late, second->updateBytes);
    ASSERT_TRUE(waiting) << waiting.error();
    EXPECT_TRUE(*waiting);
    ASSERT_TRUE(Adapter::importRemoteUpdate(late, first->updateBytes));
    EXPECT_EQ(canvasDocRead(late).meta.title, "Renamed");

    // Engine bytes without canvas meta.
    const KivoDoc bare;
    ASSERT_TRUE((*bare.get_map("other"))->insert("k", KivoValue("v")));
    const KivoBytes bareSnapshot = *bare.export_snapshot();
    auto noMeta = Adapter::decodePayloadFromAnyBytes(bareSnapshot);
    ASSERT_FALSE(noMeta);
    EXPECT_TRUE(noMeta.error().isMissingStructuredMeta());
    auto emptyMerge = Adapter::mergeForRemoteApply(std::nullopt, {});
    ASSERT_FALSE(emptyMerge);
    EXPECT_TRUE(emptyMerge.error().isMissingStructuredMeta());
    auto junk = Adapter::decodePayloadFromAnyBytes(canvasDocBytes("not a canvas"));
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().engineError());

    // Merges of either form give one snapshot holding both sides.
    // (The second update alone waits for the first: it is kept, not applied.)
    auto merged = Adapter::mergeKivoBytes(json, second->updateBytes);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(Adapter::decodePayloadFromAnyBytes(*merged)->meta.title, "C");
    auto mergedWhole = Adapter::mergeKivoBytes(first->snapshotBytes, second->updateBytes);
    ASSERT_TRUE(mergedWhole) << mergedWhole.error();
    EXPECT_EQ(Adapter::decodePayloadFromAnyBytes(*mergedWhole)->meta.title, "Renamed");
    auto forApply = Adapter::mergeForRemoteApply(json, {});
    ASSERT_TRUE(forApply) << forApply.error();
    EXPECT_EQ(*Adapter::decodePayloadFromAnyBytes(*forApply), canvasDocAsRead(p));

    // The update that rebuilds a snapshot.
    auto incremental = Adapter::exportIncrementalUpdate(second->snapshotBytes);
    ASSERT_TRUE(incremental) << incremental.error();
    EXPECT_EQ(Adapter::decodePayloadFromAnyBytes(*incremental)->meta.title, "Renamed");
    auto incrementalOfBare = Adapter::exportIncrementalUpdate(bareSnapshot);
    ASSERT_FALSE(incrementalOfBare);
    EXPECT_TRUE(incrementalOfBare.error().isMissingStructuredMeta());
}

TEST(CanvasKivoDocumentBytesTests, FrontierTextsAndDiagnostics) {
    CanvasKivoPayload p;
    EXPECT_EQ(Adapter::frontierString(p), "stub:0:0:0:0");
    p = canvasDocRichPayload();
    p.meta.updatedAtMs = -5;
    EXPECT_EQ(Adapter::frontierString(p), "stub:-5:3:2:1");

    const KivoBytes json = *Adapter::encodePayload(p);
    const QString ok = Adapter::debugDecodePathSummary(json);
    EXPECT_TRUE(ok.startsWith(QStringLiteral("bytes=%1 | hex16=7b 0a ").arg(json.size())))
        << ok.toStdString();
    EXPECT_TRUE(ok.contains("utf8prefix={\\n ")) << ok.toStdString();
    EXPECT_TRUE(ok.endsWith(" | raw_json_decode=ok")) << ok.toStdString();

    const KivoBytes junk{0xff, 0x00, 0x41};
    const KivoDoc probe;
    const std::string importError = probe.import(junk).error().message;
    EXPECT_EQ(Adapter::debugDecodePathSummary(junk),
              QStringLiteral("bytes=3 | hex16=ff 00 41 | utf8prefix=<non-utf8> | raw_json_decode=fail | "
                             "kivo_import=fail(%1)")
                  .arg(QString::fromStdString(importError)));

    const KivoDoc bare;
    ASSERT_TRUE((*bare.get_map("other"))->insert("k", KivoValue("v")));
    const QString noMeta =
        Adapter::debugDecodePathSummary(*bare.export_updates(*kivo::ffi::VersionVector::make()));
    EXPECT_TRUE(noMeta.endsWith(
        "raw_json_decode=fail | kivo_import=ok | structured_decode=fail(no meta.workspaceId)"))
        << noMeta.toStdString();
    const QString withMeta = Adapter::debugDecodePathSummary(*Adapter::encodeKivoSnapshot(p));
    EXPECT_TRUE(withMeta.endsWith("kivo_import=ok | structured_decode=ok")) << withMeta.toStdString();

    // A character cut at byte 200 is no UTF-8 prefix.
    std::string text(199, 'a');
    text += "\xc3\xa9";
    EXPECT_TRUE(Adapter::debugDecodePathSummary(canvasDocBytes(text)).contains("utf8prefix=<non-utf8>"));
}

TEST(CanvasKivoDocumentBytesTests, IncrementalPayloadMerge) {
    const CanvasKivoPayload rich = canvasDocRichPayload();
    const QString nodeKey = rich.nodes.begin()->first;
    const QString linkKey = rich.links.begin()->first;
    struct Row {
        const char* name;
        std::function<void(CanvasKivoPayload& base, CanvasKivoPayload& incoming)> setup;
        std::function<void(const CanvasKivoPayload& result)> check;
    };
    const Row rows[] = {
        {"equal modifiedAtMs takes incoming's node",
         [&](auto&, auto& in) { in.nodes.at(nodeKey).title = "In"; },
         [&](const auto& r) { EXPECT_EQ(r.nodes.at(nodeKey).title, "In"); }},
        {"an older incoming node leaves base's",
         [&](auto&, auto& in) {
             in.nodes.at(nodeKey).title = "In";
             in.nodes.at(nodeKey).modifiedAtMs -= 1;
         },
         [&](const auto& r) { EXPECT_EQ(r.nodes.at(nodeKey).title, rich.nodes.at(nodeKey).title); }},
        {"an incoming link always replaces base's",
         [&](auto& base, auto& in) {
             in.links.at(linkKey).label = "In";
             base.links.at(linkKey).createdAtMs += 100;
         },
         [&](const auto& r) { EXPECT_EQ(r.links.at(linkKey).label, "In"); }},
        {"a blank incoming title keeps base's", [](auto&, auto& in) { in.meta.title = " \t\n"; },
         [&](const auto& r) { EXPECT_EQ(r.meta.title, rich.meta.title); }},
        {"a node tombstone removes a newer base node",
         [&](auto& base, auto& in) {
             base.nodes.at(nodeKey).modifiedAtMs += 1000;
             in.nodes.erase(nodeKey);
             in.tombstones[nodeKey] = "node";
         },
         [&](const auto& r) {
             EXPECT_FALSE(r.nodes.contains(nodeKey));
             EXPECT_EQ(r.tombstones.at(nodeKey), "node");
         }},
        {"a node base has tombstoned is not added",
         [&](auto& base, auto&) {
             base.nodes.erase(nodeKey);
             base.tombstones[nodeKey] = "node";
         },
         [&](const auto& r) { EXPECT_FALSE(r.nodes.contains(nodeKey)); }},
        {"a stroke tombstone removes every place of the id",
         [](auto& base, auto& in) {
             base.strokeOrder = {"s1", "s2", "s1"};
             in.tombstones["s1"] = "stroke";
             in.strokes.erase("s1");
         },
         [](const auto& r) {
             EXPECT_EQ(r.strokeOrder, std::vector<QString>{"s2"});
             EXPECT_FALSE(r.strokes.contains("s1"));
         }},
        {"a new stroke is appended, a known one keeps its place",
         [](auto&, auto& in) {
             in.strokes["s3"] = in.strokes.at("s1");
             in.strokeOrder = {"s3", "s1", "s2"};
         },
         [](const auto& r) {
             EXPECT_EQ(r.strokeOrder, (std::vector<QString>{"s2", "s1", "s3"}));
         }},
        {"an older incoming canvas keeps base's viewport and time",
         [](auto& base, auto& in) {
             in.meta.updatedAtMs = base.meta.updatedAtMs - 1;
             in.viewport.zoomScale = 3;
         },
         [&](const auto& r) {
             EXPECT_EQ(r.viewport, rich.viewport);
             EXPECT_EQ(r.meta.updatedAtMs, rich.meta.updatedAtMs);
         }},
        {"a mark tombstone clears its interpretation and memberships",
         [](auto&, auto& in) {
             const QString mark = in.marks.begin()->first;
             in.marks.erase(mark);
             in.tombstones[mark] = "mark";
         },
         [&](const auto& r) {
             const QString mark = rich.marks.begin()->first;
             EXPECT_FALSE(r.marks.contains(mark));
             EXPECT_FALSE(r.markInterpretations.contains(mark));
             for (const auto& [stroke, owner] : r.markMembership)
                 EXPECT_NE(owner, mark) << stroke.toStdString();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CanvasKivoPayload base = rich;
        CanvasKivoPayload incoming = rich;
        row.setup(base, incoming);
        row.check(Adapter::mergeIncrementalPayload(base, incoming));
    }
}

// --- two and three devices ---

QString canvasDocRandomID(std::mt19937& rng) {
    return QStringLiteral("00000000-0000-4000-8000-%1")
        .arg(rng() % 1000000000000ULL, 12, 10, QLatin1Char('0'));
}

StrokePayload canvasDocStroke(const QString& id) {
    StrokePayload s;
    s.id = id;
    s.toolType = "pen";
    s.width = 2;
    for (int i = 0; i < 3; ++i)
        s.points.push_back({double(i), double(-i), i, 0.5, std::nullopt, std::nullopt});
    return s;
}

struct CanvasDevice {
    KivoDoc doc;
    std::optional<CanvasKivoPayload> held; // what the document held at the last write or read
    std::shared_ptr<kivo::ffi::VersionVector> exported;
};

TEST(CanvasKivoDocumentConvergenceTests, DevicesEditingAtOnceEndAlikeAndKeepWhatEitherAdded) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int deviceCount : {2, 3}) {
        SCOPED_TRACE(::testing::Message() << deviceCount << " devices");
        std::vector<std::unique_ptr<CanvasDevice>> devices;
        const CanvasKivoPayload start = CanvasKivoPayload::empty("w", "c", "Canvases/c.json", "C");
        for (int d = 0; d < deviceCount; ++d) {
            auto device = std::make_unique<CanvasDevice>();
            ASSERT_TRUE(device->doc.set_peer_id(kivo::ffi::PeerID(100 + d)));
            devices.push_back(std::move(device));
        }
        // The first device creates the canvas; the others receive it.
        auto created = Adapter::writeAndExportUpdate(devices[0]->doc, nullptr, start, nullptr);
        ASSERT_TRUE(created);
        for (auto& device : devices) {
            ASSERT_TRUE(Adapter::importRemoteUpdate(device->doc, created->updateBytes));
            device->held = canvasDocRead(device->doc);
            device->exported = *device->doc.state_vv();
        }

        std::set<QString> addedNodes, deletedNodes, addedStrokes, addedLinks, addedMarks;
        for (int round = 0; round < 12; ++round) {
            std::vector<KivoBytes> updates;
            for (auto& device : devices) {
                CanvasKivoPayload next = *device->held;
                for (int edit = 1 + int(rng() % 3); edit > 0; --edit) {
                    switch (rng() % 6) {
                    case 0: {
                        NoteNode node = NoteNode::make(QUuid::fromString(canvasDocRandomID(rng)), "N",
                                                       Rect(0, 0, 100, 50), Point{0, 0});
                        Adapter::upsertNode(node, next);
                        addedNodes.insert(Adapter::nodePayload(node).id);
                        break;
                    }
                    case 1:
                        if (!next.nodes.empty()) {
                            auto it =
                                std::next(next.nodes.begin(), std::ptrdiff_t(rng() % next.nodes.size()));
                            it->second.position.x += 10;
                            it->second.modifiedAtMs += 1;
                        }
                        break;
                    case 2:
                        if (!next.nodes.empty() && rng() % 3 == 0) {
                            const QString id =
                                std::next(next.nodes.begin(), std::ptrdiff_t(rng() % next.nodes.size()))
                                    ->first;
                            Adapter::deleteNode(QUuid::fromString(id), next);
                            deletedNodes.insert(id);
                        }
                        break;
                    case 3: {
                        StrokePayload stroke = canvasDocStroke(canvasDocRandomID(rng));
                        next.strokes[stroke.id] = stroke;
                        next.strokeOrder.push_back(stroke.id);
                        addedStrokes.insert(stroke.id);
                        break;
                    }
                    case 4:
                        if (next.nodes.size() >= 2) {
                            const QUuid a = QUuid::fromString(next.nodes.begin()->first);
                            const QUuid b = QUuid::fromString(std::prev(next.nodes.end())->first);
                            const Link link =
                                Link::nodeToNode(QUuid::fromString(canvasDocRandomID(rng)), a, b, Size{0, 0},
                                                 LinkColor{0, 0, 0, 1}, LinkStrokeColorRole::fixed);
                            Adapter::upsertLink(link, next);
                            addedLinks.insert(Adapter::linkPayload(link).id);
                        }
                        break;
                    default: {
                        Mark mark = Mark::typedText("m", Point{1, 2}, 50, 17, WritingTextAlignment::left);
                        mark.id = QUuid::fromString(canvasDocRandomID(rng));
                        Adapter::upsertMark(mark, next);
                        addedMarks.insert(Adapter::markPayload(mark).id);
                        break;
                    }
                    }
                }
                auto written =
                    Adapter::writeAndExportUpdate(device->doc, &*device->held, next, device->exported.get());
                ASSERT_TRUE(written) << written.error();
                device->held = next;
                device->exported = written->newVv;
                updates.push_back(written->updateBytes);
            }
            // Everyone receives everyone else's update, in a shuffled order.
            for (std::size_t d = 0; d < devices.size(); ++d) {
                std::vector<std::size_t> from(devices.size());
                std::iota(from.begin(), from.end(), 0);
                std::shuffle(from.begin(), from.end(), rng);
                for (std::size_t s : from) {
                    if (s == d)
                        continue;
                    auto r = Adapter::importRemoteUpdate(devices[d]->doc, updates[s]);
                    ASSERT_TRUE(r) << r.error();
                    EXPECT_FALSE(*r);
                }
                devices[d]->held = canvasDocRead(devices[d]->doc);
            }
        }

        const CanvasKivoPayload final = *devices[0]->held;
        for (const auto& device : devices)
            EXPECT_EQ(*device->held, final);
        for (const QString& id : addedNodes)
            EXPECT_EQ(final.nodes.contains(id), !deletedNodes.contains(id)) << id.toStdString();
        for (const QString& id : addedStrokes) {
            EXPECT_TRUE(final.strokes.contains(id)) << id.toStdString();
            EXPECT_EQ(std::count(final.strokeOrder.begin(), final.strokeOrder.end(), id), 1)
                << id.toStdString();
        }
        for (const QString& id : addedLinks)
            EXPECT_TRUE(final.links.contains(id)) << id.toStdString();
        for (const QString& id : addedMarks)
            EXPECT_TRUE(final.marks.contains(id)) << id.toStdString();
    }
}

// --- bad input ---

TEST(CanvasKivoDocumentBytesTests, MutatedBytesGiveAValueOrAClearError) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const CanvasKivoPayload p = canvasDocRichPayload();
    const KivoDoc source;
    auto exported = Adapter::writeAndExportUpdate(source, nullptr, p, nullptr);
    ASSERT_TRUE(exported);
    const std::vector<KivoBytes> seeds = {exported->snapshotBytes, exported->updateBytes,
                                          *Adapter::encodePayload(p)};
    for (int round = 0; round < 150; ++round) {
        KivoBytes bytes = seeds[rng() % seeds.size()];
        for (int flips = 1 + int(rng() % 4); flips > 0 && !bytes.empty(); --flips) {
            switch (rng() % 3) {
            case 0:
                bytes[rng() % bytes.size()] ^= std::uint8_t(1 + rng() % 255);
                break;
            case 1:
                bytes.resize(rng() % bytes.size());
                break;
            default:
                bytes.insert(bytes.begin() + std::ptrdiff_t(rng() % bytes.size()), std::uint8_t(rng()));
                break;
            }
        }
        auto decoded = Adapter::decodePayloadFromAnyBytes(bytes);
        if (decoded) {
            // What decodes encodes and decodes again to the same payload.
            auto again = Adapter::encodePayload(*decoded);
            if (again) {
                auto redecoded = Adapter::decodePayload(*again);
                ASSERT_TRUE(redecoded) << redecoded.error();
                EXPECT_EQ(*redecoded, *decoded);
            }
        } else {
            EXPECT_FALSE(decoded.error().message().empty());
        }
        const KivoDoc target;
        auto imported = Adapter::importRemoteUpdate(target, bytes);
        if (!imported) {
            EXPECT_FALSE(imported.error().message().empty());
        }
        EXPECT_TRUE(Adapter::debugDecodePathSummary(bytes).startsWith("bytes="));
        (void)Adapter::isNativeKivo(bytes);
    }
}

// --- the update cutter over a document ---

TEST(CanvasKivoDocumentChunkerTests, CutsTheChangesBetweenTwoVersions) {
    const KivoDoc doc;
    CanvasKivoPayload p = CanvasKivoPayload::empty("w", "c", "", "C");
    auto base = Adapter::writeAndExportUpdate(doc, nullptr, p, nullptr);
    ASSERT_TRUE(base);
    const auto from = *doc.state_vv();
    for (int i = 0; i < 40; ++i) {
        CanvasKivoPayload next = p;
        NodePayload node;
        node.id = QStringLiteral("N%1").arg(i);
        node.title = QString(200, QChar(char16_t(u'a' + i % 26)));
        next.nodes[node.id] = node;
        canvasDocWrite(doc, &p, next);
        p = next;
    }
    const auto to = *doc.state_vv();
    using namespace KivoUpdateChunker;

    EXPECT_TRUE(chunkedUpdates(doc, *to, *to, 1000)->empty());
    EXPECT_TRUE(chunkedUpdates(doc, *to, *from, 1000)->empty());

    std::vector<kivo::ffi::IdSpan> spans = from->get_missing_span(*to);
    auto whole = chunkedUpdates(doc, *from, *to, maxOutgoingUpdateBytes);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 1u);
    EXPECT_EQ(whole->front(), *doc.export_updates_in_range(spans));

    std::int64_t opsInSpans = 0;
    for (const auto& s : spans)
        opsInSpans += s.counter.end - s.counter.start;
    auto singles = chunkedUpdates(doc, *from, *to, 0);
    ASSERT_TRUE(singles);
    EXPECT_EQ(std::int64_t(singles->size()), opsInSpans);

    auto pieces = chunkedUpdates(doc, *from, *to, 2000);
    ASSERT_TRUE(pieces);
    EXPECT_GT(pieces->size(), 1u);
    const KivoDoc receiver;
    ASSERT_TRUE(receiver.import(base->updateBytes));
    for (const auto& piece : *pieces) {
        auto status = receiver.import(piece);
        ASSERT_TRUE(status);
        EXPECT_FALSE(status->pending && !status->pending->empty());
    }
    EXPECT_EQ(canvasDocRead(receiver), canvasDocRead(doc));

    // A stored update: whole when it fits, cut when it is self-contained.
    const KivoBytes all = *doc.export_updates(*kivo::ffi::VersionVector::make());
    EXPECT_EQ(*chunkSelfContainedUpdate(all, std::int64_t(all.size())), std::vector<KivoBytes>{all});
    auto cut = chunkSelfContainedUpdate(all, 2000);
    ASSERT_TRUE(cut);
    EXPECT_GT(cut->size(), 1u);
    const KivoDoc rebuilt;
    for (const auto& piece : *cut)
        ASSERT_TRUE(rebuilt.import(piece));
    EXPECT_EQ(canvasDocRead(rebuilt), canvasDocRead(doc));
    // Not self-contained (its start is missing): back whole.
    EXPECT_EQ(*chunkSelfContainedUpdate(whole->front(), 100), std::vector<KivoBytes>{whole->front()});
    // Not an update at all: the import error.
    EXPECT_FALSE(chunkSelfContainedUpdate(canvasDocBytes("certainly not an update"), 3));
}

} // namespace
} // namespace vorn
