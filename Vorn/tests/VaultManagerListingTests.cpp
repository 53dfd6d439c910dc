#include "VaultManagerFixture.h"

#include <QRandomGenerator>
#include <algorithm>
#include <random>
#include <stop_token>

using namespace vorn;
using namespace vorn::testing;

namespace {

QStringList fileNames(const std::vector<FileItem>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << r.name;
    return out;
}

QStringList folderNames(const std::vector<FolderItem>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << r.name;
    return out;
}

QStringList entryPaths(const std::vector<VaultEntry>& entries, const QString& under) {
    QStringList out;
    for (const auto& e : entries)
        out << (e.isFolder() ? "D " : "F ") + e.path().toLocalFile().mid(under.size() + 1);
    return out;
}

} // namespace

using VaultManagerListingTests = VaultManagerFixture;

TEST_F(VaultManagerListingTests, CanvasStoragePredicates) {
    EXPECT_FALSE(manager->isCanvasStorageRoot(folder.url("x")));
    EXPECT_FALSE(manager->isInCanvasStorage(folder.url("x")));
    openOrFail();
    const QString storage = storageFile("");
    EXPECT_TRUE(manager->isCanvasStorageRoot(QUrl::fromLocalFile(storage)));
    EXPECT_TRUE(manager->isCanvasStorageRoot(QUrl::fromLocalFile(storage.chopped(1))));
    EXPECT_FALSE(manager->isCanvasStorageRoot(storageURL("a.json")));
    EXPECT_TRUE(manager->isInCanvasStorage(storageURL("a.json")));
    EXPECT_TRUE(manager->isInCanvasStorage(QUrl::fromLocalFile(storage)));
    EXPECT_FALSE(manager->isInCanvasStorage(root()));
    if (storage.startsWith("/var/")) { // the "/private/var" spelling names the same place
        EXPECT_TRUE(manager->isCanvasStorageRoot(QUrl::fromLocalFile("/private" + storage)));
    }
}

TEST_F(VaultManagerListingTests, InsideVault) {
    EXPECT_FALSE(manager->isInsideVault(root()));
    openOrFail();
    folder.folder("Vault/Notes");
    folder.folder("Vault2");
    EXPECT_TRUE(manager->isInsideVault(root()));
    EXPECT_TRUE(manager->isInsideVault(QUrl::fromLocalFile(vaultFile("Notes/a.md"))));
    EXPECT_FALSE(manager->isInsideVault(folder.url("Vault2")));
    EXPECT_FALSE(manager->isInsideVault(folder.url("Vault2/x.md")));
    ASSERT_TRUE(QFile::link(vaultFile("Notes"), vaultFile("Link")));
    EXPECT_TRUE(manager->isInsideVault(QUrl::fromLocalFile(vaultFile("Link/a.md"))));
    ASSERT_TRUE(QFile::link(folder.path("Vault2"), vaultFile("Out")));
    EXPECT_FALSE(manager->isInsideVault(QUrl::fromLocalFile(vaultFile("Out/x.md"))));
}

TEST_F(VaultManagerListingTests, NoteLocations) {
    EXPECT_FALSE(manager->isNoteLocationAllowed(root()));
    openOrFail();
    const struct {
        QUrl url;
        bool allowed;
    } table[] = {{root(), true},
                 {QUrl::fromLocalFile(vaultFile("Notes")), true},
                 {QUrl::fromLocalFile(vaultFile("Notes/Canvases/a.md")), true},
                 {QUrl::fromLocalFile(vaultFile("Canvases")), false},
                 {QUrl::fromLocalFile(vaultFile("Canvases/x/a.md")), false},
                 {storageURL("a.md"), false},
                 {folder.url("Vault2/a.md"), false},
                 {folder.url("elsewhere.md"), false}};
    for (const auto& row : table)
        EXPECT_EQ(manager->isNoteLocationAllowed(row.url), row.allowed)
            << row.url.toLocalFile().toStdString();
}

