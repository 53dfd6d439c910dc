#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"

#include "Vorn/Platform/Bookmark.h"

#include "VaultSidecarTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <random>

using namespace vorn;
using vorn::testing::FaultyFileSystem;
using vorn::testing::TempFolder;

namespace {

const QUuid storedVaultID = QUuid::fromString(QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));

struct SidecarStoreFixture {
    TempFolder storeRoot;
    TempFolder vaults;
    FaultyFileSystem fs;
    VaultSidecarStore store{QUrl::fromLocalFile(storeRoot.path("Vorn/Vaults")), fs};

    QUrl vault(const QString& name) {
        vaults.folder(name);
        return vaults.url(name);
    }
    QString sidecarPath(const QUuid& id, const QString& file = {}) const {
        return store.sidecarDirectory(id).toLocalFile() + (file.isEmpty() ? QString() : "/" + file);
    }
    void writeRecordFile(const QUuid& folderID, const QByteArray& json) const {
        QDir().mkpath(sidecarPath(folderID));
        QFile f(sidecarPath(folderID, "record.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }
    QJsonObject recordJSON(const QUuid& id) const {
        QFile f(sidecarPath(id, "record.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }
};

QByteArray recordText(const QUuid& id, const QByteArray& bookmark, int schema, bool withDisclosed) {
    QJsonObject o{{"id", id.toString(QUuid::WithoutBraces).toUpper()},
                  {"bookmark", QString::fromLatin1(bookmark.toBase64())},
                  {"displayName", "Old"},
                  {"syncEnabled", true},
                  {"schemaVersion", schema}};
    if (withDisclosed)
        o["syncDisclosed"] = true;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

VaultSidecarStore::Prepare nothing() {
    return [](const VaultSidecar&) -> std::expected<void, VaultError> { return {}; };
}

} // namespace

TEST(VaultSidecarStoreTests, RecordJSONRoundTripsAndRejectsBadShapes) {
    VaultSidecarRecord record{storedVaultID, QByteArray("\x01\x02\xff", 3), "Vault \"A\"", true, false, 2};
    const auto bytes = record.encoded();
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    EXPECT_EQ(o.size(), 6);
    EXPECT_EQ(o["id"].toString(), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    EXPECT_EQ(o["bookmark"].toString(), "AQL/");
    EXPECT_EQ(VaultSidecarRecord::decode(*bytes), record);

    for (
        const char* bad :
        {"", "[]", "{}",
         R"({"id": "x", "bookmark": "", "displayName": "", "syncEnabled": true, "schemaVersion": 2})",
         R"({"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "bookmark": "***", "displayName": "", "syncEnabled": true, "schemaVersion": 2})",
         R"({"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "bookmark": "", "displayName": "", "schemaVersion": 2})",
         R"({"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "bookmark": "", "displayName": "", "syncEnabled": 1, "schemaVersion": 2})"}) {
        const auto decoded = VaultSidecarRecord::decode(bad);
        EXPECT_FALSE(decoded) << bad;
        if (!decoded) {
            EXPECT_EQ(decoded.error().kind, VaultError::Kind::operationFailed);
        }
    }
}

TEST(VaultSidecarStoreTests, MutatedRecordsNeverCrashTheReader) {
    const QByteArray original =
        *VaultSidecarRecord{storedVaultID, "bookmark", "Name", true, true, 2}.encoded();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 500; ++round) {
        QByteArray mutated = original;
        for (int e = 0; e < 1 + int(rng() % 3) && !mutated.isEmpty(); ++e) {
            const int at = rng() % mutated.size();
            if (rng() % 2)
                mutated[at] = char(rng() % 256);
            else
                mutated.remove(at, 1 + rng() % 5);
        }
        const auto decoded = VaultSidecarRecord::decode(mutated);
        if (decoded) {
            EXPECT_TRUE(decoded->encoded().has_value());
        }
    }
}

TEST(VaultSidecarStoreTests, LoadAllListsOnlyUUIDNamedSidecarsInNameOrder) {
    SidecarStoreFixture f;
    EXPECT_TRUE(f.store.loadAll()->empty()); // no store directory yet
    const QUuid first = QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111"));
    const QUuid second = QUuid::fromString(QStringLiteral("AAAAAAAA-1111-1111-1111-111111111111"));
    for (const QUuid& id : {second, first}) {
        auto bookmark = Bookmark::make(f.vault(id.toString()));
        ASSERT_TRUE(bookmark);
        f.writeRecordFile(id, recordText(id, *bookmark, 2, true));
    }
    const QString root = f.store.directory().toLocalFile();
    QDir().mkpath(root + "/Backups/" + VaultSidecarStore::lowerID(first));
    QDir().mkpath(root + "/.preparing-" + VaultSidecarStore::upperID(storedVaultID));
    QDir().mkpath(root + "/.migration-" + VaultSidecarStore::upperID(storedVaultID));
    QFile plain(root + "/notes.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const auto all = f.store.loadAll();
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].record.id, first);
    EXPECT_EQ((*all)[1].record.id, second);
    EXPECT_TRUE((*all)[0].url);
}

