#include "TestFolderRemoval.h"
#include "VaultManagerFixture.h"
#include "Vorn/Vault/Services/Sidecar/VaultSidecarStore.h"
#include "Vorn/sync/CRDTCoordinator.h"

#include <QElapsedTimer>
#include <QTimer>
#include <nlohmann/json.hpp>

using namespace vorn;
using namespace vorn::testing;
using Origin = VaultManager::VaultOrigin;

namespace {

nlohmann::json recordJSON(const VaultManager& manager) {
    return nlohmann::json::parse(
        readFile(manager.sidecar()->directory.toLocalFile() + "/record.json").toStdString());
}

// Records what the Vault side asks of the CRDT side.
class FakeBridge : public CRDTCoordinator {
public:
    FakeBridge() { setShared(this); }
    ~FakeBridge() override { setShared(nullptr); }

    std::optional<QString> publishFailure;
    std::vector<std::pair<QString, QUrl>> published;

    QCoro::Task<std::expected<void, QString>> publishNoteContent(QString text, QUrl url,
                                                                 VaultManager&) override {
        published.emplace_back(text, url);
        if (publishFailure)
            co_return std::unexpected(*publishFailure);
        co_return std::expected<void, QString>{};
    }
};

} // namespace

using VaultManagerStateTests = VaultManagerFixture;

TEST_F(VaultManagerStateTests, NewManagerHoldsNoVault) {
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_FALSE(manager->isValid());
    EXPECT_FALSE(manager->vaultPath());
    EXPECT_FALSE(manager->lastError());
    EXPECT_FALSE(manager->isLoadingFiles());
    EXPECT_EQ(manager->vaultOrigin(), Origin::sandbox);
    EXPECT_FALSE(manager->hasAccountNameConflict());
    EXPECT_EQ(manager->sidecar(), nullptr);
    EXPECT_FALSE(manager->canvasesDirectory());
    EXPECT_FALSE(manager->canvasStorageDirectory());
    EXPECT_FALSE(manager->needsSyncDisclosure());
    EXPECT_NE(manager->role(), VaultManager::Role::application);
    EXPECT_EQ(QDir::cleanPath(manager->sidecarStore().directory().toLocalFile()),
              folder.path("store/Sidecars"));
}

TEST_F(VaultManagerStateTests, OpeningCreatesTheRootAndPublishesTheVault) {
    LogLines log;
    int initializedCount = 0;
    QObject::connect(manager.get(), &VaultManager::isInitializedChanged, manager.get(),
                     [&] { ++initializedCount; });
    openOrFail();
    EXPECT_TRUE(log.contains("Creating vault directory at " + folder.path("Vault").toStdString()));
    EXPECT_TRUE(log.contains("Starting: Vault initialization"));
    EXPECT_TRUE(log.contains("Completed: Vault initialization"));
    EXPECT_TRUE(log.contains("Vault initialized successfully at " + folder.path("Vault").toStdString()));
    EXPECT_TRUE(manager->isInitialized());
    EXPECT_TRUE(manager->isValid());
    EXPECT_EQ(manager->vaultPath(), root());
    EXPECT_FALSE(manager->lastError());
    EXPECT_EQ(initializedCount, 1);
    ASSERT_NE(manager->sidecar(), nullptr);
    // Sidecars of a manager with its own index stay beside that index.
    EXPECT_TRUE(manager->sidecar()->directory.toLocalFile().startsWith(folder.path("store/Sidecars/")));
    EXPECT_TRUE(QFileInfo(storageFile("")).isDir());
    EXPECT_EQ(manager->canvasesDirectory()->toLocalFile(), folder.path("Vault/Canvases"));
    EXPECT_EQ(index->fixedStoreURL(), manager->sidecar()->indexURL());
    EXPECT_TRUE(recordJSON(*manager)["syncEnabled"].get<bool>());
    EXPECT_FALSE(manager->isLoadingFiles());
    EXPECT_FALSE(manager->hasAccountNameConflict());
}

TEST_F(VaultManagerStateTests, AnExistingRootIsNotCreatedAgain) {
    folder.folder("Vault");
    LogLines log;
    openOrFail();
    EXPECT_FALSE(log.contains("Creating vault directory at"));
}

