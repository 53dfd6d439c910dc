#include "Vorn/Vault/Services/CanvasDocuments/CreatedNotePublication.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Index/WorkspaceIndex.h"
#include "Vorn/Vault/Services/Manager/DiscardedNote.h"
#include "VornCore/Document/DocumentIdentity.h"

#include "CanvasStateManagerTestSupport.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace vorn {
namespace {

using testing::CanvasStateManagerFixture;
using testing::waitUntil;

class NodeFactoryTests : public CanvasStateManagerFixture {
protected:
    NodeFactory factory{*manager, coordinator};

    CreatedNode create(const QString& title, const QString& content = "Body") {
        auto created = QCoro::waitFor(factory.createNote(content, Rect(10, 20, 200, 100), title, *state));
        EXPECT_TRUE(created) << (created ? "" : created.error().errorDescription().toStdString());
        return created ? *created : CreatedNode{};
    }
};

TEST_F(NodeFactoryTests, WithoutAVaultTheNoteHasNoFile) {
    manager->reset();
    auto created = QCoro::waitFor(factory.createNote("Text", Rect(0, 0, 100, 60), "Idea", *state));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->node.markdownContent, "Text");
    EXPECT_EQ(created->node.title, "Idea");
    EXPECT_FALSE(created->node.ref);
    EXPECT_FALSE(created->node.noteId);
    EXPECT_FALSE(created->fileIdentity);
    EXPECT_FALSE(created->storage);
    EXPECT_EQ(created->node.position, (Point{50, 30}));
}

TEST_F(NodeFactoryTests, ANewNoteLandsAtTheRootUnderItsSanitisedTitle) {
    const CreatedNode created = create("a/b", "# Hello");
    EXPECT_EQ(created.node.ref, QString("a-b.md"));
    EXPECT_EQ(created.node.title, "a-b");
    EXPECT_EQ(testing::readFile(vaultFile("a-b.md")), QByteArray("# Hello"));
    ASSERT_TRUE(created.node.noteId);
    EXPECT_EQ(created.node.contentFingerprint, DocumentIdentity::contentFingerprint("# Hello"));
    EXPECT_TRUE(created.fileIdentity);
    ASSERT_TRUE(created.storage);
    EXPECT_EQ(created.storage->vaultRoot, root());
    EXPECT_EQ(created.storage->workspaceID, "local");
    EXPECT_EQ(created.storage->noteStore, coordinator.store());
    EXPECT_TRUE(created.storage->indexURL.toLocalFile().endsWith("/index.json"));
}

TEST_F(NodeFactoryTests, ATitleThatIsNoSingleFileNameIsRefused) {
    auto created = QCoro::waitFor(factory.createNote(
        "x", Rect(0, 0, 10, 10), QStringLiteral("a") + QChar(0) + QStringLiteral("b"), *state));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, VaultError::Kind::invalidLocation);
    EXPECT_TRUE(QDir(root().toLocalFile()).entryList({"a*"}, QDir::Files).isEmpty());
}

TEST_F(NodeFactoryTests, TitlesTakenAnywhereInTheVaultAreAvoidedCaseInsensitively) {
    testing::writeFile(vaultFile("Deep/Down/NOTE.md"), "x");
    testing::writeFile(vaultFile(".hidden/Other.md"), "x");
    testing::writeFile(vaultFile("Canvases/Outline.md"), "x");
    EXPECT_EQ(create("Note").node.title, "Note 1");
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Note 1.md")));
    EXPECT_EQ(create("Other").node.title, "Other");
    EXPECT_EQ(create("Outline").node.title, "Outline");
}

TEST_F(NodeFactoryTests, CancelFindsARenamedFileByItsIdentity) {
    const CreatedNode created = create("Draft");
    ASSERT_TRUE(QFile::rename(vaultFile("Draft.md"), vaultFile("Renamed.md")));
    ASSERT_TRUE(factory.cancelCreatedNote(created));
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Renamed.md")));
    EXPECT_FALSE(manager->workspaceIndex().entry(*created.node.noteId));
}

