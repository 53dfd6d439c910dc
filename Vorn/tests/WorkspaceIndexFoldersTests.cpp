#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"

#include "VaultSidecarTestSupport.h"

#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vorn;
using vorn::testing::TempFolder;

namespace {

struct FolderIndexFixture {
    TempFolder store;
    TempFolder vault;
    std::int64_t clock = 1'000;
    WorkspaceIndex index{store.rootURL()};

    explicit FolderIndexFixture(bool caseSensitive = true) {
        index.setClock([this] { return clock; });
        index.setCaseSensitivityProbe([caseSensitive](const QUrl&) { return caseSensitive; });
        index.load(vault.rootURL());
    }
    QUuid record(const QString& path, const QString& hash = {}) {
        const QUuid u = QUuid::createUuid();
        index.recordDocument(u, DocumentKind::note, path, hash);
        return u;
    }
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !index.saveScheduled(); }, 5000));
    }
};

} // namespace

TEST(WorkspaceIndexFoldersTests, RemovalSelectsWholeComponentsOnly) {
    FolderIndexFixture f;
    const QUuid folder = f.record("Notes/A");
    const QUuid inside = f.record("Notes/A/x.md", "hx");
    const QUuid sibling = f.record("Notes/AB.md");
    f.settle();
    auto removed = f.index.removeDocuments("Notes/A");
    std::sort(removed.begin(), removed.end());
    std::vector<QUuid> expected = {folder, inside};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(f.index.saveScheduled());
    EXPECT_TRUE(f.index.entry(sibling));
    EXPECT_FALSE(f.index.uuid("Notes/A/x.md"));
    EXPECT_FALSE(f.index.uniqueUUID("hx"));

    f.settle();
    EXPECT_TRUE(f.index.removeDocuments("Nothing/here").empty());
    EXPECT_FALSE(f.index.saveScheduled());
}

TEST(WorkspaceIndexFoldersTests, RemovalFollowsTheVolumesCaseRule) {
    for (const bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive);
        FolderIndexFixture f(caseSensitive);
        f.record("Notes/A/x.md");
        f.record("Notes/A");
        EXPECT_EQ(f.index.removeDocuments("notes/a").size(), caseSensitive ? 0u : 2u);
    }
}

TEST(WorkspaceIndexFoldersTests, FolderMoveReRootsEntriesAndKeepsTheirData) {
    FolderIndexFixture f;
    f.vault.write("Projects/x.md", "x");
    const QUuid x = f.record("Projects/x.md", "hash-x");
    const QUuid deep = f.record("Projects/sub/y.md");
    const QUuid outside = f.record("Archive/Projects/x.md"); // in the way
    const QUuid unrelated = f.record("ProjectsOld/z.md");
    const auto identity = f.index.entry(x)->fileIdentity;
    ASSERT_TRUE(identity);
    f.clock = 9'000;
    EXPECT_EQ(f.index.recordFolderMove("Projects", "Archive/Projects"), 2);
    EXPECT_FALSE(f.index.entry(outside));
    const auto moved = f.index.entry(x);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->path, "Archive/Projects/x.md");
    EXPECT_EQ(moved->contentHash, "hash-x");
    EXPECT_EQ(moved->fileIdentity, identity);
    EXPECT_EQ(moved->updatedAtMs, 9'000);
    EXPECT_EQ(f.index.uuid("Archive/Projects/x.md"), x);
    EXPECT_EQ(f.index.uuid("Archive/Projects/sub/y.md"), deep);
    EXPECT_FALSE(f.index.uuid("Projects/x.md"));
    EXPECT_EQ(f.index.path(unrelated), "ProjectsOld/z.md");
    EXPECT_EQ(f.index.uniqueUUID("hash-x"), x);

    f.settle();
    EXPECT_EQ(f.index.recordFolderMove("Missing", "Elsewhere"), 0);
    EXPECT_FALSE(f.index.saveScheduled());
}

