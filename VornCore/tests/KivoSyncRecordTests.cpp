// Document identifiers, sync envelopes, local records and pending updates,
// their file names, and the byte-level update cutter.

#include "VornCore/Base/Base64.h"
#include "VornCore/Base/Log.h"
#include "VornCore/CRDT/KivoDocRecord.h"
#include "VornCore/CRDT/KivoIDs.h"
#include "VornCore/CRDT/KivoSyncEnvelope.h"
#include "VornCore/CRDT/KivoUpdateChunker.h"
#include "VornCore/tests/DocumentTestSupport.h"
#include "VornCore/tests/FuzzSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace vorn {
namespace {

using KivoIDs::ParsedDocId;

// Lines printed while the object lives.
struct PrintedLines {
    std::vector<std::string> lines;
    ScopedLogCapture capture{[this](const Log::Line& line) { lines.push_back(line.message); }};
};

// --- identifiers ---

TEST(KivoIDsTests, BuildersAndParsing) {
    EXPECT_EQ(KivoIDs::canvasDocId("W", "c1"), "canvas:W:c1");
    EXPECT_EQ(KivoIDs::noteDocId("W", "n1"), "note:W:n1");
    EXPECT_EQ(KivoIDs::workspaceIndexDocId("W"), "workspace-index:W");
    EXPECT_STREQ(KivoIDs::defaultWorkspaceId, "local");

    struct Row {
        const char* id;
        ParsedDocId parsed;
    };
    const Row rows[] = {
        {"canvas:W:c1", ParsedDocId::canvas("W", "c1")},
        {"note:W:Projects/Idea.md", ParsedDocId::note("W", "Projects/Idea.md")},
        {"canvas:W:a:b", ParsedDocId::canvas("W", "a:b")},
        {"canvas:W:", ParsedDocId::canvas("W", "")},
        {"canvas::c", ParsedDocId::canvas("", "c")},
        {"workspace-index:W", ParsedDocId::workspaceIndex("W")},
        {"workspace-index:", ParsedDocId::workspaceIndex("")},
        {"workspace-index:a:b", ParsedDocId::workspaceIndex("a:b")},
        {"workspace-index", ParsedDocId::unknown("workspace-index")},
        {"canvas:W", ParsedDocId::unknown("canvas:W")},
        {"Canvas:W:c", ParsedDocId::unknown("Canvas:W:c")},
        {"notes:W:c", ParsedDocId::unknown("notes:W:c")},
        {"", ParsedDocId::unknown("")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(KivoIDs::parse(QString::fromUtf8(row.id)), row.parsed);
    }
}

TEST(KivoIDsTests, WireWorkspaceOfASet) {
    struct Row {
        const char* name;
        std::vector<QString> ids;
        QString expected;
        bool warns;
    };
    const std::vector<Row> rows{
        {"empty", {}, "F", false},
        {"only unknown", {"x", "canvas:W"}, "F", false},
        {"one workspace", {"canvas:A:c", "note:A:n", "workspace-index:A", "junk"}, "A", false},
        {"mixed", {"canvas:A:c", "note:B:n"}, "F", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PrintedLines printed;
        EXPECT_EQ(KivoIDs::wireEnvelopeWorkspaceId(row.ids, "F"), row.expected);
        ASSERT_EQ(printed.lines.size(), row.warns ? 1u : 0u);
        if (row.warns) {
            EXPECT_EQ(
                printed.lines[0],
                "⚠️ KivoIDs: mixed workspace segments in doc id set [\"A\", \"B\"]; using fallback=F");
        }
    }
}

TEST(KivoIDsTests, RemapsTheWorkspaceSegment) {
    EXPECT_EQ(KivoIDs::remapDocWorkspaceSegment("note:A:n", "A", "B"), QString("note:B:n"));
    EXPECT_EQ(KivoIDs::remapDocWorkspaceSegment("canvas:A:x:y", "A", "B"), QString("canvas:B:x:y"));
    EXPECT_EQ(KivoIDs::remapDocWorkspaceSegment("workspace-index:A", "A", "B"), QString("workspace-index:B"));
    EXPECT_EQ(KivoIDs::remapDocWorkspaceSegment("note:A:n", "C", "B"), std::nullopt);
    EXPECT_EQ(KivoIDs::remapDocWorkspaceSegment("junk", "junk", "B"), std::nullopt);
}

TEST(KivoIDsTests, LogicalIdentifiersAndCanonicalPaths) {
    EXPECT_EQ(KivoIDs::canvasLogicalId(QUrl::fromLocalFile("/V/Boards/Plan.v2.json")), "Plan.v2");
    EXPECT_EQ(KivoIDs::canvasLogicalId(QUrl::fromLocalFile("/V/Plan")), "Plan");
    EXPECT_EQ(KivoIDs::noteLogicalId("/Projects/Idea.md"), "Projects/Idea.md");
    EXPECT_EQ(KivoIDs::noteLogicalId("//a.md/"), "a.md");
    EXPECT_EQ(KivoIDs::noteLogicalId("/"), "");

    const QUrl root = QUrl::fromLocalFile("/data/V");
    const QUrl storage = QUrl::fromLocalFile("/data/.vorn/Canvases");
    struct Row {
        const char* name;
        QString path;
        std::optional<QUrl> canvasesRoot;
        QString canvas, note;
    };
    const std::vector<Row> rows{
        {"in the storage", "/data/.vorn/Canvases/Sub/Plan.json", storage, "Canvases/Sub/Plan.json",
         "Plan.json"},
        {"in the Vault", "/data/V/Boards/Plan.json", std::nullopt, "Boards/Plan.json", "Boards/Plan.json"},
        {"with dot segments", "/data/V/x/../Boards/Plan.json", std::nullopt, "Boards/Plan.json",
         "Boards/Plan.json"},
        {"in a sibling of the Vault", "/data/V2/Plan.json", std::nullopt, "Canvases/Plan.json", "Plan.json"},
        {"the root itself", "/data/V", std::nullopt, "Canvases/V", "V"},
        {"outside", "/elsewhere/Plan.json", std::nullopt, "Canvases/Plan.json", "Plan.json"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url = QUrl::fromLocalFile(row.path);
        EXPECT_EQ(KivoIDs::canonicalCanvasPath(url, root, row.canvasesRoot), row.canvas);
        EXPECT_EQ(KivoIDs::canonicalNotePath(url, root), row.note);
    }
}

TEST(KivoIDsTests, DocumentKindCodesAsItsRawValue) {
    EXPECT_EQ(rawValue(KivoDocKind::workspaceIndex), "workspaceIndex");
    EXPECT_EQ(fromRawValue<KivoDocKind>("note"), KivoDocKind::note);
    EXPECT_EQ(fromRawValue<KivoDocKind>("Note"), std::nullopt);
    EXPECT_STREQ(KivoUpdateEncoding::kivoUpdateV1, "kivo-update-v1");
    EXPECT_STREQ(KivoUpdateEncoding::vornStubSnapshotV1, "vorn-stub-snapshot-v1");
    EXPECT_EQ(KivoSchemaVersion::canvas, 1);
}

// --- Base64 ---

TEST(Base64Tests, StrictStandardForm) {
    struct Row {
        const char* text;
        std::optional<QByteArray> bytes;
    };
    const Row rows[] = {
        {"", QByteArray()},          {"YQ==", QByteArray("a")},           {"YWI=", QByteArray("ab")},
        {"YWJj", QByteArray("abc")}, {"+/8=", QByteArray("\xfb\xff", 2)}, {"YQ", std::nullopt}, // no padding
        {"YW\nJj", std::nullopt},                                                               // line break
        {"YW Jj", std::nullopt},                                                                // space
        {"YW-j", std::nullopt},     // URL alphabet
        {"Y===", std::nullopt},     // three pads
        {"YQ==YQ==", std::nullopt}, // padding inside
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Base64::decode(QByteArrayView(row.text)), row.bytes);
        if (row.bytes) {
            EXPECT_EQ(Base64::encode(*row.bytes), QByteArray(row.text));
        }
    }
}

// --- envelope ---

KivoSyncEnvelope sampleEnvelope(std::optional<QByteArray> payload) {
    return KivoSyncEnvelope(KivoSyncMessageKind::syncUpdate, "ws", "canvas:ws:c", "client", "session", 7,
                            1700000000123, KivoUpdateEncoding::kivoUpdateV1, payload);
}

TEST(KivoSyncEnvelopeTests, MessageKinds) {
    const std::pair<const char*, const char*> kinds[] = {
        {KivoSyncMessageKind::hello, "hello"},
        {KivoSyncMessageKind::subscribe, "subscribe"},
        {KivoSyncMessageKind::syncRequest, "sync_request"},
        {KivoSyncMessageKind::syncUpdate, "sync_update"},
        {KivoSyncMessageKind::ack, "ack"},
        {KivoSyncMessageKind::presence, "presence"},
        {KivoSyncMessageKind::error, "error"},
    };
    for (const auto& [constant, text] : kinds)
        EXPECT_STREQ(constant, text);
}

TEST(KivoSyncEnvelopeTests, JSONFormAndRoundTrip) {
    const KivoSyncEnvelope e = sampleEnvelope(QByteArray("\x01\x02\x03\x04", 4));
    const nlohmann::json j = nlohmann::json::parse(e.encode());
    EXPECT_EQ(j, nlohmann::json::parse(R"({"kind":"sync_update","workspaceId":"ws","docId":"canvas:ws:c",
        "clientId":"client","sessionId":"session","seq":7,"tsMs":1700000000123,"encoding":"kivo-update-v1",
        "payload":"AQIDBA=="})"));
    EXPECT_EQ(KivoSyncEnvelope::decode(e.encode()), e);
    EXPECT_EQ(e.payload(), QByteArray("\x01\x02\x03\x04", 4));

    // No bytes and zero bytes alike: no "payload" key.
    for (const auto& none : {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray())}) {
        const KivoSyncEnvelope empty = sampleEnvelope(none);
        EXPECT_FALSE(nlohmann::json::parse(empty.encode()).contains("payload"));
        EXPECT_EQ(KivoSyncEnvelope::decode(empty.encode()), empty);
        EXPECT_EQ(empty.payloadStatus(), KivoSyncEnvelope::PayloadStatus::absent);
    }
    // Lengths that are not a multiple of three come back unchanged, padded in between.
    for (const QByteArray& bytes : {QByteArray("a"), QByteArray("ab"), QByteArray("abcd")}) {
        KivoSyncEnvelope withBytes;
        withBytes.setPayload(bytes);
        EXPECT_TRUE(withBytes.payloadDataBase64()->endsWith('='));
        EXPECT_EQ(withBytes.payload(), bytes);
    }
    KivoSyncEnvelope cleared = e;
    cleared.setPayload(std::nullopt);
    EXPECT_EQ(cleared, sampleEnvelope(std::nullopt));
}

TEST(KivoSyncEnvelopeTests, PayloadTextsAreTolerantButTold) {
    using Status = KivoSyncEnvelope::PayloadStatus;
    nlohmann::json j = nlohmann::json::parse(sampleEnvelope(std::nullopt).encode());
    struct Row {
        const char* name;
        nlohmann::json payload;
        Status status;
    };
    const Row rows[] = {
        {"null", nullptr, Status::absent},
        {"empty text", "", Status::absent},
        {"valid", "YWJj", Status::present},
        {"line break", "YW\nJj", Status::invalid},
        {"outside the alphabet", "YW*j", Status::invalid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        j["payload"] = row.payload;
        auto e = KivoSyncEnvelope::decode(j.dump());
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(e->payloadStatus(), row.status);
        EXPECT_EQ(e->payload().has_value(), row.status == Status::present);
        PrintedLines printed;
        auto inbound = e->inboundPayload();
        EXPECT_EQ(inbound.has_value(), row.status != Status::invalid);
        EXPECT_EQ(printed.lines.size(), row.status == Status::invalid ? 1u : 0u);
        if (row.status == Status::invalid) {
            EXPECT_EQ(printed.lines[0],
                      "⚠️ KivoSyncEnvelope: invalid Base64 payload in sync_update frame for doc "
                      "canvas:ws:c (seq 7); frame not applied");
        }
    }
    j["payload"] = "";
    EXPECT_EQ(KivoSyncEnvelope::decode(j.dump())->payloadDataBase64(), QString(""));
}

TEST(KivoSyncEnvelopeTests, RejectsMissingKeysWrongTypesAndRanges) {
    const nlohmann::json valid = nlohmann::json::parse(sampleEnvelope(QByteArray("x")).encode());
    for (const char* key :
         {"kind", "workspaceId", "docId", "clientId", "sessionId", "seq", "tsMs", "encoding"}) {
        SCOPED_TRACE(key);
        nlohmann::json missing = valid;
        missing.erase(key);
        auto e = KivoSyncEnvelope::decode(missing.dump());
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error().kind, JSONError::Kind::keyNotFound);
        nlohmann::json wrong = valid;
        wrong[key] = true;
        EXPECT_EQ(KivoSyncEnvelope::decode(wrong.dump()).error().kind, JSONError::Kind::typeMismatch);
    }
    struct Row {
        const char* text;
        bool decodes;
    };
    const Row numbers[] = {
        {R"("seq":18446744073709551615)", true},  {R"("seq":-1)", false},
        {R"("seq":18446744073709551616)", false}, {R"("tsMs":-5)", true},
        {R"("tsMs":9223372036854775808)", false}, {R"("seq":1.5)", false},
    };
    for (const Row& row : numbers) {
        SCOPED_TRACE(row.text);
        // The number goes in as text, so that values outside every C++ type reach the decoder.
        const std::string member = row.text;
        const std::string key = member.substr(1, member.find('"', 1) - 1);
        nlohmann::json j = valid;
        j.erase(key);
        std::string text = j.dump();
        text.insert(1, member + ",");
        auto e = KivoSyncEnvelope::decode(text);
        EXPECT_EQ(e.has_value(), row.decodes);
        if (e && key == "seq") {
            EXPECT_EQ(e->seq, 18446744073709551615ull);
        }
    }
    EXPECT_FALSE(KivoSyncEnvelope::decode("[]"));
    EXPECT_FALSE(KivoSyncEnvelope::decode("not json"));
    // Unknown keys and any escaping are fine.
    nlohmann::json extra = valid;
    extra["later"] = {1, 2};
    extra["docId"] = "canvas:ws:\u00e9/\"q\"";
    auto e = KivoSyncEnvelope::decode(extra.dump());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->docId, QString::fromUtf8("canvas:ws:\u00e9/\"q\""));
    EXPECT_EQ(KivoSyncEnvelope::decode(e->encode()), e);
}

// --- records and pending updates ---

TEST(KivoDocRecordTests, RoundTripsAndRejectsBadInput) {
    const KivoDocRecord record{
        "canvas:ws:c",          KivoDocKind::workspaceIndex, QByteArray("\0snap", 5), "stub:1", -3,
        18446744073709551615ull};
    EXPECT_EQ(
        nlohmann::json::parse(record.encode()),
        nlohmann::json::parse(R"({"docId":"canvas:ws:c","kind":"workspaceIndex","snapshotBytes":"AHNuYXA=",
                  "frontier":"stub:1","updatedAtMs":-3,"localRevision":18446744073709551615})"));
    EXPECT_EQ(KivoDocRecord::decode(record.encode()), record);

    KivoDocRecord empty = record;
    empty.snapshotBytes.clear();
    EXPECT_EQ(nlohmann::json::parse(empty.encode())["snapshotBytes"], "");
    EXPECT_EQ(KivoDocRecord::decode(empty.encode()), empty);

    const nlohmann::json valid = nlohmann::json::parse(record.encode());
    struct Row {
        const char* name;
        const char* key;
        nlohmann::json value; // null here: the key is removed
    };
    const Row rows[] = {
        {"kind in other case", "kind", "Canvas"},
        {"kind unknown", "kind", "board"},
        {"snapshot with a line break", "snapshotBytes", "AHNu\nYXA="},
        {"snapshot not text", "snapshotBytes", 12},
        {"negative revision", "localRevision", -1},
        {"missing frontier", "frontier", nullptr},
        {"time as text", "updatedAtMs", "3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json j = valid;
        if (row.value.is_null())
            j.erase(row.key);
        else
            j[row.key] = row.value;
        auto decoded = KivoDocRecord::decode(j.dump());
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().message().find(row.key), std::string::npos) << decoded.error();
    }
}

TEST(KivoDocRecordTests, PendingUpdatesAndQueues) {
    const std::vector<KivoPendingUpdate> queue{
        {18446744073709551614ull, QByteArray("abc"), KivoUpdateEncoding::kivoUpdateV1, 5},
        {2, QByteArray(), KivoUpdateEncoding::vornStubSnapshotV1, -1},
    };
    EXPECT_EQ(nlohmann::json::parse(queue[0].encode()),
              nlohmann::json::parse(R"({"seq":18446744073709551614,"updateBytes":"YWJj",
                  "encoding":"kivo-update-v1","enqueuedAtMs":5})"));
    EXPECT_EQ(KivoPendingUpdate::decode(queue[0].encode()), queue[0]);
    EXPECT_EQ(KivoPendingUpdate::decodeQueue(KivoPendingUpdate::encodeQueue(queue)), queue);
    EXPECT_EQ(KivoPendingUpdate::decodeQueue("[]"), std::vector<KivoPendingUpdate>());

    nlohmann::json broken = nlohmann::json::parse(KivoPendingUpdate::encodeQueue(queue));
    broken[1]["updateBytes"] = "YW\nJj";
    auto rejected = KivoPendingUpdate::decodeQueue(broken.dump());
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().pathString(), "[1].updateBytes");
    EXPECT_FALSE(KivoPendingUpdate::decodeQueue("{}"));
    broken[1].erase("encoding");
    broken[1]["updateBytes"] = "";
    EXPECT_EQ(KivoPendingUpdate::decodeQueue(broken.dump()).error().kind, JSONError::Kind::keyNotFound);
}