TEST(VaultSidecarStoreTests, SchemaOneIsUpgradedOnFirstRead) {
    SidecarStoreFixture f;
    auto bookmark = Bookmark::make(f.vault("V"));
    ASSERT_TRUE(bookmark);
    f.writeRecordFile(storedVaultID, recordText(storedVaultID, *bookmark, 1, false));
    const auto entry = f.store.readRecord(f.store.sidecarDirectory(storedVaultID));
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_FALSE(entry->record.syncDisclosed);
    EXPECT_EQ(entry->record.schemaVersion, 2);
    EXPECT_EQ(f.recordJSON(storedVaultID)["schemaVersion"].toInt(), 2);
    EXPECT_EQ(f.recordJSON(storedVaultID)["syncDisclosed"].toBool(), false);
    EXPECT_EQ(f.recordJSON(storedVaultID)["displayName"].toString(), "Old");
}

// A record that cannot be read costs only itself: it is left out of the
// listing, reported, and kept as it was; the other sidecars are listed.
TEST(VaultSidecarStoreTests, UnsupportedRecordsAreSkippedAndReported) {
    SidecarStoreFixture f;
    auto bookmark = Bookmark::make(f.vault("V"));
    ASSERT_TRUE(bookmark);
    const QUuid good = QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111"));
    auto goodBookmark = Bookmark::make(f.vault("Good"));
    ASSERT_TRUE(goodBookmark);
    f.writeRecordFile(good, recordText(good, *goodBookmark, 2, true));
    const QUuid other = QUuid::createUuid();
    const std::vector<std::pair<QByteArray, std::string>> rows = {
        {recordText(storedVaultID, *bookmark, 3, true),
         "Operation failed: Unsupported Vault Sidecar record at " +
             f.sidecarPath(storedVaultID).toStdString()},
        {recordText(storedVaultID, *bookmark, 0, true),
         "Operation failed: Unsupported Vault Sidecar record at " +
             f.sidecarPath(storedVaultID).toStdString()},
        {recordText(other, *bookmark, 2, true), // id differs from the folder name
         "Operation failed: Unsupported Vault Sidecar record at " +
             f.sidecarPath(storedVaultID).toStdString()},
        {"{ not json", ""},
        {recordText(storedVaultID, *bookmark, 2, true).left(30), ""},
        {"", ""},
    };
    for (const auto& [text, error] : rows) {
        SCOPED_TRACE(text.toStdString());
        f.writeRecordFile(storedVaultID, text);
        std::vector<VaultError> skipped;
        const auto all = f.store.loadAll(&skipped);
        ASSERT_TRUE(all) << all.error();
        ASSERT_EQ(all->size(), 1u);
        EXPECT_EQ(all->front().record.id, good);
        ASSERT_EQ(skipped.size(), 1u);
        if (!error.empty()) {
            EXPECT_EQ(skipped.front().errorDescription().toStdString(), error);
        }
        EXPECT_EQ(QFile(f.sidecarPath(storedVaultID, "record.json")).size(), text.size()); // kept as it was
        EXPECT_TRUE(f.store.loadAll()); // without a list for them, they are left out all the same
    }
}

