#include "Vorn/Vault/Services/Sidecar/VaultSidecar.h"
#include "Vorn/Vault/Services/detail/LocalFiles.h"

#include "DocumentIdentityTestSupport.h"
#include "VaultManagerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using namespace vorn;
using namespace vorn::testing;

namespace {

// Saves an empty canvas document into the canvas storage (which writes its outline).
QUrl saveCanvas(OpenVault& vault, const QString& relative) {
    const QUrl url = vault.storage(relative);
    QDir().mkpath(QFileInfo(url.toLocalFile()).path());
    auto saved = QCoro::waitFor(
        vault.manager->saveCanvas({{}, {}, {}, {}, CanvasMarks{}, std::nullopt, std::nullopt, url}));
    EXPECT_TRUE(saved.has_value()) << (saved ? std::string()
                                             : saved.error().errorDescription().toStdString());
    return url;
}

Excerpt excerptOf(const QUuid& id, const QUuid& note) {
    Excerpt e = Excerpt::make(id, {}, Rect{}, QStringLiteral("text"), std::nullopt, std::nullopt, Date{});
    e.noteID = note;
    return e;
}

TEST(VaultManagerRenameTests, RenamingOntoAnExistingNoteChangesNothing) {
    OpenVault vault;
    vault.write(QStringLiteral("a.md"), QStringLiteral("A"));
    vault.write(QStringLiteral("b.md"), QStringLiteral("B"));
    PrintedLines log;

    auto result = run(vault.manager->renameItem(vault.url(QStringLiteral("a.md")),
                                                vault.url(QStringLiteral("b.md")), true));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), VaultError::fileAlreadyExists(QStringLiteral("b.md")));
    EXPECT_EQ(vault.manager->lastError(), result.error());
    EXPECT_EQ(vault.read(QStringLiteral("a.md")), QStringLiteral("A"));
    EXPECT_EQ(vault.read(QStringLiteral("b.md")), QStringLiteral("B"));
    EXPECT_TRUE(log.contains(
        "❌ [Vault] VaultManager - Target file already exists for rename - Error: File already exists: b.md"))
        << log.dump();
    EXPECT_TRUE(log.containsPrefix("   Error details: ")) << log.dump();
}

TEST(VaultManagerRenameTests, RenameMovesTheFileTheIndexAndRunsTheRewriterForNotes) {
    OpenVault vault;
    FakeReferenceIntegrity rewriter;
    vault.manager->setReferenceIntegrity(&rewriter);
    FakeCanvas canvas;
    vault.write(QStringLiteral("a.md"), QStringLiteral("A"));
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("a.md"), QStringLiteral("h"));
    PrintedLines log;

    auto result = run(vault.manager->renameItem(vault.url(QStringLiteral("a.md")),
                                                vault.url(QStringLiteral("c.md")), true, &canvas));

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, vault.url(QStringLiteral("c.md")));
    EXPECT_FALSE(vault.exists(QStringLiteral("a.md")));
    EXPECT_EQ(vault.read(QStringLiteral("c.md")), QStringLiteral("A"));
    EXPECT_EQ(vault.index->path(A), QStringLiteral("c.md"));
    ASSERT_EQ(rewriter.calls.size(), 1u);
    EXPECT_EQ(rewriter.calls[0].kind, "rename");
    EXPECT_EQ(rewriter.calls[0].first, vault.url(QStringLiteral("a.md")));
    EXPECT_EQ(rewriter.calls[0].second, vault.url(QStringLiteral("c.md")));
    EXPECT_EQ(rewriter.calls[0].canvas, &canvas);
    EXPECT_TRUE(log.contains("🚀 [Vault] VaultManager - Starting: Rename item: a.md → c.md")) << log.dump();
    EXPECT_TRUE(log.contains("✅ [Vault] VaultManager - Renamed a.md to c.md")) << log.dump();
    EXPECT_TRUE(log.contains("✅ [Vault] VaultManager - Completed: Rename item: a.md → c.md")) << log.dump();
    // An empty result logs no rewrite.
    EXPECT_FALSE(log.containsPrefix("✅ [Vault] SmartRefactor")) << log.dump();
}

