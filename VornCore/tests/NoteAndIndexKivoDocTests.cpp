// The note and workspace-index CRDT documents: their payload JSON, the
// document layouts, the Markdown of note files, payload merges, and devices
// editing one note or index concurrently and exchanging updates.

#include "VornCore/CRDT/NoteKivoAdapter.h"
#include "VornCore/CRDT/WorkspaceIndexKivoAdapter.h"
#include "VornCore/CRDT/detail/KivoDocAccess.h"
#include "VornCore/JSON/JSONCodingService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace vorn {
namespace {

namespace Note = NoteKivoAdapter;
namespace Index = WorkspaceIndexKivoAdapter;
using kivo::ffi::KivoDoc;
using kivo::ffi::KivoValue;
using json = nlohmann::json;

NoteKivoPayload sampleNote() {
    NoteKivoPayload p = Note::bootstrapNoteRoot("ws", "note-1", "Projects/Idea.md", "Idea");
    p.meta.createdAtMs = 1000;
    p.meta.updatedAtMs = 2000;
    p.frontmatter.tags = {"b", "a"};
    p.frontmatter.attrs = {{"status", "draft"}};
    p.body = "Hello\n\nWorld";
    p.backlinks = {"Other.md"};
    return p;
}

WorkspaceIndexPayload sampleIndex() {
    WorkspaceIndexPayload p = Index::bootstrapIndexRoot();
    p.canvases["c1"] = {"c1", "Canvases/One.json", "One", false, 10};
    p.notes["n1"] = {"n1", "Notes/A.md", "A", false, 20};
    p.notes["n2"] = {"n2", "Notes/B.md", "B", true, 30};
    p.pathAliases["Old.md"] = "Notes/A.md";
    return p;
}

QByteArray importAll(const KivoDoc& doc, const QByteArray& bytes) {
    auto done = KivoDocumentBytes::importBlob(doc, bytes);
    EXPECT_TRUE(done) << done.error();
    return bytes;
}

std::int64_t opCount(const KivoDoc& doc) {
    auto n = doc.len_ops();
    EXPECT_TRUE(n);
    return n ? static_cast<std::int64_t>(*n) : -1;
}

void setMeta(const KivoDoc& doc, const char* mapId, const char* key, KivoValue value) {
    auto map = doc.get_map(mapId);
    ASSERT_TRUE(map);
    ASSERT_TRUE((*map)->insert(key, value));
}

// ---------------------------------------------------------------- note JSON

TEST(NoteKivoPayloadJSON, WritesEveryKeySortedAndReadsItBack) {
    const NoteKivoPayload p = sampleNote();
    auto bytes = Note::encodePayload(p);
    ASSERT_TRUE(bytes) << bytes.error();
    const json j = json::parse(bytes->toStdString());
    EXPECT_EQ(j, json::parse(R"({"schemaVersion": 2,
        "meta": {"workspaceId": "ws", "noteLogicalId": "note-1", "canonicalRefPath": "Projects/Idea.md",
                 "title": "Idea", "createdAtMs": 1000, "updatedAtMs": 2000},
        "frontmatter": {"tags": ["b", "a"], "attrs": {"status": "draft"}},
        "body": "Hello\n\nWorld", "backlinks": ["Other.md"]})"));
    // Pretty-printed with sorted keys: "backlinks" comes first, and lines are indented.
    EXPECT_TRUE(bytes->startsWith("{\n  \"backlinks\"")) << bytes->toStdString();
    auto back = Note::decodePayload(*bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, p);
}

TEST(NoteKivoPayloadJSON, EveryKeyIsRequiredAndTyped) {
    auto bytes = Note::encodePayload(sampleNote());
    ASSERT_TRUE(bytes);
    const json good = json::parse(bytes->toStdString());
    struct Row {
        std::vector<std::string> path;
        json replacement; // discarded: the key is removed
        bool remove;
    };
    const std::vector<Row> rows = {
        {{"schemaVersion"}, nullptr, true},
        {{"meta"}, nullptr, true},
        {{"frontmatter"}, nullptr, true},
        {{"body"}, nullptr, true},
        {{"backlinks"}, nullptr, true},
        {{"meta", "workspaceId"}, nullptr, true},
        {{"meta", "noteLogicalId"}, nullptr, true},
        {{"meta", "canonicalRefPath"}, nullptr, true},
        {{"meta", "title"}, nullptr, true},
        {{"meta", "createdAtMs"}, nullptr, true},
        {{"meta", "updatedAtMs"}, nullptr, true},
        {{"frontmatter", "tags"}, nullptr, true},
        {{"frontmatter", "attrs"}, nullptr, true},
        {{"body"}, 5, false},
        {{"backlinks"}, "x", false},
        {{"meta", "createdAtMs"}, "1000", false},
        {{"frontmatter", "attrs"}, json::array(), false},
        {{"frontmatter", "attrs", "status"}, 1, false},
        {{"frontmatter", "tags"}, json::array({1}), false},
        {{"meta", "title"}, nullptr, false},
    };
    for (const Row& row : rows) {
        json j = good;
        json* parent = &j;
        for (std::size_t i = 0; i + 1 < row.path.size(); ++i)
            parent = &(*parent)[row.path[i]];
        if (row.remove)
            parent->erase(row.path.back());
        else
            (*parent)[row.path.back()] = row.replacement;
        auto decoded = Note::decodePayload(QByteArray::fromStdString(j.dump()));
        ASSERT_FALSE(decoded) << row.path.back();
        EXPECT_NE(std::get_if<JSONError>(&decoded.error().cause), nullptr) << decoded.error();
    }
    json extra = good;
    extra["unknown"] = 1;
    extra["meta"]["more"] = true;
    EXPECT_TRUE(Note::decodePayload(QByteArray::fromStdString(extra.dump())));
    EXPECT_FALSE(Note::decodePayload("not json"));
    EXPECT_FALSE(Note::decodePayload(""));
}

// ------------------------------------------------------------ note Markdown

TEST(NoteKivoMarkdown, BuildsTheFrontMatterThenTheBody) {
    struct Row {
        QStringList tags;
        QString body;
        QString markdown;
    };
    const std::vector<Row> rows = {
        {{"a", "b"}, "\n\nHello\n", "---\ntags: [\"a\", \"b\"]\n---\n\nHello"},
        {{}, "\n\nHello\n", "Hello"},
        {{}, "\r\n  Hello\t\n", "  Hello\t"},
        {{"x y"}, "", "---\ntags: [\"x y\"]\n---\n\n"},
        {{"q\"uote"}, "B", "---\ntags: [\"q\"uote\"]\n---\n\nB"},
    };
    for (const Row& row : rows) {
        NoteKivoPayload p = sampleNote();
        p.frontmatter.tags = row.tags;
        p.body = row.body;
        EXPECT_EQ(Note::buildMarkdownFromDoc(p), row.markdown) << row.body.toStdString();
    }
}

TEST(NoteKivoMarkdown, AppliesTagsBodyAndTitleFromTheText) {
    struct Row {
        QString markdown;
        QString fallback;
        QStringList tags;
        QString body;
        QString title;
    };
    const std::vector<Row> rows = {
        {"---\ntags: [a, 'b']\n---\n\nHello", "My/Note", {"a", "b"}, "\nHello", "My-Note"},
        {"---\ntags: a, b\n---\nBody", "T", {}, "Body", "T"},
        {"---\ntags: [a]\nno closing line", "T", {}, "---\ntags: [a]\nno closing line", "T"},
        {"---\ntags: [a]\ntitle: Kept\n---", "T", {"a"}, "---\ntags: [a]\ntitle: Kept\n---", "T"},
        {"---\ntags: [a]\n---\n  \n", "T", {"a"}, "---\ntags: [a]\n---\n  \n", "T"},
        {"Plain text", "", {}, "Plain text", "Untitled"},
        {"Plain", "   ", {}, "Plain", "untitled"},
        {"---\ntitle: Ignored\n---\nBody", "File", {}, "Body", "File"},
    };
    for (const Row& row : rows) {
        NoteKivoPayload p = sampleNote();
        p.frontmatter.attrs = {{"k", "v"}};
        const NoteKivoPayload before = p;
        Note::applyMarkdownToDoc(row.markdown, row.fallback, p);
        SCOPED_TRACE(row.markdown.toStdString());
        EXPECT_EQ(p.frontmatter.tags, row.tags);
        EXPECT_TRUE(p.frontmatter.attrs.empty());
        EXPECT_EQ(p.body, row.body);
        EXPECT_EQ(p.meta.title, row.title);
        EXPECT_GT(p.meta.updatedAtMs, before.meta.updatedAtMs);
        EXPECT_EQ(p.meta.noteLogicalId, before.meta.noteLogicalId);
        EXPECT_EQ(p.meta.createdAtMs, before.meta.createdAtMs);
        EXPECT_EQ(p.backlinks, before.backlinks);
    }
}

TEST(NoteKivoMarkdown, ABodyThatOpensWithAnotherBlockKeepsTheNotesFrontMatter) {
    NoteKivoPayload p = sampleNote();
    Note::applyMarkdownToDoc("---\ntags: [a]\n---\n---\nfoo: 1\n---", "T", p);
    EXPECT_EQ(p.body, "---\nfoo: 1\n---");
    EXPECT_EQ(Note::buildMarkdownFromDoc(p), "---\ntags: [\"a\"]\n---\n\n---\nfoo: 1\n---");
}

// A note that is only a front matter block keeps the block as its body. The
// file written from the payload on another device holds that block once,
// and writing the file back changes nothing further, however often the
// devices exchange it.
TEST(NoteKivoMarkdown, AFrontMatterOnlyNoteIsWrittenOnceOnEveryDevice) {
    const QString original = "---\ntags: [a, b]\ntitle: Plan\n---\n";
    KivoDoc deviceA;
    KivoDoc deviceB;
    NoteKivoPayload onA = Note::bootstrapNoteRoot("ws", "n", "Plan.md", "Plan");
    Note::applyMarkdownToDoc(original, "Plan", onA);
    auto first = Note::writeAndExportUpdate(deviceA, onA, nullptr);
    ASSERT_TRUE(first) << first.error();
    importAll(deviceB, first->updateBytes);

    std::shared_ptr<kivo::ffi::VersionVector> sentA = first->newVv;
    std::shared_ptr<kivo::ffi::VersionVector> sentB;
    QString fileOnB;
    for (int round = 0; round < 3; ++round) {
        // B writes the note file from its document, then reads it back in.
        auto payloadB = Note::readPayload(deviceB);
        ASSERT_TRUE(payloadB) << payloadB.error();
        fileOnB = Note::buildMarkdownFromDoc(*payloadB);
        EXPECT_EQ(fileOnB, "---\ntags: [a, b]\ntitle: Plan\n---") << "round " << round;
        EXPECT_EQ(fileOnB.count(QStringLiteral("---")), 2);
        Note::applyMarkdownToDoc(fileOnB, "Plan", *payloadB);
        EXPECT_EQ(payloadB->frontmatter.tags, (QStringList{"a", "b"}));
        auto fromB = Note::writeAndExportUpdate(deviceB, *payloadB, sentB.get());
        ASSERT_TRUE(fromB) << fromB.error();
        sentB = fromB->newVv;
        importAll(deviceA, fromB->updateBytes);

        // A does the same with what it received.
        auto payloadA = Note::readPayload(deviceA);
        ASSERT_TRUE(payloadA) << payloadA.error();
        const QString fileOnA = Note::buildMarkdownFromDoc(*payloadA);
        EXPECT_EQ(fileOnA, fileOnB);
        Note::applyMarkdownToDoc(fileOnA, "Plan", *payloadA);
        auto fromA = Note::writeAndExportUpdate(deviceA, *payloadA, sentA.get());
        ASSERT_TRUE(fromA) << fromA.error();
        sentA = fromA->newVv;
        importAll(deviceB, fromA->updateBytes);
    }
    auto finalA = Note::readPayload(deviceA);
    auto finalB = Note::readPayload(deviceB);
    ASSERT_TRUE(finalA && finalB);
    EXPECT_EQ(finalA->body, finalB->body);
    EXPECT_EQ(finalA->body.count(QStringLiteral("tags:")), 1);
}

// --------------------------------------------------------- note documents

TEST(NoteKivoDocument, WritesTheLayoutAndReadsItBack) {
    NoteKivoPayload p = sampleNote();
    p.frontmatter.tags = {" b", "a", "", "a", "b "};
    p.frontmatter.attrs = {{"status", "draft"}, {"  ", "blank key"}};
    p.backlinks = {"z.md", " a.md"};
    const KivoDoc doc;
    ASSERT_TRUE(Note::writePayload(doc, nullptr, p));

    auto meta = KivoDocAccess::rootMapEntries(doc, Note::metaMapId);
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta, (KivoValue::Map{{"schemaVersion", KivoValue(std::int64_t{2})},
                                     {"workspaceId", KivoValue("ws")},
                                     {"noteLogicalId", KivoValue("note-1")},
                                     {"canonicalRefPath", KivoValue("Projects/Idea.md")},
                                     {"title", KivoValue("Idea")},
                                     {"createdAtMs", KivoValue(std::int64_t{1000})},
                                     {"updatedAtMs", KivoValue(std::int64_t{2000})}}));
    auto tags = KivoDocAccess::rootMapEntries(doc, Note::tagsMapId);
    ASSERT_TRUE(tags);
    EXPECT_EQ(*tags, (KivoValue::Map{{"a", KivoValue(true)}, {"b", KivoValue(true)}}));
    auto attrs = KivoDocAccess::rootMapEntries(doc, Note::attrsMapId);
    ASSERT_TRUE(attrs);
    EXPECT_EQ(*attrs, (KivoValue::Map{{"status", KivoValue("draft")}}));
    auto backlinks = KivoDocAccess::rootMapEntries(doc, Note::backlinksMapId);
    ASSERT_TRUE(backlinks);
    EXPECT_EQ(*backlinks, (KivoValue::Map{{"a.md", KivoValue(true)}, {"z.md", KivoValue(true)}}));
    auto body = doc.get_text(Note::markdownTextId);
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)->to_string().value_or(""), "Hello\n\nWorld");

    auto read = Note::readPayload(doc);
    ASSERT_TRUE(read) << read.error();
    NoteKivoPayload expected = p;
    expected.frontmatter.tags = {"a", "b"};
    expected.frontmatter.attrs = {{"status", "draft"}};
    expected.backlinks = {"a.md", "z.md"};
    EXPECT_EQ(*read, expected);

    // Through the snapshot bytes the same.
    auto snapshot = Note::encodeKivoSnapshot(p);
    ASSERT_TRUE(snapshot);
    auto fromBytes = Note::decodePayloadFromAnyBytes(*snapshot);
    ASSERT_TRUE(fromBytes) << fromBytes.error();
    EXPECT_EQ(*fromBytes, expected);
}

