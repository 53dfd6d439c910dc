#include "VaultManagerTestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace vorn;
using namespace vorn::testing;

namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

TEST(VaultManagerCreationTests, CreatesMissingParentFoldersAndLogsTheSize) {
    OpenVault vault;
    PrintedLines log;
    const QUrl file = vault.url(QStringLiteral("One/Two/note.md"));

    auto created = run(vault.manager->createFile(file, QByteArray("hello")));

    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(vault.read(QStringLiteral("One/Two/note.md")), QStringLiteral("hello"));
    EXPECT_TRUE(log.contains("🚀 [Vault] VaultManager - Starting: Create file: note.md")) << log.dump();
    EXPECT_TRUE(log.contains("✅ [Vault] VaultManager - Completed: Create file: note.md")) << log.dump();
    const std::string success = "✅ [Vault] VaultManager - Created file at " + text(file.toLocalFile()) + " (";
    bool found = false;
    for (const auto& line : log.lines())
        found = found ||
                (line.starts_with(success) && line.ends_with(")") && line.find('5') != std::string::npos);
    EXPECT_TRUE(found) << log.dump();
}

TEST(VaultManagerCreationTests, TextIsWrittenAsUTF8) {
    OpenVault vault;
    auto created = run(vault.manager->createFile(vault.url(QStringLiteral("ä.md")), QStringLiteral("Grüße")));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(vault.read(QStringLiteral("ä.md")), QStringLiteral("Grüße"));
}

TEST(VaultManagerCreationTests, AnExistingItemIsRefused) {
    struct Row {
        const char* name;
        bool folder; // create a folder, else a file
        bool existingIsFolder;
        const char* logPrefix;
    };
    const Row rows[] = {
        {"file over file", false, false, "❌ [Vault] VaultManager - File already exists at "},
        {"file over folder", false, true, "❌ [Vault] VaultManager - File already exists at "},
        {"folder over folder", true, true, "❌ [Vault] VaultManager - Folder already exists at "},
        {"folder over file", true, false, "❌ [Vault] VaultManager - Folder already exists at "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenVault vault;
        if (row.existingIsFolder)
            vault.temp.folder(QStringLiteral("Vault/Taken.md"));
        else
            vault.write(QStringLiteral("Taken.md"), QStringLiteral("old"));
        PrintedLines log;
        const QUrl url = vault.url(QStringLiteral("Taken.md"));

        auto result = row.folder ? run(vault.manager->createFolder(url))
                                 : run(vault.manager->createFile(url, QByteArray("new")));

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), VaultError::fileAlreadyExists(QStringLiteral("Taken.md")));
        EXPECT_EQ(vault.manager->lastError(), result.error());
        EXPECT_TRUE(log.containsPrefix(row.logPrefix)) << log.dump();
        EXPECT_FALSE(log.containsPrefix("✅ [Vault] VaultManager - Completed:")) << log.dump();
        if (!row.existingIsFolder) {
            EXPECT_EQ(vault.read(QStringLiteral("Taken.md")), QStringLiteral("old"));
        }
    }
}

TEST(VaultManagerCreationTests, DestinationsMustStayInsideTheVaultOrTheCanvasStorage) {
    OpenVault vault;
    struct Row {
        const char* name;
        QUrl url;
        std::optional<VaultError> error;
    };
    const VaultError outside =
        VaultError::invalidLocation(QStringLiteral("The destination must stay inside the Vault."));
    const Row rows[] = {
        {"canvas storage", vault.storage(QStringLiteral("Sub/board.json")), std::nullopt},
        {"vault root", vault.url(QStringLiteral("plain.md")), std::nullopt},
        {"sibling folder", vault.temp.url(QStringLiteral("Elsewhere/x.md")), outside},
        {"sibling with the Vault's name as prefix", vault.temp.url(QStringLiteral("VaultX/x.md")), outside},
        {"the Vault root itself", vault.root, outside},
        {"climbing out", vault.url(QStringLiteral("../escape.md")),
         VaultError::operationFailed(QStringLiteral("Choose a name other than “.” or “..”."))},
        {"colon in the name", vault.url(QStringLiteral("a:b.md")),
         VaultError::operationFailed(
             QStringLiteral("Names cannot contain slashes, colons, or control characters."))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto file = run(vault.manager->createFile(row.url, QByteArray("x")));
        auto folderURL = QUrl::fromLocalFile(row.url.toLocalFile() + QStringLiteral(".d"));
        if (row.error) {
            ASSERT_FALSE(file.has_value());
            EXPECT_EQ(file.error(), *row.error);
            EXPECT_EQ(vault.manager->lastError(), *row.error);
        } else {
            EXPECT_TRUE(file.has_value()) << file.error();
            EXPECT_TRUE(QFileInfo::exists(row.url.toLocalFile()));
            auto folder = run(vault.manager->createFolder(folderURL));
            EXPECT_TRUE(folder.has_value()) << folder.error();
            EXPECT_TRUE(QFileInfo(folderURL.toLocalFile()).isDir());
        }
    }
    EXPECT_FALSE(vault.temp.exists(QStringLiteral("Elsewhere")));
    EXPECT_FALSE(vault.temp.exists(QStringLiteral("escape.md")));
}

TEST(VaultManagerCreationTests, TextThatIsNotUTF8IsRefusedBeforeTheOperationStarts) {
    OpenVault vault;
    const VaultError earlier = VaultError::fileNotFound(QStringLiteral("earlier"));
    vault.manager->setLastError(earlier);
    PrintedLines log;

    const QString broken = QStringLiteral("ok ") + QChar(0xD800);
    auto result = run(vault.manager->createFile(vault.url(QStringLiteral("bad.md")), broken));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              VaultError::operationFailed(QStringLiteral("Failed to encode content as UTF-8")));
    EXPECT_EQ(vault.manager->lastError(), earlier);
    EXPECT_FALSE(log.containsPrefix("🚀")) << log.dump();
    EXPECT_TRUE(
        log.contains("❌ [Vault] VaultManager - Failed to encode string content as UTF-8 - Error: Operation "
                     "failed: Failed to encode content as UTF-8"))
        << log.dump();
    EXPECT_FALSE(vault.exists(QStringLiteral("bad.md")));
}