TEST_F(NodeFactoryTests, CancelRefusesWhenTheIdentityIsAmbiguousOrUnknown) {
    const CreatedNode created = create("Draft");
    ASSERT_TRUE(QFile::rename(vaultFile("Draft.md"), vaultFile("Moved.md")));
    ASSERT_EQ(::link(vaultFile("Moved.md").toLocal8Bit().constData(),
                     vaultFile("Twin.md").toLocal8Bit().constData()),
              0);
    const auto twice = factory.cancelCreatedNote(created);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().errorDescription(),
              "Operation failed: The cancelled Note has multiple file identity matches.");
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Moved.md")));
    EXPECT_TRUE(manager->workspaceIndex().entry(*created.node.noteId));

    CreatedNode unverified = create("Other");
    unverified.fileIdentity.reset();
    const auto refused = factory.cancelCreatedNote(unverified);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorDescription(),
              "Operation failed: Cannot verify the cancelled Note's file identity.");
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Other.md")));

    // Nothing on disk to withdraw: success without a file operation.
    CreatedNode bare = unverified;
    bare.storage.reset();
    EXPECT_TRUE(factory.cancelCreatedNote(bare));
    bare = unverified;
    bare.node.ref.reset();
    EXPECT_TRUE(factory.cancelCreatedNote(bare));
}

TEST_F(NodeFactoryTests, CancelNeverDeletesAFileOutsideTheVault) {
    const CreatedNode created = create("Draft");
    // The note's place now holds a link to a file outside the Vault that is the same file.
    ASSERT_TRUE(QFile::rename(vaultFile("Draft.md"), folder.path("Outside.md")));
    ASSERT_TRUE(QFile::link(folder.path("Outside.md"), vaultFile("Draft.md")));
    (void)factory.cancelCreatedNote(created);
    EXPECT_TRUE(QFileInfo::exists(folder.path("Outside.md")));
    EXPECT_EQ(testing::readFile(folder.path("Outside.md")), QByteArray("Body"));
}

TEST_F(NodeFactoryTests, ReferenceNodesReadNotesAndEmbedOtherFiles) {
    testing::writeFile(vaultFile("Notes/Idea.md"), "Real text");
    testing::writeFile(vaultFile("Notes/Bad.md"), QByteArray("\xff\xfe\x00"
                                                             "bad",
                                                             6));
    const NoteNode read =
        QCoro::waitFor(factory.createReferenceNode(FileType::note, "Notes/Idea.md", Point{500, 300}, *state));
    EXPECT_EQ(read.markdownContent, "Real text");
    EXPECT_EQ(read.bounds, Rect(390, 230, 220, 140));
    EXPECT_EQ(read.position, (Point{500, 300}));
    EXPECT_TRUE(read.createdFromFileDrop);
    EXPECT_FALSE(read.noteId);
    EXPECT_EQ(coordinator.count("publishNoteContent Idea.md"), 1);

    const NoteNode bad =
        QCoro::waitFor(factory.createReferenceNode(FileType::note, "Notes/Bad.md", Point{}, *state));
    EXPECT_EQ(bad.markdownContent, "[[Bad]]");
    EXPECT_EQ(bad.ref, QString("Notes/Bad.md"));

    const NoteNode image =
        QCoro::waitFor(factory.createReferenceNode(FileType::asset, "img/Photo.PNG", Point{}, *state));
    EXPECT_EQ(image.markdownContent, "![Photo](img/Photo.PNG)");
    EXPECT_EQ(image.title, "Photo");

    // A reference that leaves the Vault is never read.
    testing::writeFile(folder.path("Secret.md"), "secret");
    const NoteNode outside =
        QCoro::waitFor(factory.createReferenceNode(FileType::note, "../Secret.md", Point{}, *state));
    EXPECT_EQ(outside.markdownContent, "[[Secret]]");
}

TEST_F(NodeFactoryTests, DuplicatesGoBesideTheSourceUnderTheNextFreeNumber) {
    NoteNode noRef = testing::makeNode("Loose");
    manager->reset();
    auto refused = QCoro::waitFor(factory.duplicateNode(noRef, Point{20, 20}, *state));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorDescription(), "Cannot duplicate: this node has no file reference.");
    openOrFail();

    testing::writeFile(vaultFile("Folder/Idea.md"), "old");
    testing::writeFile(vaultFile("Folder/Idea 1.md"), "x");
    NoteNode source = testing::makeNode("Idea", Rect(0, 0, 100, 50));
    source.ref = "Folder/Idea.md";
    source.markdownContent = "in memory";
    auto copy = QCoro::waitFor(factory.duplicateNode(source, Point{20, 20}, *state));
    ASSERT_TRUE(copy) << copy.error().errorDescription().toStdString();
    EXPECT_EQ(copy->ref, QString("Folder/Idea 2.md"));
    EXPECT_EQ(copy->title, "Idea 2");
    EXPECT_NE(copy->id, source.id);
    EXPECT_EQ(copy->bounds.origin, (Point{20, 20}));
    EXPECT_EQ(testing::readFile(vaultFile("Folder/Idea 2.md")), QByteArray("in memory"));

    NoteNode withoutVault = source;
    manager->reset();
    auto noVault = QCoro::waitFor(factory.duplicateNode(withoutVault, Point{}, *state));
    ASSERT_FALSE(noVault);
    EXPECT_EQ(noVault.error().errorDescription(), "Cannot duplicate: vault is not initialized.");
}