TEST(NoteKivoDocument, ReadsTolerantlyButNeedsItsMetaAndVersion) {
    {
        const KivoDoc empty;
        auto read = Note::readPayload(empty);
        ASSERT_FALSE(read);
        ASSERT_NE(read.error().schemaError(), nullptr);
        EXPECT_EQ(*read.error().schemaError(),
                  (KivoSchemaError{"NoteKivoAdapter", 1, "Note Kivo doc missing vorn-note-meta container"}));
    }
    {
        const KivoDoc doc;
        setMeta(doc, Note::metaMapId, "schemaVersion", KivoValue(std::int64_t{3}));
        auto read = Note::readPayload(doc);
        ASSERT_FALSE(read);
        EXPECT_EQ(*read.error().schemaError(),
                  (KivoSchemaError{"NoteKivoAdapter", 3, "Unsupported note schemaVersion: 3"}));
        EXPECT_EQ(read.error().description(), "Unsupported note schemaVersion: 3");
    }
    {
        // A version of another kind is ignored, mistyped fields read as defaults.
        const KivoDoc doc;
        setMeta(doc, Note::metaMapId, "schemaVersion", KivoValue("2"));
        setMeta(doc, Note::metaMapId, "title", KivoValue(std::int64_t{7}));
        setMeta(doc, Note::metaMapId, "createdAtMs", KivoValue(1.5));
        setMeta(doc, Note::attrsMapId, "n", KivoValue(std::int64_t{1}));
        setMeta(doc, Note::attrsMapId, "s", KivoValue("v"));
        setMeta(doc, Note::tagsMapId, "t", KivoValue("not a bool"));
        const std::int64_t before = notePayloadNowMs();
        auto read = Note::readPayload(doc);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->schemaVersion, 2);
        EXPECT_EQ(read->meta.workspaceId, "local");
        EXPECT_EQ(read->meta.title, "");
        EXPECT_GE(read->meta.createdAtMs, before);
        EXPECT_GE(read->meta.updatedAtMs, before);
        EXPECT_EQ(read->frontmatter.attrs, (std::map<QString, QString>{{"s", "v"}}));
        EXPECT_EQ(read->frontmatter.tags, QStringList{"t"});
    }
}