TEST(WorkspaceIndexFoldersTests, FolderMoveOfEntriesStoredInOtherCase) {
    FolderIndexFixture f(/*caseSensitive*/ false);
    const QUuid u = f.record("notes/old/a.md");
    EXPECT_EQ(f.index.recordFolderMove("Notes/Old", "Notes/New"), 1);
    EXPECT_EQ(f.index.path(u), "Notes/New/a.md");
}

TEST(WorkspaceIndexFoldersTests, MovesInsideTheMovedFolderDoNotEvictEachOther) {
    FolderIndexFixture f;
    // Moving "a" to "a/a" re-roots "a/x" onto "a/a/x", a path another moving entry holds.
    const QUuid x = f.record("a/x");
    const QUuid ax = f.record("a/a/x");
    EXPECT_EQ(f.index.recordFolderMove("a", "a/a"), 2);
    EXPECT_EQ(f.index.uuid("a/a/x"), x);
    EXPECT_EQ(f.index.uuid("a/a/a/x"), ax);
    EXPECT_FALSE(f.index.uuid("a/x"));
}

TEST(WorkspaceIndexFoldersTests, RelocatedNoteIsFoundByItsFileIdentity) {
    FolderIndexFixture f;
    f.vault.write("old.md", "body");
    const QUuid u = f.record("old.md");
    ASSERT_TRUE(QFile::rename(f.vault.path("old.md"), f.vault.path("new.md")));
    EXPECT_EQ(f.index.relocatedNoteUUID(f.vault.url("new.md")), u);

    // Not when a file is back at the indexed path.
    f.vault.write("old.md", "another file");
    EXPECT_FALSE(f.index.relocatedNoteUUID(f.vault.url("new.md")));
    ASSERT_TRUE(QFile::remove(f.vault.path("old.md")));

    // Not when two note entries share the identity.
    ASSERT_EQ(::link(QFile::encodeName(f.vault.path("new.md")).constData(),
                     QFile::encodeName(f.vault.path("twin.md")).constData()),
              0);
    f.record("twin.md");
    EXPECT_FALSE(f.index.relocatedNoteUUID(f.vault.url("new.md")));

    // Not for an unreadable file, nor without a Vault.
    EXPECT_FALSE(f.index.relocatedNoteUUID(f.vault.url("missing.md")));
    WorkspaceIndex unloaded(f.store.rootURL());
    EXPECT_FALSE(unloaded.relocatedNoteUUID(f.vault.url("new.md")));
}

TEST(WorkspaceIndexFoldersTests, RelocatedCanvasesAreNotConsidered) {
    FolderIndexFixture f;
    f.vault.write("c.json", "{}");
    const QUuid u = QUuid::createUuid();
    f.index.recordDocument(u, DocumentKind::canvas, "c.json", "");
    ASSERT_TRUE(QFile::rename(f.vault.path("c.json"), f.vault.path("d.json")));
    EXPECT_FALSE(f.index.relocatedNoteUUID(f.vault.url("d.json")));
}

TEST(WorkspaceIndexFoldersTests, NoteURLsWithAFileIdentity) {
    FolderIndexFixture f;
    f.vault.write("b.md", "b");
    f.vault.write("a/c.md", "c");
    f.vault.write("Canvases/x.json", "{}");
    ASSERT_EQ(::link(QFile::encodeName(f.vault.path("b.md")).constData(),
                     QFile::encodeName(f.vault.path("a/linked.md")).constData()),
              0);
    const auto identity = WorkspaceIndex::fileIdentity(f.vault.url("b.md"));
    ASSERT_TRUE(identity);
    EXPECT_EQ(f.index.noteURLs(*identity, f.vault.rootURL()),
              (std::vector<QUrl>{f.vault.url("a/linked.md"), f.vault.url("b.md")}));
    EXPECT_TRUE(f.index.noteURLs("1:2:3.0", f.vault.rootURL()).empty());
    const auto canvas = WorkspaceIndex::fileIdentity(f.vault.url("Canvases/x.json"));
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(f.index.noteURLs(*canvas, f.vault.rootURL()).empty());
}
