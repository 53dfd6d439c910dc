#include "VornCore/Document/DocumentIdentity.h"

#include "DocumentIdentityTestSupport.h"
#include "VaultManagerTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <random>

using namespace vorn;
using namespace vorn::testing;

namespace {

const QString kFrontMatter =
    QStringLiteral("---\nvorn-id: AAAAAAAA-0000-0000-0000-000000000001\ntags: [x]\n---\n");

// A path that reconciliation leaves waiting for its shared identity.
void makeAwaiting(OpenVault& vault, const QString& relative) {
    vault.write(relative, QStringLiteral("waiting ") + relative);
    (void)vault.index->reconcile(vault.root, std::nullopt, vault.manager->canvasStorageDirectory(),
                                 std::nullopt, false);
    ASSERT_TRUE(vault.index->pathsAwaitingIdentity().contains(relative));
}

TEST(VaultManagerNoteIdentityTests, WritingKeepsTheFilesFrontMatterUnlessTheTextBringsItsOwn) {
    OpenVault vault;
    vault.write(QStringLiteral("n.md"), kFrontMatter + QStringLiteral("old body\n"));

    auto kept =
        run(vault.manager->writeNoteContent(QStringLiteral("new body\n"), vault.url(QStringLiteral("n.md"))));
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(*kept, kFrontMatter + QStringLiteral("new body\n"));
    EXPECT_EQ(vault.read(QStringLiteral("n.md")), *kept);

    const QString own = QStringLiteral("---\ntitle: mine\n---\nbody\n");
    auto replaced = run(vault.manager->writeNoteContent(own, vault.url(QStringLiteral("n.md"))));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(vault.read(QStringLiteral("n.md")), own);

    auto fresh = run(
        vault.manager->writeNoteContent(QStringLiteral("plain"), vault.url(QStringLiteral("New/fresh.md"))));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(vault.read(QStringLiteral("New/fresh.md")), QStringLiteral("plain"));
    const auto uuid = vault.index->uuid(QStringLiteral("New/fresh.md"));
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(vault.index->entry(*uuid)->contentHash, fingerprint(QStringLiteral("plain")));
}

TEST(VaultManagerNoteIdentityTests, OwnWritesAreRecognisedByTheirExactText) {
    OpenVault vault;
    const QUrl note = vault.url(QStringLiteral("n.md"));
    vault.write(QStringLiteral("n.md"), kFrontMatter + QStringLiteral("x"));
    EXPECT_FALSE(vault.manager->isOwnNoteWrite(QStringLiteral("anything"), note));

    auto first = run(vault.manager->writeNoteContent(QStringLiteral("first"), note));
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(vault.manager->isOwnNoteWrite(*first, note));
    EXPECT_TRUE(vault.manager->isOwnNoteWrite(*first, note));                   // the check removes nothing
    EXPECT_FALSE(vault.manager->isOwnNoteWrite(QStringLiteral("first"), note)); // front matter was added
    EXPECT_FALSE(vault.manager->isOwnNoteWrite(*first + QStringLiteral(" "), note));
    EXPECT_EQ(vault.manager->managedNoteWriteDigests().value(note.toLocalFile()),
              QCryptographicHash::hash(first->toUtf8(), QCryptographicHash::Sha256));

    auto second = run(vault.manager->writeNoteContent(QStringLiteral("second"), note));
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(vault.manager->isOwnNoteWrite(*first, note));
    EXPECT_TRUE(vault.manager->isOwnNoteWrite(*second, note));

    // Created notes leave no digest.
    auto created =
        run(vault.manager->createNote(vault.url(QStringLiteral("c.md")), QStringLiteral("c"), std::nullopt));
    ASSERT_TRUE(created.has_value());
    EXPECT_FALSE(vault.manager->isOwnNoteWrite(QStringLiteral("c"), vault.url(QStringLiteral("c.md"))));
}

TEST(VaultManagerNoteIdentityTests, AFailedWriteStoresNoDigestAndLeavesTheIndex) {
    OpenVault vault;
    vault.write(QStringLiteral("n.md"), QStringLiteral("old"));
    vault.manager->setAtomicFileWriter(
        [](const QString&, const QByteArray&) -> std::expected<void, FileError> {
            return std::unexpected(FileError{FileError::Operation::write, {}, QStringLiteral("disk full")});
        });
    auto written =
        run(vault.manager->writeNoteContent(QStringLiteral("new"), vault.url(QStringLiteral("n.md"))));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(vault.read(QStringLiteral("n.md")), QStringLiteral("old"));
    EXPECT_TRUE(vault.manager->managedNoteWriteDigests().isEmpty());
    EXPECT_FALSE(vault.index->uuid(QStringLiteral("n.md")).has_value());
}

TEST(VaultManagerNoteIdentityTests, ReadingSettlesAndRecordsTheIdentity) {
    OpenVault vault;
    vault.write(QStringLiteral("n.md"), QStringLiteral("body"));
    auto first = vault.manager->readNoteContent(vault.url(QStringLiteral("n.md")), vault.root);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->text, QStringLiteral("body"));
    EXPECT_EQ(vault.index->uuid(QStringLiteral("n.md")), first->identity);

