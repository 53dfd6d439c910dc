#include "Vorn/Vault/Browser/VaultSectionLoader.h"

#include "VaultManagerFixture.h"

namespace vorn {
namespace {

class VaultSectionLoaderTests : public testing::VaultManagerFixture {
protected:
    void SetUp() override { openOrFail(); }
};

TEST_F(VaultSectionLoaderTests, LoadsTheSectionsKindAndDebouncesReloads) {
    testing::writeFile(vaultFile("A/one.md"), "1");
    testing::writeFile(vaultFile("two.md"), "2");
    testing::writeFile(vaultFile("image.png"), "p");
    VaultSectionLoader loader(*manager, VaultSection::files);
    int changes = 0;
    QObject::connect(&loader, &VaultSectionLoader::entriesChanged, [&] { ++changes; });
    QCoro::waitFor(loader.load());
    QStringList names;
    for (const VaultSectionEntry& item : loader.entries()->items())
        names << item.displayName;
    names.sort();
    EXPECT_EQ(names, (QStringList{"A", "one", "two"}));
    EXPECT_EQ(changes, 1);

    // A burst of announcements makes one reload, 100 ms after the last.
    for (int i = 0; i < 5; ++i)
        loader.scheduleReload();
    EXPECT_TRUE(loader.hasPendingReload());
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 3000));
    QTest::qWait(250);
    EXPECT_EQ(changes, 2);
}

TEST_F(VaultSectionLoaderTests, ACancelledOrOvertakenLoadChangesNothing) {
    testing::writeFile(vaultFile("two.md"), "2");
    VaultSectionLoader loader(*manager, VaultSection::files);
    int changes = 0;
    QObject::connect(&loader, &VaultSectionLoader::entriesChanged, [&] { ++changes; });
    // A walk of so small a Vault may end before the next call, on a busy
    // machine even before `load` returns: such a load was not overtaken.
    auto first = loader.load();
    const bool firstEnded = first.isReady();
    loader.cancel();
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(changes, firstEnded ? 1 : 0);
    EXPECT_EQ(loader.entries()->size(), firstEnded ? 1u : 0u);
    changes = 0;
    auto overtaken = loader.load();
    const bool overtakenEnded = overtaken.isReady();
    auto newest = loader.load();
    QCoro::waitFor(std::move(overtaken));
    QCoro::waitFor(std::move(newest));
    EXPECT_EQ(changes, overtakenEnded ? 2 : 1);
    EXPECT_EQ(loader.entries()->size(), 1u);
}

} // namespace
} // namespace vorn