TEST(NoteKivoDocument, OutsideBytesGiveTheEnginesErrorNeverACrash) {
    auto good = Note::encodeKivoSnapshot(sampleNote());
    ASSERT_TRUE(good);
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("garbage"), QByteArray(64, '\0'), good->left(30)}) {
        auto read = Note::decodePayloadFromAnyBytes(bad);
        ASSERT_FALSE(read);
        EXPECT_NE(std::get_if<kivo::ffi::Error>(&read.error().cause), nullptr) << read.error();
        auto merged = Note::mergeForRemoteApply(*good, bad + "x");
        EXPECT_FALSE(merged);
    }
    // Damaged snapshots, updates and index snapshots: a payload or an error.
    const KivoDoc live;
    auto update = Note::writeAndExportUpdate(live, sampleNote(), nullptr);
    auto index = Index::encodeSnapshot(sampleIndex());
    ASSERT_TRUE(update && index);
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    for (int i = 0; i < 300; ++i) {
        const QByteArray& source = i % 3 == 0 ? *good : i % 3 == 1 ? update->updateBytes : *index;
        QByteArray mutant = source;
        for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
            mutant[static_cast<qsizetype>(rng() % mutant.size())] = static_cast<char>(rng());
        if (i % 3 == 2) {
            (void)Index::decodePayload(mutant);
            continue;
        }
        auto read = Note::decodePayloadFromAnyBytes(mutant);
        if (read) {
            EXPECT_TRUE(Note::encodeKivoSnapshot(*read)) << "seed " << seed;
        }
    }
    // An absent snapshot and an empty blob: the snapshot of an empty document.
    auto empty = Note::mergeForRemoteApply(std::nullopt, QByteArray());
    ASSERT_TRUE(empty) << empty.error();
    auto read = Note::decodePayloadFromAnyBytes(*empty);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().schemaError()->code, 1);
}