TEST(VaultSidecarStoreTests, LostFolderReadsWithoutURLAndIsReboundByIdentity) {
    SidecarStoreFixture f;
    const QUrl oldFolder = f.vault("Old");
    auto created = f.store.resolveSidecar(oldFolder, std::nullopt, true, QString("Name"), false, nothing());
    ASSERT_TRUE(created) << created.error();
    ASSERT_TRUE(QDir(oldFolder.toLocalFile()).removeRecursively());
    const auto lost = f.store.readRecord(created->directory);
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->url);

    const QUrl newFolder = f.vault("New");
    const auto rebound =
        f.store.resolveSidecar(newFolder, created->record.id, false, QString("Ignored"), false, nothing());
    ASSERT_TRUE(rebound) << rebound.error();
    EXPECT_EQ(rebound->record.id, created->record.id);
    EXPECT_EQ(rebound->record.displayName, "Name");
    EXPECT_TRUE(rebound->record.syncEnabled);
    EXPECT_EQ(rebound->directory, created->directory);
    const auto reread = f.store.readRecord(created->directory);
    ASSERT_TRUE(reread && reread->url);
    EXPECT_EQ(QDir::cleanPath(reread->url->toLocalFile()), newFolder.toLocalFile());
}

TEST(VaultSidecarStoreTests, FindsTheFolderThroughLinksAndUnstandardisedPaths) {
    SidecarStoreFixture f;
    const QUrl folder = f.vault("V");
    auto created = f.store.resolveSidecar(folder, std::nullopt, false, std::nullopt, false, nothing());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->record.displayName, "V");
    ASSERT_TRUE(QFile::link(folder.toLocalFile(), f.vaults.path("Link")));
    f.vaults.folder("sub");
    bool prepared = false;
    const auto prepare = [&](const VaultSidecar&) -> std::expected<void, VaultError> {
        prepared = true;
        return {};
    };
    for (const QUrl& spelling : {f.vaults.url("Link"), QUrl::fromLocalFile(f.vaults.path("sub/../V/."))}) {
        const auto found = f.store.resolveSidecar(spelling, std::nullopt, true, QString("X"), true, prepare);
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->record, created->record);
    }
    EXPECT_FALSE(prepared);
}

TEST(VaultSidecarStoreTests, CreationFlagsFollowTheArguments) {
    SidecarStoreFixture f;
    const auto plain =
        f.store.resolveSidecar(f.vault("A"), std::nullopt, true, std::nullopt, false, nothing());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->record.syncDisclosed);
    EXPECT_TRUE(plain->record.syncEnabled);
    EXPECT_EQ(f.recordJSON(plain->record.id).size(), 6);
    const auto withID =
        f.store.resolveSidecar(f.vault("B"), storedVaultID, false, QString("Named"), false, nothing());
    ASSERT_TRUE(withID);
    EXPECT_TRUE(withID->record.syncDisclosed);
    EXPECT_EQ(withID->record.id, storedVaultID);
    EXPECT_EQ(withID->directory.toLocalFile(), f.sidecarPath(storedVaultID));
    EXPECT_EQ(f.recordJSON(storedVaultID)["displayName"].toString(), "Named");
}

TEST(VaultSidecarStoreTests, RefusesForeignIdentitiesAndNonFolders) {
    SidecarStoreFixture f;
    const QUrl a = f.vault("A");
    ASSERT_TRUE(f.store.resolveSidecar(a, storedVaultID, false, std::nullopt, false, nothing()));
    const auto elsewhere =
        f.store.resolveSidecar(f.vault("B"), storedVaultID, false, std::nullopt, false, nothing());
    ASSERT_FALSE(elsewhere);
    EXPECT_EQ(elsewhere.error().errorDescription(),
              "Operation failed: This Vault has a Sidecar. Open its associated folder to preserve its data.");
    const auto different =
        f.store.resolveSidecar(a, QUuid::createUuid(), false, std::nullopt, false, nothing());
    ASSERT_FALSE(different);
    EXPECT_EQ(different.error().errorDescription(),
              "Operation failed: This folder belongs to a different Vault.");

    f.vaults.write("file.md", "x");
    const auto file =
        f.store.resolveSidecar(f.vaults.url("file.md"), std::nullopt, false, std::nullopt, false, nothing());
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), VaultError::invalidPath(f.vaults.path("file.md")));
    EXPECT_FALSE(
        f.store.resolveSidecar(f.vaults.url("missing"), std::nullopt, false, std::nullopt, false, nothing()));
}

