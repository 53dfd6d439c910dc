#include "Vorn/Vault/Services/Sidecar/VaultSidecarMigration.h"

#include "Vorn/Platform/Bookmark.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndexVaultPathHash.h"
#include "Vorn/Vault/Services/Sidecar/KivoDocStore.h"

#include "VaultSidecarTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <random>

using namespace vorn;
using vorn::testing::FaultyFileSystem;
using vorn::testing::TempFolder;

namespace {

const QUuid migratedVaultID = QUuid::fromString(QStringLiteral("12345678-9ABC-DEF0-1234-56789ABCDEF0"));

struct MigrationFixture {
    TempFolder appSupport;
    TempFolder vaultParent;
    FaultyFileSystem fs;
    VaultSidecarStore store{QUrl::fromLocalFile(appSupport.path("Vorn/Vaults")), fs};
    WorkspaceIndex index{QUrl::fromLocalFile(appSupport.path("VornWorkspaceIndex")), std::nullopt, fs};
    KivoDocStore documents;
    QUrl vault;

    MigrationFixture() {
        vaultParent.folder("Vault");
        vault = vaultParent.url("Vault");
    }
    QString storePath(const QString& relative) const {
        return store.directory().toLocalFile() + "/" + relative;
    }
    QString vaultPath(const QString& relative) const { return vault.toLocalFile() + "/" + relative; }
    QString upper() const { return VaultSidecarStore::upperID(migratedVaultID); }
    QString lower() const { return VaultSidecarStore::lowerID(migratedVaultID); }

    void writeLegacyCRDT() const {
        vaultParent.write("Vault/CRDT/doc-1.record.json", "record one");
        vaultParent.write("Vault/CRDT/doc-1.pending.json", "queue one");
        vaultParent.write("Vault/CRDT/notes.txt", "not a document");
    }

    // The Vault manager's order of calls when it opens a Vault.
    std::expected<VaultSidecar, VaultError> open(const VaultSidecarMigration::Checkpoint& checkpoint = {}) {
        if (auto recovered = VaultSidecarMigration::recoverInterrupted(store); !recovered)
            return std::unexpected(recovered.error());
        std::optional<QUrl> slot;
        auto sidecar = store.resolveSidecar(
            vault, migratedVaultID, false, std::nullopt, false, [&](const VaultSidecar& s) {
                return VaultSidecarMigration::migrate(s, store, slot, vault, checkpoint, index, documents);
            });
        const auto recoverThen = [&](VaultError error) -> std::expected<VaultSidecar, VaultError> {
            if (auto recovered = VaultSidecarMigration::recoverInterrupted(store); !recovered)
                return std::unexpected(recovered.error());
            return std::unexpected(error);
        };
        if (!sidecar)
            return recoverThen(sidecar.error());
        if (slot) {
            if (auto moved = VaultSidecarMigration::moveToBackups(*slot, store, sidecar->record.id); !moved)
                return recoverThen(moved.error());
        }
        return sidecar;
    }

    // A migration interrupted without any cleanup (a crash): the preparing
    // folder and the migration folder stay as they were.
    void crashAt(int checkpoint) {
        VaultSidecarRecord record{migratedVaultID, vaultBookmark(), "Vault", false, true, 2};
        const QUrl preparing = QUrl::fromLocalFile(storePath(".preparing-" + upper()));
        QDir().mkpath(preparing.toLocalFile());
        std::optional<QUrl> slot;
        const auto result = VaultSidecarMigration::migrate(
            VaultSidecar{record, preparing}, store, slot, vault,
            [checkpoint](int reached) -> std::expected<void, VaultError> {
                if (reached == checkpoint)
                    return std::unexpected(VaultError::operationFailed("crash"));
                return {};
            },
            index, documents);
        ASSERT_FALSE(result);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->toLocalFile(), storePath(".migration-" + upper()));
    }
    QByteArray vaultBookmark() const {
        auto made = Bookmark::make(vault);
        EXPECT_TRUE(made);
        return made.value_or(QByteArray());
    }
};

} // namespace

