#include "VornCore/Vault/PathUtils.h"

#include "VaultTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorn;
using vorn::testing::TempTree;

namespace {

void link(const QString& target, const QString& at) {
    ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
}

} // namespace

TEST(PathUtilsTests, ResolvedInsideFollowsTheFileSystem) {
    TempTree tree;
    TempTree outside;
    tree.folder("Vault/sub");
    tree.folder("VaultOther");
    outside.folder("elsewhere");
    const QString vault = tree.path("Vault");
    link(tree.path("Vault/sub"), tree.path("Vault/link-in"));
    link(outside.path("elsewhere"), tree.path("Vault/link-out"));
    link("sub", tree.path("Vault/relative-link"));
    link(outside.path("missing/target"), tree.path("Vault/dangling-out"));
    link(vault + "/sub/not-yet", tree.path("Vault/dangling-in"));
    link(tree.path("Vault/loop2"), tree.path("Vault/loop1"));
    link(tree.path("Vault/loop1"), tree.path("Vault/loop2"));

    struct Row {
        QString location;
        std::optional<QString> expected;
    };
    const std::vector<Row> rows = {
        {vault, vault},
        {vault + "/", vault},
        {vault + "/a/b.md", vault + "/a/b.md"},
        {vault + "/./a//b.md", vault + "/a/b.md"},
        {vault + "/sub/../a.md", vault + "/a.md"},
        {vault + "/../x.md", std::nullopt},
        {vault + "/a/../../x.md", std::nullopt},
        {tree.path("VaultOther/a.md"), std::nullopt},
        {vault + "/link-in/a.md", vault + "/sub/a.md"},
        {vault + "/relative-link/a.md", vault + "/sub/a.md"},
        {vault + "/link-out/a.md", std::nullopt},
        // The kernel resolves the link before "..": this lands beside the
        // outside folder, not in the Vault.
        {vault + "/link-out/../a.md", std::nullopt},
        {vault + "/dangling-out", std::nullopt},
        {vault + "/dangling-in", vault + "/sub/not-yet"},
        {vault + "/loop1/a.md", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location.toStdString());
        const auto resolved =
            PathUtils::resolvedInside(QUrl::fromLocalFile(row.location), {QUrl::fromLocalFile(vault)});
        if (row.expected) {
            ASSERT_TRUE(resolved);
            EXPECT_EQ(resolved->toLocalFile().toStdString(), row.expected->toStdString());
        } else {
            EXPECT_FALSE(resolved) << resolved->toLocalFile().toStdString();
        }
    }
}

TEST(PathUtilsTests, ResolvedInsideResolvesTheRootsAndTriesEach) {
    TempTree tree;
    tree.folder("Vault");
    tree.folder("Sidecar");
    link(tree.path("Vault"), tree.path("VaultLink"));
    const std::vector<QUrl> roots = {tree.url("VaultLink"), tree.url("Sidecar")};

    const auto viaLink = PathUtils::resolvedInside(tree.url("Vault/a.md"), roots);
    ASSERT_TRUE(viaLink);
    EXPECT_EQ(viaLink->toLocalFile(), tree.path("Vault/a.md"));
    const auto second = PathUtils::resolvedInside(tree.url("Sidecar/Canvases/c.json"), roots);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->toLocalFile(), tree.path("Sidecar/Canvases/c.json"));
    EXPECT_FALSE(PathUtils::resolvedInside(tree.url("a.md"), roots));
    EXPECT_FALSE(PathUtils::resolvedInside(tree.url("a.md"), {}));
    EXPECT_FALSE(PathUtils::resolvedInside(QUrl("https://example.com/a.md"), roots));
    EXPECT_FALSE(PathUtils::resolvedInside(QUrl::fromLocalFile("relative/a.md"), roots));
}
