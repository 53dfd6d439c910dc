#include "Vorn/Vault/Services/Manager/VaultDirectory.h"
#include "Vorn/sync/VaultCatalogService.h"

#include <QtCore/qtestsupport_core.h>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace vorn {
namespace {

using Listing = std::expected<std::vector<RemoteVault>, VaultCatalogError>;

// Each call waits until the test answers it, so refreshes can overlap.
class ListingGate : public QObject {
    Q_OBJECT
public:
    std::optional<Listing> answer;
    void open(Listing listing) {
        answer = std::move(listing);
        emit opened();
    }
signals:
    void opened();
};

class FakeCatalog : public VaultCatalogService {
public:
    std::deque<std::shared_ptr<ListingGate>> calls;
    std::vector<QString> tokens;

    QCoro::Task<Listing> listVaults(QString accessToken) override {
        tokens.push_back(accessToken);
        auto gate = std::make_shared<ListingGate>();
        calls.push_back(gate);
        if (!gate->answer)
            co_await qCoro(gate.get(), &ListingGate::opened);
        co_return *gate->answer;
    }
};

const QString idA = QStringLiteral("6F1C2B0E-8A7D-4C53-9E4B-1F0A2B3C4D5E");
const QString idB = QStringLiteral("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
const QString idC = QStringLiteral("11111111-2222-4333-8444-555555555555");

VaultSidecarRecord record(const QString& id, const QString& name) {
    VaultSidecarRecord r;
    r.id = QUuid::fromString(id);
    r.displayName = name;
    return r;
}

RemoteVault remote(const QString& id, std::optional<QString> name,
                   const QString& role = QStringLiteral("owner")) {
    return RemoteVault{id, std::move(name), role};
}

void finish(QCoro::Task<>& task) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 5000));
}

// Sets the account list through a completed refresh.
void load(VaultDirectory& directory, std::vector<RemoteVault> vaults) {
    FakeCatalog catalog;
    auto task = directory.refresh(QStringLiteral("token"), catalog);
    ASSERT_EQ(catalog.calls.size(), 1u);
    catalog.calls.front()->open(std::move(vaults));
    finish(task);
}

TEST(VaultDirectoryTests, WithoutAccountVaultsTheItemsAreTheDeviceVaultsByName) {
    VaultDirectory directory;
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/u/Zed"));
    const auto items = directory.items(
        {{record(idA, QStringLiteral("Zed")), folder}, {record(idB, QStringLiteral("alpha")), {}}});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (VaultDirectory::Item{QUuid::fromString(idB), QStringLiteral("alpha"), std::nullopt,
                                              true, false}));
    EXPECT_EQ(items[1],
              (VaultDirectory::Item{QUuid::fromString(idA), QStringLiteral("Zed"), folder, true, false}));
}

TEST(VaultDirectoryTests, DeviceAndAccountVaultsMerge) {
    VaultDirectory directory;
    load(directory,
         {remote(idA, QStringLiteral("Server name")), remote(idB, QStringLiteral("  \n")),
          remote(idC, std::nullopt), remote(QStringLiteral("not-a-uuid"), QStringLiteral("Ghost"))});
    const auto items = directory.items({{record(idA, QStringLiteral(" Device name ")), {}}});
    ASSERT_EQ(items.size(), 3u);
    // The device record names a Vault the account also lists, untrimmed.
    EXPECT_EQ(items[0].name, QStringLiteral(" Device name "));
    EXPECT_TRUE(items[0].isOnDevice);
    EXPECT_TRUE(items[0].isInAccount);
    // Blank and missing names are "Vault"; equal names keep the account's order.
    EXPECT_EQ(items[1], (VaultDirectory::Item{QUuid::fromString(idB), QStringLiteral("Vault"), std::nullopt,
                                              false, true}));
    EXPECT_EQ(items[2], (VaultDirectory::Item{QUuid::fromString(idC), QStringLiteral("Vault"), std::nullopt,
                                              false, true}));
    EXPECT_EQ(directory.remoteVaultIDs(),
              (QSet<QUuid>{QUuid::fromString(idA), QUuid::fromString(idB), QUuid::fromString(idC)}));
}

TEST(VaultDirectoryTests, NumbersInNamesCompareByValue) {
    VaultDirectory directory;
    const auto items = directory.items(
        {{record(idA, QStringLiteral("Vault 10")), {}}, {record(idB, QStringLiteral("Vault 9")), {}}});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, QStringLiteral("Vault 9"));
    EXPECT_EQ(items[1].name, QStringLiteral("Vault 10"));
}

TEST(VaultDirectoryTests, DuplicatesAreNotFolded) {
    VaultDirectory directory;
    load(directory, {remote(idB, QStringLiteral("B")), remote(idB, QStringLiteral("B"))});
    const auto items =
        directory.items({{record(idA, QStringLiteral("A")), {}}, {record(idA, QStringLiteral("A")), {}}});
    EXPECT_EQ(items.size(), 4u);
}

TEST(VaultDirectoryTests, OwnedNamesLeaveOutTheGivenVaultOthersRolesAndNamelessVaults) {
    VaultDirectory directory;
    load(directory, {remote(idA, QStringLiteral("Current")), remote(idB, QStringLiteral("Work")),
                     remote(idC, QStringLiteral("Shared"), QStringLiteral("editor")),
                     remote(QStringLiteral("bad"), QStringLiteral("Unparsable")),
                     remote(QStringLiteral("11111111-2222-4333-8444-555555555556"), std::nullopt)});
    EXPECT_EQ(directory.ownedVaultNames(QUuid::fromString(idA)),
              (QStringList{QStringLiteral("Work"), QStringLiteral("Unparsable")}));
    EXPECT_EQ(directory.ownedVaultNames(std::nullopt),
              (QStringList{QStringLiteral("Current"), QStringLiteral("Work")}));
}

