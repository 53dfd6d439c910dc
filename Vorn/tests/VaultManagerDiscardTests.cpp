#include "Vorn/Vault/Services/Manager/DiscardedNote.h"
#include "VornCore/Document/DocumentIdentity.h"

#include "DocumentIdentityTestSupport.h"
#include "VaultManagerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vorn;
using namespace vorn::testing;

namespace {

TEST(VaultManagerDiscardTests, DiscardingAnIndexedNoteReturnsItsIdentity) {
    OpenVault vault;
    vault.write(QStringLiteral("n.md"), QStringLiteral("body"));
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("n.md"), QStringLiteral("hash-a"));
    int changes = 0;
    QObject::connect(vault.manager.get(), &VaultManager::objectWillChange, [&] { ++changes; });

    const auto discarded = vault.manager->discardNoteFile(vault.url(QStringLiteral("n.md")));

    EXPECT_EQ(discarded, (DiscardedNote{A, QStringLiteral("hash-a")}));
    EXPECT_FALSE(vault.exists(QStringLiteral("n.md")));
    EXPECT_FALSE(vault.index->uuid(QStringLiteral("n.md")).has_value());
    EXPECT_FALSE(vault.index->entry(A).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 1000));
}

TEST(VaultManagerDiscardTests, AnUnknownNoteIsRemovedWithoutIdentity) {
    OpenVault vault;
    vault.write(QStringLiteral("n.md"), QStringLiteral("body"));
    EXPECT_FALSE(vault.manager->discardNoteFile(vault.url(QStringLiteral("n.md"))).has_value());
    EXPECT_FALSE(vault.exists(QStringLiteral("n.md")));
}

TEST(VaultManagerDiscardTests, AMissingFileStillGivesItsIdentityAndClearsEntriesBelow) {
    OpenVault vault;
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("Gone"), QStringLiteral("h"));
    vault.index->recordDocument(B, DocumentKind::note, QStringLiteral("Gone/inner.md"), QStringLiteral("h2"));

    const auto discarded = vault.manager->discardNoteFile(vault.url(QStringLiteral("Gone")));

    EXPECT_EQ(discarded, (DiscardedNote{A, QStringLiteral("h")}));
    EXPECT_TRUE(vault.index->entries().isEmpty());
}