TEST(VaultSidecarMigrationTests, NewVaultWithoutLegacyFolder) {
    MigrationFixture f;
    const auto sidecar = f.open();
    ASSERT_TRUE(sidecar) << sidecar.error();
    const QString backup = f.storePath("Backups/" + f.lower());
    QFile journal(backup + "/journal.json");
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(journal.readAll()).object();
    EXPECT_EQ(root["sourceExisted"].toBool(true), false);
    EXPECT_EQ(root["record"].toObject()["id"].toString(), f.upper());
    EXPECT_FALSE(QFileInfo::exists(backup + "/CRDT"));
    EXPECT_TRUE(QFileInfo::exists(f.storePath(f.lower() + "/record.json")));
    EXPECT_TRUE(QFileInfo(f.storePath(f.lower() + "/Kivo")).isDir());
    EXPECT_TRUE(QFileInfo::exists(f.storePath(f.lower() + "/index.json")));
    EXPECT_FALSE(QFileInfo::exists(f.storePath(".migration-" + f.upper())));
    EXPECT_FALSE(QFileInfo::exists(f.storePath(".preparing-" + f.upper())));

    // A second opening finds the sidecar and migrates nothing.
    const auto again = f.open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->record, sidecar->record);
}

TEST(VaultSidecarMigrationTests, LegacyFolderMovesIntoTheSidecarAndItsBackup) {
    MigrationFixture f;
    f.writeLegacyCRDT();
    f.vaultParent.write("Vault/note.md", "---\nvorn-id: 5E0C5B3E-9D0F-4E1A-8A63-3C0A9E1F2B4D\n---\nbody");
    const auto sidecar = f.open();
    ASSERT_TRUE(sidecar) << sidecar.error();
    EXPECT_FALSE(QFileInfo::exists(f.vaultPath("CRDT")));
    const QString kivo = f.storePath(f.lower() + "/Kivo/");
    EXPECT_EQ(TempFolder::readFile(kivo + "doc-1.record.json"), "record one");
    EXPECT_EQ(TempFolder::readFile(kivo + "doc-1.pending.json"), "queue one");
    const QString backup = f.storePath("Backups/" + f.lower() + "/CRDT/");
    EXPECT_EQ(TempFolder::readFile(backup + "doc-1.record.json"), "record one");
    EXPECT_EQ(TempFolder::readFile(backup + "notes.txt"), "not a document");

    // The new sidecar's index was reconciled with the Vault.
    WorkspaceIndex index(sidecar->directory, sidecar->indexURL(), f.fs);
    index.load(f.vault);
    EXPECT_TRUE(index.hasLoadedPersistedIndex());
    EXPECT_EQ(index.uuid("note.md"),
              QUuid::fromString(QStringLiteral("5E0C5B3E-9D0F-4E1A-8A63-3C0A9E1F2B4D")));
}

// A legacy folder that links elsewhere is neither read nor removed: what it
// points to stays exactly as it was.
TEST(VaultSidecarMigrationTests, LinkedLegacyFolderIsNotFollowed) {
    MigrationFixture f;
    f.appSupport.write("Elsewhere/doc-1.record.json", "outside record");
    ASSERT_TRUE(QFile::link(f.appSupport.path("Elsewhere"), f.vaultPath("CRDT")));
    const auto sidecar = f.open();
    ASSERT_TRUE(sidecar) << sidecar.error();
    EXPECT_TRUE(QFileInfo(f.vaultPath("CRDT")).isSymLink());
    EXPECT_EQ(TempFolder::readFile(f.appSupport.path("Elsewhere/doc-1.record.json")), "outside record");
    EXPECT_FALSE(QFileInfo::exists(f.storePath(f.lower() + "/Kivo/doc-1.record.json")));
    EXPECT_FALSE(QFileInfo::exists(f.storePath("Backups/" + f.lower() + "/CRDT")));
}

TEST(VaultSidecarMigrationTests, LegacyIndexFileIsImported) {
    MigrationFixture f;
    f.vaultParent.write("Vault/kept.md", "kept body");
    const QUuid kept = QUuid::createUuid();
    const QString legacy =
        f.index.storeDirectory().toLocalFile() + "/" + vaultPathHash(f.vault) + ".workspace-index.json";
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"schemaVersion": 1, "vaultRootPath": "/x", "entries": [
        {"uuid": "%1", "kind": "note", "path": "kept.md", "contentHash": "", "updatedAtMs": 1}]})")
                   .arg(kept.toString(QUuid::WithoutBraces))
                   .toUtf8());
    file.close();
    const auto sidecar = f.open();
    ASSERT_TRUE(sidecar) << sidecar.error();
    WorkspaceIndex index(sidecar->directory, sidecar->indexURL(), f.fs);
    index.load(f.vault);
    EXPECT_EQ(index.uuid("kept.md"), kept);
    EXPECT_TRUE(QFileInfo::exists(legacy)); // the legacy file itself is left alone
}