TEST(VaultDirectoryTests, ParsesOnlyStandardUUIDTexts) {
    const std::pair<QString, bool> table[] = {
        {idA, true},
        {idA.toLower(), true},
        {QStringLiteral("{") + idA + QStringLiteral("}"), false},
        {QString(idA).remove(QLatin1Char('-')), false},
        {QStringLiteral(""), false},
        {QStringLiteral("00000000-0000-0000-0000-000000000000"), true},
        {idA + QStringLiteral(" "), false},
    };
    for (const auto& [text, valid] : table)
        EXPECT_EQ(VaultDirectory::parseUUID(text).has_value(), valid) << text.toStdString();
}

TEST(VaultDirectoryTests, ARenameAppliesAtOnceToEveryMatchingAccountVault) {
    VaultDirectory directory;
    load(directory, {remote(idA, QStringLiteral("Old")), remote(idB, QStringLiteral("Other")),
                     remote(idA.toLower(), QStringLiteral("Old too"))});
    const auto before = directory.generation();
    directory.applyRename(QUuid::fromString(idA), QStringLiteral("New"));
    EXPECT_EQ(directory.generation(), before + 1);
    EXPECT_EQ(
        directory.remoteVaults(),
        (std::vector<RemoteVault>{remote(idA, QStringLiteral("New")), remote(idB, QStringLiteral("Other")),
                                  remote(idA.toLower(), QStringLiteral("New"))}));
}

TEST(VaultDirectoryTests, OnlyTheLatestRefreshCounts) {
    VaultDirectory directory;
    FakeCatalog catalog;
    auto first = directory.refresh(QStringLiteral("t1"), catalog);
    auto second = directory.refresh(QStringLiteral("t2"), catalog);
    ASSERT_EQ(catalog.calls.size(), 2u);
    catalog.calls[1]->open(std::vector<RemoteVault>{remote(idB, QStringLiteral("B"))});
    finish(second);
    catalog.calls[0]->open(std::vector<RemoteVault>{remote(idA, QStringLiteral("A"))});
    finish(first);
    EXPECT_EQ(directory.remoteVaults(), (std::vector<RemoteVault>{remote(idB, QStringLiteral("B"))}));
    EXPECT_EQ(catalog.tokens, (std::vector<QString>{QStringLiteral("t1"), QStringLiteral("t2")}));
}

TEST(VaultDirectoryTests, ARenameDuringARefreshWins) {
    VaultDirectory directory;
    load(directory, {remote(idA, QStringLiteral("Old"))});
    FakeCatalog catalog;
    auto task = directory.refresh(QStringLiteral("t"), catalog);
    directory.applyRename(QUuid::fromString(idA), QStringLiteral("Renamed"));
    catalog.calls[0]->open(std::vector<RemoteVault>{remote(idA, QStringLiteral("Old"))});
    finish(task);
    EXPECT_EQ(directory.remoteVaults(), (std::vector<RemoteVault>{remote(idA, QStringLiteral("Renamed"))}));
}

TEST(VaultDirectoryTests, AFailedRefreshKeepsTheListAndPublishesTheMessage) {
    VaultDirectory directory;
    load(directory, {remote(idA, QStringLiteral("A"))});
    FakeCatalog catalog;
    auto task = directory.refresh(QStringLiteral("t"), catalog);
    catalog.calls[0]->open(
        std::unexpected(VaultCatalogError{QStringLiteral("The network connection was lost.")}));
    finish(task);
    EXPECT_EQ(directory.refreshError(), QStringLiteral("The network connection was lost."));
    EXPECT_EQ(directory.remoteVaults().size(), 1u);

    // A later success clears it.
    load(directory, {});
    EXPECT_EQ(directory.refreshError(), std::nullopt);
}

TEST(VaultDirectoryTests, SigningOutEmptiesTheListButKeepsTheError) {
    VaultDirectory directory;
    load(directory, {remote(idA, QStringLiteral("A"))});
    FakeCatalog failing;
    auto task = directory.refresh(QStringLiteral("t"), failing);
    failing.calls[0]->open(std::unexpected(VaultCatalogError{QStringLiteral("Offline")}));
    finish(task);
    for (const std::optional<QString>& token :
         {std::optional<QString>{}, std::optional<QString>{QString()}}) {
        FakeCatalog catalog;
        auto signedOut = directory.refresh(token, catalog);
        finish(signedOut);
        EXPECT_TRUE(catalog.calls.empty());
        EXPECT_TRUE(directory.remoteVaults().empty());
        EXPECT_EQ(directory.refreshError(), QStringLiteral("Offline"));
    }
}

TEST(VaultDirectoryTests, TheDefaultCatalogAnswersAnEmptyList) {
    VaultDirectory directory;
    load(directory, {remote(idA, QStringLiteral("A"))});
    VaultCatalogService catalog;
    auto task = directory.refresh(QStringLiteral("t"), catalog);
    finish(task);
    EXPECT_TRUE(directory.remoteVaults().empty());
}

} // namespace
} // namespace vorn

#include "VaultDirectoryTests.moc"
