#include "Vorn/Platform/Bookmark.h"
#include "Vorn/Platform/SupportBundle.h"
#include "Vorn/Vault/Services/Locations/VaultLocationFolderPanel.h"
#include "Vorn/Vault/Services/Locations/VaultLocationPickedFolder.h"
#include "Vorn/Vault/Services/Locations/VaultLocationSandbox.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

class VaultLocationTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath();
        settings = std::make_unique<QSettings>(root + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
    }
    QUrl folder(const QString& name) {
        EXPECT_TRUE(QDir(root).mkpath(name));
        return QUrl::fromLocalFile(root + QLatin1Char('/') + name);
    }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<QSettings> settings;
};

// --- Bookmarks -----------------------------------------------------------

TEST_F(VaultLocationTests, ABookmarkResolvesToItsFolderWhileItIsThere) {
    const QUrl vault = folder(QStringLiteral("Vault"));
    auto bookmark = Bookmark::make(QUrl::fromLocalFile(root + QStringLiteral("/Vault/./")));
    ASSERT_TRUE(bookmark.has_value());
    auto resolved = Bookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->url, vault);
    EXPECT_FALSE(resolved->isStale);

    // The same name for another folder: resolves, marked stale.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Vault"), QStringLiteral("Aside")));
    EXPECT_FALSE(Bookmark::resolve(*bookmark).has_value());
    folder(QStringLiteral("Vault"));
    resolved = Bookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(resolved->isStale);

    EXPECT_FALSE(Bookmark::make(QUrl::fromLocalFile(root + QStringLiteral("/missing"))).has_value());
}

TEST_F(VaultLocationTests, MutatedBookmarkBytesNeverCrash) {
    const auto bookmark = Bookmark::make(folder(QStringLiteral("Vault")));
    ASSERT_TRUE(bookmark.has_value());
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = *bookmark;
        for (int edits = 1 + random.bounded(4); edits > 0; --edits) {
            const int at = random.bounded(bytes.size() + 1);
            switch (random.bounded(3)) {
            case 0:
                if (at < bytes.size())
                    bytes[at] = char(random.bounded(256));
                break;
            case 1:
                bytes.insert(at, char(random.bounded(256)));
                break;
            default:
                bytes.truncate(at);
            }
        }
        const auto resolved = Bookmark::resolve(bytes);
        if (resolved) {
            EXPECT_TRUE(resolved->url.isLocalFile()) << "seed " << seed;
        }
    }
    for (const char* bad :
         {"", "{}", "[]", "{\"v\":2,\"path\":\"/\",\"dev\":1,\"ino\":1}",
          "{\"v\":1,\"path\":\"relative\",\"dev\":1,\"ino\":1}", "{\"v\":1,\"path\":\"/\"}"})
        EXPECT_FALSE(Bookmark::resolve(QByteArray(bad)).has_value()) << bad;
}

// --- Picked folder -------------------------------------------------------

TEST_F(VaultLocationTests, ARememberedFolderIsRestoredByTheNextLaunch) {
    const QUrl vault = folder(QStringLiteral("Vault"));
    {
        PickedVaultFolderStore store(*settings);
        ASSERT_TRUE(store.remember(vault).has_value());
        EXPECT_EQ(store.folder(), vault);
        EXPECT_TRUE(store.scopeIsOpen());
        EXPECT_TRUE(settings->contains(QStringLiteral("vorn.pickedVaultFolderBookmark")));
    }
    PickedVaultFolderStore next(*settings);
    EXPECT_EQ(next.restore(), vault);
    EXPECT_FALSE(next.lostRememberedFolder());
    EXPECT_TRUE(next.scopeIsOpen());
}

TEST_F(VaultLocationTests, RememberingTheCurrentFolderAgainOnlyRewritesTheBookmark) {
    const QUrl vault = folder(QStringLiteral("Vault"));
    int bookmarks = 0;
    PickedVaultFolderStore store(*settings, [&](const QUrl& url) -> std::expected<QByteArray, QString> {
        ++bookmarks;
        return QByteArray("bookmark of ") + url.toLocalFile().toUtf8();
    });
    ASSERT_TRUE(store.remember(vault).has_value());
    ASSERT_TRUE(store.remember(QUrl::fromLocalFile(vault.toLocalFile() + QStringLiteral("/."))).has_value());
    EXPECT_EQ(bookmarks, 2);
    EXPECT_EQ(store.folder(), vault);
    EXPECT_TRUE(store.scopeIsOpen());
}

