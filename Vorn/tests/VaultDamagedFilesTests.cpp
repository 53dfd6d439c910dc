// Opening and using a Vault whose files are damaged: the workspace index,
// the sidecar records, notes that are not UTF-8 and canvases. Each damaged
// input is read in a forked child with a time limit, and every file there
// was before is checked afterwards, byte for byte.

#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "VornCore/Document/DocumentIdentity.h"

#include "ForkedRunTestSupport.h"
#include "VaultManagerFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using namespace vorn;
using namespace vorn::testing;

namespace {

constexpr int kNotes = 20;

QString noteName(int i) {
    return QStringLiteral("note %1.md").arg(i, 2, 10, QLatin1Char('0'));
}

// A Vault of twenty notes opened once, so its index holds twenty identities.
class DamagedIndexTest : public VaultManagerFixture {
protected:
    void SetUp() override {
        for (int i = 0; i < kNotes; ++i)
            writeFile(vaultFile(noteName(i)),
                      QStringLiteral("# Note %1\n\nits own text %1\n").arg(i).toUtf8());
        openOrFail();
        indexFile = manager->sidecar()->indexURL().toLocalFile();
        for (int i = 0; i < kNotes; ++i)
            identities[noteName(i)] = index->uuid(noteName(i)).value();
        manager->reset();
        index->flushPendingSave();
        original = readFile(indexFile);
        ASSERT_EQ(QJsonDocument::fromJson(original).object()["entries"].toArray().size(), kNotes);
    }

    // The index file with the entry of one note changed by `damage`.
    QByteArray withDamagedEntry(const QString& note,
                                const std::function<QJsonValue(QJsonObject)>& damage) const {
        QJsonObject root = QJsonDocument::fromJson(original).object();
        QJsonArray entries = root["entries"].toArray();
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].toObject()["path"].toString() == note)
                entries[i] = damage(entries[i].toObject());
        root["entries"] = entries;
        return QJsonDocument(root).toJson();
    }

    QByteArray withSchema(int schema) const {
        QJsonObject root = QJsonDocument::fromJson(original).object();
        root["schemaVersion"] = schema;
        return QJsonDocument(root).toJson();
    }

    // Opens the Vault again with a fresh index over the same store, in the child.
    std::string reopen() {
        index = std::make_unique<WorkspaceIndex>(folder.url("store"));
        manager = std::make_unique<VaultManager>(*index);
        auto opened = open();
        if (!opened)
            return "the Vault did not open: " + opened.error().errorDescription().toStdString();
        index->flushPendingSave();
        return {};
    }

    // The notes whose identity the opening kept, as "name" lines of those it did not.
    std::string lostIdentities(const std::set<QString>& allowed) const {
        std::string lost;
        for (const auto& [name, identity] : identities)
            if (!allowed.contains(name) && index->uuid(name) != identity)
                lost += "identity lost: " + name.toStdString() + "\n";
        return lost;
    }

    std::map<QString, QUuid> identities;
    QString indexFile;
    QByteArray original;
};

// The copies of a damaged index kept beside it.
QStringList damagedCopies(const QString& indexFile) {
    const QFileInfo info(indexFile);
    return info.dir().entryList({info.fileName() + ".damaged-*"}, QDir::Files | QDir::Hidden);
}

} // namespace