TEST(NoteKivoDocument, RewritesOnlyWhatChanged) {
    const KivoDoc doc;
    const NoteKivoPayload p = sampleNote();
    auto first = Note::writeAndExportUpdate(doc, p, nullptr);
    ASSERT_TRUE(first) << first.error();
    const std::int64_t ops = opCount(doc);

    // The same payload again: no operation at all.
    auto same = Note::writeAndExportUpdate(doc, p, first->newVv.get());
    ASSERT_TRUE(same);
    EXPECT_EQ(opCount(doc), ops);
    EXPECT_TRUE(same->newVv->eq(*first->newVv));

    // One tag and the title: one insert each; a removed backlink: one delete.
    NoteKivoPayload next = p;
    next.frontmatter.tags.push_back("c");
    next.meta.title = "Renamed";
    next.backlinks.clear();
    auto changed = Note::writeAndExportUpdate(doc, next, same->newVv.get());
    ASSERT_TRUE(changed);
    EXPECT_EQ(opCount(doc), ops + 3);

    // The update alone brings a copy of the first state up to date.
    const KivoDoc copy;
    importAll(copy, first->snapshotBytes);
    importAll(copy, changed->updateBytes);
    auto read = Note::readPayload(copy);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->meta.title, "Renamed");
    EXPECT_EQ(read->frontmatter.tags, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(read->backlinks.isEmpty());
    // An unreadable document counts as new: every field is written.
    const KivoDoc other;
    setMeta(other, Note::metaMapId, "schemaVersion", KivoValue(std::int64_t{9}));
    ASSERT_TRUE(Note::writeAndExportUpdate(other, p, nullptr));
    auto overwritten = Note::readPayload(other);
    ASSERT_TRUE(overwritten) << overwritten.error();
    EXPECT_EQ(overwritten->meta.title, "Idea");
}

