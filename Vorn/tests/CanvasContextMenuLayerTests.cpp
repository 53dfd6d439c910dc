// The canvas context-menu layer: which menus are open, where they sit, the
// tap catchers, and what each row does (undo steps, dialogs, analytics, the
// checked resolution of a node's subcanvas reference).

#include "Vorn/Window/CanvasContextMenuLayer.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Inspectors/CanvasContextMenuView.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Window/CanvasContextMenuActions.h"
#include "Vorn/Window/WindowActions.h"
#include "Vorn/Window/WindowInterfaceState.h"

#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "EventLoopTestSupport.h"
#include "KitTestSupport.h"
#include "VaultManagerTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "WindowServicesTestSupport.h"

#include <QMouseEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <sstream>

namespace vorn {
namespace {

using Member = CanvasContextMenuLayer::Member;
using testing::makeExcerpt;
using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;

struct ContextMenuFixture : ::testing::Test {
    testing::OpenVault vault;
    CanvasState state{vorn::testing::canvasStateServices()};
    WindowInterfaceState ui;
    testing::RecordingAnalytics analytics;
    ThemeManager theme;
    testing::WindowTestServices services;
    testing::ShownToasts toasts{services.toastManager()};
    CanvasWindowLayout layout;
    WindowActions actions{state, layout, ui, recordedServices()};
    CanvasContextMenuActions menuActions{state, ui, actions, recordedServices()};
    CanvasContextMenuLayer layer{state, theme, menuActions};

    ContextMenuFixture() { layer.resize(1200, 800); }

    WindowServices recordedServices() {
        services.vaultManager = vault.manager.get();
        services.analytics = &analytics;
        return services.window();
    }

    std::vector<Member> members() const {
        std::vector<Member> shown;
        for (const auto& menu : layer.shownMenus())
            shown.push_back(menu.member);
        return shown;
    }
    // Presses the menu's row titled `title`.
    void press(Member member, const QString& title) {
        layer.sync();
        CanvasContextMenuView* view = layer.menuView(member);
        ASSERT_NE(view, nullptr);
        for (std::size_t i = 0; i < view->menu().entries.size(); ++i)
            if (view->menu().entries[i].title == title) {
                view->press(i);
                return;
            }
        FAIL() << "no row " << title.toStdString();
    }
};

TEST(CanvasContextMenuPlacementTests, MenusGoAboveOnlyWithRoomForThemAndTheTopMargin) {
    struct Row {
        double top, bottom, h;
        bool above;
        double centreY;
    };
    const Row rows[] = {
        // A node 40 high centred 100 below the top: its 186 menu goes below, 109 under its bottom.
        {80, 120, 186, false, 120 + 93 + 16},
        {263, 300, 186, true, 263 - 93 - 16},
        {262, 262, 186, false, 262 + 93 + 16}, // exactly h + 76 goes below
        {165, 165, 88, true, 165 - 44 - 16},
        {164, 164, 88, false, 164 + 44 + 16},
        {209, 209, 132, true, 209 - 66 - 16},
        {-50, -50, 44, false, -50 + 22 + 16}, // never clamped to the window
    };
    for (const Row& row : rows) {
        const auto placed = CanvasContextMenuLayer::placeNode(500, row.top, row.bottom, row.h);
        EXPECT_EQ(placed.above, row.above) << row.top << " " << row.h;
        EXPECT_DOUBLE_EQ(placed.center.y(), row.centreY) << row.top << " " << row.h;
        EXPECT_DOUBLE_EQ(placed.center.x(), 500);
    }
}

TEST(CanvasContextMenuPlacementTests, NodeMenuHeightsFollowKindAndAppearance) {
    NoteNode node = makeNode(QStringLiteral("A"));
    EXPECT_EQ(CanvasContextMenuLayer::nodeMenuHeight(node), 230); // card
    node.appearanceRawValue = QStringLiteral("no such look");
    EXPECT_EQ(CanvasContextMenuLayer::nodeMenuHeight(node), 230);
    node.appearanceRawValue = QStringLiteral("database");
    EXPECT_EQ(CanvasContextMenuLayer::nodeMenuHeight(node), 186);
    node.appearanceRawValue = QStringLiteral("card");
    node.kind = CanvasNodeKind::portal;
    EXPECT_EQ(CanvasContextMenuLayer::nodeMenuHeight(node), 186);
}

TEST_F(ContextMenuFixture, TheLayerShowsWhatTheStateSaysAndHidesWithoutMenus) {
    NoteNode node = makeNode(QStringLiteral("Plan"), Rect(0, 80, 120, 40));
    NoteNode broken = makeNode(QStringLiteral("Gone"));
    broken.isBrokenRef = true;
    placeNodes(state, {node, broken});
    Link dangling = makeLink(node.id, node.id, LinkType::dangling);
    state.content().setLinks({dangling});
    layer.sync();
    EXPECT_TRUE(layer.isHidden());
    EXPECT_TRUE(members().empty());

    state.selection().setSelectedNodeID(node.id);
    state.requests().setIsContextMenuOpen(true);
    // A link menu waits for its anchor.
    state.requests().setLinkContextMenuID(dangling.id);
    EXPECT_EQ(members(), (std::vector<Member>{Member::node}));
    state.requests().setContextMenuAnchorScreenLocation(Point{300, 400});
    const auto shown = layer.shownMenus();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].member, Member::link);
    EXPECT_EQ(shown[1].heightEstimate, 44); // not a note relation: no "Remove from Note"
    EXPECT_TRUE(shown[1].placement.above);
    layer.sync();
    EXPECT_FALSE(layer.isHidden());
    ASSERT_EQ(layer.menuViews().size(), 2u);