TEST_F(NodeFactoryTests, PublicationWritesTheFileTextAndWithdrawalMarksTheEntryDeleted) {
    const CreatedNode created = create("Pub", "first");
    testing::writeFile(vaultFile("Pub.md"), "edited on disk");
    ASSERT_TRUE(QCoro::waitFor(factory.publishCreatedNote(created)));
    ASSERT_EQ(coordinator.count("writeNoteDocument"), 1);
    EXPECT_EQ(coordinator.calls.back(), "writeNoteDocument Pub.md Pub local edited on disk");

    // While the local index still lists the note there is nothing to withdraw.
    ASSERT_TRUE(QCoro::waitFor(factory.synchronizeCreatedNote(created)));
    EXPECT_EQ(coordinator.count("upsertWorkspaceIndexEntry"), 0);
    ASSERT_TRUE(manager->discardNoteFile(QUrl::fromLocalFile(vaultFile("Pub.md"))));
    ASSERT_TRUE(QCoro::waitFor(factory.synchronizeCreatedNote(created)));
    EXPECT_EQ(coordinator.calls.back(),
              "upsertWorkspaceIndexEntry note " +
                  created.node.noteId->toString(QUuid::WithoutBraces).toLower().toStdString() +
                  " Pub.md Pub deleted");
}

TEST_F(NodeFactoryTests, AReplacedFileIsNotPublished) {
    const CreatedNode created = create("Swap");
    ASSERT_TRUE(QFile::remove(vaultFile("Swap.md")));
    testing::writeFile(vaultFile("Swap.md"), "another file");
    ASSERT_TRUE(QCoro::waitFor(factory.publishCreatedNote(created)));
    EXPECT_EQ(coordinator.count("writeNoteDocument"), 0);
}

TEST_F(NodeFactoryTests, OnlyTheLatestRequestedStateIsSynchronized) {
    const CreatedNode created = create("Circle");
    coordinator.noteDelay = std::chrono::milliseconds(40);
    auto publication = CreatedNotePublication::make(created, factory, toasts);
    publication->synchronizeIfNeeded();
    EXPECT_TRUE(publication->isSynchronizing());
    publication->setNoteExists(false); // undo while the first pass runs
    publication->setNoteExists(true);  // redo
    EXPECT_EQ(publication->revision(), 2);
    QCoro::waitFor(publication->synchronization());
    EXPECT_FALSE(publication->isSynchronizing());
    EXPECT_EQ(coordinator.count("writeNoteDocument"), 2);
    EXPECT_EQ(coordinator.count("upsertWorkspaceIndexEntry"), 0);
}

TEST_F(NodeFactoryTests, EachFailedPassShowsOneToast) {
    const CreatedNode created = create("Fails");
    coordinator.writeNoteFailures = {"engine down", "engine down"};
    auto publication = CreatedNotePublication::make(created, factory, toasts);
    int toasts = 0;
    QObject::connect(&this->toasts, &ToastManager::toastShown, publication.get(), [&](const ToastData& t) {
        EXPECT_EQ(t.message, "Note change saved. Sync could not finish.");
        EXPECT_EQ(t.style, ToastStyle::error);
        ++toasts;
    });
    publication->synchronizeIfNeeded();
    QCoro::waitFor(publication->synchronization());
    publication->setNoteExists(true);
    QCoro::waitFor(publication->synchronization());
    EXPECT_EQ(toasts, 2);
    EXPECT_FALSE(publication->isSynchronizing());
}

TEST_F(NodeFactoryTests, WithoutStorageEveryPassSucceedsAndDoesNothing) {
    manager->reset();
    auto created = QCoro::waitFor(factory.createNote("x", Rect(0, 0, 10, 10), "T", *state));
    ASSERT_TRUE(created);
    auto publication = CreatedNotePublication::make(*created, factory, toasts);
    publication->setNoteExists(false);
    QCoro::waitFor(publication->synchronization());
    publication->setNoteExists(true);
    QCoro::waitFor(publication->synchronization());
    EXPECT_TRUE(coordinator.calls.empty());
}

} // namespace
} // namespace vorn