TEST(VaultManagerDiscardTests, AFileThatCannotBeRemovedKeepsTheIndex) {
    OpenVault vault;
    vault.write(QStringLiteral("Locked/n.md"), QStringLiteral("body"));
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("Locked/n.md"), QStringLiteral("h"));
    QFile::setPermissions(vault.path(QStringLiteral("Locked")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(vault.path(QStringLiteral("Locked"))).isWritable()) {
        QFile::setPermissions(vault.path(QStringLiteral("Locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "permissions are not enforced (running as root)";
    }
    PrintedLines log;

    const auto discarded = vault.manager->discardNoteFile(vault.url(QStringLiteral("Locked/n.md")));

    QFile::setPermissions(vault.path(QStringLiteral("Locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(discarded.has_value());
    EXPECT_TRUE(vault.exists(QStringLiteral("Locked/n.md")));
    EXPECT_TRUE(vault.index->entry(A).has_value());
    EXPECT_TRUE(log.containsPrefix("⚠️ [Vault] VaultManager - Could not discard n.md: ")) << log.dump();
}

TEST(VaultManagerDiscardTests, UndoAndRedoBringTheNoteBackUnderItsIdentity) {
    OpenVault vault;
    const QString original = QStringLiteral("first text");
    vault.write(QStringLiteral("Sub/n.md"), original);
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("Sub/n.md"), QStringLiteral("stale"));
    DiscardedNoteHolder holder;

    holder.identity = vault.manager->discardNoteFile(vault.url(QStringLiteral("Sub/n.md")));
    ASSERT_TRUE(holder.identity.has_value());
    QDir(vault.path(QStringLiteral("Sub"))).removeRecursively(); // restoring into a missing folder makes it

    const QString changed = QStringLiteral("other text");
    ASSERT_TRUE(
        vault.manager->restoreNoteFile(changed, vault.url(QStringLiteral("Sub/n.md")), holder.identity));

    EXPECT_EQ(vault.read(QStringLiteral("Sub/n.md")), changed);
    const auto entry = vault.index->entry(A);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->path, QStringLiteral("Sub/n.md"));
    EXPECT_EQ(entry->contentHash, DocumentIdentity::contentFingerprint(changed));
}

TEST(VaultManagerDiscardTests, RestoringWithoutIdentitySettlesOne) {
    OpenVault vault;
    ASSERT_TRUE(vault.manager->restoreNoteFile(QStringLiteral("new"), vault.url(QStringLiteral("fresh.md")),
                                               std::nullopt));
    const auto uuid = vault.index->uuid(QStringLiteral("fresh.md"));
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(vault.index->entry(*uuid)->contentHash,
              DocumentIdentity::contentFingerprint(QStringLiteral("new")));
}

TEST(VaultManagerDiscardTests, RestoreFailuresWriteNothingAndKeepTheIndex) {
    OpenVault vault;
    PrintedLines log;
    vault.manager->setAtomicFileWriter(
        [](const QString&, const QByteArray&) -> std::expected<void, FileError> {
            return std::unexpected(FileError{FileError::Operation::write, {}, QStringLiteral("disk full")});
        });
    EXPECT_FALSE(vault.manager->restoreNoteFile(QStringLiteral("x"), vault.url(QStringLiteral("n.md")),
                                                DiscardedNote{A, QStringLiteral("h")}));
    EXPECT_FALSE(vault.index->entry(A).has_value());
    EXPECT_TRUE(log.contains("⚠️ [Vault] VaultManager - Could not restore n.md")) << log.dump();
    vault.manager->setAtomicFileWriter({});

    // Outside the Vault nothing is written.
    EXPECT_FALSE(vault.manager->restoreNoteFile(QStringLiteral("x"), vault.temp.url(QStringLiteral("out.md")),
                                                DiscardedNote{A, QStringLiteral("h")}));
    EXPECT_FALSE(vault.temp.exists(QStringLiteral("out.md")));
}

TEST(VaultManagerDiscardTests, RestoringAPathAwaitingItsIdentityIsRefused) {
    OpenVault vault;
    vault.write(QStringLiteral("waiting.md"), QStringLiteral("local"));
    // A note whose identity reconciliation was not allowed to mint.
    const auto report = vault.index->reconcile(vault.root, std::nullopt,
                                               vault.manager->canvasStorageDirectory(), std::nullopt, false);
    (void)report;
    ASSERT_TRUE(vault.index->pathsAwaitingIdentity().contains(QStringLiteral("waiting.md")));
    QFile::remove(vault.path(QStringLiteral("waiting.md")));

    EXPECT_FALSE(vault.manager->restoreNoteFile(QStringLiteral("x"), vault.url(QStringLiteral("waiting.md")),
                                                std::nullopt));
    EXPECT_FALSE(vault.exists(QStringLiteral("waiting.md")));
    // With the identity of a discard it goes ahead.
    EXPECT_TRUE(vault.manager->restoreNoteFile(QStringLiteral("x"), vault.url(QStringLiteral("waiting.md")),
                                               DiscardedNote{A, QStringLiteral("h")}));
}

TEST(VaultManagerDiscardTests, RecordingMovesInTheIndex) {
    OpenVault vault;
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("Old/a.md"), QStringLiteral("h"));
    vault.index->recordDocument(B, DocumentKind::note, QStringLiteral("Old/Deep/b.md"), QStringLiteral("h2"));

    // The same vault-relative path: nothing changes.
    vault.manager->recordMoveInIndex(vault.url(QStringLiteral("Old/a.md")),
                                     vault.url(QStringLiteral("Old/./a.md")), false);
    EXPECT_EQ(vault.index->path(A), QStringLiteral("Old/a.md"));

    vault.manager->recordMoveInIndex(vault.url(QStringLiteral("Old")), vault.url(QStringLiteral("New")),
                                     true);
    EXPECT_EQ(vault.index->path(A), QStringLiteral("New/a.md"));
    EXPECT_EQ(vault.index->path(B), QStringLiteral("New/Deep/b.md"));

    vault.manager->recordMoveInIndex(vault.url(QStringLiteral("New/a.md")),
                                     vault.url(QStringLiteral("top.md")), false);
    EXPECT_EQ(vault.index->path(A), QStringLiteral("top.md"));

    // Nothing indexed at the old path.
    vault.manager->recordMoveInIndex(vault.url(QStringLiteral("none.md")), vault.url(QStringLiteral("x.md")),
                                     false);
    EXPECT_EQ(vault.index->entries().size(), 2);
}

TEST(VaultManagerDiscardTests, FileTypeClassifiesFoldersByTheDiskAndTheRestByExtension) {
    OpenVault vault;
    vault.temp.folder(QStringLiteral("Vault/Folder.md"));
    vault.temp.folder(QStringLiteral("Vault/Plain"));
    struct Row {
        QString path;
        FileType type;
    };
    const Row rows[] = {
        {QStringLiteral("Folder.md"), FileType::folder},
        {QStringLiteral("Plain"), FileType::folder},
        {QStringLiteral("missing.md"), FileType::note},
        {QStringLiteral("missing.MARKDOWN"), FileType::note},
        {QStringLiteral("a.txt"), FileType::note},
        {QStringLiteral("b.json"), FileType::canvas},
        {QStringLiteral("b.VornCanvas"), FileType::canvas},
        {QStringLiteral("p.PNG"), FileType::asset},
        {QStringLiteral("m.mov"), FileType::asset},
        {QStringLiteral("noext"), FileType::other},
        {QStringLiteral("x.docx"), FileType::other},
    };
    for (const Row& row : rows)
        EXPECT_EQ(vault.manager->fileType(vault.url(row.path)), row.type) << row.path.toStdString();
}

} // namespace