TEST(KivoDocRecordTests, FileNamesArePercentEncodedIdentifiers) {
    struct Row {
        const char* docId;
        const char* encoded;
    };
    const Row rows[] = {
        {"canvas:local:plan", "canvas%3Alocal%3Aplan"},
        {"note:ws:Projects/Idea.md", "note%3Aws%3AProjects%2FIdea%2Emd"},
        {"note:ws:../../etc/passwd", "note%3Aws%3A%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"},
        {"a-b_C9", "a-b_C9"},
        {"%41", "%2541"},
        {"caf\u00e9 x", "caf%C3%A9%20x"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.docId);
        const QString id = QString::fromUtf8(row.docId);
        EXPECT_EQ(KivoDocFileNames::encodedDocId(id), row.encoded);
        EXPECT_EQ(KivoDocFileNames::decodedDocId(row.encoded), id);
        const QString record = KivoDocFileNames::recordFileName(id);
        EXPECT_EQ(record, QString(row.encoded) + ".record.json");
        EXPECT_FALSE(record.contains('/'));
        EXPECT_EQ(KivoDocFileNames::pendingFileName(id), QString(row.encoded) + ".pending.json");
    }
    for (const char* notEncoded : {"%", "%4", "%zz", "%41", "a.b", "a/b", "%2f", "%FF"}) {
        SCOPED_TRACE(notEncoded);
        EXPECT_EQ(KivoDocFileNames::decodedDocId(notEncoded), std::nullopt);
    }
}

