#include "Vorn/Vault/Browser/VaultSectionBrowsingState.h"

#include <QFileInfo>
#include <QStringList>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace vorn {
namespace {

const QDateTime browsingBase = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

VaultEntry browsingFolder(const QString& path, int minutes = 0) {
    FolderItem f;
    f.path = QUrl::fromLocalFile(path);
    f.name = f.path.fileName();
    f.dateCreated = f.dateModified = browsingBase.addSecs(minutes * 60);
    return f;
}

VaultEntry browsingFile(const QString& path, int minutes = 0, std::optional<QString> title = std::nullopt) {
    FileItem f;
    f.id = QUuid::createUuid();
    f.path = QUrl::fromLocalFile(path);
    f.name = f.path.fileName();
    f.type = fileTypeFromExtension(QFileInfo(f.name).suffix());
    f.dateCreated = f.dateModified = browsingBase.addSecs(minutes * 60);
    f.canvasTitle = std::move(title);
    return f;
}

// The rows as their paths, one text, so a failure shows the whole list.
QString browsingRows(VaultSectionBrowsingState& state, const std::vector<VaultEntry>& entries,
                     std::optional<QUrl> root = QUrl::fromLocalFile("/v"), const QSet<QString>& canvas = {}) {
    QStringList paths;
    for (const VaultEntry& e : state.visibleEntries(entries, root, canvas))
        paths << e.path().toLocalFile();
    return paths.join(' ');
}

TEST(VaultSectionBrowsingStateTests, FreshStateListsFoldersFirstNewestFirstTiesByPath) {
    VaultSectionBrowsingState state;
    const std::vector<VaultEntry> entries{browsingFile("/v/b.md", 1), browsingFile("/v/a.md", 1),
                                          browsingFile("/v/new.md", 5), browsingFolder("/v/Old", 0),
                                          browsingFolder("/v/Newer", 3)};
    EXPECT_EQ(browsingRows(state, entries), "/v/Newer /v/Old /v/new.md /v/a.md /v/b.md");
}

TEST(VaultSectionBrowsingStateTests, OrderStaysStableUntilAReset) {
    VaultSectionBrowsingState state;
    std::vector<VaultEntry> entries{browsingFile("/v/a.md", 1), browsingFile("/v/b.md", 2)};
    EXPECT_EQ(browsingRows(state, entries), "/v/b.md /v/a.md");
    entries[0] = browsingFile("/v/a.md", 9); // modified since
    entries.push_back(browsingFolder("/v/F", 10));
    // The new folder goes after everything already ordered, even after files.
    EXPECT_EQ(browsingRows(state, entries), "/v/b.md /v/a.md /v/F");
    state.setSort(SortOption::dateModified); // the same option: nothing resets
    EXPECT_EQ(browsingRows(state, entries), "/v/b.md /v/a.md /v/F");
    state.resetOrdering();
    EXPECT_EQ(browsingRows(state, entries), "/v/F /v/a.md /v/b.md");
    state.setSort(SortOption::name);
    state.setAscending(true);
    EXPECT_EQ(browsingRows(state, entries), "/v/F /v/a.md /v/b.md");
    state.setAscending(false);
    EXPECT_EQ(browsingRows(state, entries), "/v/F /v/b.md /v/a.md");
}

TEST(VaultSectionBrowsingStateTests, NameSortComparesNumbersByValue) {
    VaultSectionBrowsingState state;
    state.setSort(SortOption::name);
    state.setAscending(true);
    const std::vector<VaultEntry> entries{browsingFile("/v/Plan 10.md"), browsingFile("/v/plan 2.md"),
                                          browsingFile("/v/Plan 1.md")};
    EXPECT_EQ(browsingRows(state, entries), "/v/Plan 1.md /v/plan 2.md /v/Plan 10.md");
}

TEST(VaultSectionBrowsingStateTests, AnotherRootStartsANewOrderingAndDropsPendingSets) {
    VaultSectionBrowsingState state;
    const std::vector<VaultEntry> entries{browsingFolder("/v/A"), browsingFile("/v/A/x.md")};
    (void)browsingRows(state, entries);
    (void)state.applyRename(QUrl::fromLocalFile("/v/A"), QUrl::fromLocalFile("/v/B"));
    EXPECT_FALSE(state.pendingRenamePaths().isEmpty());
    (void)browsingRows(state, {browsingFile("/w/y.md")}, QUrl::fromLocalFile("/w"));
    EXPECT_EQ(state.orderingRoot(), QStringLiteral("/w"));
    EXPECT_TRUE(state.pendingRenamePaths().isEmpty());
    EXPECT_EQ(state.ordering().size(), 1);
}

TEST(VaultSectionBrowsingStateTests, TreeShowsOnlyOpenFolders) {
    VaultSectionBrowsingState state;
    const std::vector<VaultEntry> entries{browsingFolder("/v/A", 2), browsingFolder("/v/A/C", 1),
                                          browsingFile("/v/A/C/deep.md"), browsingFile("/v/A/x.md"),
                                          browsingFile("/v/top.md")};
    EXPECT_EQ(browsingRows(state, entries), "/v/A /v/top.md");
    state.toggleExpanded(QUrl::fromLocalFile("/v/A"));
    EXPECT_EQ(browsingRows(state, entries), "/v/A /v/A/C /v/A/x.md /v/top.md");
    state.toggleExpanded(QUrl::fromLocalFile("/v/A/C"));
    EXPECT_EQ(browsingRows(state, entries), "/v/A /v/A/C /v/A/C/deep.md /v/A/x.md /v/top.md");
    state.toggleExpanded(QUrl::fromLocalFile("/v/A"));
    // Closed A hides everything under it, however deep.
    EXPECT_EQ(browsingRows(state, entries), "/v/A /v/top.md");
}

TEST(VaultSectionBrowsingStateTests, FilteringGivesAFlatList) {
    struct Case {
        const char* name;
        QString search;
        bool onlyOnCanvas;
        std::optional<QUrl> root;
        QString expected;
    };
    const std::vector<VaultEntry> entries{
        browsingFolder("/v/Café", 9),           browsingFile("/v/Café/menu plan.md", 8),
        browsingFile("/v/cafe.md", 7),          browsingFile("/v/c1.json", 6, "Roadmap"),
        browsingFile("/v/Roadmap notes.md", 5), browsingFile("/v/Other.md", 4)};
    const QSet<QString> canvas{QStringLiteral("/v/cafe.md"), QStringLiteral("/v/Café"),
                               QStringLiteral("/v/c1.json")};
    const std::vector<Case> cases{
        {"no root and no filter", "", false, std::nullopt, ""},
        {"no root with a search", "other", false, std::nullopt, "/v/Other.md"},
        {"case and diacritics ignored, folders kept", "CAFE", false, QUrl::fromLocalFile("/v"),
         "/v/Café /v/cafe.md"},
        {"a search of one space", " ", false, QUrl::fromLocalFile("/v"),
         "/v/Café/menu plan.md /v/Roadmap notes.md"},
        {"a canvas matches by title, a note by name", "roadmap", false, QUrl::fromLocalFile("/v"),
         "/v/c1.json /v/Roadmap notes.md"},
        {"a note's extension is not searched", ".md", false, QUrl::fromLocalFile("/v"), ""},
        {"only on canvas drops folders", "", true, QUrl::fromLocalFile("/v"), "/v/cafe.md /v/c1.json"},
        {"both tests", "caf", true, QUrl::fromLocalFile("/v"), "/v/cafe.md"},
    };
    for (const Case& c : cases) {
        VaultSectionBrowsingState state;
        state.setSearch(c.search);
        state.setOnlyOnCanvas(c.onlyOnCanvas);
        EXPECT_EQ(browsingRows(state, entries, c.root, canvas), c.expected) << c.name;
    }
}

TEST(VaultSectionBrowsingStateTests, FolderRenameCarriesOrderExpansionAndAnchor) {
    VaultSectionBrowsingState state;
    state.setSort(SortOption::name);
    state.setAscending(true);
    const std::vector<VaultEntry> before{browsingFolder("/v/A"), browsingFolder("/v/A/C"),
                                         browsingFile("/v/A/x.md"), browsingFile("/v/AB.md"),
                                         browsingFile("/v/Z.md")};
    state.setExpanded({QUrl::fromLocalFile("/v/A"), QUrl::fromLocalFile("/v/A/C")});
    state.setBrowsingPosition(QStringLiteral("/v/A/x.md"));
    EXPECT_EQ(browsingRows(state, before), "/v/A /v/A/C /v/A/x.md /v/AB.md /v/Z.md");

    (void)state.applyRename(QUrl::fromLocalFile("/v/A"), QUrl::fromLocalFile("/v/B"));
    EXPECT_EQ(state.browsingPosition(), QStringLiteral("/v/B/x.md"));
    // The old listing still shows both folders open.
    EXPECT_EQ(browsingRows(state, before), "/v/A /v/A/C /v/A/x.md /v/AB.md /v/Z.md");

    const std::vector<VaultEntry> after{browsingFolder("/v/B"), browsingFolder("/v/B/C"),
                                        browsingFile("/v/B/x.md"), browsingFile("/v/AB.md"),
                                        browsingFile("/v/Z.md")};
    // B takes A's place (before AB.md, although it sorts after it by name).
    EXPECT_EQ(browsingRows(state, after), "/v/B /v/B/C /v/B/x.md /v/AB.md /v/Z.md");
    EXPECT_TRUE(state.pendingRenamePaths().isEmpty());
    EXPECT_TRUE(state.pendingExpandedPaths().isEmpty());
    EXPECT_FALSE(state.ordering().contains(QStringLiteral("/v/A")));
    EXPECT_EQ(state.expanded(), (QSet<QUrl>{QUrl::fromLocalFile("/v/B"), QUrl::fromLocalFile("/v/B/C")}));
}

TEST(VaultSectionBrowsingStateTests, RestoreUndoesAFailedRenameExactly) {
    VaultSectionBrowsingState state;
    const std::vector<VaultEntry> entries{browsingFolder("/v/A"), browsingFile("/v/A/x.md"),
                                          browsingFile("/v/y.md")};
    state.setExpanded({QUrl::fromLocalFile("/v/A")});
    state.setSearchPosition(QStringLiteral("/v/A"));
    (void)browsingRows(state, entries);
    const auto orderingBefore = state.ordering();
    const auto snapshot = state.applyRename(QUrl::fromLocalFile("/v/A"), QUrl::fromLocalFile("/v/Q"));
    state.restore(snapshot);
    EXPECT_EQ(state.ordering(), orderingBefore);
    EXPECT_TRUE(state.pendingRenamePaths().isEmpty());
    EXPECT_TRUE(state.pendingExpandedPaths().isEmpty());
    EXPECT_EQ(state.expanded(), QSet<QUrl>{QUrl::fromLocalFile("/v/A")});
    EXPECT_EQ(state.searchPosition(), QStringLiteral("/v/A"));
    EXPECT_FALSE(state.browsingPosition());
}

TEST(VaultSectionBrowsingStateTests, RenameMappingTouchesOnlyThePathAndWhatIsBelowIt) {
    struct Case {
        QString path, expected;
    };
    for (const Case& c : std::vector<Case>{
             {"/v/A", "/v/B"}, {"/v/A/x.md", "/v/B/x.md"}, {"/v/AB.md", "/v/AB.md"}, {"/v", "/v"}})
        EXPECT_EQ(VaultSectionBrowsingState::renamedPath(c.path, "/v/A", "/v/B"), c.expected)
            << c.path.toStdString();
}

} // namespace
} // namespace vorn
