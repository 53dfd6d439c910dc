// The node appearance picker's state: its (state, action) table against the
// applied appearance and the stored recents, the recents across restarts of
// an isolated settings store, and the search.

#include "Vorn/Inspectors/NodeAppearancePickerState.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace vorn {
namespace node_appearance_picker_state_tests {

using A = NodeAppearance;

NoteNode nodeWith(const QString& raw) {
    NoteNode node = NoteNode::make(QUuid::createUuid(), QStringLiteral("Node"), Rect{0, 0, 100, 50});
    node.appearanceRawValue = raw;
    return node;
}

class NodeAppearancePickerStateTests : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("defaults.ini"); }
};

TEST_F(NodeAppearancePickerStateTests, DoneAppliesOnlyAChangedSelectionAndAlwaysRecords) {
    struct Row {
        std::string name;
        QString stored; // the node's raw value
        QString recentsBefore;
        std::function<void(NodeAppearancePickerState&)> actions;
        std::optional<A> applied;
        QString recentsAfter;
        bool closed;
    };
    const std::vector<Row> rows{
        {"unknown raw value opens on card; Done applies nothing, records card", "wizard", "",
         [](auto& s) {
             EXPECT_EQ(s.selectedAppearance(), A::card);
             s.done();
         },
         std::nullopt, "card", true},
        {"Reset to Card then Done on an unknown raw value applies card", "wizard", "",
         [](auto& s) {
             s.resetToCard();
             s.done();
         },
         A::card, "card", true},
        {"the node's own appearance applies nothing but is recorded", "server", "user",
         [](auto& s) {
             s.pick(A::server);
             s.done();
         },
         std::nullopt, "server,user", true},
        {"Reset to Card on a card node applies nothing", "card", "",
         [](auto& s) {
             s.resetToCard();
             s.done();
         },
         std::nullopt, "card", true},
        {"a picked tile applies at Done, moves to the front", "card", "user,database,server",
         [](auto& s) {
             s.pick(A::database);
             EXPECT_TRUE(s.hasSelection());
             s.done();
         },
         A::database, "database,user,server", true},
        {"Cancel touches nothing", "card", "user",
         [](auto& s) {
             s.pick(A::cloud);
             s.cancel();
         },
         std::nullopt, "user", true},
        {"stray pieces are dropped on the next recording", "card", "server,,wizard,user",
         [](auto& s) {
             EXPECT_EQ(s.recents(), (std::vector<A>{A::server, A::user}));
             s.pick(A::ux);
             s.done();
         },
         A::ux, "ux,server,user", true},
        {"seven choices keep the last six", "card", "api,cache,queue,cloud,auth,storage",
         [](auto& s) {
             s.pick(A::player);
             s.done();
         },
         A::player, "player,api,cache,queue,cloud,auth", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path());
        QSettings settings(path(), QSettings::IniFormat);
        if (!row.recentsBefore.isEmpty())
            settings.setValue(NodeAppearanceRecents::key, row.recentsBefore);
        std::optional<A> applied;
        bool closed = false;
        NodeAppearancePickerState state(
            nodeWith(row.stored), [&](A a) { applied = a; }, [&] { closed = true; }, settings);
        row.actions(state);
        EXPECT_EQ(applied, row.applied);
        EXPECT_EQ(settings.value(NodeAppearanceRecents::key).toString(), row.recentsAfter);
        EXPECT_EQ(closed, row.closed);
    }
}

// Each "launch" opens the store afresh from its file, as a restart would.
TEST_F(NodeAppearancePickerStateTests, RecentsSurviveRestarts) {
    const NoteNode node = nodeWith("card");
    for (A choice : {A::server, A::card, A::user}) {
        QSettings launch(path(), QSettings::IniFormat);
        NodeAppearancePickerState state(
            node, [](A) {}, [] {}, launch);
        state.pick(choice);
        state.done();
    }
    QSettings relaunched(path(), QSettings::IniFormat);
    EXPECT_EQ(relaunched.value("vorn.nodeAppearanceRecents").toString(), "user,card,server");
    NodeAppearancePickerState state(
        node, [](A) {}, [] {}, relaunched);
    ASSERT_FALSE(state.sections().empty());
    EXPECT_EQ(state.sections().front(),
              (NodeAppearancePickerSection{"Recents", {A::user, A::card, A::server}}));
}

TEST_F(NodeAppearancePickerStateTests, SearchShowsOnlyMatchingGroups) {
    QSettings settings(path(), QSettings::IniFormat);
    settings.setValue(NodeAppearanceRecents::key, "player");
    NodeAppearancePickerState state(
        nodeWith("card"), [](A) {}, [] {}, settings);
    const auto titles = [&] {
        std::vector<QString> out;
        for (const auto& s : state.sections())
            out.push_back(s.title);
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<QString>{"Recents", "All", "Shapes", "People", "Systems", "Product"}));
    EXPECT_EQ(state.sections()[1].appearances, std::vector<A>{}) << "All is a bare heading";
    state.setSearch(" DATA ");
    EXPECT_EQ(state.sections(), (std::vector<NodeAppearancePickerSection>{{"Systems", {A::database}}}));
    state.setSearch("load");
    EXPECT_EQ(state.sections(), (std::vector<NodeAppearancePickerSection>{{"Systems", {A::loadBalancer}}}));
    state.setSearch("api");
    EXPECT_EQ(state.sections(), (std::vector<NodeAppearancePickerSection>{{"Systems", {A::api}}}));
    state.setSearch("zzz");
    EXPECT_TRUE(state.sections().empty());
    state.setSearch("");
    EXPECT_EQ(titles().front(), "Recents");

    settings.remove(NodeAppearanceRecents::key);
    EXPECT_EQ(titles().front(), "All") << "no recents, no Recents section";
    EXPECT_EQ(nodeAppearanceGlyph(A::terminal), "capsule");
    EXPECT_EQ(nodeAppearanceGlyph(A::decision), "diamond");
    EXPECT_EQ(nodeAppearanceGlyph(A::card), "rectangle");
    EXPECT_EQ(nodeAppearanceGlyph(A::database), "cylinder");
}

} // namespace node_appearance_picker_state_tests
} // namespace vorn