TEST_F(VaultManagerStateTests, ARootThatIsAFileIsRefused) {
    folder.write("Vault", "not a folder");
    auto opened = open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, VaultError::Kind::invalidPath);
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_FALSE(manager->isValid());
    EXPECT_EQ(manager->lastError(), opened.error());
}

TEST_F(VaultManagerStateTests, AFolderOfAnotherVaultIsRefused) {
    openOrFail();
    manager->reset();
    auto opened = open(Origin::userSelectedFolder, QUuid::createUuid());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), VaultError::operationFailed("This folder belongs to a different Vault."));
    EXPECT_EQ(manager->lastError(), opened.error());
    EXPECT_EQ(manager->vaultOrigin(), Origin::userSelectedFolder);
}

TEST_F(VaultManagerStateTests, CreationWritesItsChoices) {
    auto opened = open(Origin::userSelectedFolder, std::nullopt, VaultCreation{false, QString("Research")});
    ASSERT_TRUE(opened) << opened.error();
    const auto record = recordJSON(*manager);
    EXPECT_EQ(record["displayName"], "Research");
    EXPECT_FALSE(record["syncEnabled"].get<bool>());
    EXPECT_TRUE(record["syncDisclosed"].get<bool>());
    EXPECT_FALSE(manager->needsSyncDisclosure());
}

TEST_F(VaultManagerStateTests, CreationWithoutANameUsesTheFolderName) {
    auto opened = open(Origin::sandbox, std::nullopt, VaultCreation{true, std::nullopt});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(recordJSON(*manager)["displayName"], "Vault");
}

TEST_F(VaultManagerStateTests, APickedFolderNeedsTheDisclosureUntilMarked) {
    auto opened = open(Origin::userSelectedFolder);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_FALSE(recordJSON(*manager)["syncEnabled"].get<bool>());
    EXPECT_TRUE(manager->needsSyncDisclosure());
    ASSERT_TRUE(manager->markSyncDisclosed());
    EXPECT_FALSE(manager->needsSyncDisclosure());
    EXPECT_TRUE(recordJSON(*manager)["syncDisclosed"].get<bool>());
}

TEST_F(VaultManagerStateTests, SidecarRecordChanges) {
    openOrFail();
    ASSERT_TRUE(manager->setDisplayName(""));
    EXPECT_EQ(recordJSON(*manager)["displayName"], "");
    EXPECT_EQ(manager->sidecar()->record.displayName, "");
    ASSERT_TRUE(manager->setDisplayName("  Spaced  "));
    EXPECT_EQ(recordJSON(*manager)["displayName"], "  Spaced  ");
    EXPECT_FALSE(manager->hasAccountNameConflict());
    ASSERT_TRUE(manager->setSyncEnabled(false));
    EXPECT_FALSE(recordJSON(*manager)["syncEnabled"].get<bool>());
    EXPECT_FALSE(manager->sidecar()->record.syncEnabled);
    // A sandbox Vault never needs the disclosure.
    EXPECT_FALSE(manager->needsSyncDisclosure());
}

TEST_F(VaultManagerStateTests, SidecarChangesWithoutAVaultWriteNothing) {
    EXPECT_EQ(manager->markSyncDisclosed().error(), VaultError::vaultNotInitialized());
    EXPECT_EQ(manager->setDisplayName("x").error(), VaultError::vaultNotInitialized());
    EXPECT_EQ(manager->setSyncEnabled(true).error(), VaultError::vaultNotInitialized());
    EXPECT_FALSE(folder.exists("store/Sidecars"));
}

TEST_F(VaultManagerStateTests, AFailureAtTheCanvasFolderKeepsPathAndSidecar) {
    openOrFail();
    const QString storage = storageFile("");
    manager->reset();
    ASSERT_TRUE(vorn::testing::removeTestFolder(storage));
    writeFile(storage.chopped(1), "a file where the canvas storage belongs");
    auto opened = open();
    ASSERT_FALSE(opened);
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_FALSE(manager->isValid());
    EXPECT_EQ(manager->vaultPath(), root());
    EXPECT_NE(manager->sidecar(), nullptr);
    EXPECT_EQ(manager->lastError(), opened.error());
}