// One bad entry costs that entry only: the other identities are kept, the
// bad one is logged, and the damaged file is kept as a copy before it is
// rewritten. Damage to the file's frame costs the loaded identities but
// still keeps the file.
TEST_F(DamagedIndexTest, ADamagedIndexKeepsWhatItCanAndACopyOfItself) {
    const QString victim = noteName(7);
    struct Row {
        const char* name;
        QByteArray stored;
        bool entriesSurvive;
    };
    const std::vector<Row> rows = {
        {"an unknown kind",
         withDamagedEntry(victim,
                          [](QJsonObject e) {
                              e["kind"] = "picture";
                              return e;
                          }),
         true},
        {"a missing key",
         withDamagedEntry(victim,
                          [](QJsonObject e) {
                              e.remove("contentHash");
                              return e;
                          }),
         true},
        {"a bad identity",
         withDamagedEntry(victim,
                          [](QJsonObject e) {
                              e["uuid"] = "not-a-uuid";
                              return e;
                          }),
         true},
        {"an entry that is no object", withDamagedEntry(victim, [](QJsonObject) { return QJsonValue(12); }),
         true},
        {"a truncated file", original.left(original.size() / 2), false},
        {"garbage", QByteArray("\x00\xff{[\"\\\x01garbage", 14).repeated(50), false},
        {"an empty file", QByteArray(), false},
        {"entries that are no list",
         QByteArray(R"({"schemaVersion": 1, "vaultRootPath": "/v", "entries": {"a": 1}})"), false},
        {"a later schema", withSchema(2), false},
    };
    const auto notesAndIndex = [&](const FileRecord& record) {
        FileRecord kept;
        for (const auto& [path, bytes] : record)
            if (path.startsWith("Vault/") || path.endsWith("index.json"))
                kept.emplace(path, bytes);
        return kept;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const QString& copy : damagedCopies(indexFile))
            QFile::remove(QFileInfo(indexFile).dir().filePath(copy));
        writeFile(indexFile, row.stored);
        const FileRecord before = notesAndIndex(recordFiles(folder.root()));

        const ChildRun run = runInChild([&]() -> std::string {
            LogLines log;
            if (auto failure = reopen(); !failure.empty())
                return failure;
            if (row.entriesSurvive) {
                if (auto lost = lostIdentities({victim}); !lost.empty())
                    return lost;
                if (!log.contains("WorkspaceIndex entry skipped: " + indexFile.toStdString() + ": entry "))
                    return "the skipped entry was not logged";
            } else if (!index->uuid(victim)) {
                return "the notes were not identified again";
            }
            if (!log.contains("WorkspaceIndex file that could not be loaded whole is kept at "))
                return "the copy was not logged";
            return {};
        });
        EXPECT_TRUE(run.passed) << run.failure;

        // Nothing lost: the notes are untouched, and the damaged bytes survive as the one copy.
        const FileRecord after = recordFiles(folder.root());
        EXPECT_EQ(lostFiles(before, after, [&](const QString& path) { return path.endsWith("index.json"); }),
                  "");
        const QStringList copies = damagedCopies(indexFile);
        ASSERT_EQ(copies.size(), 1) << copies.join(", ").toStdString();
        EXPECT_EQ(readFile(QFileInfo(indexFile).dir().filePath(copies.front())), row.stored);
        EXPECT_TRUE(copies.front().contains(QRegularExpression(R"(^index\.json\.damaged-\d{8}T\d{6}Z$)")))
            << copies.front().toStdString();
        const QJsonArray entries = QJsonDocument::fromJson(readFile(indexFile)).object()["entries"].toArray();
        EXPECT_EQ(entries.size(), kNotes);
    }
}

// While no copy of the damaged file can be made, it is not saved over;
// the index in memory still serves the open Vault. Once the copy is made,
// a later opening makes no other.
TEST_F(DamagedIndexTest, ADamagedIndexIsNotSavedOverBeforeItsCopyIsMade) {
    const QByteArray damaged = withDamagedEntry(noteName(3), [](QJsonObject e) {
        e["kind"] = "picture";
        return e;
    });
    writeFile(indexFile, damaged);
    FaultyFileSystem fs;
    fs.fails = [](FaultyFileSystem::Call call, const QString& path) {
        return call == FaultyFileSystem::Call::write && path.contains(".damaged-");
    };
    index = std::make_unique<WorkspaceIndex>(folder.url("store"), std::nullopt, fs);
    manager = std::make_unique<VaultManager>(*index);
    {
        LogLines log;
        openOrFail();
        index->flushPendingSave();
        EXPECT_TRUE(log.contains("WorkspaceIndex not saved: no copy of its damaged file could be made"));
        EXPECT_EQ(lostIdentities({noteName(3)}), "");
    }
    EXPECT_EQ(readFile(indexFile), damaged);
    EXPECT_TRUE(damagedCopies(indexFile).isEmpty());

    fs.fails = nullptr;
    index->recordDocument(QUuid::createUuid(), DocumentKind::note, "later.md", "");
    index->flushPendingSave();
    EXPECT_EQ(damagedCopies(indexFile).size(), 1);
    EXPECT_NE(readFile(indexFile), damaged);
    ASSERT_EQ(reopen(), "");
    EXPECT_EQ(damagedCopies(indexFile).size(), 1);
    EXPECT_EQ(lostIdentities({noteName(3)}), "");
}