TEST(KivoSyncRecordFuzzTests, MutatedFramesAndRecordsGiveAValueOrAnError) {
    // Whatever decodes must encode back to a text that decodes to the same value.
    auto roundTrips = [](auto decode) {
        return [decode](const std::string& text) {
            auto value = decode(text);
            if (value) {
                auto again = decode(value->encode());
                EXPECT_TRUE(again);
                if (again) {
                    EXPECT_EQ(*again, *value);
                }
            } else {
                EXPECT_FALSE(value.error().debugDescription.empty());
            }
            return value.has_value();
        };
    };
    testing::fuzzDecoder(nlohmann::json::parse(sampleEnvelope(QByteArray("abc")).encode()),
                         roundTrips([](const std::string& t) { return KivoSyncEnvelope::decode(t); }));
    const KivoDocRecord record{"note:w:n", KivoDocKind::note, QByteArray("snapshot"), "f", 1, 2};
    testing::fuzzDecoder(nlohmann::json::parse(record.encode()),
                         roundTrips([](const std::string& t) { return KivoDocRecord::decode(t); }));
    const KivoPendingUpdate update{1, QByteArray("update"), KivoUpdateEncoding::kivoUpdateV1, 3};
    testing::fuzzDecoder(nlohmann::json::parse(update.encode()),
                         roundTrips([](const std::string& t) { return KivoPendingUpdate::decode(t); }));
    testing::fuzzDecoder(nlohmann::json::parse(KivoPendingUpdate::encodeQueue({update, update})),
                         [](const std::string& t) { return KivoPendingUpdate::decodeQueue(t).has_value(); });
}