TEST_F(VaultLocationTests, AnUnreadableFolderOrAFailedBookmarkStoresNothing) {
    PickedVaultFolderStore store(*settings);
    const auto missing = store.remember(QUrl::fromLocalFile(root + QStringLiteral("/Gone")));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().errorDescription(),
              QStringLiteral("Vorn cannot read 'Gone'. Pick the folder again to grant access."));

    PickedVaultFolderStore failing(*settings, [](const QUrl&) -> std::expected<QByteArray, QString> {
        return std::unexpected(QStringLiteral("The disk is full."));
    });
    const auto failed = failing.remember(folder(QStringLiteral("Vault")));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().errorDescription(),
              QStringLiteral("Could not remember this folder: The disk is full."));
    EXPECT_EQ(failing.folder(), std::nullopt);
    EXPECT_FALSE(settings->contains(QStringLiteral("vorn.pickedVaultFolderBookmark")));
}

TEST_F(VaultLocationTests, RestoringAfterForgetFindsNothingAndKeepsTheLostFlag) {
    const QUrl vault = folder(QStringLiteral("Vault"));
    PickedVaultFolderStore store(*settings);
    ASSERT_TRUE(store.remember(vault).has_value());
    store.rememberVaultID(QUuid::fromString(QStringLiteral("6f1c2b0e-8a7d-4c53-9e4b-1f0a2b3c4d5e")));
    store.forget();
    EXPECT_EQ(store.folder(), std::nullopt);
    EXPECT_FALSE(store.scopeIsOpen());
    EXPECT_EQ(store.restore(), std::nullopt);
    EXPECT_FALSE(store.lostRememberedFolder());
    EXPECT_EQ(settings->value(QStringLiteral("vorn.pickedVaultFolderBookmark.vaultID")).toString(),
              QStringLiteral("6F1C2B0E-8A7D-4C53-9E4B-1F0A2B3C4D5E"));
    store.rememberVaultID(std::nullopt);
    EXPECT_FALSE(settings->contains(QStringLiteral("vorn.pickedVaultFolderBookmark.vaultID")));
}

TEST_F(VaultLocationTests, AVanishedOrDamagedRememberedFolderIsLost) {
    const QUrl vault = folder(QStringLiteral("Vault"));
    {
        PickedVaultFolderStore store(*settings);
        ASSERT_TRUE(store.remember(vault).has_value());
    }
    ASSERT_TRUE(QDir(vault.toLocalFile()).removeRecursively());
    PickedVaultFolderStore next(*settings);
    EXPECT_EQ(next.restore(), std::nullopt);
    EXPECT_TRUE(next.lostRememberedFolder());

    settings->setValue(QStringLiteral("vorn.pickedVaultFolderBookmark"), QByteArray("\x01garbage"));
    PickedVaultFolderStore damaged(*settings);
    EXPECT_EQ(damaged.restore(), std::nullopt);
    EXPECT_TRUE(damaged.lostRememberedFolder());
}

TEST_F(VaultLocationTests, AStaleBookmarkIsReplacedOnRestore) {
    const QUrl vault = folder(QStringLiteral("Vault"));
    {
        PickedVaultFolderStore store(*settings);
        ASSERT_TRUE(store.remember(vault).has_value());
    }
    const QByteArray before = settings->value(QStringLiteral("vorn.pickedVaultFolderBookmark")).toByteArray();
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Vault"), QStringLiteral("Aside")));
    folder(QStringLiteral("Vault"));
    PickedVaultFolderStore next(*settings);
    EXPECT_EQ(next.restore(), vault);
    const QByteArray after = settings->value(QStringLiteral("vorn.pickedVaultFolderBookmark")).toByteArray();
    EXPECT_NE(before, after);
    EXPECT_FALSE(Bookmark::resolve(after)->isStale);
}