TEST_F(VaultManagerStateTests, WaitUntilReady) {
    manager->setReadinessPolling(std::chrono::milliseconds(5), std::chrono::milliseconds(300));
    // Nothing happens: a time-out.
    QElapsedTimer timer;
    timer.start();
    auto waited = QCoro::waitFor(manager->waitUntilReady());
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), VaultError::vaultNotInitialized());
    EXPECT_GE(timer.elapsed(), 300);

    // An opening that finishes while waiting.
    manager->setReadinessPolling(std::chrono::milliseconds(5), std::chrono::milliseconds(20000));
    QTimer::singleShot(0, manager.get(),
                       [this] { (void)manager->initialize(root(), Origin::sandbox, {}, {}); });
    auto ready = QCoro::waitFor(manager->waitUntilReady());
    EXPECT_TRUE(ready);
    EXPECT_TRUE(manager->isInitialized());
    // An open Vault answers at once.
    EXPECT_TRUE(QCoro::waitFor(manager->waitUntilReady()));

    // A failed opening: its error.
    manager->reset();
    folder.write("File", "x");
    (void)QCoro::waitFor(manager->initialize(folder.url("File"), Origin::sandbox, {}, {}));
    auto failed = QCoro::waitFor(manager->waitUntilReady());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, VaultError::Kind::invalidPath);
}

TEST_F(VaultManagerStateTests, EnsureCanvasesDirectory) {
    auto without = QCoro::waitFor(manager->ensureCanvasesDirectory());
    EXPECT_EQ(without.error(), VaultError::vaultNotInitialized());
    EXPECT_FALSE(manager->isValid());
    openOrFail();
    EXPECT_TRUE(QCoro::waitFor(manager->ensureCanvasesDirectory()));
    EXPECT_TRUE(QCoro::waitFor(manager->ensureCanvasesDirectory()));
    EXPECT_TRUE(manager->isValid());
}

TEST_F(VaultManagerStateTests, UpdateFileWritesUTF8AndAnnounces) {
    openOrFail();
    LogLines log;
    int changedCount = 0;
    QObject::connect(manager.get(), &VaultManager::objectWillChange, manager.get(), [&] { ++changedCount; });
    const QString path = vaultFile("New/Deep/note.md");
    ASSERT_TRUE(QCoro::waitFor(manager->updateFile(QUrl::fromLocalFile(path), QString::fromUtf8("äöü"))));
    EXPECT_EQ(readFile(path), QByteArray("äöü"));
    EXPECT_TRUE(log.contains("💾 VaultManager.updateFile: Writing 6 bytes to note.md"));
    EXPECT_TRUE(log.contains("✅ VaultManager.updateFile: File written, triggering objectWillChange"));
    EXPECT_TRUE(log.contains("✅ VaultManager.updateFile: objectWillChange sent"));
    // The notification comes from the event loop, after the call returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changedCount == 1; }, 2000));
}

TEST_F(VaultManagerStateTests, AFailedWriteKeepsTheOldContent) {
    openOrFail();
    const QString path = vaultFile("note.md");
    writeFile(path, "old");
    manager->setAtomicFileWriter([](const QString&, const QByteArray&) {
        return std::unexpected(
            FileError{FileError::Operation::write, {}, QStringLiteral("No space left on device")});
    });
    LogLines log;
    int changedCount = 0;
    QObject::connect(manager.get(), &VaultManager::objectWillChange, manager.get(), [&] { ++changedCount; });
    auto written = QCoro::waitFor(manager->updateFile(QUrl::fromLocalFile(path), "new"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), VaultError::operationFailed("No space left on device"));
    EXPECT_TRUE(log.contains("Failed to update file note.md"));
    EXPECT_EQ(readFile(path), QByteArray("old"));
    QCoreApplication::processEvents();
    EXPECT_EQ(changedCount, 0);
    // Unpaired surrogates cannot be written as UTF-8.
    manager->setAtomicFileWriter({});
    QString broken = "a";
    broken.append(QChar(0xD800));
    auto bad = QCoro::waitFor(manager->updateFile(QUrl::fromLocalFile(path), broken));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), VaultError::operationFailed("Found invalid encoding"));
    EXPECT_EQ(readFile(path), QByteArray("old"));
}