// Bodies around the 64 KiB switch between the character and the line diff.
QString linesOfBytes(qsizetype bytes) {
    QString out;
    for (int i = 0; out.size() < bytes; ++i)
        out += QStringLiteral("line %1 of the note, with some words\n").arg(i, 5, 10, QLatin1Char('0'));
    out.truncate(bytes);
    return out;
}

TEST(NoteKivoDocument, LargeBodiesAroundTheLineDiffSwitchStayExact) {
    const QString big = linesOfBytes(70000);
    QString bigEdited = big;
    bigEdited.replace(QStringLiteral("line 00100"), QStringLiteral("LINE 100"));
    QString justBelow = linesOfBytes(65535);
    QString justBelowEdited = justBelow;
    justBelowEdited[30000] = u'#';
    struct Row {
        QString before;
        QString after;
    };
    const std::vector<Row> rows = {
        {big.left(40), big}, {big, big.left(40)}, {justBelow, justBelowEdited}, {big, bigEdited}};
    for (const Row& row : rows) {
        const KivoDoc doc;
        NoteKivoPayload p = sampleNote();
        p.body = row.before;
        ASSERT_TRUE(Note::writePayload(doc, nullptr, p));
        NoteKivoPayload next = p;
        next.body = row.after;
        ASSERT_TRUE(Note::writePayload(doc, &p, next));
        auto read = Note::readPayload(doc);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->body, next.body) << row.before.size() << " -> " << row.after.size();
    }
}

TEST(NoteKivoPayloadMerge, MergesFieldByField) {
    NoteKivoPayload base = sampleNote();
    base.frontmatter.tags = {"x", " y"};
    base.meta.workspaceId = " ";
    NoteKivoPayload incoming = sampleNote();
    incoming.meta.workspaceId = "other";
    incoming.meta.noteLogicalId = "ignored";
    incoming.meta.title = "Incoming";
    incoming.meta.createdAtMs = 500;
    incoming.frontmatter.tags = {"y", "z", ""};
    incoming.frontmatter.attrs = {{"status", "done"}, {" ", "blank"}, {"new", "1"}};
    incoming.body = "never taken";
    incoming.backlinks = {"Other.md", "B.md"};

    NoteKivoPayload m = Note::mergeIncrementalPayload(base, incoming);
    EXPECT_EQ(m.meta.workspaceId, "other");
    EXPECT_EQ(m.meta.noteLogicalId, "note-1");
    EXPECT_EQ(m.meta.title, "Incoming"); // equal updatedAtMs: the tie goes to incoming
    EXPECT_EQ(m.meta.createdAtMs, 500);
    EXPECT_EQ(m.frontmatter.tags, (QStringList{"x", "y", "z"}));
    EXPECT_EQ(m.frontmatter.attrs, (std::map<QString, QString>{{"status", "done"}, {"new", "1"}}));
    EXPECT_EQ(m.body, base.body);
    EXPECT_EQ(m.backlinks, (QStringList{"Other.md", "B.md"}));

    incoming.meta.updatedAtMs = base.meta.updatedAtMs - 1;
    EXPECT_EQ(Note::mergeIncrementalPayload(base, incoming).meta.title, "Idea");
    incoming.meta.updatedAtMs = base.meta.updatedAtMs + 1;
    incoming.meta.title = "  ";
    m = Note::mergeIncrementalPayload(base, incoming);
    EXPECT_EQ(m.meta.title, "Idea");
    EXPECT_EQ(m.meta.updatedAtMs, base.meta.updatedAtMs + 1);
}