using DamagedSidecarTest = VaultManagerFixture;

// Another Vault's damaged sidecar record never keeps a Vault from opening:
// the record is skipped, said in the Vault's error, and kept as it was.
TEST_F(DamagedSidecarTest, AnotherVaultsDamagedRecordIsSkippedAndReported) {
    const QUrl other = folder.url("Other");
    writeFile(folder.path("Other/other.md"), "other");
    writeFile(vaultFile("mine.md"), "mine");
    ASSERT_TRUE(QCoro::waitFor(
        manager->initialize(other, VaultManager::VaultOrigin::sandbox, std::nullopt, std::nullopt)));
    const QString otherRecord = manager->sidecar()->recordURL().toLocalFile();
    openOrFail();
    const QUuid mine = manager->sidecar()->record.id;
    const QUuid mineNote = index->uuid("mine.md").value();
    manager->reset();
    index->flushPendingSave();
    const QByteArray sound = readFile(otherRecord);

    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"garbage", QByteArray("\x00\xff\xfe{{[[\"", 9).repeated(30)},
        {"truncated", sound.left(sound.size() / 2)},
        {"empty", QByteArray()},
        {"not an object", "[1, 2, 3]"},
        {"a later schema",
         [&] {
             QJsonObject record = QJsonDocument::fromJson(sound).object();
             record["schemaVersion"] = 3;
             return QJsonDocument(record).toJson();
         }()},
    };
    for (const auto& [name, damaged] : rows) {
        SCOPED_TRACE(name);
        writeFile(otherRecord, damaged);
        const FileRecord before = recordFiles(folder.root());
        const ChildRun run = runInChild([&]() -> std::string {
            index = std::make_unique<WorkspaceIndex>(folder.url("store"));
            manager = std::make_unique<VaultManager>(*index);
            auto opened = open();
            if (!opened)
                return "the Vault did not open: " + opened.error().errorDescription().toStdString();
            if (manager->sidecar()->record.id != mine)
                return "the Vault got another sidecar";
            if (index->uuid("mine.md") != mineNote)
                return "the note lost its identity";
            const auto& error = manager->lastError();
            if (!error || !error->errorDescription().contains(
                              "A damaged Vault Sidecar record was skipped and kept as it is: "))
                return "the skipped record was not reported";
            index->flushPendingSave();
            return {};
        });
        EXPECT_TRUE(run.passed) << run.failure;
        EXPECT_EQ(lostFiles(before, recordFiles(folder.root()),
                            [](const QString& path) { return path.endsWith("/index.json"); }),
                  "");
        EXPECT_EQ(readFile(otherRecord), damaged);
    }
}

using UndecodableNoteTest = VaultManagerFixture;

