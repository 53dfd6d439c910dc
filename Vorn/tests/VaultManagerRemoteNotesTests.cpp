#include "VornCore/Document/DocumentIdentity.h"

#include "DocumentIdentityTestSupport.h"
#include "VaultManagerTestSupport.h"

#include <QFile>
#include <random>

using namespace vorn;
using namespace vorn::testing;

namespace {

const QString kLocalFront = QStringLiteral("---\nvorn-id: AAAAAAAA-0000-0000-0000-000000000001\n---\n");
const QString kRemoteFront =
    QStringLiteral("---\nvorn-id: 99999999-0000-0000-0000-000000000009\nremote: yes\n---\n");

// A note the index knows at `relative` with the fingerprint of what is on disk.
void recordedNote(OpenVault& vault, const QUuid& identity, const QString& relative, const QString& text) {
    vault.write(relative, text);
    vault.index->recordDocument(identity, DocumentKind::note, relative, fingerprint(text));
}

QString recoveryName(const QUuid& identity, int n = 1) {
    const QString base =
        QStringLiteral("Recovered Note ") + identity.toString(QUuid::WithoutBraces).toLower();
    return n == 1 ? base + QStringLiteral(".md") : QStringLiteral("%1-%2.md").arg(base).arg(n);
}

TEST(VaultManagerRemoteNotesTests, ContentReplacesTheBodyAndKeepsTheLocalFrontMatter) {
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("n.md"), kLocalFront + QStringLiteral("old\n"));

    auto applied = vault.manager->applyRemoteNoteContent(kRemoteFront + QStringLiteral("remote body\n"),
                                                         vault.url(QStringLiteral("n.md")), A);

    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ(applied->url, vault.url(QStringLiteral("n.md")));
    EXPECT_EQ(applied->text, kLocalFront + QStringLiteral("remote body\n"));
    EXPECT_EQ(vault.read(QStringLiteral("n.md")), applied->text);
    EXPECT_EQ(vault.index->entry(A)->contentHash, fingerprint(applied->text));
    EXPECT_TRUE(vault.manager->managedNoteWriteDigests().isEmpty()); // no own-write digest
}

TEST(VaultManagerRemoteNotesTests, LocalEditsAreNeverOverwritten) {
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("n.md"), QStringLiteral("recorded"));
    vault.write(QStringLiteral("n.md"), QStringLiteral("edited here"));

    auto applied =
        vault.manager->applyRemoteNoteContent(QStringLiteral("remote"), vault.url(QStringLiteral("n.md")), A);

    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(),
              VaultError::operationFailed(QStringLiteral(
                  "The Note has local edits. Sync its content before applying remote content.")));
    EXPECT_EQ(vault.read(QStringLiteral("n.md")), QStringLiteral("edited here"));
}

TEST(VaultManagerRemoteNotesTests, ARemoteRenameMovesTheNote) {
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("Old/name.md"), kLocalFront + QStringLiteral("body"));

    auto applied = vault.manager->applyRemoteNoteContent(QStringLiteral("renamed body"),
                                                         vault.url(QStringLiteral("New/Place/other.md")), A);

    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ(applied->url, vault.url(QStringLiteral("New/Place/other.md")));
    EXPECT_EQ(vault.read(QStringLiteral("New/Place/other.md")), kLocalFront + QStringLiteral("renamed body"));
    EXPECT_FALSE(vault.exists(QStringLiteral("Old/name.md")));
    EXPECT_EQ(vault.index->path(A), QStringLiteral("New/Place/other.md"));
    EXPECT_FALSE(vault.index->uuid(QStringLiteral("Old/name.md")).has_value());
}