TEST(NoteKivoPayloadMerge, FingerprintsAndCanonicalEquality) {
    NoteKivoPayload p = sampleNote();
    p.body = QString::fromUtf8("e\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    EXPECT_EQ(Note::frontierString(p), "stub:2000:3");
    NoteKivoPayload composed = p;
    composed.body = QString::fromUtf8("\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    EXPECT_EQ(p, composed);
    composed.frontmatter.tags = {QString::fromUtf8("\xC3\xA9")};
    p.frontmatter.tags = {QString::fromUtf8("e\xCC\x81")};
    EXPECT_EQ(p, composed);
    // Sets read back sorted by scalar value: U+E000 before U+1F600.
    const KivoDoc doc;
    p.frontmatter.tags = {QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEE\x80\x80"), "a"};
    ASSERT_TRUE(Note::writePayload(doc, nullptr, p));
    auto read = Note::readPayload(doc);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->frontmatter.tags,
              (QStringList{"a", QString::fromUtf8("\xEE\x80\x80"), QString::fromUtf8("\xF0\x9F\x98\x80")}));
}

// Two devices editing one note at the same time converge once they have
// each other's updates, whatever the order of delivery.
TEST(NoteKivoConvergence, ConcurrentEditsConverge) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 8; ++trial) {
        auto start = Note::encodeKivoSnapshot(sampleNote());
        ASSERT_TRUE(start);
        struct Device {
            KivoDoc doc;
            std::shared_ptr<kivo::ffi::VersionVector> sent;
            std::vector<QByteArray> inbox;
        };
        Device devices[2];
        for (Device& d : devices) {
            importAll(d.doc, *start);
            auto vv = d.doc.state_vv();
            ASSERT_TRUE(vv);
            d.sent = *vv;
        }
        for (int step = 0; step < 40; ++step) {
            const int who = static_cast<int>(rng() % 2);
            Device& d = devices[who];
            if (!d.inbox.empty() && rng() % 3 == 0) {
                std::shuffle(d.inbox.begin(), d.inbox.end(), rng);
                for (const QByteArray& u : d.inbox)
                    importAll(d.doc, u);
                d.inbox.clear();
                continue;
            }
            auto p = Note::readPayload(d.doc);
            ASSERT_TRUE(p) << p.error() << " seed " << seed;
            const QString letter(QChar(u'a' + static_cast<char16_t>(rng() % 26)));
            switch (rng() % 5) {
            case 0: {
                const qsizetype at =
                    p->body.isEmpty() ? 0 : static_cast<qsizetype>(rng() % (p->body.size() + 1));
                p->body.insert(at, letter);
                break;
            }
            case 1:
                if (!p->body.isEmpty())
                    p->body.remove(static_cast<qsizetype>(rng() % p->body.size()), 1);
                break;
            case 2:
                if (rng() % 2 && !p->frontmatter.tags.isEmpty())
                    p->frontmatter.tags.removeAt(static_cast<qsizetype>(rng() % p->frontmatter.tags.size()));
                else
                    p->frontmatter.tags.push_back(letter);
                break;
            case 3:
                p->frontmatter.attrs[letter] = QString::number(step);
                break;
            default:
                p->meta.title = "Title " + letter;
                p->meta.updatedAtMs += 1;
                break;
            }
            auto update = Note::writeAndExportUpdate(d.doc, *p, d.sent.get());
            ASSERT_TRUE(update) << update.error() << " seed " << seed;
            d.sent = update->newVv;
            devices[1 - who].inbox.push_back(update->updateBytes);
        }
        for (Device& d : devices) {
            for (const QByteArray& u : d.inbox)
                importAll(d.doc, u);
        }
        auto a = Note::readPayload(devices[0].doc);
        auto b = Note::readPayload(devices[1].doc);
        ASSERT_TRUE(a && b) << "seed " << seed;
        EXPECT_EQ(*a, *b) << "seed " << seed << " trial " << trial;
    }
}

// ---------------------------------------------------------- workspace index

TEST(WorkspaceIndexPayloadJSON, EntriesAndPayloadRoundTrip) {
    const WorkspaceIndexPayload p = sampleIndex();
    auto entry = JSONCodingService().encoder().encode(p.notes.at("n1"));
    ASSERT_TRUE(entry);
    // The shared writer's layout: sorted keys, " : ", solidus escaped.
    EXPECT_EQ(
        *entry,
        "{\n  \"canonicalPath\" : \"Notes\\/A.md\",\n  \"deleted\" : false,\n  \"lastUpdatedMs\" : 20,\n"
        "  \"logicalId\" : \"n1\",\n  \"title\" : \"A\"\n}");
    auto text = JSONCodingService().encoder().encode(p);
    ASSERT_TRUE(text);
    auto back = JSONCodingService().decoder().decode<WorkspaceIndexPayload>(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, p);
    json j = json::parse(*text);
    for (const char* key : {"schemaVersion", "canvases", "notes", "pathAliases"}) {
        json missing = j;
        missing.erase(key);
        EXPECT_FALSE(JSONCodingService().decoder().decode<WorkspaceIndexPayload>(missing.dump())) << key;
    }
    for (const char* key : {"canonicalPath", "deleted", "lastUpdatedMs", "logicalId", "title"}) {
        json missing = j;
        missing["notes"]["n1"].erase(key);
        EXPECT_FALSE(JSONCodingService().decoder().decode<WorkspaceIndexPayload>(missing.dump())) << key;
    }
}

