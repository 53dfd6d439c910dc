// The Insert menu: its two items follow the focused window's creation action.

#include "Vorn/Window/CanvasCreationCommands.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CanvasCreationCommandsTests, ItemsAreDisabledWithoutAnActionAndCallItOnceWithTheirTool) {
    QMenu menu(QStringLiteral("Insert"));
    std::optional<CanvasCreationAction> focused;
    CanvasCreationCommands commands(menu, [&] { return focused; });
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(commands.newNodeAction()->text(), QStringLiteral("New Node (N)"));
    EXPECT_EQ(commands.newRegionAction()->text(), QStringLiteral("New Region (G)"));
    // The letters are hints: the canvas answers N and G itself.
    EXPECT_TRUE(commands.newNodeAction()->shortcut().isEmpty());
    EXPECT_TRUE(commands.newRegionAction()->shortcut().isEmpty());
    EXPECT_FALSE(commands.newNodeAction()->isEnabled());
    EXPECT_FALSE(commands.newRegionAction()->isEnabled());

    std::vector<DrawingTool> calls;
    focused = [&](DrawingTool tool) { calls.push_back(tool); };
    emit menu.aboutToShow();
    EXPECT_TRUE(commands.newNodeAction()->isEnabled());
    commands.newNodeAction()->trigger();
    commands.newRegionAction()->trigger();
    EXPECT_EQ(calls, (std::vector<DrawingTool>{DrawingTool::createNode, DrawingTool::createGroup}));

    // The window went between opening the menu and the press: nothing happens.
    focused.reset();
    commands.newNodeAction()->trigger();
    EXPECT_EQ(calls.size(), 2u);
    commands.refresh();
    EXPECT_FALSE(commands.newRegionAction()->isEnabled());
}

} // namespace
} // namespace vorn