TEST(VaultManagerRenameTests, TheRewriterRunsOnlyForNotesAndOnlyWhenAsked) {
    struct Row {
        const char* name;
        QString from;
        QString to;
        bool folder;
        bool trigger;
        bool rewrites;
    };
    const Row rows[] = {
        {"note asked", QStringLiteral("n.md"), QStringLiteral("m.md"), false, true, true},
        {"note not asked", QStringLiteral("n.md"), QStringLiteral("m.md"), false, false, false},
        {"text note asked", QStringLiteral("n.txt"), QStringLiteral("m.txt"), false, true, true},
        {"canvas file asked", QStringLiteral("c.json"), QStringLiteral("d.json"), false, true, false},
        {"folder asked", QStringLiteral("Folder"), QStringLiteral("Renamed"), true, true, false},
        {"folder named like a note", QStringLiteral("F.md"), QStringLiteral("G.md"), true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenVault vault;
        FakeReferenceIntegrity rewriter;
        vault.manager->setReferenceIntegrity(&rewriter);
        if (row.folder)
            vault.temp.folder(QStringLiteral("Vault/") + row.from);
        else
            vault.write(row.from, QStringLiteral("x"));
        auto renamed = run(vault.manager->renameItem(vault.url(row.from), vault.url(row.to), row.trigger));
        ASSERT_TRUE(renamed.has_value()) << renamed.error();
        auto moved = run(
            vault.manager->moveItem(vault.url(row.to), vault.url(QStringLiteral("Archive")), row.trigger));
        ASSERT_TRUE(moved.has_value()) << moved.error();
        EXPECT_EQ(rewriter.calls.size(), row.rewrites ? 2u : 0u);
    }
}

TEST(VaultManagerRenameTests, ARewriterFailureIsNotFatal) {
    OpenVault vault;
    FakeReferenceIntegrity rewriter;
    vault.manager->setReferenceIntegrity(&rewriter);
    rewriter.answer = std::unexpected(RefactorError{QStringLiteral("canvas unreadable")});
    vault.write(QStringLiteral("a.md"), QStringLiteral("A"));
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("a.md"), QStringLiteral("h"));
    PrintedLines log;

    auto result = run(vault.manager->renameItem(vault.url(QStringLiteral("a.md")),
                                                vault.url(QStringLiteral("b.md")), true));

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(vault.exists(QStringLiteral("b.md")));
    EXPECT_EQ(vault.index->path(A), QStringLiteral("b.md"));
    EXPECT_TRUE(
        log.contains("⚠️ [Vault] SmartRefactor - Smart Refactor failed (non-fatal): canvas unreadable"))
        << log.dump();
    EXPECT_TRUE(log.contains("✅ [Vault] VaultManager - Completed: Rename item: a.md → b.md")) << log.dump();
    EXPECT_FALSE(vault.manager->lastError().has_value());
}