TEST_F(VaultManagerStateTests, SaveNodeContent) {
    FakeBridge bridge;
    NoteNode loose = NoteNode::make(QUuid::createUuid(), "Loose", {0, 0, 10, 10});
    loose.ref = QString();
    LogLines log;
    // No Vault: a console line, and the failure, since nothing was written.
    NoteNode backed = NoteNode::fromRef("Notes/Plan.md", {0, 0, 10, 10});
    backed.markdownContent = "Body";
    const auto unsaved = QCoro::waitFor(manager->saveNodeContent(backed));
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(unsaved.error(), VaultError::vaultNotInitialized());
    EXPECT_TRUE(log.contains("⚠️ VaultManager: Cannot save node content - vault not initialized"));

    openOrFail();
    EXPECT_TRUE(QCoro::waitFor(manager->saveNodeContent(loose)));
    EXPECT_TRUE(bridge.published.empty());

    // Without an index entry the file is made at the reference.
    ASSERT_TRUE(QCoro::waitFor(manager->saveNodeContent(backed)));
    EXPECT_EQ(readFile(vaultFile("Notes/Plan.md")), QByteArray("Body"));
    ASSERT_EQ(bridge.published.size(), 1u);
    EXPECT_EQ(bridge.published[0].second.toLocalFile(), vaultFile("Notes/Plan.md"));
    EXPECT_TRUE(log.contains("💾 VaultManager: Saving node content to Plan.md"));
    EXPECT_TRUE(log.contains("✅ VaultManager: Saved 4 bytes to Plan.md"));

    // The note moved on disk; the node follows its identity through the index.
    const QUuid identity = QUuid::createUuid();
    writeFile(vaultFile("Moved/Renamed.md"), "x");
    index->recordDocument(identity, DocumentKind::note, "Moved/Renamed.md", "");
    NoteNode stale = NoteNode::fromRef("Notes/Gone.md", {0, 0, 10, 10});
    stale.noteId = identity;
    stale.markdownContent = "Followed";
    ASSERT_TRUE(QCoro::waitFor(manager->saveNodeContent(stale)));
    EXPECT_TRUE(readFile(vaultFile("Moved/Renamed.md")).endsWith("Followed"));
    EXPECT_FALSE(QFileInfo::exists(vaultFile("Notes/Gone.md")));
    EXPECT_TRUE(log.contains("Node " + stale.id.toString(QUuid::WithoutBraces).toUpper().toStdString() +
                             " follows its Note to Moved/Renamed.md"));
}

TEST_F(VaultManagerStateTests, SaveNodeContentNeverLeavesTheVault) {
    FakeBridge bridge;
    openOrFail();
    NoteNode escaping = NoteNode::fromRef("../outside.md", {0, 0, 10, 10});
    escaping.markdownContent = "nope";
    auto saved = QCoro::waitFor(manager->saveNodeContent(escaping));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, VaultError::Kind::invalidLocation);
    EXPECT_FALSE(folder.exists("outside.md"));
    EXPECT_TRUE(bridge.published.empty());
}

TEST_F(VaultManagerStateTests, AFailedPublicationKeepsTheWrittenText) {
    FakeBridge bridge;
    bridge.publishFailure = QStringLiteral("store offline");
    openOrFail();
    LogLines log;
    NoteNode node = NoteNode::fromRef("Plan.md", {0, 0, 10, 10});
    node.markdownContent = "New text";
    auto saved = QCoro::waitFor(manager->saveNodeContent(node));
    ASSERT_FALSE(saved);
    const auto expected = VaultError::operationFailed("CRDT persist failed: store offline");
    EXPECT_EQ(saved.error(), expected);
    EXPECT_EQ(manager->lastError(), expected);
    EXPECT_TRUE(log.contains("Failed to persist note to CRDT Plan.md"));
    EXPECT_EQ(readFile(vaultFile("Plan.md")), QByteArray("New text"));
}