    vault.write(QStringLiteral("n.md"), QStringLiteral("changed"));
    auto again = vault.manager->readNoteContent(vault.url(QStringLiteral("n.md")), vault.root);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->identity, first->identity);
    EXPECT_EQ(vault.index->entry(first->identity)->contentHash, fingerprint(QStringLiteral("changed")));
}

TEST(VaultManagerNoteIdentityTests, BadFilesAreReportedAndChangeNothing) {
    OpenVault vault;
    vault.temp.write(QStringLiteral("Vault/bad.md"), QByteArray("ok \xff\xfe broken"));
    auto bad = vault.manager->readNoteContent(vault.url(QStringLiteral("bad.md")), vault.root);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, VaultError::Kind::operationFailed);
    EXPECT_FALSE(vault.index->uuid(QStringLiteral("bad.md")).has_value());
    EXPECT_EQ(vault.temp.read(QStringLiteral("Vault/bad.md")), QByteArray("ok \xff\xfe broken"));

    auto missing = vault.manager->readNoteContent(vault.url(QStringLiteral("none.md")), vault.root);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(vault.index->entries().isEmpty());

    // Mutated bytes never crash the reader; it answers text or a clear error.
    std::mt19937 random(20261215);
    const QByteArray seed = (kFrontMatter + QStringLiteral("# Title\nbody with ümlauts\n")).toUtf8();
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = seed;
        for (int k = 0; k < 4; ++k)
            bytes[random() % bytes.size()] = char(random() % 256);
        vault.temp.write(QStringLiteral("Vault/fuzz.md"), bytes);
        auto result = vault.manager->readNoteContent(vault.url(QStringLiteral("fuzz.md")), vault.root);
        if (!result) {
            EXPECT_FALSE(result.error().errorDescription().isEmpty()) << "round " << round;
        }
        EXPECT_EQ(vault.temp.read(QStringLiteral("Vault/fuzz.md")), bytes) << "round " << round;
    }
}

TEST(VaultManagerNoteIdentityTests, CopiesGetNewIdentitiesMovedTextKeepsItsOwn) {
    OpenVault vault;
    const QString text = QStringLiteral("unique body");
    vault.write(QStringLiteral("orig.md"), text);
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("orig.md"), fingerprint(text));

    // Still in place: the same text elsewhere is a copy.
    EXPECT_FALSE(vault.manager->matchNoteIdentityByContent(text).has_value());
    EXPECT_NE(vault.manager->resolveNoteIdentity(QStringLiteral("copy.md"), text), A);

    QFile::remove(vault.path(QStringLiteral("orig.md")));
    EXPECT_EQ(vault.manager->matchNoteIdentityByContent(text), A);
    EXPECT_EQ(vault.manager->resolveNoteIdentity(QStringLiteral("moved.md"), text), A);

    // Two documents with one fingerprint match neither.
    vault.index->recordDocument(B, DocumentKind::note, QStringLiteral("twin.md"), fingerprint(text));
    EXPECT_FALSE(vault.manager->matchNoteIdentityByContent(text).has_value());
}

TEST(VaultManagerNoteIdentityTests, ANoteMovedOutsideTheAppKeepsItsIdentity) {
    OpenVault vault;
    vault.write(QStringLiteral("before.md"), QStringLiteral("one"));
    if (!WorkspaceIndex::fileIdentity(vault.url(QStringLiteral("before.md"))))
        GTEST_SKIP() << "the file system gives no file identity";
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("before.md"),
                                fingerprint(QStringLiteral("one")));
    ASSERT_TRUE(
        QFile::rename(vault.path(QStringLiteral("before.md")), vault.path(QStringLiteral("after.md"))));
    vault.write(QStringLiteral("after.md"), QStringLiteral("edited outside"));

    auto read = vault.manager->readNoteContent(vault.url(QStringLiteral("after.md")), vault.root);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->identity, A);
    EXPECT_EQ(vault.index->path(A), QStringLiteral("after.md"));
}

