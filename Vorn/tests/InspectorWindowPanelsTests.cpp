// The inspectors and pickers plugged into a root view: each opens as the
// window's state asks, and its edits reach the live canvas model through the
// window's actions (undo names included).

#include "Vorn/Window/InspectorWindowPanels.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Inspectors/DiagramPrimitiveInspectorView.h"
#include "Vorn/Inspectors/NodeAppearancePickerView.h"
#include "Vorn/Inspectors/StyleEditorView.h"
#include "Vorn/Inspectors/SubcanvasPickerView.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Window/WindowRootView.h"

#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "EventLoopTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "WindowServicesTestSupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace vorn {
namespace inspector_window_panels_tests {

using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;

TEST(InspectorWindowPanelsTests, EachPanelOpensInTheWindowAndEditsTheLiveModel) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("prefs.ini"), QSettings::IniFormat);
    ThemeManager theme;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    state.canvasTabs().canvasDidLoad(QUuid::createUuid(), true);
    NoteNode a = makeNode(QStringLiteral("A"));
    NoteNode b = makeNode(QStringLiteral("B"), Rect(300, 0, 120, 80));
    placeNodes(state, {a, b});
    Link link = makeLink(a.id, b.id, LinkType::dangling);
    state.content().setLinks({link});
    DiagramPrimitive group = DiagramPrimitive::group(QStringLiteral("G"), 0, 300, 200, 100, std::nullopt,
                                                     LineStyle::solid, 2, 0.1);
    state.content().setDiagramPrimitives({group});
    testing::WindowTestServices services;
    services.toasts = &toasts;
    CanvasWindowLayout layout;
    WindowRootView root(state, layout, theme, services.window());
    root.resize(1000, 700);
    const WindowPanels panels = withInspectorPanels(WindowPanels{}, settings, VaultManager::shared(), theme);
    EXPECT_FALSE(panels.noteEditor) << "other slots are left as they were";
    root.setPanels(panels);
    const auto undoName = [&] { return state.vornUndoManager().undoActionName(); };

    // The group inspector: a stroke row is one "Update Diagram" step on the model.
    state.selection().setSelectedDiagramPrimitiveID(group.id);
    state.requests().setPrimitiveInspectorID(group.id);
    testing::drainEvents();
    auto* inspector = qobject_cast<DiagramPrimitiveInspectorView*>(root.inspectorPanel());
    ASSERT_TRUE(inspector);
    inspector->state().tapStrokeRow(LineStyle::dotted);
    testing::drainEvents();
    EXPECT_EQ(state.content().diagramPrimitives().front().lineStyle, LineStyle::dotted);
    EXPECT_EQ(undoName(), QStringLiteral("Update Diagram"));
    EXPECT_EQ(inspector->state().primitive().lineStyle, LineStyle::dotted) << "the model's value came back";
    inspector->state().close();
    testing::drainEvents();
    EXPECT_FALSE(root.inspectorPanel());

    // The link style editor: a line style change lands on the link.
    state.selection().setSelectedLinkID(link.id);
    state.requests().setLinkStyleInspectorLinkID(link.id);
    testing::drainEvents();
    auto* editor = qobject_cast<StyleEditorView*>(root.inspectorPanel());
    ASSERT_TRUE(editor);
    editor->state().setLineStyle(LineStyle::dashed);
    testing::drainEvents();
    EXPECT_EQ(state.content().links().front().style.lineStyle, LineStyle::dashed);
    ASSERT_TRUE(editor->state().subject().asLink());
    EXPECT_EQ(editor->state().subject().asLink()->style.lineStyle, LineStyle::dashed);
    state.selection().setSelectedLinkID(std::nullopt);
    testing::drainEvents();
    testing::drainEvents();

    // The appearance picker: "Done" applies through the window and records the recents.
    root.interfaceState().appearancePickerNode = a;
    root.interfaceState().notifyChanged();
    testing::drainEvents();
    auto* picker = qobject_cast<NodeAppearancePickerView*>(root.appearancePickerPanel());
    ASSERT_TRUE(picker);
    picker->state().pick(NodeAppearance::database);
    picker->state().done();
    testing::drainEvents();
    EXPECT_EQ(state.content().nodes().front().appearance(), NodeAppearance::database);
    EXPECT_EQ(undoName(), QStringLiteral("Change Appearance"));
    EXPECT_EQ(settings.value(QStringLiteral("vorn.nodeAppearanceRecents")).toString(),
              QStringLiteral("database"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root.appearancePickerPanel(); }, 2000));

    // The subcanvas picker, for the node being given a subcanvas.
    root.interfaceState().subcanvasAttachTarget = SubcanvasAttachTarget{b.id};
    root.interfaceState().notifyChanged();
    testing::drainEvents();
    EXPECT_TRUE(qobject_cast<SubcanvasPickerView*>(root.subcanvasPickerPanel()));
}

} // namespace inspector_window_panels_tests
} // namespace vorn