TEST(VaultManagerRenameTests, RewriteResultsAreLoggedAsThePartsSay) {
    struct Row {
        const char* name;
        RefactorResult result;
        bool deletion;
        std::optional<std::string> line;
    };
    RefactorResult viaIndex;
    viaIndex.resolvedViaIndex = true;
    RefactorResult updated;
    updated.updatedNodeCount = 3;
    updated.updatedCanvases = {QUrl::fromLocalFile(QStringLiteral("/x/1.json")),
                               QUrl::fromLocalFile(QStringLiteral("/x/2.json"))};
    RefactorResult canvasesOnly;
    canvasesOnly.updatedCanvases = {QUrl::fromLocalFile(QStringLiteral("/x/1.json"))};
    const Row rows[] = {
        {"rename via index", viaIndex, false,
         "✅ [Vault] SmartRefactor - Smart Refactor updated 0 references in 0 canvases"},
        {"rename updated", updated, false,
         "✅ [Vault] SmartRefactor - Smart Refactor updated 3 references in 2 canvases"},
        {"rename canvases only", canvasesOnly, false,
         "✅ [Vault] SmartRefactor - Smart Refactor updated 0 references in 1 canvases"},
        {"rename nothing", RefactorResult{}, false, std::nullopt},
        {"delete updated", updated, true,
         "✅ [Vault] SmartRefactor - Smart Refactor removed 3 references in 2 canvases"},
        {"delete via index only", viaIndex, true, std::nullopt},
        {"delete canvases only", canvasesOnly, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenVault vault;
        FakeReferenceIntegrity rewriter;
        vault.manager->setReferenceIntegrity(&rewriter);
        rewriter.answer = row.result;
        vault.write(QStringLiteral("a.md"), QStringLiteral("A"));
        PrintedLines log;
        if (row.deletion)
            ASSERT_TRUE(run(vault.manager->deleteItem(vault.url(QStringLiteral("a.md")), true)).has_value());
        else
            ASSERT_TRUE(run(vault.manager->renameItem(vault.url(QStringLiteral("a.md")),
                                                      vault.url(QStringLiteral("b.md")), true))
                            .has_value());
        if (row.line)
            EXPECT_TRUE(log.contains(*row.line)) << log.dump();
        else
            EXPECT_FALSE(log.containsPrefix("✅ [Vault] SmartRefactor")) << log.dump();
    }
}

TEST(VaultManagerRenameTests, TheCanvasStorageFolderIsProtected) {
    OpenVault vault;
    const QUrl storage = *vault.manager->canvasStorageDirectory();
    ASSERT_TRUE(QDir().mkpath(storage.toLocalFile()));
    PrintedLines log;

    auto moved = run(vault.manager->moveItem(storage, vault.url(QStringLiteral("Elsewhere")), false));
    auto deleted = run(vault.manager->deleteItem(storage, false));
    auto renamed = run(vault.manager->renameItem(storage, vault.url(QStringLiteral("Renamed")), false));
    // The check against the allowed roots runs first.
    auto renamedOutside =
        run(vault.manager->renameItem(storage, vault.temp.url(QStringLiteral("Out")), false));

    const VaultError protectedError = VaultError::keyFolderProtected(QStringLiteral("Canvases"));
    EXPECT_EQ(moved.error(), protectedError);
    EXPECT_EQ(deleted.error(), protectedError);
    EXPECT_EQ(renamed.error(), protectedError);
    EXPECT_EQ(renamedOutside.error().kind, VaultError::Kind::invalidLocation);
    EXPECT_TRUE(QFileInfo(storage.toLocalFile()).isDir());
    EXPECT_TRUE(
        log.contains("⚠️ [Vault] VaultManager - Attempted to move protected key folder: Canvases"))
        << log.dump();
    EXPECT_TRUE(
        log.contains("⚠️ [Vault] VaultManager - Attempted to delete protected key folder: Canvases"))
        << log.dump();
    EXPECT_TRUE(
        log.contains("⚠️ [Vault] VaultManager - Attempted to rename protected key folder: Canvases"))
        << log.dump();

    // The Vault's own key folder is an ordinary folder here.
    vault.temp.folder(QStringLiteral("Vault/Canvases"));
    auto keyFolder = run(vault.manager->renameItem(vault.url(QStringLiteral("Canvases")),
                                                   vault.url(QStringLiteral("Old")), false));
    EXPECT_TRUE(keyFolder.has_value()) << keyFolder.error();
}

TEST(VaultManagerRenameTests, MoveChoosesItsDestinationFromTheTarget) {
    struct Row {
        const char* name;
        QString target;
        bool targetExistsAsFolder;
        QString expected;
    };
    const Row rows[] = {
        {"existing folder", QStringLiteral("Archive"), true, QStringLiteral("Archive/a.md")},
        {"missing folder", QStringLiteral("Archive"), false, QStringLiteral("Archive/a.md")},
        {"missing file path", QStringLiteral("Archive/b.md"), false, QStringLiteral("Archive/b.md")},
        {"existing folder with extension", QStringLiteral("Box.md"), true, QStringLiteral("Box.md/a.md")},
        {"nested missing folders", QStringLiteral("X/Y/Z"), false, QStringLiteral("X/Y/Z/a.md")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenVault vault;
        vault.write(QStringLiteral("a.md"), QStringLiteral("A"));
        vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("a.md"), QStringLiteral("h"));
        if (row.targetExistsAsFolder)
            vault.temp.folder(QStringLiteral("Vault/") + row.target);
        PrintedLines log;

        auto moved =
            run(vault.manager->moveItem(vault.url(QStringLiteral("a.md")), vault.url(row.target), false));

        ASSERT_TRUE(moved.has_value()) << moved.error();
        EXPECT_EQ(*moved, vault.url(row.expected));
        EXPECT_EQ(vault.read(row.expected), QStringLiteral("A"));
        EXPECT_FALSE(vault.exists(QStringLiteral("a.md")));
        EXPECT_EQ(vault.index->path(A), row.expected);
        const std::string destination = vault.path(row.expected).toStdString();
        EXPECT_TRUE(log.contains("🚀 [Vault] VaultManager - Starting: Move item: a.md → " +
                                 vault.path(row.target).toStdString()))
            << log.dump();
        EXPECT_TRUE(log.contains("✅ [Vault] VaultManager - Moved a.md to " + destination)) << log.dump();
        EXPECT_TRUE(log.contains("✅ [Vault] VaultManager - Completed: Move item: a.md → " + destination))
            << log.dump();
    }
}

TEST(VaultManagerRenameTests, MoveOntoAnExistingItemChangesNothingButKeepsAMadeFolder) {
    OpenVault vault;
    vault.write(QStringLiteral("a.md"), QStringLiteral("mine"));
    vault.write(QStringLiteral("Archive/a.md"), QStringLiteral("theirs"));

    auto moved = run(vault.manager->moveItem(vault.url(QStringLiteral("a.md")),
                                             vault.url(QStringLiteral("Archive")), false));

    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error(), VaultError::fileAlreadyExists(QStringLiteral("a.md")));
    EXPECT_EQ(vault.read(QStringLiteral("a.md")), QStringLiteral("mine"));
    EXPECT_EQ(vault.read(QStringLiteral("Archive/a.md")), QStringLiteral("theirs"));

    // A folder moved into itself: the target folder is made, then the move fails.
    vault.temp.folder(QStringLiteral("Vault/Box"));
    auto into = run(vault.manager->moveItem(vault.url(QStringLiteral("Box")),
                                            vault.url(QStringLiteral("Box/Inner")), false));
    ASSERT_FALSE(into.has_value());
    EXPECT_EQ(into.error().kind, VaultError::Kind::operationFailed);
    EXPECT_TRUE(into.error().payload.startsWith(QStringLiteral("Failed to move item: "))) << into.error();
    EXPECT_TRUE(vault.exists(QStringLiteral("Box/Inner")));
    EXPECT_EQ(vault.manager->lastError(), into.error());
}