TEST(VaultManagerNoteIdentityTests, ARequestedIdentityIsKeptUnlessAnotherNoteHasIt) {
    OpenVault vault;
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("Café.md"), QStringLiteral("h"));
    const QString decomposed = QStringLiteral("Cafe\u0301.md");

    EXPECT_EQ(vault.manager->registerCreatedNote(A, vault.url(decomposed)), A); // canonically equal
    EXPECT_NE(vault.manager->registerCreatedNote(A, vault.url(QStringLiteral("café.md"))),
              A); // no case folding
    EXPECT_NE(vault.manager->registerCreatedNote(A, vault.url(QStringLiteral("other.md"))), A);
    EXPECT_EQ(vault.manager->registerCreatedNote(B, vault.url(QStringLiteral("other.md"))), B);
    const QUuid made = vault.manager->registerCreatedNote(std::nullopt, vault.url(QStringLiteral("x.md")));
    EXPECT_FALSE(made.isNull());
    EXPECT_TRUE(vault.index->entries().size() == 1); // records nothing
}

TEST(VaultManagerNoteIdentityTests, CreatingANoteRecordsItsIdentityOnlyWhenTheFileWasMade) {
    OpenVault vault;
    auto created =
        run(vault.manager->createNote(vault.url(QStringLiteral("Dir/new.md")), QStringLiteral("text"), B));
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(*created, B);
    EXPECT_EQ(vault.read(QStringLiteral("Dir/new.md")), QStringLiteral("text")); // no front matter added
    EXPECT_EQ(vault.index->path(B), QStringLiteral("Dir/new.md"));
    EXPECT_EQ(vault.manager->noteURL(B), vault.url(QStringLiteral("Dir/new.md")));

    auto again =
        run(vault.manager->createNote(vault.url(QStringLiteral("Dir/new.md")), QStringLiteral("other"), A));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), VaultError::fileAlreadyExists(QStringLiteral("new.md")));
    EXPECT_FALSE(vault.index->entry(A).has_value());
}

TEST(VaultManagerNoteIdentityTests, FilesOfIdentitiesMustExistHaveTheKindAndStayInside) {
    OpenVault vault;
    vault.write(QStringLiteral("n.md"), QStringLiteral("x"));
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("n.md"), QStringLiteral("h"));
    vault.index->recordDocument(B, DocumentKind::note, QStringLiteral("gone.md"), QStringLiteral("h2"));
    const QUuid escaping = QUuid::createUuid();
    vault.temp.write(QStringLiteral("secret.md"), "secret");
    vault.index->recordDocument(escaping, DocumentKind::note, QStringLiteral("../secret.md"),
                                QStringLiteral("h3"));

    EXPECT_EQ(vault.manager->noteURL(A), vault.url(QStringLiteral("n.md")));
    EXPECT_FALSE(vault.manager->canvasURL(A).has_value());
    EXPECT_FALSE(vault.manager->noteURL(B).has_value());
    EXPECT_FALSE(vault.manager->noteURL(QUuid::createUuid()).has_value());
    EXPECT_FALSE(vault.manager->noteURL(escaping).has_value());
    EXPECT_EQ(vault.manager->noteIdentityByPath(DocumentKind::note, QStringLiteral("n.md")), A);
    EXPECT_FALSE(vault.manager->noteIdentityByPath(DocumentKind::canvas, QStringLiteral("n.md")).has_value());
}

TEST(VaultManagerNoteIdentityTests, CanvasIdentitiesAreNeverMinted) {
    OpenVault vault;
    const QUrl board = vault.storage(QStringLiteral("board.json"));
    auto missing = vault.manager->canvasIdentity(board);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), VaultError::operationFailed(
                                   QStringLiteral("Canvas identity is missing for Canvases/board.json")));
    EXPECT_TRUE(vault.index->entries().isEmpty());

    vault.index->recordDocument(A, DocumentKind::canvas, QStringLiteral("Canvases/board.json"), QString());
    EXPECT_EQ(vault.manager->canvasIdentity(board), A);
    EXPECT_FALSE(vault.manager->canvasURL(A).has_value()); // no file yet
    vault.temp.write(QStringLiteral("x"), "");
    QFile f(board.toLocalFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    EXPECT_EQ(vault.manager->canvasURL(A), board);
}