    // Two menus: the later one's catcher takes the first press.
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(state.requests().linkContextMenuID());
    EXPECT_TRUE(state.requests().isContextMenuOpen());
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(state.requests().isContextMenuOpen());
    EXPECT_FALSE(state.selection().selectedNodeID()); // the catcher clears it, unlike the rows
    layer.sync();
    EXPECT_TRUE(layer.isHidden());

    // A broken-reference node never gets a menu.
    state.selection().setSelectedNodeID(broken.id);
    state.requests().setIsContextMenuOpen(true);
    EXPECT_TRUE(members().empty());
}

TEST_F(ContextMenuFixture, NodeRowsCloseTheirMenuThenActKeepingTheSelection) {
    NoteNode node = makeNode(QStringLiteral("Plan"));
    placeNodes(state, {node});
    const auto open = [&] {
        state.selection().setSelectedNodeID(node.id);
        state.requests().setIsContextMenuOpen(true);
    };
    open();
    press(Member::node, QStringLiteral("Rename"));
    EXPECT_FALSE(state.requests().isContextMenuOpen());
    EXPECT_EQ(state.selection().selectedNodeID(), node.id);
    EXPECT_TRUE(ui.showRenameAlert);
    EXPECT_EQ(ui.renameText, node.displayTitle());
    ASSERT_TRUE(ui.nodeToRename);
    EXPECT_EQ(ui.nodeToRename->id, node.id);

    open();
    press(Member::node, QStringLiteral("Remove Node"));
    EXPECT_TRUE(state.content().nodes().empty());
    EXPECT_EQ(state.vornUndoManager().undoActionName(), QStringLiteral("Delete Node"));
    EXPECT_FALSE(state.requests().isContextMenuOpen());
}

TEST_F(ContextMenuFixture, ASubcanvasReferenceLeavingTheVaultIsMissingAndNothingOpens) {
    // References come from sync and agents: only the checked resolver reads them.
    vault.temp.write(QStringLiteral("Outside.json"), "{}");
    vault.write(QStringLiteral("Inner.json"), QStringLiteral("{}"));
    struct Row {
        QString reference;
        bool opens;
    };
    const Row rows[] = {{QStringLiteral("Inner.json"), true},
                        {QStringLiteral("../Outside.json"), false},
                        {vault.temp.path(QStringLiteral("Outside.json")), false},
                        {QStringLiteral("Canvases/../../Outside.json"), false},
                        {QStringLiteral("file://") + vault.temp.path(QStringLiteral("Outside.json")), false}};
    for (const Row& row : rows) {
        EXPECT_EQ(menuActions.canOpenSubcanvas(row.reference), row.opens) << row.reference.toStdString();
        NoteNode portal = makeNode(QStringLiteral("Portal"));
        portal.kind = CanvasNodeKind::portal;
        portal.subcanvasRef = row.reference;
        const NodeContextMenu menu = menuActions.nodeMenu(portal);
        EXPECT_EQ(menu.canOpenSubcanvas, row.opens) << row.reference.toStdString();
        EXPECT_TRUE(menu.hasSubcanvas);
        if (row.opens)
            continue;
        toasts.toasts.clear();
        menu.onOpenSubcanvas();
        testing::drainEvents();
        ASSERT_EQ(toasts.messages(), (std::vector<QString>{QStringLiteral("Subcanvas file is missing.")}))
            << row.reference.toStdString();
        EXPECT_FALSE(state.currentCanvasPath());
    }
}