TEST(VaultManagerRenameTests, ItemsAndDestinationsOutsideTheVaultAreRefused) {
    OpenVault vault;
    vault.write(QStringLiteral("a.md"), QStringLiteral("A"));
    vault.temp.write(QStringLiteral("outside.md"), "keep");
    const VaultError outsideSource =
        VaultError::invalidLocation(QStringLiteral("The item must stay inside the Vault."));

    auto movedOut = run(vault.manager->moveItem(vault.url(QStringLiteral("a.md")),
                                                vault.temp.url(QStringLiteral("Out")), false));
    auto renamedOut = run(vault.manager->renameItem(vault.url(QStringLiteral("a.md")),
                                                    vault.temp.url(QStringLiteral("b.md")), false));
    auto deletedOut = run(vault.manager->deleteItem(vault.temp.url(QStringLiteral("outside.md")), false));
    auto movedIn =
        run(vault.manager->moveItem(vault.temp.url(QStringLiteral("outside.md")), vault.root, false));
    auto deletedRoot = run(vault.manager->deleteItem(vault.root, false));
    auto climbing = run(vault.manager->deleteItem(vault.url(QStringLiteral("../outside.md")), false));

    EXPECT_EQ(movedOut.error().kind, VaultError::Kind::invalidLocation);
    EXPECT_EQ(renamedOut.error().kind, VaultError::Kind::invalidLocation);
    EXPECT_EQ(deletedOut.error(), outsideSource);
    EXPECT_EQ(movedIn.error(), outsideSource);
    EXPECT_EQ(deletedRoot.error(), outsideSource);
    EXPECT_EQ(climbing.error(), outsideSource);
    EXPECT_TRUE(vault.exists(QStringLiteral("a.md")));
    EXPECT_EQ(vault.temp.read(QStringLiteral("outside.md")), QByteArray("keep"));
    EXPECT_FALSE(vault.temp.exists(QStringLiteral("Out")));
    EXPECT_TRUE(QFileInfo(vault.root.toLocalFile()).isDir());
}