TEST_F(VaultManagerListingTests, LoadFilesFiltersByType) {
    openOrFail();
    const QString dir = vaultFile("Folder");
    writeFile(dir + "/a.md", "a");
    writeFile(dir + "/.hidden.md", "h");
    writeFile(dir + "/a.png", "p");
    QDir().mkpath(dir + "/sub.md");
    const QUrl url = QUrl::fromLocalFile(dir);
    auto notes = QCoro::waitFor(manager->loadFiles(url, FileType::note));
    ASSERT_TRUE(notes);
    EXPECT_EQ(fileNames(*notes), QStringList{"a.md"});
    auto all = QCoro::waitFor(manager->loadFiles(url, FileType::other));
    ASSERT_TRUE(all);
    EXPECT_EQ(fileNames(*all), (QStringList{"a.md", "a.png"}));
    auto missing = QCoro::waitFor(manager->loadFiles(QUrl::fromLocalFile(dir + "/none"), FileType::note));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());
    auto aFile = QCoro::waitFor(manager->loadFiles(QUrl::fromLocalFile(dir + "/a.md"), FileType::note));
    ASSERT_TRUE(aFile);
    EXPECT_TRUE(aFile->empty());
    EXPECT_FALSE(manager->isLoadingFiles());
}

TEST_F(VaultManagerListingTests, LoadFilesWithoutAFolder) {
    manager->setReadinessPolling(std::chrono::milliseconds(5), std::chrono::milliseconds(30));
    EXPECT_EQ(QCoro::waitFor(manager->loadFiles(std::nullopt, FileType::note)).error(),
              VaultError::vaultNotInitialized());
    openOrFail();
    writeFile(vaultFile("top.md"), "t");
    writeFile(vaultFile("deep/inner.md"), "i");
    writeFile(storageFile("Board.json"), "{}");
    auto notes = QCoro::waitFor(manager->loadFiles(std::nullopt, FileType::note));
    ASSERT_TRUE(notes);
    EXPECT_EQ(fileNames(*notes), QStringList{"top.md"});
    auto canvases = QCoro::waitFor(manager->loadFiles(std::nullopt, FileType::canvas));
    ASSERT_TRUE(canvases);
    EXPECT_EQ(fileNames(*canvases), QStringList{"Board.json"});
}

TEST_F(VaultManagerListingTests, SortingIsNumericCaseInsensitiveAndReversible) {
    openOrFail();
    const QString dir = vaultFile("Sorted");
    for (const char* name : {"File 10.md", "file 2.md", "File 1.md"})
        writeFile(dir + "/" + name, "x");
    auto ascending =
        QCoro::waitFor(manager->loadFiles(QUrl::fromLocalFile(dir), FileType::note, SortOption::name, true));
    ASSERT_TRUE(ascending);
    EXPECT_EQ(fileNames(*ascending), (QStringList{"File 1.md", "file 2.md", "File 10.md"}));
    auto descending =
        QCoro::waitFor(manager->loadFiles(QUrl::fromLocalFile(dir), FileType::note, SortOption::name, false));
    ASSERT_TRUE(descending);
    EXPECT_EQ(fileNames(*descending), (QStringList{"File 10.md", "file 2.md", "File 1.md"}));
    writeFile(dir + "/big.md", QByteArray(100, 'x'));
    auto bySize =
        QCoro::waitFor(manager->loadFiles(QUrl::fromLocalFile(dir), FileType::note, SortOption::size, false));
    ASSERT_TRUE(bySize);
    EXPECT_EQ(bySize->front().name, "big.md");
}

TEST_F(VaultManagerListingTests, LoadFoldersHidesProtectedAndIgnoredFolders) {
    openOrFail();
    for (const char* name :
         {".git", "node_modules", "CRDT", "Notes", "Files", "Notes/Canvases", "Notes/CRDT"})
        folder.folder(QString("Vault/") + name);
    writeFile(vaultFile("loose.md"), "x");
    auto top = QCoro::waitFor(manager->loadFolders(std::nullopt));
    ASSERT_TRUE(top);
    EXPECT_EQ(folderNames(*top), (QStringList{"Files", "Notes"}));
    auto nested = QCoro::waitFor(manager->loadFolders(QUrl::fromLocalFile(vaultFile("Notes"))));
    ASSERT_TRUE(nested);
    EXPECT_EQ(folderNames(*nested), (QStringList{"Canvases", "CRDT"}));
    EXPECT_TRUE(manager->isHiddenItem(QUrl::fromLocalFile(vaultFile("CRDT/"))));
    EXPECT_TRUE(manager->isHiddenItem(QUrl::fromLocalFile(vaultFile("Canvases"))));
    EXPECT_TRUE(manager->isHiddenItem(QUrl::fromLocalFile(storageFile(""))));
    EXPECT_TRUE(manager->isHiddenItem(QUrl::fromLocalFile(vaultFile("Notes/.DS_Store"))));
    EXPECT_FALSE(manager->isHiddenItem(QUrl::fromLocalFile(vaultFile("Canvases/a.md"))));
    manager->reset();
    auto none = QCoro::waitFor(manager->loadFolders(std::nullopt));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(manager->isHiddenItem(QUrl::fromLocalFile("/x/node_modules")));
    EXPECT_FALSE(manager->isHiddenItem(QUrl::fromLocalFile(vaultFile("CRDT"))));
}