// A note that is not UTF-8 loads as a broken node, never as an empty note,
// and no save writes over it, whatever text it is given.
TEST_F(UndecodableNoteTest, ANoteThatIsNotUTF8IsBrokenAndNeverWrittenOver) {
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"Latin-1", "Caf\xe9 cr\xe8me\n"},
        {"UTF-16 with its mark", QByteArray("\xff\xfeH\0i\0\n\0", 8)},
        {"a cut character", "text then \xe2\x82"},
        {"an overlong form", "a \xc0\xaf b"},
        {"an encoded surrogate", "a \xed\xa0\x80 b"},
        {"binary", QByteArray("\x00\x01\x02\xff\xfe\x80\x81 PNG\r\n\x1a\n", 16).repeated(64)},
    };
    openOrFail();
    const QUrl canvas = *manager->canvasFileURL("Board");
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        const QString file = QStringLiteral("odd %1.md").arg(name);
        writeFile(vaultFile(file), bytes);
        NoteNode node = NoteNode::fromRef(file, {0, 0, 100, 100});
        ASSERT_TRUE(QCoro::waitFor(
            manager->saveCanvas({{node}, {}, {}, {}, CanvasMarks{}, std::nullopt, std::nullopt, canvas})));
        const FileRecord before = recordFiles(folder.path("Vault"));

        const ChildRun run = runInChild([&]() -> std::string {
            auto loaded = manager->loadCanvas(canvas, true);
            if (!loaded)
                return "the canvas did not load: " + loaded.error().errorDescription().toStdString();
            if (loaded->nodes.size() != 1 || !loaded->nodes.front().isBrokenRef)
                return "the note was not shown as broken";
            if (!loaded->nodes.front().markdownContent.isEmpty())
                return "the note shows text it does not hold";
            // The node as loaded, and the node given new text: neither is written.
            for (const QString& text : {QString(), QStringLiteral("typed over it")}) {
                NoteNode edited = loaded->nodes.front();
                edited.markdownContent = text;
                auto saved = QCoro::waitFor(manager->saveNodeContent(edited));
                if (saved)
                    return "a save wrote over the note";
                if (!saved.error().errorDescription().contains("The Note is not saved"))
                    return "the refusal does not say why: " + saved.error().errorDescription().toStdString();
            }
            auto written =
                QCoro::waitFor(manager->writeNoteContent("direct", QUrl::fromLocalFile(vaultFile(file))));
            if (written)
                return "a direct write wrote over the note";
            return {};
        });
        EXPECT_TRUE(run.passed) << run.failure;
        EXPECT_EQ(lostFiles(before, recordFiles(folder.path("Vault"))), "");
        EXPECT_EQ(readFile(vaultFile(file)), bytes);
    }

    // A readable note is still saved, its front matter kept.
    writeFile(vaultFile("fine.md"), "---\nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\n---\nold");
    auto written =
        QCoro::waitFor(manager->writeNoteContent("new", QUrl::fromLocalFile(vaultFile("fine.md"))));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(readFile(vaultFile("fine.md")), "---\nvorn-id: 6F9619FF-8B86-D011-B42D-00CF4FC964FF\n---\nnew");
}

using DamagedCanvasTest = VaultManagerFixture;

// Damaged canvases never stop a Vault from opening, nor cost more than a
// pass over their bytes: each is read for its identity in a child with a
// time limit, and no file is changed by the opening.
TEST_F(DamagedCanvasTest, DamagedCanvasesOpenTheVaultAndStayAsTheyWere) {
    openOrFail();
    const QUrl sound = *manager->canvasFileURL("Sound");
    ASSERT_TRUE(QCoro::waitFor(
        manager->saveCanvas({{}, {}, {}, {}, CanvasMarks{}, std::nullopt, std::nullopt, sound})));
    const QByteArray soundBytes = readFile(sound.toLocalFile());
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"truncated", soundBytes.left(soundBytes.size() / 2)},
        {"garbage", QByteArray("\x00\xff{\"\\\x01[", 7).repeated(1000)},
        {"empty", QByteArray()},
        {"deeply nested", QByteArray(1'000'000, '[')},
        {"an endless string", "{\"strokes\":\"" + QByteArray(3'000'000, 'x')},
        {"an endless escape", "{\"a\":\"" + QByteArray(2'000'000, '\\')},
        {"not an object", "[{\"id\":\"6F9619FF-8B86-D011-B42D-00CF4FC964FF\"}]"},
    };
    for (const auto& [name, bytes] : rows)
        writeFile(storageFile(QStringLiteral("%1.json").arg(name)), bytes);
    manager->reset();
    index->flushPendingSave();
    const FileRecord before = recordFiles(folder.root());

    const ChildRun run = runInChild(
        [&]() -> std::string {
            index = std::make_unique<WorkspaceIndex>(folder.url("store"));
            manager = std::make_unique<VaultManager>(*index);
            auto opened = open();
            if (!opened)
                return "the Vault did not open: " + opened.error().errorDescription().toStdString();
            const auto soundIdentity = DocumentIdentity::uuidInCanvasJSON(soundBytes);
            if (!soundIdentity || index->uuid("Canvases/Sound.json") != soundIdentity)
                return "the sound canvas lost its identity";
            for (const auto& [name, bytes] : rows)
                if (!index->uuid(QStringLiteral("Canvases/%1.json").arg(name)))
                    return std::string("no identity for the ") + name + " canvas";
            index->flushPendingSave();
            return {};
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(run.passed) << run.failure;
    // The opening writes the index and the outlines it lacked; every canvas stays as it was.
    EXPECT_EQ(
        lostFiles(before, recordFiles(folder.root()),
                  [](const QString& path) { return path.endsWith("/index.json") || path.endsWith(".md"); }),
        "");
}
