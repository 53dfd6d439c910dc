#include "TestFolderRemoval.h"
#include "VaultManagerFixture.h"

#include <nlohmann/json.hpp>

using namespace vorn;
using namespace vorn::testing;

class VaultManagerCanvasTitlesTests : public VaultManagerFixture {
protected:
    void SetUp() override { openOrFail(); }
    QUrl write(const QString& name, const QByteArray& json) {
        writeFile(storageFile(name), json);
        return storageURL(name);
    }
};

TEST_F(VaultManagerCanvasTitlesTests, TitlesAreTrimmedAndBlankIsNone) {
    const struct {
        const char* json;
        std::optional<QString> title;
    } table[] = {{R"({"title":"  Plan \n"})", QString("Plan")},
                 {R"({"title":"   "})", std::nullopt},
                 {R"({"nodes":[]})", std::nullopt},
                 {R"({"title":null})", std::nullopt},
                 {R"({"title":7})", std::nullopt},
                 {R"([1,2])", std::nullopt},
                 {R"(not json)", std::nullopt}};
    int i = 0;
    for (const auto& row : table) {
        const QUrl url = write(QString("c%1.json").arg(i++), row.json);
        EXPECT_EQ(manager->canvasTitle(url), row.title) << row.json;
        EXPECT_EQ(VaultManager::readCanvasTitle(url).second, row.title) << row.json;
    }
    const auto [date, title] = VaultManager::readCanvasTitle(storageURL("missing.json"));
    EXPECT_FALSE(date);
    EXPECT_FALSE(title);
}

TEST_F(VaultManagerCanvasTitlesTests, TheCacheHoldsUntilTheFileChanges) {
    const QUrl url = write("c.json", R"({"nodes":[]})");
    EXPECT_FALSE(manager->canvasTitle(url));
    const QString key = url.toLocalFile();
    ASSERT_TRUE(manager->canvasTitleCache().contains(key));
    // The cached absence is answered without reading the file again.
    manager->canvasTitleCache()[key].title = QString("From cache");
    EXPECT_EQ(manager->canvasTitle(url), QString("From cache"));
    // A changed modification date reads the file again.
    QFile file(key);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_FALSE(manager->canvasTitle(url));
}

TEST_F(VaultManagerCanvasTitlesTests, RenameKeepsEverythingElse) {
    const QUrl url = write("c.json", R"({"nodes":[],"links":[],"later":{"k":[1,2]},"title":"Old"})");
    ASSERT_TRUE(QCoro::waitFor(manager->saveCanvas({{}, {}, {}, {}, {}, std::nullopt, std::nullopt, url})));
    EXPECT_EQ(manager->canvasTitle(url), QString("Old"));
    int changedCount = 0;
    QObject::connect(manager.get(), &VaultManager::objectWillChange, manager.get(), [&] { ++changedCount; });
    ASSERT_TRUE(QCoro::waitFor(manager->renameCanvasTitle("  New  ", url)));
    const auto root = nlohmann::json::parse(readFile(storageFile("c.json")).toStdString());
    EXPECT_EQ(root["title"], "  New  ");
    EXPECT_EQ(root["later"]["k"][1], 2);
    EXPECT_EQ(manager->canvasTitle(url), QString("New"));
    EXPECT_NE(readFile(vaultFile("Canvases/c.md")).indexOf("# New"), -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changedCount >= 1; }, 2000));
}

TEST_F(VaultManagerCanvasTitlesTests, RenameFailures) {
    EXPECT_EQ(QCoro::waitFor(manager->renameCanvasTitle("x", storageURL("none.json"))).error(),
              VaultError::fileNotFound("none.json"));
    const QByteArray array = "[1]";
    const QUrl url = write("array.json", array);
    EXPECT_EQ(QCoro::waitFor(manager->renameCanvasTitle("x", url)).error(),
              VaultError::operationFailed("Unable to decode canvas for rename"));
    EXPECT_EQ(readFile(storageFile("array.json")), array);
    const QUrl outside = folder.url("outside.json");
    writeFile(outside.toLocalFile(), "{}");
    EXPECT_EQ(QCoro::waitFor(manager->renameCanvasTitle("x", outside)).error().kind,
              VaultError::Kind::invalidLocation);
    EXPECT_EQ(readFile(outside.toLocalFile()), QByteArray("{}"));
}

TEST_F(VaultManagerCanvasTitlesTests, ManyTitlesInTheBackground) {
    EXPECT_TRUE(QCoro::waitFor(manager->canvasTitles({})).isEmpty());
    const QUrl a = write("a.json", R"({"title":"A"})");
    const QUrl b = write("b.json", R"({"nodes":[]})");
    const QUrl gone = storageURL("gone.json");
    const auto titles = QCoro::waitFor(manager->canvasTitles({a, b, gone, a}));
    EXPECT_EQ(titles.size(), 3);
    EXPECT_EQ(titles.value(a), QString("A"));
    EXPECT_FALSE(titles.value(b));
    EXPECT_TRUE(titles.contains(gone));
    EXPECT_FALSE(titles.value(gone));
    EXPECT_TRUE(manager->canvasTitleCache().contains(a.toLocalFile()));
    EXPECT_FALSE(manager->canvasTitleCache().contains(gone.toLocalFile()));
}

TEST_F(VaultManagerCanvasTitlesTests, CanvasFileNames) {
    EXPECT_EQ(manager->canvasFileURL("a/b:c")->toLocalFile(), storageFile("a-b-c.json"));
    EXPECT_EQ(manager->canvasFileURL("Plan.json")->toLocalFile(), storageFile("Plan.json.json"));
    EXPECT_EQ(manager->canvasFileURL("../up")->toLocalFile(), storageFile("..-up.json"));
    manager->reset();
    EXPECT_FALSE(manager->canvasFileURL("x"));
}

TEST_F(VaultManagerCanvasTitlesTests, Listings) {
    write("b.json", "{}");
    write("a/c.vorncanvas", "{}");
    write("notes.md", "x");
    auto canvases = QCoro::waitFor(manager->listCanvasFiles());
    ASSERT_TRUE(canvases);
    ASSERT_EQ(canvases->size(), 2u);
    EXPECT_EQ((*canvases)[0].toLocalFile(), storageFile("a/c.vorncanvas"));

    writeFile(vaultFile("sub/n.md"), "x");
    writeFile(vaultFile("top.md"), "x");
    writeFile(vaultFile("Canvases/outline.md"), "x");
    writeFile(vaultFile("canvas.json"), "{}");
    auto notes = QCoro::waitFor(manager->listNoteFiles());
    ASSERT_TRUE(notes);
    QStringList names;
    for (const auto& url : *notes)
        names << url.toLocalFile().mid(folder.path("Vault").size() + 1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"sub/n.md", "top.md"}));

    ASSERT_TRUE(vorn::testing::removeTestFolder(storageFile("")));
    auto empty = QCoro::waitFor(manager->listCanvasFiles());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    manager->reset();
    EXPECT_EQ(QCoro::waitFor(manager->listCanvasFiles()).error(), VaultError::vaultNotInitialized());
    manager->setReadinessPolling(std::chrono::milliseconds(5), std::chrono::milliseconds(30));
    EXPECT_EQ(QCoro::waitFor(manager->listNoteFiles()).error(), VaultError::vaultNotInitialized());
}
