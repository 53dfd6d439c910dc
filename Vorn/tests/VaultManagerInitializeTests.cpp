// The steps of opening a Vault that only the process-wide manager runs:
// binding the CRDT side and seeding the workspace index with synced
// identities, guarded by the seed marker.

#include "VaultManagerFixture.h"
#include "Vorn/sync/CRDTCoordinator.h"

using namespace vorn;
using namespace vorn::testing;
using Origin = VaultManager::VaultOrigin;

namespace {

class SeedingBridge : public CRDTCoordinator {
public:
    SeedingBridge() { setShared(this); }
    ~SeedingBridge() override { setShared(nullptr); }

    std::optional<QString> failure;
    bool answer = true;
    int configured = 0;
    std::vector<SeedRequest> requests;
    std::vector<bool> markerPresentAtSeed;
    QString markerPath;

    void configureVault(const std::optional<QUrl>&, const VaultSidecar* sidecar) override {
        ++configured;
        if (sidecar)
            markerPath = sidecar->directory.toLocalFile() + "/workspace-index-seed-pending";
    }
    QCoro::Task<std::expected<bool, QString>> seedWorkspaceIndexIfNeeded(WorkspaceIndex&,
                                                                         SeedRequest request) override {
        requests.push_back(request);
        markerPresentAtSeed.push_back(QFileInfo::exists(markerPath));
        if (failure)
            co_return std::unexpected(*failure);
        co_return answer;
    }
};

// The process-wide manager over a fresh Vault folder; closed again afterwards.
class SharedManagerTest : public ::testing::Test {
protected:
    SharedManagerTest() : manager(VaultManager::shared()) { manager.reset(); }
    ~SharedManagerTest() override {
        manager.workspaceIndex().flushPendingSave();
        manager.reset();
    }
    std::expected<void, VaultError> open(std::optional<QUuid> vaultID) {
        return QCoro::waitFor(
            manager.initialize(folder.url("Vault"), Origin::sandbox, vaultID, std::nullopt));
    }
    QString marker() const {
        return manager.sidecar()->directory.toLocalFile() + "/workspace-index-seed-pending";
    }

    TempFolder folder;
    VaultManager& manager;
    SeedingBridge bridge;
};

} // namespace

TEST(VaultManagerInitializeTests, AManagerWithItsOwnIndexNeverSeeds) {
    SeedingBridge bridge;
    TempFolder folder;
    WorkspaceIndex index(folder.url("store"));
    VaultManager manager(index);
    writeFile(folder.path("Vault/a.md"), "alpha");
    auto opened =
        QCoro::waitFor(manager.initialize(folder.url("Vault"), Origin::sandbox, QUuid::createUuid(), {}));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(bridge.configured, 0);
    EXPECT_TRUE(bridge.requests.empty());
    EXPECT_FALSE(
        QFileInfo::exists(manager.sidecar()->directory.toLocalFile() + "/workspace-index-seed-pending"));
    // The note was given an identity.
    EXPECT_TRUE(index.uuid("a.md"));
}

TEST_F(SharedManagerTest, AnAccountVaultNewHereSeedsUnderTheMarker) {
    const QUuid vaultID = QUuid::createUuid();
    auto opened = open(vaultID);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(bridge.configured, 1);
    ASSERT_EQ(bridge.requests.size(), 1u);
    EXPECT_TRUE(bridge.markerPresentAtSeed[0]);
    EXPECT_TRUE(bridge.requests[0].seedMarkerExists);
    EXPECT_TRUE(bridge.requests[0].shouldReceiveSyncedIdentities);
    EXPECT_FALSE(bridge.requests[0].localIndexTrusted);
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_TRUE(manager.isInitialized());
}

TEST_F(SharedManagerTest, AFailedSeedFailsTheOpeningAndKeepsTheMarker) {
    const QUuid vaultID = QUuid::createUuid();
    bridge.failure = QStringLiteral("offline");
    auto opened = open(vaultID);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), VaultError::operationFailed("offline"));
    EXPECT_FALSE(manager.isInitialized());
    EXPECT_EQ(manager.lastError(), opened.error());
    ASSERT_NE(manager.sidecar(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(marker()));

    // The next opening finds the seed pending, and a failure still fails it.
    manager.reset();
    auto again = open(vaultID);
    ASSERT_FALSE(again);
    ASSERT_EQ(bridge.requests.size(), 2u);
    EXPECT_TRUE(bridge.requests[1].seedMarkerExists);

    // Once the seed succeeds the marker goes.
    bridge.failure.reset();
    manager.reset();
    ASSERT_TRUE(open(vaultID));
    EXPECT_FALSE(QFileInfo::exists(marker()));
}

TEST_F(SharedManagerTest, AKnownVaultOpensWithANoticeWhenDiscoveryFails) {
    writeFile(folder.path("Vault/a.md"), "alpha");
    ASSERT_TRUE(open(std::nullopt));
    manager.reset();
    manager.workspaceIndex().flushPendingSave();
    bridge.failure = QStringLiteral("no network");
    writeFile(folder.path("Vault/b.md"), "beta");
    // No persisted index: the index file is gone.
    QFile::remove(manager.workspaceIndex().fixedStoreURL()->toLocalFile());
    auto opened = open(std::nullopt);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(manager.isInitialized());
    ASSERT_TRUE(manager.lastError());
    EXPECT_TRUE(manager.lastError()->payload.startsWith(
        "Remote discovery is unavailable. Local Vault content is available: no network"));
    // Notes without identity were not given new ones.
    EXPECT_FALSE(manager.workspaceIndex().uuid("b.md"));
}
