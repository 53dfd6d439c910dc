// The two read paths of a canvas file against each other: the fast parser's
// flat tree (decodeCanvasDocument, the open's checks on JSONNode) and the
// general parser's value (parseValue, then decodeCanvasDocumentValue and the
// checks on nlohmann::json). Same values, same errors, same answers, over a
// document using every field and its damaged variants. Random tests print
// their seed; VORN_TEST_SEED replays one.

#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocument.h"
#include "Vorn/Vault/Services/CanvasDocuments/StalePortalCheck.h"
#include "VornCore/Base/UUIDText.h"
#include "VornCore/Document/CanvasWritingSizeMigration.h"
#include "VornCore/JSON/JSONCodingService.h"
#include "VornCore/JSON/JSONTree.h"
#include "VornCore/tests/FuzzSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

using namespace vorn;
using json = nlohmann::json;

namespace {

unsigned readPathSeed() {
    if (const char* s = std::getenv("VORN_TEST_SEED"))
        return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

QUuid uuid(int n) {
    return QUuid(QStringLiteral("6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E%1").arg(n, 2, 10, QLatin1Char('0')));
}

Date at(int n) {
    return Date::fromUnixMilliseconds(1'741'944'413'589LL + n);
}

StrokePayload stroke(int n) {
    StrokePayload s;
    s.id = QStringLiteral("stroke-%1").arg(n);
    s.toolType = n % 2 ? QStringLiteral("pen") : QStringLiteral("marker");
    s.color = {0.25, 0.5, 0.75, 1};
    s.width = 2.5;
    s.createdAtMs = 1'741'944'413'589LL + n;
    for (int p = 0; p < 3; ++p) {
        StrokePointPayload point;
        point.x = n + p * 0.5;
        point.y = p * 0.25 + 1;
        point.tMs = p * 8;
        if (p == 1) {
            point.pressure = 0.5;
            point.azimuth = 1.25;
            point.altitude = 0.75;
        }
        s.points.push_back(point);
    }
    if (n % 3 == 0) {
        s.deleted = true;
        s.deletedAtMs = 1'741'944'413'600LL;
        s.deletedBy = QStringLiteral("peer é");
    }
    return s;
}

// One canvas document that sets every root key and the optional fields of
// the records under them.
CanvasData fullCanvas() {
    CanvasData d;
    d.id = uuid(1);
    d.title = QStringLiteral("Plan \"日本\" /x");
    for (int i = 0; i < 3; ++i) {
        NoteNode n = NoteNode::make(uuid(10 + i), QStringLiteral("Node %1").arg(i),
                                    Rect(i * 240.0, 10.5 * i, 200, 120.5));
        n.createdAt = at(i);
        n.modifiedAt = at(100 + i);
        n.markdownContent = QStringLiteral("# Node %1\n\nA [[link]].").arg(i);
        n.tags = {QStringLiteral("t%1").arg(i)};
        if (i == 1)
            n.ref = QStringLiteral("Notes/B.md");
        if (i == 2) {
            n.kind = CanvasNodeKind::portal;
            n.subcanvasRef = QStringLiteral("Canvases/Sub.vorncanvas");
            n.normalizePortalInvariants();
        }
        d.nodes.push_back(std::move(n));
    }
    Link l = Link::nodeToNode(uuid(20), uuid(10), uuid(11), {1.5, -3.25});
    l.createdAt = at(5);
    l.label = QStringLiteral("because");
    d.links.push_back(std::move(l));
    d.diagramPrimitives = std::vector<DiagramPrimitive>{DiagramPrimitive::group(
        QStringLiteral("Group"), 0, 0, 300, -200, QStringLiteral("#FF7F00"), LineStyle::solid, 1.5, 0.25)};
    d.diagramPrimitives->front().id = uuid(30);
    d.diagramPrimitives->front().createdAt = d.diagramPrimitives->front().modifiedAt = at(6);
    Excerpt e = Excerpt::make(uuid(40), {QStringLiteral("stroke-1")}, Rect(1, 2, 30, 40),
                              QStringLiteral("ocr"), uuid(10), std::nullopt, at(7));
    e.sourceInk = std::vector<StrokePayload>{stroke(1)};
    e.rendersText = true;
    d.annotationAnchors = std::vector<Excerpt>{e};
    d.strokes.emplace();
    d.strokeOrder.emplace();
    for (int i = 3; i >= 0; --i) {
        d.strokes->emplace(stroke(i).id, stroke(i));
        d.strokeOrder->push_back(stroke(i).id);
    }
    Mark typed = Mark::typedText(QStringLiteral("typed"), Point{-1.5, 4}, 240.0);
    typed.id = uuid(50);
    typed.createdAt = typed.modifiedAt = at(8);
    Mark dropped = Mark::strokes(uuid(51));
    dropped.createdAt = dropped.modifiedAt = at(9);
    PendingMarkDrop drop;
    drop.noteID = uuid(11);
    drop.originalPosition = Point{3, 4};
    drop.sourceInk = {stroke(2)};
    drop.sourceMarks.marks = {typed};
    drop.sourceMarks.membership = {{QStringLiteral("stroke-2"), uuid(50)}};
    dropped.pendingDrop = drop;
    d.marks = std::vector<Mark>{typed, dropped};
    d.markMembership = std::map<QString, QUuid>{{QStringLiteral("stroke-0"), uuid(51)},
                                                {QStringLiteral("stroke-3"), uuid(50)}};
    d.markInterpretations = std::map<QString, MarkInterpretation>{
        {UUIDText::upperCase(uuid(51)),
         {QStringLiteral("hello"), MarkProvenance::ocr, true, QStringLiteral("hash"), at(10)}},
        {QStringLiteral("not a uuid"),
         {QStringLiteral("kept as stored"), MarkProvenance::typed, false, {}, at(11)}}};
    return d;
}

// The general parser's path, as the open took it before the tree.
std::expected<DecodedCanvasDocument, JSONError> generalPath(std::string_view text) {
    auto root = JSONDecoder::parseValue(text);
    if (!root)
        return std::unexpected(std::move(root).error());
    return decodeCanvasDocumentValue(*root);
}

std::string describe(const std::expected<DecodedCanvasDocument, JSONError>& r) {
    if (!r)
        return "error: " + r.error().message();
    const auto encoder = JSONCodingService().compactEncoder();
    if (const auto* full = std::get_if<CanvasData>(&*r))
        return "full document " + encoder.encode(*full).value_or("?");
    return "nodes only " + encoder.encode(std::get<NodesOnlyWrapper>(*r)).value_or("?");
}

void expectSameResult(const std::expected<DecodedCanvasDocument, JSONError>& fast,
                      const std::expected<DecodedCanvasDocument, JSONError>& general, std::string_view text) {
    const std::string context(text.substr(0, 300));
    ASSERT_EQ(fast.has_value(), general.has_value())
        << context << "\nfast: " << describe(fast) << "\ngeneral: " << describe(general);
    if (fast)
        EXPECT_TRUE(*fast == *general)
            << context << "\nfast: " << describe(fast) << "\ngeneral: " << describe(general);
    else
        EXPECT_EQ(fast.error(), general.error()) << context;
}

// Both paths alike; whether the tree gave the answer itself.
bool expectSameDocument(std::string_view text) {
    const auto general = generalPath(text);
    expectSameResult(decodeCanvasDocument(QByteArray(text.data(), static_cast<qsizetype>(text.size()))),
                     general, text);
    const auto tree = JSONTree::parse(text);
    if (!tree)
        return false;
    const auto fromTree = decodeCanvasDocumentTree(*tree);
    if (!fromTree)
        return false;
    expectSameResult(*fromTree, general, text);
    return true;
}

} // namespace

TEST(CanvasDocumentReadPathTests, TheFullDocumentReadsAndWritesAlikeOnBothPaths) {
    const CanvasData data = fullCanvas();
    const JSONCodingService service;
    const JSONEncoder legacyDates({.prettyPrinted = false}, JSONDateStrategy::secondsSinceReferenceDate);
    for (const JSONEncoder& encoder : {service.encoder(), service.compactEncoder(), legacyDates}) {
        // The streamed writer against the built value.
        auto streamed = encoder.encode(data);
        json built;
        JSONCoder<CanvasData>::encode(data, encoder, built);
        auto written = encoder.write(built);
        ASSERT_TRUE(streamed && written);
        EXPECT_EQ(*streamed, *written);
        expectSameDocument(*streamed);
        // Every field came back: what decodes encodes to the same bytes.
        auto decoded = decodeCanvasDocument(QByteArray::fromStdString(*streamed));
        ASSERT_TRUE(decoded);
        const auto* back = std::get_if<CanvasData>(&*decoded);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(encoder.encode(*back), streamed);
    }
}

TEST(CanvasDocumentReadPathTests, DamagedDocumentsReadAlikeOnBothPaths) {
    const unsigned seed = readPathSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const JSONCodingService service;
    const json good = json::parse(*service.compactEncoder().encode(fullCanvas()));
    const JSONEncoder legacyDates({.prettyPrinted = false}, JSONDateStrategy::secondsSinceReferenceDate);
    const json legacy = json::parse(*legacyDates.encode(fullCanvas()));
    int unknown = 0, nodesOnly = 0, throughTree = 0;
    for (int round = 0; round < 500; ++round) {
        json v = round % 3 ? good : legacy;
        vorn::testing::damageOneValue(v, rng, 8);
        if (round % 5 == 0)
            vorn::testing::damageOneValue(v, rng, 8);
        const std::string text = round % 2 ? v.dump() : v.dump(1);
        throughTree += expectSameDocument(text) ? 1 : 0;
        const auto result = generalPath(text);
        unknown += result ? 0 : 1;
        nodesOnly += result && result->index() == 1 ? 1 : 0;
    }
    EXPECT_EQ(throughTree, 500) << "the tree holds no -0, so it answers every read";
    EXPECT_GT(unknown, 5) << "some damage should make the document unreadable";
    EXPECT_GT(nodesOnly, 50) << "most damage outside the nodes should leave the nodes readable";
}

TEST(CanvasDocumentReadPathTests, DamagedTextReadsAlikeOnBothPaths) {
    const unsigned seed = readPathSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string good = *JSONCodingService().compactEncoder().encode(fullCanvas());
    std::vector<std::string> texts;
    for (std::size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 60)
        texts.push_back(good.substr(0, cut));
    // Not inside the links: a link that loses its date reads as made now,
    // which differs from read to read.
    const std::size_t linksAt = good.find(R"("links":[{)");
    const std::size_t linksEnd = good.find("}]", linksAt);
    ASSERT_NE(linksEnd, std::string::npos);
    for (int i = 0; i < 80; ++i) {
        std::string flipped = good;
        std::size_t at = rng() % flipped.size();
        if (at >= linksAt && at <= linksEnd + 1)
            at = rng() % linksAt;
        flipped[at] = "\"{}[],:0-x\xff "[rng() % 12];
        texts.push_back(flipped);
    }
    // Text only the general parser takes, or reads differently.
    std::string huge = good;
    huge.replace(huge.find("\"width\":2.5"), 11, "\"width\":1e999");
    texts.push_back(huge);
    texts.push_back("\xEF\xBB\xBF" + good);
    std::string deep(1100, '[');
    texts.push_back(R"({"nodes":[],"links":[],"x":)" + deep + std::string(1100, ']') + "}");
    // -0 where the full form needs an unsigned or any integer, and where it does not.
    std::string negativeZero = good;
    negativeZero.replace(negativeZero.find("\"tMs\":0"), 7, "\"tMs\":-0");
    texts.push_back(negativeZero);
    texts.push_back(R"({"nodes":[],"links":[],"title":"-0","strokes":{"s":{"createdAtMs":-0}}})");
    texts.push_back(R"({"nodes":[],"links":[],"extra":[-0, 0]})");
    // Escapes and bytes that are not text.
    for (const char* title : {R"(\ud800)", R"(\udc00x)", R"(\ud83d\ude00)", "\xc3", "\xed\xa0\x80", "\x01"})
        texts.push_back(R"({"nodes":[],"links":[],"title":")" + std::string(title) + "\"}");
    // Bare values and the empty text.
    for (const char* bare : {"", "null", "12", "\"text\"", "[]", "{}", "[{\"nodes\":[]}]"})
        texts.push_back(bare);
    for (const std::string& text : texts)
        expectSameDocument(text);
    // A tree that may hold -0 leaves a failed full read to the general parser.
    const std::string_view failing = R"({"nodes":[],"links":{},"extra":[-0, 0]})";
    const auto tree = JSONTree::parse(failing);
    ASSERT_TRUE(tree && tree->mayHoldNegativeZero());
    EXPECT_FALSE(decodeCanvasDocumentTree(*tree));
}