TEST(VaultSidecarStoreTests, FailedCreationLeavesNothingBehind) {
    using Call = FaultyFileSystem::Call;
    for (const int failAt : {0, 1, 2}) {
        SCOPED_TRACE(failAt);
        SidecarStoreFixture f;
        const auto prepare = [&](const VaultSidecar& s) -> std::expected<void, VaultError> {
            EXPECT_TRUE(s.directory.toLocalFile().endsWith("/.preparing-" +
                                                           VaultSidecarStore::upperID(storedVaultID)));
            (void)f.fs.writeAtomically(s.directory.toLocalFile() + "/index.json", "{}");
            if (failAt == 0)
                return std::unexpected(VaultError::operationFailed("prepare failed"));
            return {};
        };
        f.fs.fails = [&](Call call, const QString& path) {
            return (failAt == 1 && call == Call::write && path.endsWith("record.json")) ||
                   (failAt == 2 && call == Call::move);
        };
        const auto result =
            f.store.resolveSidecar(f.vault("V"), storedVaultID, false, std::nullopt, false, prepare);
        ASSERT_FALSE(result);
        if (failAt == 0) {
            EXPECT_EQ(result.error(), VaultError::operationFailed("prepare failed"));
        }
        const QStringList left = QDir(f.store.directory().toLocalFile())
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    }
}

TEST(VaultSidecarStoreTests, StaleBookmarkIsReplacedDuringTheRead) {
    SidecarStoreFixture f;
    const QUrl folder = f.vault("V");
    auto created = f.store.resolveSidecar(folder, storedVaultID, false, std::nullopt, false, nothing());
    ASSERT_TRUE(created);
    const QByteArray before = created->record.bookmark;
    // Another folder now stands at the same path: the bookmark resolves, stale.
    // The old folder is moved aside, not removed, so the new one cannot be
    // given its freed file identity.
    ASSERT_TRUE(QDir().rename(folder.toLocalFile(), f.vault("Elsewhere").toLocalFile() + "/V"));
    f.vault("V");
    ASSERT_TRUE(Bookmark::resolve(before) && Bookmark::resolve(before)->isStale);
    const auto entry = f.store.readRecord(created->directory);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->url);
    EXPECT_NE(entry->record.bookmark, before);
    EXPECT_FALSE(Bookmark::resolve(entry->record.bookmark)->isStale);
    EXPECT_EQ(QByteArray::fromBase64(f.recordJSON(storedVaultID)["bookmark"].toString().toLatin1()),
              entry->record.bookmark);
}

TEST(VaultSidecarStoreTests, WriteRecordNeedsTheSidecarFolder) {
    SidecarStoreFixture f;
    VaultSidecarRecord record{storedVaultID, "b", "N", false, false, 2};
    EXPECT_FALSE(f.store.writeRecord(record));
    QDir().mkpath(f.sidecarPath(storedVaultID));
    const auto written = f.store.writeRecord(record);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->record, record);
    EXPECT_EQ(f.recordJSON(storedVaultID)["displayName"].toString(), "N");

    // A failed write keeps the old record whole.
    f.fs.fails = [](FaultyFileSystem::Call call, const QString&) {
        return call == FaultyFileSystem::Call::write;
    };
    record.displayName = "Changed";
    EXPECT_FALSE(f.store.writeRecord(record));
    EXPECT_EQ(f.recordJSON(storedVaultID)["displayName"].toString(), "N");
}