TEST(VaultSidecarMigrationTests, UnsupportedLegacyIndexFailsTheOpeningAndRestoresTheVault) {
    MigrationFixture f;
    f.writeLegacyCRDT();
    const QString legacy =
        f.index.storeDirectory().toLocalFile() + "/" + vaultPathHash(f.vault) + ".workspace-index.json";
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"schemaVersion": 7, "vaultRootPath": "/x", "entries": []})");
    file.close();
    const auto sidecar = f.open();
    ASSERT_FALSE(sidecar);
    EXPECT_EQ(sidecar.error().errorDescription(), "Operation failed: Unsupported WorkspaceIndex schema 7");
    EXPECT_EQ(TempFolder::readFile(f.vaultPath("CRDT/doc-1.record.json")), "record one");
    const QStringList left = QDir(f.store.directory().toLocalFile())
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

TEST(VaultSidecarMigrationTests, CrashesAreUndoneAndTheMigrationRunsAgain) {
    for (const int checkpoint : {1, 2}) {
        SCOPED_TRACE(checkpoint);
        MigrationFixture f;
        f.writeLegacyCRDT();
        f.crashAt(checkpoint);
        EXPECT_EQ(QFileInfo::exists(f.vaultPath("CRDT")), checkpoint == 1);
        // A stale restore folder from an earlier interrupted recovery is replaced, not merged.
        f.vaultParent.write("Vault/.vorn-restoring-" + f.upper() + "/junk.txt", "junk");

        ASSERT_TRUE(VaultSidecarMigration::recoverInterrupted(f.store));
        EXPECT_EQ(TempFolder::readFile(f.vaultPath("CRDT/doc-1.record.json")), "record one");
        EXPECT_EQ(TempFolder::readFile(f.vaultPath("CRDT/notes.txt")), "not a document");
        EXPECT_FALSE(QFileInfo::exists(f.vaultPath("CRDT/junk.txt")));
        EXPECT_FALSE(QFileInfo::exists(f.vaultPath(".vorn-restoring-" + f.upper())));
        EXPECT_FALSE(QFileInfo::exists(f.storePath(".preparing-" + f.upper())));
        EXPECT_FALSE(QFileInfo::exists(f.storePath(".migration-" + f.upper())));

        const auto sidecar = f.open();
        ASSERT_TRUE(sidecar) << sidecar.error();
        EXPECT_FALSE(QFileInfo::exists(f.vaultPath("CRDT")));
        EXPECT_TRUE(QFileInfo::exists(f.storePath("Backups/" + f.lower() + "/CRDT/doc-1.record.json")));
    }
}

TEST(VaultSidecarMigrationTests, FailingCheckpointsFailTheOpeningAndLoseNothing) {
    for (const int checkpoint : {0, 1, 2}) {
        SCOPED_TRACE(checkpoint);
        MigrationFixture f;
        f.writeLegacyCRDT();
        const auto sidecar = f.open([checkpoint](int reached) -> std::expected<void, VaultError> {
            if (reached == checkpoint)
                return std::unexpected(VaultError::operationFailed("stopped"));
            return {};
        });
        ASSERT_FALSE(sidecar);
        EXPECT_EQ(sidecar.error(), VaultError::operationFailed("stopped"));
        EXPECT_EQ(TempFolder::readFile(f.vaultPath("CRDT/doc-1.pending.json")), "queue one");
        EXPECT_FALSE(QFileInfo::exists(f.storePath(f.lower())));
        EXPECT_FALSE(QFileInfo::exists(f.storePath(".migration-" + f.upper())));
    }
}