TEST(CanvasDocumentReadPathTests, StalePortalCheckAnswersAlikeOnBothForms) {
    const struct {
        const char* nodes;
        bool stale;
    } table[] = {
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"portal"}])", false},
        {R"([{"subcanvasRef":"Sub.vorncanvas"}])", true},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"note"}])", true},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":7}])", true},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"portal","ref":"a.md"}])", true},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"portal","ref":""}])", false},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"portal","markdownContent":"x"}])", true},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"portal","tags":["t"]}])", true},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"portal","tags":[]}])", false},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"portal","links":"x"}])", false},
        {R"([{"subcanvasRef":"Sub.vorncanvas","kind":"portal","links":[1]}])", true},
        {R"([{"subcanvasRef":" \t\n","kind":"note"}])", false},
        {R"([{"subcanvasRef":7}])", false},
        {R"([{"kind":"note"},{"subcanvasRef":"é"}])", true},
        {R"([{"subcanvasRef":"Sub"}, 3])", false},
        {R"({"subcanvasRef":"Sub"})", false},
        {R"([])", false},
        {R"("nodes")", false},
    };
    for (const auto& row : table) {
        const auto tree = JSONTree::parse(row.nodes);
        ASSERT_TRUE(tree) << row.nodes;
        EXPECT_EQ(holdsStalePortal(tree->root()), row.stale) << row.nodes;
        EXPECT_EQ(holdsStalePortal(json::parse(row.nodes)), row.stale) << row.nodes;
    }
}

