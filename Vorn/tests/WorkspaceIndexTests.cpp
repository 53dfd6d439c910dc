#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndexVaultPathHash.h"

#include "DocumentIdentityTestSupport.h"
#include "VaultManagerFixture.h"
#include "VaultSidecarTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace vorn;
using vorn::testing::A;
using vorn::testing::B;
using vorn::testing::C;
using vorn::testing::FaultyFileSystem;
using vorn::testing::LogLines;
using vorn::testing::TempFolder;

namespace {

// An index over a temporary store and Vault, with a clock the test moves.
struct IndexFixture {
    TempFolder store;
    TempFolder vault;
    FaultyFileSystem fs;
    std::int64_t clock = 1'000;
    std::unique_ptr<WorkspaceIndex> index;

    explicit IndexFixture(std::optional<bool> caseSensitive = true, bool load = true) {
        index = std::make_unique<WorkspaceIndex>(store.rootURL(), std::nullopt, fs);
        index->setClock([this] { return clock; });
        index->setCaseSensitivityProbe([caseSensitive](const QUrl&) { return caseSensitive; });
        if (load)
            index->load(vault.rootURL());
    }
    QString storeFile() const { return index->storeURL(vault.rootURL()).toLocalFile(); }
    int writes() const { return fs.writes.value(storeFile()); }
    void runSaves() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !index->saveScheduled(); }, 5000));
    }
    QJsonObject storedJSON() const {
        QFile f(storeFile());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    void writeStore(const QByteArray& bytes) const {
        QFile f(storeFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

QByteArray indexFile(int schema, const QString& entriesJSON) {
    return QStringLiteral(R"({"schemaVersion": %1, "vaultRootPath": "/v", "entries": [%2]})")
        .arg(schema)
        .arg(entriesJSON)
        .toUtf8();
}

QString entryJSON(const QUuid& id, const QString& path, const QString& hash = {},
                  const QString& kind = "note") {
    return QStringLiteral(
               R"({"uuid": "%1", "kind": "%2", "path": "%3", "contentHash": "%4", "updatedAtMs": 5})")
        .arg(id.toString(QUuid::WithoutBraces), kind, path, hash);
}

} // namespace

TEST(WorkspaceIndexTests, StoreFileIsNamedByTheVaultPathHash) {
    EXPECT_EQ(vaultPathHash(QUrl()), QStringLiteral("14695981039346656037"));
    // FNV-1a of "/": (basis ^ 0x2f) * prime mod 2^64.
    EXPECT_EQ(vaultPathHash(QUrl::fromLocalFile("/")),
              QString::number((14695981039346656037ull ^ 0x2fu) * 1099511628211ull));
    EXPECT_EQ(vaultPathHash(QUrl::fromLocalFile("/a/b/")), vaultPathHash(QUrl::fromLocalFile("/a/./b")));

    IndexFixture f;
    EXPECT_EQ(f.storeFile(),
              f.store.root() + "/" + vaultPathHash(f.vault.rootURL()) + ".workspace-index.json");
    f.index->setFixedStoreURL(f.vault.url("index.json"));
    EXPECT_EQ(f.index->storeURL(f.vault.rootURL()), f.vault.url("index.json"));
}

TEST(WorkspaceIndexTests, CaseInsensitiveVolumesShareOneKey) {
    for (const bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive);
        IndexFixture f(caseSensitive);
        f.index->recordDocument(A, DocumentKind::note, "Notes/Idea.md", "h1");
        f.index->recordDocument(B, DocumentKind::note, "notes/IDEA.md", "h2");
        EXPECT_EQ(f.index->entry(A).has_value(), caseSensitive);
        EXPECT_EQ(f.index->uuid("NOTES/idea.md"), caseSensitive ? std::nullopt : std::optional(B));
        EXPECT_EQ(f.index->uniqueUUID("h1"), caseSensitive ? std::optional(A) : std::nullopt);
        EXPECT_EQ(f.index->path(B), QStringLiteral("notes/IDEA.md")); // stored as given
    }
}

TEST(WorkspaceIndexTests, PathKeysCompareUnderCanonicalEquivalence) {
    IndexFixture f;
    const QString composed = QString::fromUtf8("Caf\u00e9.md");
    const QString decomposed = QString::fromUtf8("Cafe\u0301.md");
    f.index->recordDocument(A, DocumentKind::note, composed, "");
    EXPECT_EQ(f.index->uuid(decomposed), A);
    f.index->recordDocument(B, DocumentKind::note, decomposed + "x", "");
    EXPECT_EQ(f.index->uuid(composed + "x"), B);
    EXPECT_EQ(f.index->path(B), decomposed + "x");

    f.index->recordDocument(C, DocumentKind::note, "Notes/a.md", "");
    for (const char* other : {"/Notes/a.md", "Notes/a.md/", "./Notes/a.md", "Notes//a.md"})
        EXPECT_FALSE(f.index->uuid(other)) << other;
}

TEST(WorkspaceIndexTests, RecordingKeepsThePathAndHashMapsConsistent) {
    IndexFixture f;
    f.index->recordDocument(A, DocumentKind::note, "a.md", "hash-a");
    f.index->recordDocument(A, DocumentKind::note, "moved/a.md", "hash-a2");
    EXPECT_FALSE(f.index->uuid("a.md"));
    EXPECT_EQ(f.index->uuid("moved/a.md"), A);
    EXPECT_FALSE(f.index->uniqueUUID("hash-a"));
    EXPECT_EQ(f.index->uniqueUUID("hash-a2"), A);

    // B at A's path takes it over entirely.
    f.index->recordDocument(B, DocumentKind::canvas, "moved/a.md", "hash-b");
    EXPECT_FALSE(f.index->entry(A));
    EXPECT_FALSE(f.index->uniqueUUID("hash-a2"));
    EXPECT_EQ(f.index->uuid("moved/a.md"), B);

    // Empty hashes are never indexed; shared hashes are not unique.
    f.index->recordDocument(C, DocumentKind::note, "c.md", "");
    EXPECT_FALSE(f.index->uniqueUUID(""));
    f.index->recordDocument(A, DocumentKind::note, "a2.md", "hash-b");
    EXPECT_FALSE(f.index->uniqueUUID("hash-b"));
    f.index->removeDocument(B);
    EXPECT_EQ(f.index->uniqueUUID("hash-b"), A);
}

TEST(WorkspaceIndexTests, RecordingReadsTheFileIdentityInsideTheVaultOnly) {
    IndexFixture f;
    f.vault.write("n.md", "text");
    const auto entry = f.index->recordDocument(A, DocumentKind::note, "n.md", "");
    ASSERT_TRUE(entry.fileIdentity);
    EXPECT_EQ(entry.fileIdentity, WorkspaceIndex::fileIdentity(f.vault.url("n.md")));
    EXPECT_EQ(entry.updatedAtMs, 1'000);
    EXPECT_EQ(entry.fileIdentity->count(':'), 2);

    // A path that leaves the Vault is never asked about.
    f.store.write("outside.md", "x");
    const QString escaping = "../" + QFileInfo(f.store.root()).fileName() + "/outside.md";
    ASSERT_TRUE(QFileInfo::exists(f.vault.path(escaping)));
    EXPECT_FALSE(f.index->recordDocument(B, DocumentKind::note, escaping, "").fileIdentity);
    EXPECT_FALSE(f.index->recordDocument(C, DocumentKind::note, "missing.md", "").fileIdentity);
}

TEST(WorkspaceIndexTests, FileIdentityText) {
    EXPECT_EQ(WorkspaceIndex::formatFileIdentity(2049, 131, 1700000000.0), "2049:131:1700000000.0");
    EXPECT_EQ(WorkspaceIndex::formatFileIdentity(1, 2, 1700000000.25), "1:2:1700000000.25");
    EXPECT_EQ(WorkspaceIndex::formatFileIdentity(1, 2, 0.1), "1:2:0.1");
    EXPECT_EQ(WorkspaceIndex::formatFileIdentity(1, 2, 0), "1:2:0.0");
    EXPECT_EQ(WorkspaceIndex::formatFileIdentity(1, 2, 1e16), "1:2:1e+16");
    EXPECT_EQ(WorkspaceIndex::formatFileIdentity(1, 2, 1766002345.123456789), "1:2:1766002345.1234567");
    EXPECT_FALSE(WorkspaceIndex::fileIdentity(QUrl::fromLocalFile("/definitely/not/here")));
    EXPECT_FALSE(WorkspaceIndex::fileIdentity(QUrl("https://example.com/a.md")));
}

TEST(WorkspaceIndexTests, MovesKeepHashAndFileIdentity) {
    IndexFixture f;
    EXPECT_FALSE(f.index->recordMove("nowhere.md", "b.md"));
    EXPECT_FALSE(f.index->saveScheduled());

    f.vault.write("a.md", "x");
    const auto recorded = f.index->recordDocument(A, DocumentKind::note, "a.md", "ha");
    f.index->recordDocument(B, DocumentKind::note, "b.md", "hb");
    f.clock = 2'000;
    EXPECT_TRUE(f.index->recordMove("a.md", "b.md"));
    EXPECT_FALSE(f.index->entry(B));
    EXPECT_FALSE(f.index->uniqueUUID("hb"));
    const auto moved = f.index->entry(A);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->path, "b.md");
    EXPECT_EQ(moved->contentHash, "ha");
    EXPECT_EQ(moved->fileIdentity, recorded.fileIdentity);
    EXPECT_EQ(moved->updatedAtMs, 2'000);
    EXPECT_FALSE(f.index->uuid("a.md"));
}

TEST(WorkspaceIndexTests, ChangesOfOneTurnEndInOneWrite) {
    IndexFixture f;
    for (int i = 0; i < 20; ++i)
        f.index->recordDocument(QUuid::createUuid(), DocumentKind::note, QString("n%1.md").arg(i), "");
    EXPECT_TRUE(f.index->saveScheduled());
    EXPECT_EQ(f.writes(), 0);
    f.runSaves();
    EXPECT_EQ(f.writes(), 1);
    EXPECT_EQ(f.storedJSON()["entries"].toArray().size(), 20);

    // A flush writes at once; the task already queued writes once more.
    f.index->recordDocument(A, DocumentKind::note, "a.md", "");
    f.index->flushPendingSave();
    EXPECT_EQ(f.writes(), 2);
    const QJsonObject flushed = f.storedJSON();
    QCoreApplication::processEvents();
    f.runSaves();
    EXPECT_EQ(f.writes(), 3);
    EXPECT_EQ(f.storedJSON(), flushed);
}

TEST(WorkspaceIndexTests, PendingSaveDiesWithTheIndex) {
    auto f = std::make_unique<IndexFixture>();
    f->index->recordDocument(A, DocumentKind::note, "a.md", "");
    const QString file = f->storeFile();
    f->index.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->fs.writes.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(WorkspaceIndexTests, SaveWithoutAVaultWritesNothing) {
    IndexFixture f(true, /*load*/ false);
    f.index->recordDocument(A, DocumentKind::note, "a.md", "");
    EXPECT_FALSE(f.index->entry(A)->fileIdentity);
    f.index->save();
    f.runSaves();
    EXPECT_TRUE(f.fs.writes.isEmpty());
}

TEST(WorkspaceIndexTests, SavedFileFormat) {
    IndexFixture f;
    f.index->recordDocument(A, DocumentKind::note, "alpha.md", "h");
    f.index->recordDocument(B, DocumentKind::canvas, "Zeta.md", "");
    // Code points, not UTF-16 units: U+FFFD sorts before U+1F600.
    f.index->recordDocument(C, DocumentKind::note, QString::fromUtf8("\U0001F600.md"), "");
    const QUuid d = QUuid::createUuid();
    f.index->recordDocument(d, DocumentKind::note, QString::fromUtf8("\uFFFD.md"), "");
    f.index->save();
    QFile file(f.storeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\n  \"entries\" : [")) << bytes.toStdString(); // pretty, sorted keys
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(root["schemaVersion"].toInt(), 1);
    EXPECT_EQ(root["vaultRootPath"].toString(), f.vault.root());
    const QJsonArray entries = root["entries"].toArray();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].toObject()["path"].toString(), "Zeta.md");
    EXPECT_EQ(entries[1].toObject()["path"].toString(), "alpha.md");
    EXPECT_EQ(entries[2].toObject()["path"].toString(), QString::fromUtf8("\uFFFD.md"));
    EXPECT_EQ(entries[3].toObject()["path"].toString(), QString::fromUtf8("\U0001F600.md"));
    EXPECT_EQ(entries[0].toObject()["kind"].toString(), "canvas");
    EXPECT_EQ(entries[0].toObject()["uuid"].toString(), B.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(entries[0].toObject().contains("fileIdentity"));
}

TEST(WorkspaceIndexTests, LoadReadsSchemaOneAndRebuildsTheMaps) {
    IndexFixture f;
    const QString lower = A.toString(QUuid::WithoutBraces).toLower();
    f.writeStore(indexFile(1, entryJSON(A, "a.md", "h").replace(A.toString(QUuid::WithoutBraces), lower) +
                                  "," + entryJSON(B, "Canvases/c.json", "", "canvas")));
    f.index->load(f.vault.rootURL());
    EXPECT_TRUE(f.index->hasLoadedPersistedIndex());
    EXPECT_EQ(f.index->uuid("a.md"), A);
    EXPECT_EQ(f.index->uniqueUUID("h"), A);
    EXPECT_EQ(f.index->entry(B)->kind, DocumentKind::canvas);
    EXPECT_FALSE(f.index->entry(A)->fileIdentity);
    EXPECT_FALSE(f.index->saveScheduled());

    // Written back without the key it did not have.
    f.index->save();
    EXPECT_FALSE(f.storedJSON()["entries"].toArray()[0].toObject().contains("fileIdentity"));

    f.writeStore(indexFile(1, ""));
    f.index->load(f.vault.rootURL());
    EXPECT_TRUE(f.index->hasLoadedPersistedIndex());
    EXPECT_TRUE(f.index->entries().isEmpty());
}

TEST(WorkspaceIndexTests, UnreadableFilesLoadEmptyAndStayUntouched) {
    const std::vector<QByteArray> bad = {
        indexFile(2, entryJSON(A, "a.md")),
        R"({"schemaVersion": 1, "entries": []})", // no vaultRootPath
        indexFile(1, entryJSON(A, "a.md", "", "picture")),
        indexFile(
            1, R"({"uuid": "not-a-uuid", "kind": "note", "path": "a", "contentHash": "", "updatedAtMs": 1})"),
        indexFile(
            1,
            R"({"uuid": "AAAAAAAA-0000-0000-0000-000000000001", "kind": "note", "path": "a", "updatedAtMs": 1})"),
        "not json",
        "",
        "[]",
    };
    for (const QByteArray& bytes : bad) {
        SCOPED_TRACE(bytes.toStdString());
        IndexFixture f;
        f.index->recordDocument(A, DocumentKind::note, "before.md", "");
        f.writeStore(bytes);
        f.index->load(f.vault.rootURL());
        EXPECT_FALSE(f.index->hasLoadedPersistedIndex());
        EXPECT_TRUE(f.index->entries().isEmpty());
        EXPECT_FALSE(f.index->uuid("a"));
        QFile file(f.storeFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }
}

TEST(WorkspaceIndexTests, MutatedIndexFilesNeverCrashTheLoader) {
    IndexFixture f;
    for (int i = 0; i < 8; ++i)
        f.index->recordDocument(QUuid::createUuid(), DocumentKind::note, QString("n%1.md").arg(i),
                                QString("h%1").arg(i));
    f.index->save();
    QFile file(f.storeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        QByteArray mutated = original;
        const int edits = 1 + rng() % 4;
        for (int e = 0; e < edits && !mutated.isEmpty(); ++e) {
            const int at = rng() % mutated.size();
            switch (rng() % 3) {
            case 0:
                mutated[at] = char(rng() % 256);
                break;
            case 1:
                mutated.remove(at, 1 + rng() % 8);
                break;
            default:
                mutated.insert(at, "{[\"\\");
            }
        }
        f.writeStore(mutated);
        f.index->load(f.vault.rootURL());
        if (!f.index->hasLoadedPersistedIndex()) {
            EXPECT_TRUE(f.index->entries().isEmpty());
        }
        for (const auto& entry : f.index->entries())
            EXPECT_TRUE(f.index->uuid(entry.path).has_value());
    }
}

TEST(WorkspaceIndexTests, LoadKeepsPathsAwaitingIdentity) {
    IndexFixture f;
    f.vault.write("waiting.md", "body");
    f.index->reconcile(f.vault.rootURL(), {}, {}, {}, /*mintNoteIdentities*/ false);
    ASSERT_TRUE(f.index->pathsAwaitingIdentity().contains("waiting.md"));
    f.index->load(f.vault.rootURL());
    EXPECT_TRUE(f.index->pathsAwaitingIdentity().contains("waiting.md"));
    f.index->recordDocument(A, DocumentKind::note, "waiting.md", "");
    EXPECT_FALSE(f.index->pathsAwaitingIdentity().contains("waiting.md"));
}

TEST(WorkspaceIndexTests, FailedSaveLeavesTheOldFileAndRetriesLater) {
    IndexFixture f;
    f.index->recordDocument(A, DocumentKind::note, "a.md", "");
    f.index->save();
    const QJsonObject before = f.storedJSON();
    f.fs.fails = [](FaultyFileSystem::Call call, const QString&) {
        return call == FaultyFileSystem::Call::write;
    };
    f.index->recordDocument(B, DocumentKind::note, "b.md", "");
    f.runSaves();
    EXPECT_EQ(f.storedJSON(), before);
    EXPECT_TRUE(f.index->entry(B));
    f.fs.fails = nullptr;
    f.index->recordDocument(C, DocumentKind::note, "c.md", "");
    f.runSaves();
    EXPECT_EQ(f.storedJSON()["entries"].toArray().size(), 3);
}

TEST(WorkspaceIndexTests, MigratingTheLegacyStoreChecksTheSchemaFirst) {
    IndexFixture f;
    const QUrl destination = f.vault.url("sidecar/index.json");
    f.vault.folder("sidecar");
    EXPECT_TRUE(f.index->migrateLegacyStore(f.vault.rootURL(), destination)); // no legacy file: nothing
    EXPECT_FALSE(QFileInfo::exists(destination.toLocalFile()));

    f.index->setFixedStoreURL(f.vault.url("ignored.json")); // the legacy file is found by hash alone
    const QString legacy = f.store.path(vaultPathHash(f.vault.rootURL()) + ".workspace-index.json");
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(indexFile(2, ""));
    file.close();
    const auto unsupported = f.index->migrateLegacyStore(f.vault.rootURL(), destination);
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error().errorDescription(),
              "Operation failed: Unsupported WorkspaceIndex schema 2");
    EXPECT_FALSE(QFileInfo::exists(destination.toLocalFile()));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{broken");
    file.close();
    EXPECT_FALSE(f.index->migrateLegacyStore(f.vault.rootURL(), destination));
    EXPECT_FALSE(QFileInfo::exists(destination.toLocalFile()));

    const QByteArray good = indexFile(1, entryJSON(A, "a.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(good);
    file.close();
    ASSERT_TRUE(f.index->migrateLegacyStore(f.vault.rootURL(), destination));
    EXPECT_EQ(f.vault.read("sidecar/index.json"), good); // the bytes unchanged
}

TEST(WorkspaceIndexTests, SeedingKeepsLocalKnowledge) {
    IndexFixture f;
    f.vault.write("local.md", "x");
    f.index->recordDocument(A, DocumentKind::note, "a.md", "hash-a");
    f.clock = 5'000;
    const auto id = [](const QUuid& u) { return u.toString(QUuid::WithoutBraces); };
    const QUuid fresh = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const std::vector<IndexEntryPayload> synced = {
        {id(B), "deleted.md", "", true, 0},     // deleted
        {"not-a-uuid", "bad.md", "", false, 0}, // no UUID
        {id(A), "elsewhere.md", "", false, 0},  // A is indexed at another path
        {id(B), "a.md", "", false, 0},          // another identity holds the path
        {id(A), "a.md", "", false, 0},          // agrees: refreshed, keeps its hash
        {id(fresh), "new.md", "", false, 0},    // new
        {id(other), "new.md", "", false, 0},    // second claim of one path
        {id(C), "../outside.md", "", false, 0}, // leaves the Vault
    };
    f.index->seedFromSyncedIndex(synced, DocumentKind::note, false);
    EXPECT_FALSE(f.index->entry(B));
    EXPECT_FALSE(f.index->entry(C));
    EXPECT_FALSE(f.index->entry(other));
    EXPECT_EQ(f.index->path(A), "a.md");
    EXPECT_EQ(f.index->entry(A)->contentHash, "hash-a");
    EXPECT_EQ(f.index->entry(A)->updatedAtMs, 5'000);
    EXPECT_EQ(f.index->uuid("new.md"), fresh);

    // An existing file nothing is indexed at: skipped only when asked to.
    const std::vector<IndexEntryPayload> local = {{id(B), "local.md", "", false, 0}};
    f.index->seedFromSyncedIndex(local, DocumentKind::note, true);
    EXPECT_FALSE(f.index->entry(B));
    f.index->seedFromSyncedIndex(local, DocumentKind::note, false);
    ASSERT_TRUE(f.index->entry(B));
    EXPECT_EQ(f.index->entry(B)->fileIdentity, WorkspaceIndex::fileIdentity(f.vault.url("local.md")));
}

// Random changes against a plain model: identity -> (path, hash), one path
// per identity and one identity per path.
TEST(WorkspaceIndexTests, RandomChangesMatchASimpleModel) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (const bool caseSensitive : {true, false}) {
        IndexFixture f(caseSensitive);
        std::map<QUuid, std::pair<QString, QString>> model;
        std::vector<QUuid> ids;
        for (int i = 0; i < 6; ++i)
            ids.push_back(QUuid::createUuid());
        const QStringList paths = {"a.md", "A.md", "d/a.md", "d/b.md", "D/b.md", "e/f/g.md", "d", "x.md"};
        const QStringList hashes = {"", "h1", "h2"};
        const auto key = [&](const QString& p) { return caseSensitive ? p : p.toCaseFolded(); };
        const auto under = [&](const QString& p, const QString& folder) {
            return key(p) == key(folder) || key(p).startsWith(key(folder) + "/");
        };
        const auto evict = [&](const QString& path, const QUuid& except) {
            for (auto it = model.begin(); it != model.end();)
                it = (it->first != except && key(it->second.first) == key(path)) ? model.erase(it)
                                                                                 : std::next(it);
        };
        for (int step = 0; step < 400; ++step) {
            const QUuid u = ids[rng() % ids.size()];
            const QString p = paths[rng() % paths.size()];
            const QString q = paths[rng() % paths.size()];
            switch (rng() % 5) {
            case 0:
            case 1: {
                const QString h = hashes[rng() % hashes.size()];
                f.index->recordDocument(u, DocumentKind::note, p, h);
                evict(p, u);
                model[u] = {p, h};
                break;
            }
            case 2:
                f.index->removeDocument(u);
                model.erase(u);
                break;
            case 3: {
                const bool moved = f.index->recordMove(p, q);
                auto it = std::find_if(model.begin(), model.end(),
                                       [&](auto& e) { return key(e.second.first) == key(p); });
                EXPECT_EQ(moved, it != model.end());
                if (it != model.end()) {
                    const QUuid mover = it->first;
                    evict(q, mover);
                    model[mover].first = q;
                }
                break;
            }
            default: {
                const auto removed = f.index->removeDocuments(p);
                std::size_t expected = 0;
                for (auto it = model.begin(); it != model.end();) {
                    if (under(it->second.first, p)) {
                        ++expected;
                        it = model.erase(it);
                    } else {
                        ++it;
                    }
                }
                EXPECT_EQ(removed.size(), expected);
            }
            }
            ASSERT_EQ(static_cast<std::size_t>(f.index->entries().size()), model.size()) << "step " << step;
            for (const auto& [id, value] : model) {
                ASSERT_EQ(f.index->path(id), value.first) << "step " << step;
                ASSERT_EQ(f.index->uuid(value.first), id) << "step " << step;
                if (!value.second.isEmpty()) {
                    const auto sharing = std::count_if(
                        model.begin(), model.end(), [&](auto& e) { return e.second.second == value.second; });
                    ASSERT_EQ(f.index->uniqueUUID(value.second).has_value(), sharing == 1) << "step " << step;
                }
            }
        }
    }
}

TEST(WorkspaceIndexTests, AnIndexThatLoadsAsEmptyOrFailsToSaveSaysWhy) {
    struct Row {
        const char* name;
        QByteArray stored;
        bool readFails;
        std::string logged;
    };
    const std::vector<Row> rows = {
        {"not JSON", "not json", false, "WorkspaceIndex corrupt, starting empty: "},
        {"a missing field", R"({"schemaVersion": 1, "entries": []})", false,
         "WorkspaceIndex corrupt, starting empty: "},
        {"another schema", indexFile(2, entryJSON(A, "a.md")), false,
         "WorkspaceIndex of unsupported schema 2, starting empty: "},
        {"an unreadable file", indexFile(1, entryJSON(A, "a.md")), true,
         "WorkspaceIndex unreadable, starting empty: Cannot read \u201C"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IndexFixture f;
        f.writeStore(row.stored);
        f.fs.fails = [&](FaultyFileSystem::Call call, const QString&) {
            return row.readFails && call == FaultyFileSystem::Call::read;
        };
        LogLines log;
        f.index->load(f.vault.rootURL());
        EXPECT_FALSE(f.index->hasLoadedPersistedIndex());
        EXPECT_TRUE(log.contains(row.logged));
        EXPECT_TRUE(log.contains(f.storeFile().toStdString()));
    }

    // A missing store is a new index, not a failure.
    IndexFixture fresh(true, false);
    LogLines quiet;
    fresh.index->load(fresh.vault.rootURL());
    EXPECT_FALSE(quiet.contains("WorkspaceIndex"));

    fresh.fs.fails = [](FaultyFileSystem::Call call, const QString&) {
        return call == FaultyFileSystem::Call::write;
    };
    fresh.index->recordDocument(A, DocumentKind::note, "a.md", "");
    LogLines failedSave;
    fresh.index->save();
    EXPECT_TRUE(failedSave.contains("WorkspaceIndex could not be saved"));
    EXPECT_TRUE(failedSave.contains("Cannot write \u201C" + fresh.storeFile().toStdString() +
                                    "\u201D: injected write failure"));
}