TEST(VaultSidecarMigrationTests, FinishedSidecarWithoutBackupMoveIsBackedUpAtTheNextOpening) {
    MigrationFixture f;
    f.writeLegacyCRDT();
    std::optional<QUrl> slot;
    const auto sidecar = f.store.resolveSidecar(
        f.vault, migratedVaultID, false, std::nullopt, false, [&](const VaultSidecar& s) {
            return VaultSidecarMigration::migrate(s, f.store, slot, f.vault, {}, f.index, f.documents);
        });
    ASSERT_TRUE(sidecar) << sidecar.error();
    ASSERT_TRUE(QFileInfo::exists(f.storePath(".migration-" + f.upper() + "/journal.json")));
    const auto reopened = f.open();
    ASSERT_TRUE(reopened) << reopened.error();
    EXPECT_EQ(reopened->record, sidecar->record);
    EXPECT_TRUE(QFileInfo::exists(f.storePath("Backups/" + f.lower() + "/journal.json")));
    EXPECT_FALSE(QFileInfo::exists(f.storePath(".migration-" + f.upper())));
}

TEST(VaultSidecarMigrationTests, MigrationFolderWithoutJournalIsLeftAlone) {
    MigrationFixture f;
    f.appSupport.write("Vorn/Vaults/.migration-" + f.upper() + "/CRDT/partial.record.json", "partial");
    ASSERT_TRUE(VaultSidecarMigration::recoverInterrupted(f.store));
    EXPECT_TRUE(QFileInfo::exists(f.storePath(".migration-" + f.upper() + "/CRDT/partial.record.json")));

    // The next migration starts its copy afresh instead of failing on the stale one.
    f.writeLegacyCRDT();
    const auto sidecar = f.open();
    ASSERT_TRUE(sidecar) << sidecar.error();
    EXPECT_FALSE(QFileInfo::exists(f.storePath("Backups/" + f.lower() + "/CRDT/partial.record.json")));
    EXPECT_TRUE(QFileInfo::exists(f.storePath("Backups/" + f.lower() + "/CRDT/doc-1.record.json")));
}

TEST(VaultSidecarMigrationTests, ExistingBackupMakesTheMoveFailEveryTime) {
    MigrationFixture f;
    f.appSupport.folder("Vorn/Vaults/Backups/" + f.lower());
    const auto first = f.open();
    ASSERT_FALSE(first);
    // The sidecar is complete; its migration folder waits for the backup move.
    EXPECT_TRUE(QFileInfo::exists(f.storePath(f.lower() + "/record.json")));
    EXPECT_TRUE(QFileInfo::exists(f.storePath(".migration-" + f.upper() + "/journal.json")));
    EXPECT_FALSE(VaultSidecarMigration::recoverInterrupted(f.store));
    ASSERT_TRUE(QDir(f.storePath("Backups/" + f.lower())).removeRecursively());
    EXPECT_TRUE(VaultSidecarMigration::recoverInterrupted(f.store));
    EXPECT_TRUE(QFileInfo::exists(f.storePath("Backups/" + f.lower() + "/journal.json")));
}

TEST(VaultSidecarMigrationTests, DamagedJournalsStopRecoveryAndStayAsTheyWere) {
    MigrationFixture f;
    VaultSidecarRecord record{migratedVaultID, f.vaultBookmark(), "Vault", false, true, 2};
    const QByteArray good = *VaultSidecarMigration::Journal{record, true}.encoded();
    EXPECT_EQ(VaultSidecarMigration::Journal::decode(good), (VaultSidecarMigration::Journal{record, true}));
    std::vector<QByteArray> bad = {"",
                                   "[]",
                                   "{}",
                                   R"({"sourceExisted": true})",
                                   QByteArray(R"({"record": )") + *record.encoded() + "}",
                                   QByteArray(R"({"record": )") + *record.encoded() +
                                       R"(, "sourceExisted": "yes"})"};
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int i = 0; i < 200; ++i) {
        QByteArray mutated = good;
        const int at = rng() % mutated.size();
        mutated[at] = char(rng() % 256);
        if (!VaultSidecarMigration::Journal::decode(mutated))
            bad.push_back(mutated);
    }
    const QString journalPath = f.storePath(".migration-" + f.upper() + "/journal.json");
    for (const QByteArray& bytes : bad) {
        f.appSupport.write("Vorn/Vaults/.migration-" + f.upper() + "/journal.json", bytes);
        EXPECT_FALSE(VaultSidecarMigration::recoverInterrupted(f.store)) << bytes.toStdString();
        EXPECT_EQ(TempFolder::readFile(journalPath), bytes);
    }
}