TEST_F(VaultLocationTests, SyncIsAllowedUnlessTheFolderOptedOut) {
    const QUrl vault = QUrl::fromLocalFile(QStringLiteral("/home/u/Notes"));
    EXPECT_TRUE(PickedVaultFolderStore::syncAllowed(vault, *settings));
    settings->setValue(QStringLiteral("vorn.pickedVaultSyncOptOut./home/u/Notes"), true);
    EXPECT_FALSE(PickedVaultFolderStore::syncAllowed(vault, *settings));
    EXPECT_FALSE(PickedVaultFolderStore::syncAllowed(QUrl::fromLocalFile(QStringLiteral("/home/u/./Notes/")),
                                                     *settings));
    EXPECT_TRUE(
        PickedVaultFolderStore::syncAllowed(QUrl::fromLocalFile(QStringLiteral("/home/u/Other")), *settings));
}

// --- Sandbox Vaults ------------------------------------------------------

TEST_F(VaultLocationTests, ANewSandboxVaultTakesTheFirstFreeName) {
    const QUrl documents = folder(QStringLiteral("Documents"));
    folder(QStringLiteral("Documents/Notes"));
    SandboxVaultStore store(documents, *settings, QUrl::fromLocalFile(root + QStringLiteral("/Index/")));
    // "Notes 2" is listed but has no folder.
    ASSERT_TRUE(store.createVault(QStringLiteral("Notes 2"), std::nullopt).has_value());
    ASSERT_TRUE(QDir(root + QStringLiteral("/Documents/Notes 2")).removeRecursively());

    auto vault = store.createVault(QStringLiteral("  Notes \n"), std::nullopt);
    ASSERT_TRUE(vault.has_value());
    EXPECT_EQ(*vault, (SandboxVault{QStringLiteral("Notes 3"), QStringLiteral("Notes 3"), std::nullopt}));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Documents/Notes 3")).isDir());
    EXPECT_EQ(store.vaults().size(), 2u);
    const auto stored =
        decodeSandboxVaults(settings->value(QStringLiteral("vorn.sandboxVaults.v1")).toByteArray());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, store.vaults());
}

TEST_F(VaultLocationTests, AnInvalidNameFallsBackOnTheIdentifier) {
    SandboxVaultStore store(folder(QStringLiteral("Documents")), *settings, std::nullopt);
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2b0e-8a7d-4c53-9e4b-1f0a2b3c4d5e"));
    auto vault = store.createVault(QStringLiteral("a/b"), id);
    ASSERT_TRUE(vault.has_value());
    EXPECT_EQ(vault->relativePath, QStringLiteral("6F1C2B0E-8A7D-4C53-9E4B-1F0A2B3C4D5E"));
    EXPECT_EQ(vault->vaultID, id);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Documents/6F1C2B0E-8A7D-4C53-9E4B-1F0A2B3C4D5E")).isDir());

    auto refused = store.createVault(QStringLiteral("a/b"), std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error().errorDescription(),
        QStringLiteral("Operation failed: Names cannot contain slashes, colons, or control characters."));
    EXPECT_EQ(store.vaults().size(), 1u);
}

TEST_F(VaultLocationTests, OnlyAListedVaultBecomesActive) {
    SandboxVaultStore store(folder(QStringLiteral("Documents")), *settings, std::nullopt);
    EXPECT_EQ(store.activeVault(), SandboxVault::defaultVault());
    const SandboxVault vault = *store.createVault(QStringLiteral("Work"), std::nullopt);
    store.setActiveVault(SandboxVault{vault.relativePath, QStringLiteral("Other name"), vault.vaultID});
    EXPECT_EQ(store.activeVault(), SandboxVault::defaultVault());
    EXPECT_FALSE(settings->contains(QStringLiteral("vorn.activeSandboxVault.v1")));
    store.setActiveVault(vault);
    EXPECT_EQ(store.activeVault(), vault);
    EXPECT_EQ(settings->value(QStringLiteral("vorn.activeSandboxVault.v1")).toString(),
              QStringLiteral("Work"));
}