TEST(WorkspaceIndexDocument, WritesTheLayoutAndReadsItBack) {
    const WorkspaceIndexPayload p = sampleIndex();
    const KivoDoc doc;
    ASSERT_TRUE(Index::writePayload(doc, nullptr, p));
    auto meta = KivoDocAccess::rootMapEntries(doc, Index::metaMapId);
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta, (KivoValue::Map{{"schemaVersion", KivoValue(std::int64_t{1})}}));
    auto aliases = KivoDocAccess::rootMapEntries(doc, Index::aliasesMapId);
    ASSERT_TRUE(aliases);
    EXPECT_EQ(*aliases, (KivoValue::Map{{"Old.md", KivoValue("Notes/A.md")}}));
    auto notes = KivoDocAccess::rootMapEntries(doc, Index::notesMapId);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 2u);
    const auto* stored = notes->at("n2").as<std::string>();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(json::parse(*stored), json::parse(R"({"canonicalPath": "Notes/B.md", "deleted": true,
        "lastUpdatedMs": 30, "logicalId": "n2", "title": "B"})"));

    auto read = Index::decode(doc);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, p);
    auto snapshot = Index::encodeSnapshot(p);
    ASSERT_TRUE(snapshot);
    auto fromBytes = Index::decodePayload(*snapshot);
    ASSERT_TRUE(fromBytes) << fromBytes.error();
    EXPECT_EQ(*fromBytes, p);
    EXPECT_EQ(Index::frontierString(p), "stub:1:2:1");
    EXPECT_EQ(Index::frontierString(Index::bootstrapIndexRoot()), "stub:0:0:0");
}

TEST(WorkspaceIndexDocument, ReadsEmptyDocumentsAndRefusesBadOnes) {
    {
        const KivoDoc empty;
        auto read = Index::decode(empty);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, WorkspaceIndexPayload::empty());
    }
    {
        const KivoDoc doc;
        setMeta(doc, Index::metaMapId, "schemaVersion", KivoValue(std::int64_t{2}));
        auto read = Index::decode(doc);
        ASSERT_FALSE(read);
        EXPECT_EQ(*read.error().schemaError(),
                  (KivoSchemaError{"WorkspaceIndexKivoAdapter", 3,
                                   "Unsupported workspace-index schemaVersion: 2"}));
    }
    {
        // Stored under the key, whatever id the text names; non-strings skipped.
        const KivoDoc doc;
        setMeta(
            doc, Index::notesMapId, "k",
            KivoValue(
                R"({"canonicalPath":"p.md","deleted":false,"lastUpdatedMs":1,"logicalId":"other","title":"t"})"));
        setMeta(doc, Index::notesMapId, "skipped", KivoValue(std::int64_t{5}));
        setMeta(doc, Index::aliasesMapId, "a", KivoValue(true));
        auto read = Index::decode(doc);
        ASSERT_TRUE(read) << read.error();
        ASSERT_EQ(read->notes.size(), 1u);
        EXPECT_EQ(read->notes.at("k").logicalId, "other");
        EXPECT_TRUE(read->pathAliases.empty());
        // A string that is not an entry fails the whole read with the decoder's error.
        setMeta(doc, Index::notesMapId, "bad", KivoValue("{\"logicalId\": 1}"));
        auto bad = Index::decode(doc);
        ASSERT_FALSE(bad);
        EXPECT_NE(std::get_if<JSONError>(&bad.error().cause), nullptr) << bad.error();
    }
    for (const QByteArray& bytes : {QByteArray(), QByteArray("xyz"), QByteArray(100, '\x7f')}) {
        auto read = Index::decodePayload(bytes);
        ASSERT_FALSE(read);
        EXPECT_NE(std::get_if<kivo::ffi::Error>(&read.error().cause), nullptr);
    }
    // The incoming blob is always imported: an empty one fails.
    auto snapshot = Index::encodeSnapshot(sampleIndex());
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(Index::mergeForRemoteApply(*snapshot, QByteArray()));
    auto merged = Index::mergeForRemoteApply(std::nullopt, *snapshot);
    ASSERT_TRUE(merged) << merged.error();
    auto read = Index::decodePayload(*merged);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, sampleIndex());
}

TEST(WorkspaceIndexDocument, RewritingSetsOnlyTheChangedEntry) {
    const KivoDoc doc;
    WorkspaceIndexPayload p = sampleIndex();
    auto first = Index::writeAndExportUpdate(doc, p, nullptr);
    ASSERT_TRUE(first) << first.error();
    const std::int64_t ops = opCount(doc);
    Index::upsertNoteEntry("n1", "Notes/A.md", "A", true, p);
    auto second = Index::writeAndExportUpdate(doc, p, first->newVv.get());
    ASSERT_TRUE(second);
    EXPECT_EQ(opCount(doc), ops + 1);
    // Dropping an entry from the payload leaves it in the document.
    p.notes.erase("n2");
    ASSERT_TRUE(Index::writeAndExportUpdate(doc, p, second->newVv.get()));
    auto read = Index::decode(doc);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->notes.contains("n2"));
    EXPECT_TRUE(read->notes.at("n1").deleted);
}

