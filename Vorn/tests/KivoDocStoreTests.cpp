#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Sidecar/KivoDocStore.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/sync/CRDTCoordinator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

QByteArray readStoreFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeStoreFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class KivoDocStoreTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        legacy = dir.path() + QStringLiteral("/Vault/CRDT");
        destination = dir.path() + QStringLiteral("/Sidecar/Kivo");
        index = std::make_unique<WorkspaceIndex>(QUrl::fromLocalFile(dir.path() + QStringLiteral("/Index/")));
    }

    QTemporaryDir dir;
    QString legacy;
    QString destination;
    VaultSidecar sidecar;
    std::unique_ptr<WorkspaceIndex> index;
};

TEST_F(KivoDocStoreTests, TheDefaultStoreCopiesRecordsAndQueuesAndLeavesTheLegacyFolder) {
    writeStoreFile(legacy + QStringLiteral("/A.record.json"), "{\"a\":1}");
    writeStoreFile(legacy + QStringLiteral("/A.pending.json"), "[1]");
    writeStoreFile(legacy + QStringLiteral("/notes.txt"), "not ours");
    writeStoreFile(legacy + QStringLiteral("/.record.json"), "no identifier");
    writeStoreFile(destination + QStringLiteral("/A.record.json"), "an earlier, interrupted copy");
    ASSERT_TRUE(KivoDocStore::shared().migrateRecords(legacy, destination, sidecar, *index).has_value());
    EXPECT_EQ(readStoreFile(destination + QStringLiteral("/A.record.json")), "{\"a\":1}");
    EXPECT_EQ(readStoreFile(destination + QStringLiteral("/A.pending.json")), "[1]");
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/notes.txt")));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/.record.json")));
    EXPECT_EQ(QDir(legacy).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(KivoDocStoreTests, WithoutALegacyFolderOnlyTheDestinationIsMade) {
    ASSERT_TRUE(KivoDocStore::shared().migrateRecords(legacy, destination, sidecar, *index).has_value());
    EXPECT_TRUE(QFileInfo(destination).isDir());
    EXPECT_TRUE(QDir(destination).isEmpty());
}

TEST_F(KivoDocStoreTests, AFailedCopyIsAnError) {
    writeStoreFile(legacy + QStringLiteral("/A.record.json"), "{}");
    // A folder in the way of the copy.
    ASSERT_TRUE(QDir().mkpath(destination + QStringLiteral("/A.record.json/inner")));
    const auto failed = KivoDocStore::shared().migrateRecords(legacy, destination, sidecar, *index);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), (KivoMigrationError{KivoMigrationError::Kind::recordNotMigrated,
                                                  QStringLiteral("A.record.json")}));
    EXPECT_EQ(failed.error().errorDescription(),
              QStringLiteral("Could not migrate the CRDT record A.record.json"));

    writeStoreFile(dir.path() + QStringLiteral("/Blocked"), "a file");
    const auto blocked = KivoDocStore::shared().migrateRecords(
        legacy, dir.path() + QStringLiteral("/Blocked/Kivo"), sidecar, *index);
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().kind, KivoMigrationError::Kind::destinationNotCreated);
}

TEST_F(KivoDocStoreTests, AnInstalledStoreAndCoordinatorReplaceTheDefaults) {
    struct Refusing : KivoDocStore {
        std::expected<void, KivoMigrationError>
        migrateRecords(const QString&, const QString&, const VaultSidecar&, WorkspaceIndex&) override {
            return std::unexpected(
                KivoMigrationError{KivoMigrationError::Kind::queueNotMigrated, QStringLiteral("q")});
        }
    } refusing;
    KivoDocStore::setShared(&refusing);
    EXPECT_FALSE(KivoDocStore::shared().migrateRecords(legacy, destination, sidecar, *index).has_value());
    KivoDocStore::setShared(nullptr);
    EXPECT_TRUE(KivoDocStore::shared().migrateRecords(legacy, destination, sidecar, *index).has_value());

    CRDTCoordinator fake;
    CRDTCoordinator::setShared(&fake);
    EXPECT_EQ(&CRDTCoordinator::shared(), &fake);
    CRDTCoordinator::setShared(nullptr);
    EXPECT_NE(&CRDTCoordinator::shared(), &fake);
}

} // namespace
} // namespace vorn