TEST_F(VaultManagerStateTests, ResetReturnsToANewManager) {
    openOrFail();
    manager->managedNoteWriteDigests().insert("a", "b");
    manager->canvasTitleCache().insert("x", {});
    const QUrl storage = storageURL("");
    manager->reset();
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_FALSE(manager->isValid());
    EXPECT_FALSE(manager->vaultPath());
    EXPECT_FALSE(manager->lastError());
    EXPECT_EQ(manager->sidecar(), nullptr);
    EXPECT_EQ(manager->vaultOrigin(), Origin::sandbox);
    EXPECT_TRUE(manager->managedNoteWriteDigests().isEmpty());
    EXPECT_EQ(manager->canvasTitleCache().size(), 1);
    EXPECT_FALSE(manager->isCanvasStorageRoot(storage));
    manager->setReadinessPolling(std::chrono::milliseconds(5), std::chrono::milliseconds(50));
    EXPECT_EQ(QCoro::waitFor(manager->waitUntilReady()).error(), VaultError::vaultNotInitialized());
    // And a Vault opens again.
    openOrFail();
}

TEST_F(VaultManagerStateTests, WriteMissingOutlinesLeavesExistingFilesAlone) {
    openOrFail();
    EXPECT_TRUE(QCoro::waitFor(
        manager->saveCanvas({{}, {}, {}, {}, {}, std::nullopt, QString("A"), storageURL("A.json")})));
    EXPECT_TRUE(QCoro::waitFor(
        manager->saveCanvas({{}, {}, {}, {}, {}, std::nullopt, QString("B"), storageURL("B.json")})));
    QFile::remove(vaultFile("Canvases/A.md"));
    writeFile(vaultFile("Canvases/B.md"), "");
    auto failed = manager->writeMissingOutlines();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->empty());
    EXPECT_TRUE(readFile(vaultFile("Canvases/A.md")).startsWith("<!-- Canvas outline generated by Vorn"));
    EXPECT_EQ(readFile(vaultFile("Canvases/B.md")), QByteArray());

    // A canvas whose outline cannot be written is reported, the rest go on.
    QFile::remove(vaultFile("Canvases/A.md"));
    writeFile(storageFile("Broken.json"), "{not json");
    LogLines log;
    failed = manager->writeMissingOutlines();
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->size(), 1u);
    EXPECT_EQ(failed->front().toLocalFile(), storageFile("Broken.json"));
    EXPECT_TRUE(log.contains("Outline not written for Broken.json: "));
    EXPECT_TRUE(QFileInfo::exists(vaultFile("Canvases/A.md")));
}

TEST_F(VaultManagerStateTests, WriteMissingOutlinesWithoutASidecarDoesNothing) {
    auto failed = manager->writeMissingOutlines();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->empty());
}

TEST_F(VaultManagerStateTests, SidecarIndexedPaths) {
    EXPECT_TRUE(manager->sidecarIndexedPaths(QUuid::createUuid()).empty());
    openOrFail();
    writeFile(vaultFile("a.md"), "alpha");
    writeFile(vaultFile("sub/b.md"), "beta");
    manager->reset();
    openOrFail();
    index->flushPendingSave();
    index->save();
    const QUuid id = manager->sidecar()->record.id;
    auto paths = manager->sidecarIndexedPaths(id);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<QString>{"a.md", "sub/b.md"}));

    // A damaged record gives nothing.
    writeFile(manager->sidecar()->recordURL().toLocalFile(), "{broken");
    EXPECT_TRUE(manager->sidecarIndexedPaths(id).empty());
}

TEST_F(VaultManagerStateTests, WorkspaceIndexPassIsLoggedOnlyWhenSomethingBeyondPathsMatched) {
    writeFile(vaultFile("a.md"), "alpha");
    openOrFail();
    index->flushPendingSave();
    manager->reset();
    writeFile(vaultFile("b.md"), "beta");
    {
        LogLines log;
        openOrFail();
        EXPECT_TRUE(
            log.contains("Workspace index pass: 1 by path, 0 by fingerprint, 0 by declared id, 1 minted"));
    }
    index->flushPendingSave();
    manager->reset();
    LogLines log;
    openOrFail();
    EXPECT_FALSE(log.contains("Workspace index pass"));
}
