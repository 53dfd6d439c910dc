#include "VaultManagerTestSupport.h"

using namespace vorn;
using namespace vorn::testing;

namespace {

const std::string kSkipped =
    "ℹ️ [Vault] VaultManager - Picked folder: skipping CRDT import, the Vault stays local";

TEST(VaultManagerBootstrapTests, ASyncingVaultIsImportedOncePerCall) {
    OpenVault vault(/*syncEnabled=*/true);
    ASSERT_NE(vault.manager->sidecar(), nullptr);
    ASSERT_TRUE(vault.manager->sidecar()->record.syncEnabled);
    FakeCoordinator coordinator;
    PrintedLines log;

    run(vault.manager->bootstrapCRDTIfNeeded());
    ASSERT_EQ(coordinator.bootstrapped.size(), 1u);
    EXPECT_EQ(coordinator.bootstrapped[0], vault.manager.get());
    run(vault.manager->bootstrapCRDTIfNeeded());
    EXPECT_EQ(coordinator.bootstrapped.size(), 2u);
    EXPECT_FALSE(log.contains(kSkipped)) << log.dump();
}

TEST(VaultManagerBootstrapTests, ALocalVaultOrOneWithoutSidecarIsNotImported) {
    FakeCoordinator coordinator;
    {
        OpenVault vault(/*syncEnabled=*/false);
        ASSERT_NE(vault.manager->sidecar(), nullptr);
        ASSERT_FALSE(vault.manager->sidecar()->record.syncEnabled);
        PrintedLines log;
        run(vault.manager->bootstrapCRDTIfNeeded());
        EXPECT_TRUE(log.contains(kSkipped)) << log.dump();
    }
    {
        OpenVault vault(/*syncEnabled=*/true);
        vault.manager->clearSidecar();
        PrintedLines log;
        run(vault.manager->bootstrapCRDTIfNeeded());
        EXPECT_TRUE(log.contains(kSkipped)) << log.dump();
    }
    EXPECT_TRUE(coordinator.bootstrapped.empty());
}

} // namespace