TEST(VaultManagerRemoteNotesTests, ARemoteRenameOfALocallyEditedNoteChangesNothing) {
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("old.md"), QStringLiteral("recorded"));
    vault.write(QStringLiteral("old.md"), QStringLiteral("edited"));

    auto applied = vault.manager->applyRemoteNoteContent(QStringLiteral("remote"),
                                                         vault.url(QStringLiteral("new.md")), A);

    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(),
              VaultError::operationFailed(QStringLiteral(
                  "The Note has local edits. Sync its content before applying the remote rename.")));
    EXPECT_EQ(vault.read(QStringLiteral("old.md")), QStringLiteral("edited"));
    EXPECT_FALSE(vault.exists(QStringLiteral("new.md")));
    EXPECT_EQ(vault.index->path(A), QStringLiteral("old.md"));
}

TEST(VaultManagerRemoteNotesTests, AnotherNoteAtTheDestinationSendsTheContentToTheNotesOwnFile) {
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("mine.md"), QStringLiteral("mine"));
    recordedNote(vault, B, QStringLiteral("theirs.md"), QStringLiteral("theirs"));

    auto applied = vault.manager->applyRemoteNoteContent(QStringLiteral("update"),
                                                         vault.url(QStringLiteral("theirs.md")), A);

    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ(applied->url, vault.url(QStringLiteral("mine.md")));
    EXPECT_EQ(vault.read(QStringLiteral("mine.md")), QStringLiteral("update"));
    EXPECT_EQ(vault.read(QStringLiteral("theirs.md")), QStringLiteral("theirs"));
    EXPECT_EQ(vault.index->path(B), QStringLiteral("theirs.md"));
}

TEST(VaultManagerRemoteNotesTests, WithoutANoteOfItsOwnTheContentGoesToARecoveryFile) {
    OpenVault vault;
    recordedNote(vault, B, QStringLiteral("Dir/theirs.md"), QStringLiteral("theirs"));

    auto first = vault.manager->applyRemoteNoteContent(QStringLiteral("one"),
                                                       vault.url(QStringLiteral("Dir/theirs.md")), A);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->url, vault.url(QStringLiteral("Dir/") + recoveryName(A)));
    EXPECT_EQ(vault.read(QStringLiteral("Dir/theirs.md")), QStringLiteral("theirs"));
    EXPECT_EQ(vault.index->path(A), QStringLiteral("Dir/") + recoveryName(A));

    // An unindexed file at the destination counts as another note too, and
    // taken recovery names are passed over.
    const QUuid c = QUuid::createUuid();
    vault.write(QStringLiteral("Dir/") + recoveryName(c), QStringLiteral("someone's file"));
    vault.index->recordDocument(QUuid::createUuid(), DocumentKind::note,
                                QStringLiteral("Dir/") + recoveryName(c, 2), QStringLiteral("h"));
    auto second = vault.manager->applyRemoteNoteContent(QStringLiteral("two"),
                                                        vault.url(QStringLiteral("Dir/theirs.md")), c);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->url, vault.url(QStringLiteral("Dir/") + recoveryName(c, 3)));
    EXPECT_EQ(vault.read(QStringLiteral("Dir/") + recoveryName(c)), QStringLiteral("someone's file"));
}

TEST(VaultManagerRemoteNotesTests, AWaitingLocalFileIsAdoptedWhenItsContentAgrees) {
    OpenVault vault;
    const QString text = QStringLiteral("---\ntags: [local]\n---\nsame body\n");
    vault.write(QStringLiteral("wait.md"), text);
    (void)vault.index->reconcile(vault.root, std::nullopt, vault.manager->canvasStorageDirectory(),
                                 std::nullopt, false);
    ASSERT_TRUE(vault.index->pathsAwaitingIdentity().contains(QStringLiteral("wait.md")));

    auto applied = vault.manager->applyRemoteNoteContent(QStringLiteral("same body\n"),
                                                         vault.url(QStringLiteral("wait.md")), A);

    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ(applied->url, vault.url(QStringLiteral("wait.md")));
    EXPECT_EQ(vault.read(QStringLiteral("wait.md")), text);
    EXPECT_EQ(vault.index->uuid(QStringLiteral("wait.md")), A);
    EXPECT_TRUE(vault.index->pathsAwaitingIdentity().isEmpty());
}