TEST_F(VaultLocationTests, RemovingAVaultDropsEveryEntryOfItsFolder) {
    SandboxVaultStore store(folder(QStringLiteral("Documents")), *settings, std::nullopt);
    const SandboxVault work = *store.createVault(QStringLiteral("Work"), std::nullopt);
    const SandboxVault home = *store.createVault(QStringLiteral("Home"), std::nullopt);
    ASSERT_TRUE(store.removeVault(SandboxVault{work.relativePath, QStringLiteral("whatever"), std::nullopt})
                    .has_value());
    EXPECT_EQ(store.vaults(), std::vector<SandboxVault>{home});
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Documents/Work")));
    // A folder that is gone: the list is saved, the failure reported.
    EXPECT_FALSE(store.removeVault(work).has_value());
}

TEST_F(VaultLocationTests, RemovalNeverLeavesTheDocumentsFolder) {
    SandboxVaultStore store(folder(QStringLiteral("Documents")), *settings, std::nullopt);
    folder(QStringLiteral("Precious"));
    for (const QString& path : {QStringLiteral("../Precious"), QStringLiteral(".."), QStringLiteral("")}) {
        const auto removed = store.removeVault(SandboxVault{path, path, std::nullopt});
        EXPECT_FALSE(removed.has_value()) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Precious")).isDir());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Documents")).isDir());
}

TEST_F(VaultLocationTests, ResetEmptiesTheListAndMarksSetupPending) {
    SandboxVaultStore store(folder(QStringLiteral("Documents")), *settings, std::nullopt);
    const SandboxVault vault = *store.createVault(QStringLiteral("Work"), std::nullopt);
    store.setActiveVault(vault);
    store.resetForMacVaultSetup();
    EXPECT_TRUE(store.vaults().empty());
    EXPECT_EQ(store.activeVault(), SandboxVault::defaultVault());
    EXPECT_TRUE(settings->value(QStringLiteral("vorn.macVaultSetupPending")).toBool());
}

TEST_F(VaultLocationTests, SandboxVaultsCodeAsCompactJSON) {
    const std::vector<SandboxVault> vaults{
        {QStringLiteral("My Vault"), QStringLiteral("My Vault"), std::nullopt},
        {QStringLiteral("W"), QStringLiteral("Work"),
         QUuid::fromString(QStringLiteral("6f1c2b0e-8a7d-4c53-9e4b-1f0a2b3c4d5e"))}};
    const auto encoded = encodeSandboxVaults(vaults);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded,
              QByteArray(
                  R"([{"name":"My Vault","relativePath":"My Vault"},)"
                  R"({"name":"Work","relativePath":"W","vaultID":"6F1C2B0E-8A7D-4C53-9E4B-1F0A2B3C4D5E"}])"));
    EXPECT_EQ(decodeSandboxVaults(*encoded), vaults);
    for (const char* bad : {"", "{}", "[1]", R"([{"name":"a"}])", R"([{"name":"a","relativePath":3}])",
                            R"([{"name":"a","relativePath":"b","vaultID":"nope"}])"})
        EXPECT_FALSE(decodeSandboxVaults(QByteArray(bad)).has_value()) << bad;
}

TEST_F(VaultLocationTests, TheTestRunHasItsOwnDocumentsFolder) {
    SandboxVaultStore store(std::nullopt, *settings, std::nullopt);
    EXPECT_FALSE(store.documents().toLocalFile().startsWith(QDir::homePath() + QStringLiteral("/Documents")));
    EXPECT_TRUE(store.indexDirectory().toLocalFile().contains(QStringLiteral("VornWorkspaceIndex")));
}

// --- Folder panel --------------------------------------------------------

TEST_F(VaultLocationTests, WithoutThePanelTheChoiceFailsAtOnce) {
    for (const std::optional<QString>& plugIns : {std::optional<QString>{root}, std::optional<QString>{}}) {
        SupportBundle::setPlugInsFolder(plugIns);
        int calls = 0;
        std::optional<QUrl> chosen = QUrl(QStringLiteral("file:///x"));
        std::optional<QString> error;
        chooseVaultFolder(true, false, QStringLiteral("Notes"),
                          [&](std::optional<QUrl> url, std::optional<QString> text) {
                              ++calls;
                              chosen = std::move(url);
                              error = std::move(text);
                          });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(chosen, std::nullopt);
        EXPECT_EQ(error, QStringLiteral("Cannot open the Mac folder picker."));
    }
    SupportBundle::setPlugInsFolder(std::nullopt);
}

} // namespace
} // namespace vorn