TEST_F(ContextMenuFixture, DeletingALinkSendsExactlyOneEventAndRemoveFromNoteOnlyAsks) {
    NoteNode a = makeNode(QStringLiteral("A"));
    NoteNode b = makeNode(QStringLiteral("B"), Rect(300, 0, 120, 80));
    placeNodes(state, {a, b});
    Link first = makeLink(a.id, b.id);
    Link second = makeLink(b.id, a.id);
    state.content().setLinks({first, second});
    state.requests().setContextMenuAnchorScreenLocation(Point{300, 300});

    state.requests().setLinkContextMenuID(first.id);
    press(Member::link, QStringLiteral("Remove from Canvas"));
    EXPECT_FALSE(state.requests().linkContextMenuID());
    EXPECT_EQ(state.content().links().size(), 1u);
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].first, QStringLiteral("canvas_link_deleted"));
    EXPECT_TRUE(analytics.events[0].second.isEmpty());

    const LinkContextMenu removable = menuActions.linkMenu(second.id, true);
    removable.onRemoveFromNote();
    EXPECT_EQ(state.requests().linkToRemoveFromNote(), second.id);
    EXPECT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(analytics.events.size(), 1u);
}

TEST_F(ContextMenuFixture, ExcerptRowsDependOnTheSourceAndCloseAtOnce) {
    Excerpt kept = makeExcerpt();
    Excerpt orphan = makeExcerpt();
    orphan.sourceRemoved = true;
    state.content().setAnnotationAnchors({kept, orphan});
    // One anchor between the two heights' thresholds: the short menu goes
    // above (150 > 44 + 76), the tall one below (150 <= 132 + 76).
    state.requests().setContextMenuAnchorScreenLocation(Point{400, 150});
    state.requests().setExcerptContextMenuID(orphan.id);
    auto shown = layer.shownMenus();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heightEstimate, 44);
    EXPECT_TRUE(shown[0].placement.above);
    EXPECT_DOUBLE_EQ(shown[0].placement.center.y(), 150 - 22 - 16);
    std::ostringstream rows;
    rows << shown[0].menu;
    EXPECT_EQ(rows.str(), "row Remove from canvas minus.circle\n");

    state.requests().setExcerptContextMenuID(kept.id);
    shown = layer.shownMenus();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heightEstimate, 132);
    EXPECT_FALSE(shown[0].placement.above);
    rows.str("");
    rows << shown[0].menu;
    EXPECT_EQ(rows.str(), "row Edit text pencil.line\nrow Remove from note doc.badge.minus\nseparator\n"
                          "row Remove from canvas minus.circle\n");
    press(Member::excerpt, QStringLiteral("Remove from note"));
    EXPECT_FALSE(state.requests().excerptContextMenuID());
    EXPECT_EQ(ui.excerptToRemoveFromNote, kept.id);
}

TEST_F(ContextMenuFixture, GroupRenameWithoutATitleOpensAnEmptyField) {
    DiagramPrimitive group =
        DiagramPrimitive::group(QStringLiteral("x"), 0, 0, 200, 100, std::nullopt, LineStyle::solid, 2, 0.1);
    group.title.reset();
    state.content().setDiagramPrimitives({group});
    state.selection().setSelectedDiagramPrimitiveID(group.id);
    state.requests().setIsDiagramPrimitiveContextMenuOpen(true);
    // Without an anchor the menu sits at the primitive's title.
    ASSERT_EQ(members(), (std::vector<Member>{Member::group}));
    menuActions.groupMenu(group).onRename();
    EXPECT_FALSE(state.requests().isDiagramPrimitiveContextMenuOpen());
    EXPECT_TRUE(ui.showGroupRenameAlert);
    EXPECT_EQ(ui.groupRenameText, QString());
    EXPECT_EQ(ui.groupToRenameID, group.id);
}

TEST_F(ContextMenuFixture, TheNodeMenuDrawsLightAndDarkAtDoubleResolution) {
    NoteNode node = makeNode(QStringLiteral("Plan"), Rect(400, 300, 120, 80));
    placeNodes(state, {node});
    state.selection().setSelectedNodeID(node.id);
    state.requests().setIsContextMenuOpen(true);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        theme.setColorScheme(scheme);
        layer.sync();
        CanvasContextMenuView* view = layer.menuView(Member::node);
        ASSERT_NE(view, nullptr);
        view->setGraphicsEffect(nullptr);
        const QImage image =
            testing::renderWidget(*view, 2.0, scheme == ColorScheme::dark ? Qt::black : Qt::white);
        const QRectF panel = view->panelRect();
        const QColor surface = testing::pixelAt(image, QPointF(panel.right() - 20, panel.top() + 3));
        if (scheme == ColorScheme::dark)
            EXPECT_LT(surface.lightness(), 90);
        else
            EXPECT_GT(surface.lightness(), 200);
        // The first row's title is drawn in the label colour.
        EXPECT_GT(testing::countNear(image, QRectF(panel.left() + 52, panel.top(), 120, 44),
                                     theme.selectedTheme().nodeTitleTextColor, 60),
                  20);
    }
}

} // namespace
} // namespace vorn