TEST(WorkspaceIndexPayloadEdits, UpsertsReplaceAndStamp) {
    WorkspaceIndexPayload p = Index::bootstrapIndexRoot();
    const std::int64_t before = notePayloadNowMs();
    Index::upsertCanvasEntry("c", "One.json", "One", false, p);
    Index::upsertCanvasEntry("c", "Two.json", "Two", false, p);
    ASSERT_EQ(p.canvases.size(), 1u);
    EXPECT_EQ(p.canvases.at("c").canonicalPath, "Two.json");
    EXPECT_GE(p.canvases.at("c").lastUpdatedMs, before);
    Index::upsertPathAlias("a", "b", p);
    Index::upsertPathAlias("a", "c", p);
    EXPECT_EQ(p.pathAliases, (std::map<QString, QString>{{"a", "c"}}));
}

TEST(WorkspaceIndexPayloadEdits, MergingFollowsIdsAndPaths) {
    WorkspaceIndexPayload base = Index::bootstrapIndexRoot();
    base.notes["same"] = {"same", "A.md", "Base title", false, 1};
    base.notes["moved"] = {"moved", "Old.md", "M", false, 1};
    base.notes["gone"] = {"gone", "Gone.md", "G", true, 1};
    base.notes["live"] = {"live", "Taken.md", "L", false, 1};
    base.notes["dead"] = {"dead", "Free.md", "D", true, 1};
    base.pathAliases["x"] = "y";
    WorkspaceIndexPayload incoming = Index::bootstrapIndexRoot();
    incoming.schemaVersion = 9;
    incoming.notes["same"] = {"same", "A.md", "Other title", false, 99};
    incoming.notes["moved"] = {"moved", "New.md", "M", false, 2};
    incoming.notes["gone"] = {"gone", "Gone.md", "G", false, 2};
    incoming.notes["deletedIncoming"] = {"deletedIncoming", "Z.md", "Z", true, 2};
    incoming.notes["live"] = {"live", "Taken.md", "L", true, 5};
    incoming.notes["dup"] = {"dup", "Taken.md", "Dup", false, 2};
    incoming.notes["reuse"] = {"reuse", "Free.md", "R", false, 2};
    incoming.pathAliases["p"] = "q";

    const WorkspaceIndexPayload m = Index::merging(incoming, base);
    EXPECT_EQ(m.schemaVersion, 1);
    EXPECT_EQ(m.pathAliases, base.pathAliases);
    EXPECT_EQ(m.notes.at("same"), base.notes.at("same"));
    EXPECT_EQ(m.notes.at("moved"), incoming.notes.at("moved"));
    EXPECT_EQ(m.notes.at("gone"), incoming.notes.at("gone"));
    EXPECT_FALSE(m.notes.at("live").deleted);
    EXPECT_FALSE(m.notes.contains("deletedIncoming"));
    EXPECT_FALSE(m.notes.contains("dup"));
    EXPECT_EQ(m.notes.at("reuse"), incoming.notes.at("reuse"));
    // Nothing new: the merge equals its base.
    EXPECT_EQ(Index::merging(base, base), base);
}

// Two devices changing the index at once converge once updates are exchanged.
TEST(WorkspaceIndexConvergence, ConcurrentUpsertsConverge) {
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 8; ++trial) {
        auto start = Index::encodeSnapshot(sampleIndex());
        ASSERT_TRUE(start);
        KivoDoc docs[2];
        std::shared_ptr<kivo::ffi::VersionVector> sent[2];
        std::vector<QByteArray> inbox[2];
        for (int i = 0; i < 2; ++i) {
            importAll(docs[i], *start);
            sent[i] = *docs[i].state_vv();
        }
        for (int step = 0; step < 30; ++step) {
            const int who = static_cast<int>(rng() % 2);
            if (!inbox[who].empty() && rng() % 3 == 0) {
                for (const QByteArray& u : inbox[who])
                    importAll(docs[who], u);
                inbox[who].clear();
                continue;
            }
            auto p = Index::decode(docs[who]);
            ASSERT_TRUE(p) << p.error() << " seed " << seed;
            const QString id = QString::number(rng() % 6);
            switch (rng() % 3) {
            case 0:
                Index::upsertNoteEntry(id, id + ".md", "N" + id, rng() % 4 == 0, *p);
                break;
            case 1:
                Index::upsertCanvasEntry(id, id + ".json", "C" + id, false, *p);
                break;
            default:
                Index::upsertPathAlias(id + ".old", id + ".new" + QString::number(step), *p);
                break;
            }
            auto update = Index::writeAndExportUpdate(docs[who], *p, sent[who].get());
            ASSERT_TRUE(update) << update.error();
            sent[who] = update->newVv;
            inbox[1 - who].push_back(update->updateBytes);
        }
        for (int i = 0; i < 2; ++i) {
            for (const QByteArray& u : inbox[i])
                importAll(docs[i], u);
        }
        auto a = Index::decode(docs[0]);
        auto b = Index::decode(docs[1]);
        ASSERT_TRUE(a && b) << "seed " << seed;
        EXPECT_EQ(*a, *b) << "seed " << seed << " trial " << trial;
    }
}

} // namespace
} // namespace vorn