TEST_F(VaultManagerListingTests, EntryWalk) {
    openOrFail();
    writeFile(vaultFile("a.md"), "x");
    writeFile(vaultFile("b.json"), "{}");
    writeFile(vaultFile("p.png"), "x");
    writeFile(vaultFile("Notes/c.md"), "x");
    writeFile(vaultFile("Notes/Deep/d.md"), "x");
    writeFile(vaultFile(".hidden/e.md"), "x");
    writeFile(vaultFile("node_modules/f.md"), "x");
    writeFile(vaultFile("CRDT/g.md"), "x");
    writeFile(vaultFile("Canvases/h.md"), "x");
    auto notes = QCoro::waitFor(manager->allVaultFiles(root(), FileType::note));
    ASSERT_TRUE(notes);
    auto paths = entryPaths(*notes, folder.path("Vault"));
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"D Notes", "D Notes/Deep", "F Notes/Deep/d.md", "F Notes/c.md", "F a.md"}));
    auto canvases = QCoro::waitFor(manager->allVaultFiles(root(), FileType::canvas));
    ASSERT_TRUE(canvases);
    paths = entryPaths(*canvases, folder.path("Vault"));
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"D Notes", "D Notes/Deep", "F b.json"}));
}

TEST_F(VaultManagerListingTests, EntryWalkSurvivesLinkCyclesAndReportsTheStartFolder) {
    writeFile(folder.path("W/sub/n.md"), "x");
    ASSERT_TRUE(QFile::link(folder.path("W"), folder.path("W/sub/back")));
    auto entries = VaultManager::collectEntries(folder.url("W"), FileType::note, {});
    ASSERT_TRUE(entries);
    auto paths = entryPaths(*entries, folder.path("W"));
    paths.sort();
    // The link is listed, never entered.
    EXPECT_EQ(paths, (QStringList{"D sub", "D sub/back", "F sub/n.md"}));

    auto missing = VaultManager::collectEntries(folder.url("nothing"), FileType::note, {});
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());

    std::stop_source source;
    source.request_stop();
    auto stopped = VaultManager::collectEntries(folder.url("W"), FileType::note, {}, source.get_token());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), VaultScanError::cancelled());
}

TEST_F(VaultManagerListingTests, EntryWalkMatchesASimpleModel) {
    // Random trees against a model of which entries a walk must return.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int round = 0; round < 5; ++round) {
        TempFolder tree;
        QStringList expected;
        std::vector<QString> folders{""};
        for (int i = 0; i < 30; ++i) {
            const QString parent = folders[random() % folders.size()];
            const QString prefix = parent.isEmpty() ? QString() : parent + "/";
            switch (random() % 4) {
            case 0: {
                const QString name = prefix + QString("d%1").arg(i);
                tree.folder("R/" + name);
                folders.push_back(name);
                expected << "D " + name;
                break;
            }
            case 1:
                tree.write("R/" + prefix + QString("n%1.md").arg(i), "x");
                expected << "F " + prefix + QString("n%1.md").arg(i);
                break;
            case 2:
                tree.write("R/" + prefix + QString("c%1.json").arg(i), "{}");
                break;
            default:
                tree.write("R/" + prefix + QString(".h%1/n.md").arg(i), "x");
                break;
            }
        }
        auto entries = VaultManager::collectEntries(tree.url("R"), FileType::note, {});
        ASSERT_TRUE(entries) << "seed " << seed;
        auto paths = entryPaths(*entries, tree.path("R"));
        paths.sort();
        expected.sort();
        EXPECT_EQ(paths, expected) << "seed " << seed;
    }
}

TEST_F(VaultManagerListingTests, AStoppedScanEndsWithTheCancellation) {
    openOrFail();
    writeFile(vaultFile("a.md"), "x");
    std::stop_source source;
    source.request_stop();
    auto scanned = QCoro::waitFor(manager->allVaultFiles(root(), FileType::note, source.get_token()));
    ASSERT_FALSE(scanned);
    EXPECT_EQ(scanned.error(), VaultScanError::cancelled());
}