TEST(VaultManagerNoteIdentityTests, PathsAwaitingTheirIdentityAreNotTouched) {
    OpenVault vault;
    makeAwaiting(vault, QStringLiteral("wait.md"));
    const QString before = vault.read(QStringLiteral("wait.md"));
    const VaultError awaiting = VaultError::operationFailed(
        QStringLiteral("This Note's shared identity is awaiting sync. Its local content is available."));

    EXPECT_EQ(vault.manager->ensureNoteIdentityReady(vault.url(QStringLiteral("wait.md"))).error(), awaiting);
    EXPECT_EQ(vault.manager->readNoteContent(vault.url(QStringLiteral("wait.md")), vault.root).error(),
              awaiting);
    EXPECT_EQ(
        run(vault.manager->writeNoteContent(QStringLiteral("new"), vault.url(QStringLiteral("wait.md"))))
            .error(),
        awaiting);
    EXPECT_EQ(vault.read(QStringLiteral("wait.md")), before);
    EXPECT_TRUE(vault.index->entries().isEmpty());
}

TEST(VaultManagerNoteIdentityTests, WithoutAVaultTheOperationsSayNotInitialized) {
    TempFolder temp;
    WorkspaceIndex index(temp.url(QStringLiteral("IndexStore")));
    VaultManager manager(index);
    const QUrl note = temp.url(QStringLiteral("n.md"));
    EXPECT_EQ(manager.ensureNoteIdentityReady(note).error(), VaultError::vaultNotInitialized());
    EXPECT_EQ(manager.canvasIdentity(note).error(), VaultError::vaultNotInitialized());
    EXPECT_EQ(run(manager.writeNoteContent(QStringLiteral("x"), note)).error(),
              VaultError::vaultNotInitialized());
    EXPECT_FALSE(manager.noteURL(A).has_value());
    EXPECT_FALSE(manager.matchNoteIdentityByContent(QStringLiteral("x")).has_value());
    EXPECT_EQ(manager.registerCreatedNote(A, note), A);
    EXPECT_FALSE(temp.exists(QStringLiteral("n.md")));
}

} // namespace

// Twins: two notes whose names the index's keys compare equal (NFC and NFD
// forms; names case folding joins, when the index folds case) but which the
// volume keeps as two files. Creating the second keeps the first's identity,
// and both keep theirs through a save, a load and a reconciliation.
TEST(VaultManagerNoteIdentityTests, TwinNamesKeepBothIdentities) {
    struct Row {
        const char* name;
        QString first;
        QString second;
        bool indexFoldsCase;
    };
    const std::vector<Row> rows = {
        {"NFC and NFD", QString::fromUtf8("Caf\u00e9.md"), QString::fromUtf8("Cafe\u0301.md"), false},
        {"case", QStringLiteral("Notes/Idea.md"), QStringLiteral("Notes/IDEA.md"), true},
        {"final sigma", QString::fromUtf8("Log\u03c2.md"), QString::fromUtf8("Log\u03c3.md"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenVault vault;
        if (row.indexFoldsCase) {
            vault.index->setCaseSensitivityProbe([](const QUrl&) { return std::optional<bool>(false); });
            vault.index->load(vault.root);
            ASSERT_FALSE(vault.index->pathsAreCaseSensitive());
        }
        ASSERT_EQ(vault.index->normalizedPath(row.first), vault.index->normalizedPath(row.second));
        auto first =
            run(vault.manager->createNote(vault.url(row.first), QStringLiteral("first text"), std::nullopt));
        ASSERT_TRUE(first) << first.error();
        auto second = run(
            vault.manager->createNote(vault.url(row.second), QStringLiteral("second text"), std::nullopt));
        if (!second && second.error().kind == VaultError::Kind::fileAlreadyExists)
            GTEST_SKIP() << "this volume keeps no twins";
        ASSERT_TRUE(second) << second.error();
        ASSERT_NE(*first, *second);

        const auto bothKept = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(vault.index->uuid(row.first), *first);
            EXPECT_EQ(vault.index->uuid(row.second), *second);
            EXPECT_EQ(vault.index->path(*first), row.first);
            EXPECT_EQ(vault.index->path(*second), row.second);
        };
        bothKept("created");
        // Read again, each note is recognised as itself.
        auto readFirst = vault.manager->readNoteContent(vault.url(row.first), vault.root);
        auto readSecond = vault.manager->readNoteContent(vault.url(row.second), vault.root);
        ASSERT_TRUE(readFirst && readSecond);
        EXPECT_EQ(readFirst->identity, *first);
        EXPECT_EQ(readSecond->identity, *second);
        bothKept("read");
        vault.index->flushPendingSave();
        vault.index->load(vault.root);
        bothKept("loaded");
        (void)vault.index->reconcile(vault.root, std::nullopt, vault.manager->canvasStorageDirectory());
        bothKept("reconciled");

        // Removing one leaves the other found under both spellings.
        vault.index->removeDocument(*first);
        EXPECT_EQ(vault.index->uuid(row.second), *second);
    }
}