TEST(VaultManagerRenameTests, DeletingALinkRemovesOnlyTheLink) {
    OpenVault vault;
    vault.temp.write(QStringLiteral("Target/keep.md"), "keep");
    ASSERT_TRUE(QFile::link(vault.temp.path(QStringLiteral("Target")), vault.path(QStringLiteral("Link"))));

    auto deleted = run(vault.manager->deleteItem(vault.url(QStringLiteral("Link")), false));

    ASSERT_TRUE(deleted.has_value()) << deleted.error();
    EXPECT_FALSE(QFileInfo(vault.path(QStringLiteral("Link"))).isSymLink());
    EXPECT_EQ(vault.temp.read(QStringLiteral("Target/keep.md")), QByteArray("keep"));
}

TEST(VaultManagerRenameTests, MissingSourcesAreReported) {
    OpenVault vault;
    PrintedLines log;
    auto renamed = run(vault.manager->renameItem(vault.url(QStringLiteral("gone.md")),
                                                 vault.url(QStringLiteral("b.md")), false));
    auto moved = run(
        vault.manager->moveItem(vault.url(QStringLiteral("gone.md")), vault.url(QStringLiteral("A")), false));
    auto deleted = run(vault.manager->deleteItem(vault.url(QStringLiteral("gone.md")), false));
    const VaultError missing = VaultError::fileNotFound(QStringLiteral("gone.md"));
    EXPECT_EQ(renamed.error(), missing);
    EXPECT_EQ(moved.error(), missing);
    EXPECT_EQ(deleted.error(), missing);
    EXPECT_TRUE(log.contains(
        "❌ [Vault] VaultManager - Source file not found for rename - Error: File not found: gone.md"))
        << log.dump();
    EXPECT_TRUE(log.contains(
        "❌ [Vault] VaultManager - Source file not found for move - Error: File not found: gone.md"))
        << log.dump();
    EXPECT_TRUE(
        log.contains("❌ [Vault] VaultManager - Item not found for deletion - Error: File not found: gone.md"))
        << log.dump();
    EXPECT_TRUE(log.containsPrefix("   Error details: ")) << log.dump();
    EXPECT_FALSE(vault.exists(QStringLiteral("A")));
}

