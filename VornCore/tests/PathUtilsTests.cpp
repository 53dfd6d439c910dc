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

// The check the file operations use: which part is resolved, where the
// operation acts, and how the place is spelled for the index.
TEST(PathUtilsTests, CheckedLocationResolvesWhatTheOperationTouches) {
    TempTree tree;
    TempTree outside;
    tree.folder("Vault/sub");
    tree.folder("Store/deep");
    outside.folder("elsewhere");
    const QString vault = tree.path("Vault");
    const QString store = tree.path("Store");
    link(tree.path("Vault"), tree.path("VaultLink"));
    link(tree.path("Vault/sub"), tree.path("Vault/link-in"));
    link(outside.path("elsewhere"), tree.path("Vault/link-out"));
    link(outside.path("missing.md"), tree.path("Vault/dangling-out.md"));
    link(tree.path("Vault/hop.md"), tree.path("Vault/chain.md"));
    link(outside.path("missing.md"), tree.path("Vault/hop.md"));
    link(vault + "/sub/a.md", tree.path("Vault/alias.md"));
    link(store + "/deep", tree.path("Store/shortcut"));
    const std::vector<QUrl> roots = {tree.url("VaultLink"), tree.url("Store")};
    const std::vector<QUrl> linkFree = {tree.url("Store")};
    using LC = PathUtils::LastComponent;

    struct Row {
        QString location;
        LC last;
        std::optional<QString> path; // what the operation acts on
        QString spelled;             // the recorded place, when checked
    };
    const QString viaLink = tree.path("VaultLink");
    const std::vector<Row> rows = {
        {viaLink + "/sub/a.md", LC::followed, vault + "/sub/a.md", viaLink + "/sub/a.md"},
        {viaLink + "/link-in/a.md", LC::kept, vault + "/sub/a.md", viaLink + "/sub/a.md"},
        {viaLink + "/alias.md", LC::followed, vault + "/sub/a.md", viaLink + "/sub/a.md"},
        {viaLink + "/alias.md", LC::kept, vault + "/alias.md", viaLink + "/alias.md"},
        {viaLink + "/link-out/../x.md", LC::kept, std::nullopt, {}},
        {viaLink + "/link-out/x.md", LC::removed, std::nullopt, {}},
        {viaLink + "/dangling-out.md", LC::followed, std::nullopt, {}},
        {viaLink + "/dangling-out.md", LC::kept, std::nullopt, {}},
        // A link is removed, not followed: where it leads does not matter.
        {viaLink + "/dangling-out.md", LC::removed, vault + "/dangling-out.md", viaLink + "/dangling-out.md"},
        {viaLink + "/chain.md", LC::followed, std::nullopt, {}},
        {viaLink + "/chain.md", LC::kept, std::nullopt, {}},
        {viaLink + "/missing/../sub/a.md", LC::kept, vault + "/sub/a.md", viaLink + "/sub/a.md"},
        {viaLink + "/missing/../link-out/x.md", LC::followed, std::nullopt, {}},
        {viaLink + "/..", LC::removed, std::nullopt, {}},
        {viaLink, LC::kept, std::nullopt, {}},
        {viaLink + "/../Vault/sub", LC::kept, vault + "/sub", viaLink + "/sub"},
        // Below a link-free root nothing is reached through a link.
        {store + "/deep/c.json", LC::followed, store + "/deep/c.json", store + "/deep/c.json"},
        {store + "/shortcut/c.json", LC::followed, std::nullopt, {}},
        {store + "/shortcut", LC::kept, std::nullopt, {}},
        {store + "/shortcut", LC::removed, store + "/shortcut", store + "/shortcut"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location.toStdString() + " / " + std::to_string(static_cast<int>(row.last)));
        const auto checked =
            PathUtils::checkedLocation(QUrl::fromLocalFile(row.location), roots, row.last, linkFree);
        if (!row.path) {
            EXPECT_FALSE(checked) << checked->path.toStdString();
            continue;
        }
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->path.toStdString(), row.path->toStdString());
        EXPECT_EQ(checked->url.toLocalFile().toStdString(), row.spelled.toStdString());
    }

    // A link-free root reached through a link of its own: below it, the
    // location may be spelled under either form of the root.
    link(store, tree.path("StoreLink"));
    const std::vector<QUrl> linked = {tree.url("StoreLink")};
    const auto resolvedSpelling =
        PathUtils::checkedLocation(QUrl::fromLocalFile(store + "/deep/c.json"), linked, LC::followed, linked);
    ASSERT_TRUE(resolvedSpelling);
    EXPECT_EQ(resolvedSpelling->url.toLocalFile(), tree.path("StoreLink/deep/c.json"));
    EXPECT_FALSE(
        PathUtils::checkedLocation(tree.url("StoreLink/shortcut/c.json"), linked, LC::followed, linked));
}