TEST(VaultManagerCreationTests, AFailedWriteLeavesNoFileButKeepsTheMadeParent) {
    OpenVault vault;
    vault.manager->setAtomicFileWriter(
        [](const QString&, const QByteArray&) -> std::expected<void, FileError> {
            return std::unexpected(
                FileError{FileError::Operation::write, {}, QStringLiteral("No space left on device")});
        });
    PrintedLines log;

    auto result = run(vault.manager->createFile(vault.url(QStringLiteral("New/a.md")), QByteArray("x")));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              VaultError::operationFailed(QStringLiteral("Failed to write file: No space left on device")));
    EXPECT_EQ(vault.manager->lastError(), result.error());
    EXPECT_TRUE(log.contains(
        "❌ [Vault] VaultManager - Failed to write file content - Error: No space left on device"))
        << log.dump();
    EXPECT_TRUE(log.contains("   Error details: No space left on device")) << log.dump();
    EXPECT_TRUE(vault.exists(QStringLiteral("New")));
    EXPECT_FALSE(vault.exists(QStringLiteral("New/a.md")));
}

TEST(VaultManagerCreationTests, FolderFailuresAreReported) {
    OpenVault vault;
    vault.write(QStringLiteral("file.md"), QStringLiteral("x"));
    PrintedLines log;

    // A file where a parent folder would have to be.
    auto result = run(vault.manager->createFolder(vault.url(QStringLiteral("file.md/Sub"))));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, VaultError::Kind::operationFailed);
    EXPECT_TRUE(result.error().payload.startsWith(QStringLiteral("Failed to create folder: ")))
        << result.error();
    EXPECT_TRUE(log.containsPrefix("❌ [Vault] VaultManager - Failed to create folder - Error: "))
        << log.dump();
    EXPECT_TRUE(log.containsPrefix("   Error details: ")) << log.dump();

    auto made = run(vault.manager->createFolder(vault.url(QStringLiteral("A/B/C"))));
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_TRUE(log.contains("✅ [Vault] VaultManager - Created folder at " +
                             text(vault.path(QStringLiteral("A/B/C")))))
        << log.dump();
    EXPECT_TRUE(log.contains("✅ [Vault] VaultManager - Completed: Create folder: C")) << log.dump();
}

TEST(VaultManagerCreationTests, ObserversAreToldAfterTheOperationReturns) {
    OpenVault vault;
    int changes = 0;
    QObject::connect(vault.manager.get(), &VaultManager::objectWillChange, [&] { ++changes; });
    auto made = run(vault.manager->createFolder(vault.url(QStringLiteral("Later"))));
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 1000));
}

TEST(VaultManagerCreationTests, WithoutAReadyVaultEveryCreationFailsAndSetsLastError) {
    TempFolder temp;
    WorkspaceIndex index(temp.url(QStringLiteral("IndexStore")));
    VaultManager manager(index);
    manager.setReadinessPolling(std::chrono::milliseconds(5), std::chrono::milliseconds(50));

    auto file = run(manager.createFile(temp.url(QStringLiteral("a.md")), QByteArray("x")));
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), VaultError::vaultNotInitialized());
    EXPECT_EQ(manager.lastError(), VaultError::vaultNotInitialized());
    EXPECT_FALSE(temp.exists(QStringLiteral("a.md")));
}

} // namespace