TEST(VaultManagerRemoteNotesTests, AWaitingLocalFileWithOtherContentStaysItsOwnNote) {
    OpenVault vault;
    vault.write(QStringLiteral("wait.md"), QStringLiteral("local words"));
    (void)vault.index->reconcile(vault.root, std::nullopt, vault.manager->canvasStorageDirectory(),
                                 std::nullopt, false);
    ASSERT_TRUE(vault.index->pathsAwaitingIdentity().contains(QStringLiteral("wait.md")));

    auto applied = vault.manager->applyRemoteNoteContent(QStringLiteral("remote words"),
                                                         vault.url(QStringLiteral("wait.md")), A);

    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ(vault.read(QStringLiteral("wait.md")), QStringLiteral("local words"));
    const auto local = vault.index->uuid(QStringLiteral("wait.md"));
    ASSERT_TRUE(local.has_value());
    EXPECT_NE(*local, A);
    EXPECT_EQ(applied->url, vault.url(recoveryName(A)));
    EXPECT_EQ(vault.read(recoveryName(A)), QStringLiteral("remote words"));
}

TEST(VaultManagerRemoteNotesTests, DestinationsOutsideTheVaultFailBeforeAnythingIsWritten) {
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("n.md"), QStringLiteral("n"));
    struct Row {
        const char* name;
        QUrl destination;
        bool outside; // else only the name is refused (by the content path)
    };
    const Row rows[] = {
        {"climbing", vault.url(QStringLiteral("../escape.md")), true},
        {"deeper climbing", vault.url(QStringLiteral("Sub/../../escape.md")), true},
        {"the root", vault.root, true},
        {"a sibling", vault.temp.url(QStringLiteral("escape.md")), true},
        {"a bad name", vault.url(QStringLiteral("a:b.md")), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto applied = vault.manager->applyRemoteNoteContent(QStringLiteral("x"), row.destination, A);
        ASSERT_FALSE(applied.has_value());
        EXPECT_TRUE(applied.error().kind == VaultError::Kind::invalidLocation ||
                    applied.error().kind == VaultError::Kind::operationFailed)
            << applied.error();
        if (row.outside) {
            auto renamed = vault.manager->applyRemoteNoteRename(QStringLiteral("x"), row.destination, A);
            ASSERT_FALSE(renamed.has_value());
            EXPECT_EQ(renamed.error(), VaultError::operationFailed(QStringLiteral(
                                           "The remote Note destination must stay inside this Vault.")));
        }
    }
    EXPECT_FALSE(vault.temp.exists(QStringLiteral("escape.md")));
    EXPECT_EQ(vault.read(QStringLiteral("n.md")), QStringLiteral("n"));
    EXPECT_EQ(vault.index->path(A), QStringLiteral("n.md"));
}

TEST(VaultManagerRemoteNotesTests, AnIndexedLocationOutsideTheVaultIsNeverRead) {
    OpenVault vault;
    vault.temp.write(QStringLiteral("secret.md"), "secret");
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("../secret.md"),
                                fingerprint(QStringLiteral("secret")));

    auto renamed =
        vault.manager->applyRemoteNoteRename(QStringLiteral("x"), vault.url(QStringLiteral("n.md")), A);

    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error(), VaultError::operationFailed(
                                   QStringLiteral("The remote Note source must stay inside this Vault.")));
    EXPECT_EQ(vault.temp.read(QStringLiteral("secret.md")), QByteArray("secret"));
    EXPECT_FALSE(vault.exists(QStringLiteral("n.md")));
}