TEST(CanvasDocumentReadPathTests, MigrationCheckAnswersWhatTheMigrationDoes) {
    const char* table[] = {
        R"({"marks":[{"fontSize":17,"textAlignment":"left"}]})",
        R"({"marks":[{"fontSize":null,"textAlignment":null}]})",
        R"({"marks":[{"fontSize":17}]})",
        R"({"marks":[{"textAlignment":"left"}]})",
        R"({"annotationAnchors":[{"fontSize":17,"textAlignment":"left"},{}]})",
        R"({"annotationAnchors":[{}, 3]})",
        R"({"marks":{"fontSize":17}})",
        R"({"marks":[{"fontSize":17,"textAlignment":"left","pendingDrop":{"sourceMarks":{"marks":[{}]}}}]})",
        R"({"marks":[{"fontSize":17,"textAlignment":"left","pendingDrop":{"sourceMarks":{"marks":[{}, 1]}}}]})",
        R"({"marks":[{"fontSize":17,"textAlignment":"left","pendingDrop":{"sourceMarks":{"marks":{}}}}]})",
        R"({"marks":[{"fontSize":17,"textAlignment":"left","pendingDrop":{"sourceMarks":[]}}]})",
        R"({"marks":[{"fontSize":17,"textAlignment":"left","pendingDrop":{"sourceMarks":{"marks":[
            {"fontSize":1,"textAlignment":"right","pendingDrop":{"sourceMarks":{"marks":[{"fontSize":1}]}}}]}}}]})",
        R"({"nodes":[{}],"strokes":{}})",
        R"([{"marks":[{}]}])",
    };
    for (const char* text : table) {
        const auto tree = JSONTree::parse(text);
        ASSERT_TRUE(tree) << text;
        json root = json::parse(text);
        EXPECT_EQ(CanvasWritingSizeMigration::needsBackfill(tree->root()),
                  CanvasWritingSizeMigration::backfillDocument(root))
            << text;
    }
}