TEST(VaultManagerRenameTests, DeletingAFolderCleansIndexOutlinesAndExcerpts) {
    OpenVault vault;
    FakeCanvas canvas;
    FakeCloudDeletion cloud;
    vault.manager->setCanvasDeletionSync(&cloud);
    vault.write(QStringLiteral("Notes/inside.md"), QStringLiteral("in"));
    vault.write(QStringLiteral("Notes/Deep/deeper.md"), QStringLiteral("deep"));
    vault.write(QStringLiteral("NotesB.md"), QStringLiteral("sibling"));
    vault.index->recordDocument(A, DocumentKind::note, QStringLiteral("Notes/inside.md"),
                                QStringLiteral("h1"));
    vault.index->recordDocument(B, DocumentKind::note, QStringLiteral("Notes/Deep/deeper.md"),
                                QStringLiteral("h2"));
    vault.index->recordDocument(C, DocumentKind::note, QStringLiteral("NotesB.md"), QStringLiteral("h3"));
    const QUuid e1 = QUuid::createUuid(), e2 = QUuid::createUuid(), e3 = QUuid::createUuid(),
                e4 = QUuid::createUuid();
    canvas.anchors = {excerptOf(e1, A), excerptOf(e2, B), excerptOf(e3, C), excerptOf(e4, A)};

    auto deleted = run(vault.manager->deleteItem(vault.url(QStringLiteral("Notes")), true, &canvas));

    ASSERT_TRUE(deleted.has_value()) << deleted.error();
    EXPECT_FALSE(vault.exists(QStringLiteral("Notes")));
    EXPECT_FALSE(vault.index->entry(A).has_value());
    EXPECT_FALSE(vault.index->entry(B).has_value());
    EXPECT_TRUE(vault.index->entry(C).has_value());
    // Once per note identity, selecting that note's excerpts, with empty text.
    std::vector<std::pair<QUuid, QString>> expected{{e1, {}}, {e4, {}}, {e2, {}}};
    auto refreshed = canvas.refreshed;
    std::sort(refreshed.begin(), refreshed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(refreshed, expected);
    EXPECT_TRUE(cloud.deleted.empty());

    // A folder of the canvas storage takes its documents' outlines with it.
    const QUrl one = saveCanvas(vault, QStringLiteral("Boards/one.json"));
    const QUrl two = saveCanvas(vault, QStringLiteral("Boards/Sub/two.json"));
    const QUrl kept = saveCanvas(vault, QStringLiteral("kept.json"));
    ASSERT_TRUE(vault.exists(QStringLiteral("Canvases/Boards/one.md")));
    ASSERT_TRUE(vault.exists(QStringLiteral("Canvases/Boards/Sub/two.md")));
    ASSERT_TRUE(vault.manager->canvasIdentity(one).has_value());
    auto boards = run(vault.manager->deleteItem(vault.storage(QStringLiteral("Boards")), false));
    ASSERT_TRUE(boards.has_value()) << boards.error();
    EXPECT_FALSE(vault.exists(QStringLiteral("Canvases/Boards/one.md")));
    EXPECT_FALSE(vault.exists(QStringLiteral("Canvases/Boards/Sub/two.md")));
    EXPECT_TRUE(vault.exists(QStringLiteral("Canvases/kept.md")));
    EXPECT_FALSE(vault.manager->canvasIdentity(one).has_value());
    EXPECT_FALSE(vault.manager->canvasIdentity(two).has_value());
    EXPECT_TRUE(vault.manager->canvasIdentity(kept).has_value());
    drainEvents();
    EXPECT_TRUE(cloud.deleted.empty()); // a folder is no canvas
}

TEST(VaultManagerRenameTests, DeletingACanvasStartsTheCloudDeletionAndANoteTheRewriter) {
    OpenVault vault;
    FakeCloudDeletion cloud;
    vault.manager->setCanvasDeletionSync(&cloud);
    FakeReferenceIntegrity rewriter;
    vault.manager->setReferenceIntegrity(&rewriter);
    const QUrl board = saveCanvas(vault, QStringLiteral("board.json"));
    ASSERT_TRUE(vault.exists(QStringLiteral("Canvases/board.md")));

    auto deleted = run(vault.manager->deleteItem(board, true));

    ASSERT_TRUE(deleted.has_value()) << deleted.error();
    EXPECT_FALSE(QFileInfo::exists(board.toLocalFile()));
    EXPECT_FALSE(vault.exists(QStringLiteral("Canvases/board.md")));
    EXPECT_TRUE(rewriter.calls.empty());
    EXPECT_TRUE(cloud.deleted.empty()); // started later, not awaited
    EXPECT_TRUE(QTest::qWaitFor([&] { return cloud.deleted.size() == 1; }, 1000));
    EXPECT_EQ(cloud.deleted[0], board);

    vault.write(QStringLiteral("n.md"), QStringLiteral("N"));
    auto note = run(vault.manager->deleteItem(vault.url(QStringLiteral("n.md")), true));
    ASSERT_TRUE(note.has_value());
    ASSERT_EQ(rewriter.calls.size(), 1u);
    EXPECT_EQ(rewriter.calls[0].kind, "delete");
    EXPECT_EQ(rewriter.calls[0].first, vault.url(QStringLiteral("n.md")));
    drainEvents();
    EXPECT_EQ(cloud.deleted.size(), 1u);

    vault.write(QStringLiteral("quiet.md"), QStringLiteral("N"));
    ASSERT_TRUE(run(vault.manager->deleteItem(vault.url(QStringLiteral("quiet.md")), false)).has_value());
    EXPECT_EQ(rewriter.calls.size(), 1u);
}

TEST(VaultManagerRenameTests, TheCloudDeletionIsDroppedWhenTheManagerIsGone) {
    FakeCloudDeletion cloud;
    {
        OpenVault vault;
        vault.manager->setCanvasDeletionSync(&cloud);
        const QUrl board = saveCanvas(vault, QStringLiteral("board.json"));
        ASSERT_TRUE(run(vault.manager->deleteItem(board, false)).has_value());
        vault.manager.reset();
    }
    drainEvents();
    EXPECT_TRUE(cloud.deleted.empty());
}

TEST(VaultManagerRenameTests, RenamingACanvasMovesItsOutlineAndIndexEntry) {
    OpenVault vault;
    const QUrl board = saveCanvas(vault, QStringLiteral("board.json"));
    const auto identity = vault.manager->canvasIdentity(board);
    ASSERT_TRUE(identity.has_value());

    auto renamed = run(vault.manager->renameItem(board, vault.storage(QStringLiteral("plan.json")), true));

    ASSERT_TRUE(renamed.has_value()) << renamed.error();
    EXPECT_FALSE(vault.exists(QStringLiteral("Canvases/board.md")));
    EXPECT_TRUE(vault.exists(QStringLiteral("Canvases/plan.md")));
    EXPECT_EQ(vault.manager->canvasIdentity(vault.storage(QStringLiteral("plan.json"))), *identity);
}

TEST(VaultManagerRenameTests, ARenameWaitsForTheCanvasSaveStillOnItsWorker) {
    OpenVault vault;
    const QUrl board = saveCanvas(vault, QStringLiteral("board.json"));
    // The save's write is slow: a rename started meanwhile must not leave it
    // writing the old place again.
    vault.manager->setAtomicFileWriter([](const QString& path, const QByteArray& data) {
        if (path.endsWith(QStringLiteral("board.json")))
            QThread::msleep(200);
        return detail::writeLocalFileAtomically(path, data);
    });
    NoteNode node = NoteNode::make(QUuid::createUuid(), QStringLiteral("A"), {0, 0, 100, 40});
    auto saving =
        vault.manager->saveCanvas({{node}, {}, {}, {}, CanvasMarks{}, std::nullopt, std::nullopt, board});
    const QUrl plan = vault.storage(QStringLiteral("plan.json"));
    auto renamed = run(vault.manager->renameItem(board, plan, false));
    ASSERT_TRUE(renamed.has_value()) << renamed.error();
    ASSERT_TRUE(QCoro::waitFor(saving));
    EXPECT_FALSE(QFileInfo::exists(board.toLocalFile()));
    auto loaded = vault.manager->loadCanvas(plan, true);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->nodes.size(), 1u);
    EXPECT_EQ(loaded->nodes[0].id, node.id);
}

TEST(VaultManagerRenameTests, WithoutAReadyVaultEveryOperationFails) {
    TempFolder temp;
    WorkspaceIndex index(temp.url(QStringLiteral("IndexStore")));
    VaultManager manager(index);
    manager.setReadinessPolling(std::chrono::milliseconds(5), std::chrono::milliseconds(30));
    temp.write(QStringLiteral("a.md"), "x");
    const QUrl a = temp.url(QStringLiteral("a.md"));

    EXPECT_EQ(run(manager.renameItem(a, temp.url(QStringLiteral("b.md")), false)).error(),
              VaultError::vaultNotInitialized());
    manager.setLastError(std::nullopt);
    EXPECT_EQ(run(manager.moveItem(a, temp.url(QStringLiteral("B")), false)).error(),
              VaultError::vaultNotInitialized());
    manager.setLastError(std::nullopt);
    EXPECT_EQ(run(manager.deleteItem(a, false)).error(), VaultError::vaultNotInitialized());
    EXPECT_EQ(manager.lastError(), VaultError::vaultNotInitialized());
    EXPECT_TRUE(temp.exists(QStringLiteral("a.md")));
}

} // namespace