TEST(VaultManagerRemoteNotesTests, AnotherNoteAtARenameDestinationIsRefused) {
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("mine.md"), QStringLiteral("mine"));
    vault.write(QStringLiteral("unindexed.md"), QStringLiteral("stranger"));

    auto renamed = vault.manager->applyRemoteNoteRename(QStringLiteral("x"),
                                                        vault.url(QStringLiteral("unindexed.md")), A);

    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error(), VaultError::operationFailed(QStringLiteral(
                                   "Another Note occupies the remote rename's destination: unindexed.md")));
    EXPECT_EQ(vault.read(QStringLiteral("unindexed.md")), QStringLiteral("stranger"));
    EXPECT_EQ(vault.read(QStringLiteral("mine.md")), QStringLiteral("mine"));
}

TEST(VaultManagerRemoteNotesTests, AFailedWriteMovesAndRecordsNothing) {
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("old.md"), QStringLiteral("old"));
    vault.manager->setAtomicFileWriter(
        [](const QString&, const QByteArray&) -> std::expected<void, FileError> {
            return std::unexpected(FileError{FileError::Operation::write, {}, QStringLiteral("disk full")});
        });

    auto applied =
        vault.manager->applyRemoteNoteContent(QStringLiteral("new"), vault.url(QStringLiteral("new.md")), A);

    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(), VaultError::operationFailed(QStringLiteral("disk full")));
    EXPECT_EQ(vault.read(QStringLiteral("old.md")), QStringLiteral("old"));
    EXPECT_EQ(vault.index->path(A), QStringLiteral("old.md"));
}

TEST(VaultManagerRemoteNotesTests, AnUnreadableLocalFileIsReportedAndKept) {
    OpenVault vault;
    const QByteArray bad("\xff\xfe not text");
    vault.temp.write(QStringLiteral("Vault/n.md"), bad);
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("n.md"), QStringLiteral("h"));

    auto applied =
        vault.manager->applyRemoteNoteContent(QStringLiteral("x"), vault.url(QStringLiteral("n.md")), A);

    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().kind, VaultError::Kind::operationFailed);
    EXPECT_EQ(vault.temp.read(QStringLiteral("Vault/n.md")), bad);
}

// Random sequences of remote updates and local edits against a model of
// what the Vault must hold: a note file is written only when it has no
// local edits, and always carries its local front matter with the last
// remote body.
TEST(VaultManagerRemoteNotesTests, RandomUpdatesNeverLoseLocalEdits) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    OpenVault vault;
    recordedNote(vault, A, QStringLiteral("n0.md"), kLocalFront + QStringLiteral("start"));
    QString path = QStringLiteral("n0.md");
    QString disk = kLocalFront + QStringLiteral("start");
    bool dirty = false;
    for (int step = 0; step < 60; ++step) {
        const int action = random() % 3;
        if (action == 0) { // edit locally
            disk = kLocalFront + QStringLiteral("local %1").arg(step);
            vault.write(path, disk);
            dirty = true;
        } else { // remote content, in place (1) or renamed (2)
            const QString destination = action == 1 ? path : QStringLiteral("n%1.md").arg(step);
            const QString body = QStringLiteral("remote %1").arg(step);
            auto applied = vault.manager->applyRemoteNoteContent(body, vault.url(destination), A);
            if (dirty) {
                ASSERT_FALSE(applied.has_value()) << "step " << step;
                EXPECT_EQ(vault.read(path), disk) << "step " << step;
            } else {
                ASSERT_TRUE(applied.has_value()) << "step " << step << ": " << applied.error();
                if (destination != path) {
                    EXPECT_FALSE(vault.exists(path)) << "step " << step;
                }
                path = destination;
                disk = kLocalFront + body;
                EXPECT_EQ(vault.read(path), disk) << "step " << step;
                EXPECT_EQ(vault.index->path(A), path) << "step " << step;
            }
            if (dirty && random() % 2 == 0) { // the local edit gets synced
                vault.index->recordDocument(A, DocumentKind::note, path, fingerprint(disk));
                dirty = false;
            }
        }
    }
}

} // namespace