// --- update cutter ---

namespace chunk = KivoUpdateChunker;

// A history whose operation (peer, counter) exports as `bytesPerOperation`
// bytes; an export of a span list is those bytes in list order, every call
// recorded.
struct FakeHistory {
    std::int64_t bytesPerOperation = 10;
    std::vector<std::vector<chunk::IdSpan>> exports;
    std::optional<std::vector<chunk::IdSpan>> failOn;

    std::expected<std::string, std::string> operator()(const std::vector<chunk::IdSpan>& spans) {
        exports.push_back(spans);
        if (failOn && *failOn == spans)
            return std::unexpected(std::string("export failed"));
        std::string out;
        for (const chunk::IdSpan& s : spans)
            for (std::int32_t c = s.counter.start; c < s.counter.end; ++c)
                out +=
                    std::string(static_cast<std::size_t>(bytesPerOperation), static_cast<char>('a' + c % 26));
        return out;
    }
};

TEST(KivoUpdateChunkerTests, SplitsSpansByOperationCount) {
    EXPECT_EQ(chunk::maxOutgoingUpdateBytes, 0xC0000);
    using Spans = std::vector<chunk::IdSpan>;
    struct Row {
        const char* name;
        Spans spans;
        std::int64_t quota;
        Spans first, second;
    };
    const std::vector<Row> rows{
        {"cut inside a span", {{1, {0, 10}}}, 4, {{1, {0, 4}}}, {{1, {4, 10}}}},
        {"whole spans first", {{1, {0, 2}}, {2, {5, 8}}}, 2, {{1, {0, 2}}}, {{2, {5, 8}}}},
        {"cut the second span", {{1, {0, 2}}, {2, {5, 8}}}, 3, {{1, {0, 2}}, {2, {5, 6}}}, {{2, {6, 8}}}},
        {"nothing first", {{1, {0, 2}}}, 0, {}, {{1, {0, 2}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto [first, second] = chunk::splitSpans(row.spans, row.quota);
        EXPECT_EQ(first, row.first);
        EXPECT_EQ(second, row.second);
    }
    EXPECT_EQ(chunk::nonEmptySpans({{1, {3, 3}}, {1, {0, 2}}, {2, {5, 4}}}), Spans({{1, {0, 2}}}));
    EXPECT_EQ(chunk::operationCount({{1, {0, 2}}, {2, {-3, 4}}}), 9);
}

TEST(KivoUpdateChunkerTests, EmitsPiecesInSpanOrderUnderTheLimit) {
    using Spans = std::vector<chunk::IdSpan>;
    struct Row {
        const char* name;
        Spans spans;
        std::int64_t maxBytes;
        std::vector<std::size_t> pieceSizes;
    };
    const std::vector<Row> rows{
        {"fits", {{1, {0, 3}}, {2, {0, 2}}}, 50, {50}},
        {"three over the limit split 1 + 2", {{1, {0, 3}}}, 25, {10, 20}},
        {"the second half splits again", {{1, {0, 3}}}, 15, {10, 10, 10}},
        {"zero is one: single operations", {{1, {0, 2}}, {2, {0, 2}}}, 0, {10, 10, 10, 10}},
        {"one operation over the limit stays whole", {{1, {0, 1}}}, 5, {10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeHistory history;
        auto pieces = chunk::emitPieces(row.spans, row.maxBytes, history);
        ASSERT_TRUE(pieces);
        std::vector<std::size_t> sizes;
        std::string joined;
        for (const std::string& p : *pieces) {
            sizes.push_back(p.size());
            joined += p;
        }
        EXPECT_EQ(sizes, row.pieceSizes);
        // Together the pieces carry exactly the operations, in order.
        FakeHistory whole;
        EXPECT_EQ(joined, *whole(row.spans));
    }
    // The first export of a fitting list is the one piece.
    FakeHistory history;
    EXPECT_EQ(chunk::emitPieces({{1, {0, 3}}}, 30, history)->size(), 1u);
    EXPECT_EQ(history.exports.size(), 1u);

    // An empty export adds nothing.
    FakeHistory silent;
    silent.bytesPerOperation = 0;
    EXPECT_TRUE(chunk::emitPieces({{1, {0, 4}}}, 1, silent)->empty());

    // An error anywhere ends the run with that error; the second half is never exported.
    FakeHistory failing;
    failing.failOn = Spans{{1, {0, 2}}};
    auto failed = chunk::emitPieces({{1, {0, 4}}}, 15, failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "export failed");
    EXPECT_EQ(failing.exports, (std::vector<Spans>{{{1, {0, 4}}}, {{1, {0, 2}}}}));
}

TEST(KivoUpdateChunkerTests, StoredUpdatesComeBackWholeUnlessTheyCut) {
    using Pieces = std::vector<std::string>;
    using Answer = std::expected<std::optional<Pieces>, std::string>;
    struct Row {
        const char* name;
        std::string update;
        std::int64_t maxBytes;
        Answer fresh;
        std::expected<Pieces, std::string> expected;
        bool imports;
    };
    const std::vector<Row> rows{
        {"at the cap, not imported", "abcd", 4, Answer(std::unexpected("never asked")), Pieces{"abcd"},
         false},
        {"empty, not imported", "", 0, Answer(std::unexpected("never asked")), Pieces{""}, false},
        {"cut", "abcdef", 3, Answer(Pieces{"abc", "def"}), Pieces{"abc", "def"}, true},
        {"pending ranges", "abcdef", 3, Answer(std::nullopt), Pieces{"abcdef"}, true},
        {"no pieces", "abcdef", 3, Answer(Pieces{}), Pieces{"abcdef"}, true},
        {"import error", "abcdef", 3, Answer(std::unexpected("not an update")),
         std::expected<Pieces, std::string>(std::unexpected("not an update")), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool imported = false;
        std::int64_t limit = -1;
        auto result =
            chunk::cutStoredUpdate(row.update, row.maxBytes, [&](const std::string&, std::int64_t l) {
                imported = true;
                limit = l;
                return row.fresh;
            });
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(imported, row.imports);
        if (row.imports) {
            EXPECT_EQ(limit, std::max<std::int64_t>(row.maxBytes, 1));
        }
    }
    // A cap below one is one.
    std::int64_t limit = 0;
    (void)chunk::cutStoredUpdate(std::string("ab"), -5, [&](const std::string&, std::int64_t l) {
        limit = l;
        return Answer(std::nullopt);
    });
    EXPECT_EQ(limit, 1);
}

TEST(KivoUpdateChunkerTests, RandomHistoriesKeepEveryOperationOnce) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    for (int round = 0; round < 50; ++round) {
        std::vector<chunk::IdSpan> spans;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 5); i < n; ++i) {
            const auto start = static_cast<std::int32_t>(rng() % 50);
            spans.push_back({rng() % 3, {start, start + static_cast<std::int32_t>(rng() % 40)}});
        }
        spans = chunk::nonEmptySpans(spans);
        if (spans.empty())
            continue;
        FakeHistory history;
        history.bytesPerOperation = 1 + static_cast<std::int64_t>(rng() % 7);
        const auto limit = static_cast<std::int64_t>(rng() % 100);
        auto pieces = chunk::emitPieces(spans, limit, history);
        ASSERT_TRUE(pieces) << "seed " << seed;
        std::string joined;
        for (const std::string& p : *pieces) {
            EXPECT_TRUE(static_cast<std::int64_t>(p.size()) <= std::max<std::int64_t>(limit, 1) ||
                        static_cast<std::int64_t>(p.size()) == history.bytesPerOperation)
                << "seed " << seed;
            joined += p;
        }
        FakeHistory whole;
        whole.bytesPerOperation = history.bytesPerOperation;
        EXPECT_EQ(joined, *whole(spans)) << "seed " << seed;
    }
}

} // namespace
} // namespace vorn
