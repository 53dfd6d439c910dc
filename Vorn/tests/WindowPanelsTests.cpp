// The seams through which the window hosts the panels of other parts: the
// inputs each panel gets (starting values, which panel shows when) and where
// its callbacks go (undo names, analytics, the window's fields); and the root
// view placing the panels it is given.

#include "Vorn/Window/WindowPanels.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Window/WindowActions.h"
#include "Vorn/Window/WindowRootView.h"

#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "EventLoopTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "WindowServicesTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;
using testing::RecordingAnalytics;
using testing::ShownToasts;

struct WindowPanelsFixture : ::testing::Test {
    CanvasState state{vorn::testing::canvasStateServices()};
    WindowInterfaceState ui;
    RecordingAnalytics analytics;
    testing::WindowTestServices services;
    ShownToasts toasts{services.toastManager()};
    CanvasWindowLayout layout;
    WindowActions actions{state, layout, ui, recordedServices()};

    WindowServices recordedServices() {
        services.analytics = &analytics;
        return services.window();
    }

    std::optional<QString> undoName() const { return state.vornUndoManager().undoActionName(); }
};

DiagramPrimitive makeInspectedLine(Point start, Point end) {
    DiagramPrimitive line = DiagramPrimitive::group(
        QStringLiteral("flows"), std::min(start.x, end.x), std::min(start.y, end.y),
        std::abs(end.x - start.x), std::abs(end.y - start.y), std::nullopt, LineStyle::dashed, 3, 0);
    line.kind = DiagramPrimitiveKind::line;
    line.startPoint = start;
    line.endPoint = end;
    line.arrowheadStyle = ArrowheadStyle::arrow;
    line.sourceArrow = true;
    line.targetArrow = false;
    return line;
}

TEST_F(WindowPanelsFixture, TheLinkEditorStartsFromTheLinkAndRoutesItsCallbacksToTheWindow) {
    NoteNode a = makeNode(QStringLiteral("A"));
    NoteNode b = makeNode(QStringLiteral("B"), Rect(300, 0, 120, 80));
    placeNodes(state, {a, b});
    Link link = makeLink(a.id, b.id, LinkType::dangling);
    link.label = QStringLiteral("uses");
    link.style.sourceArrow = true;
    link.style.targetArrow = false;
    link.style.lineThickness = 2.5;
    state.content().setLinks({link});
    EXPECT_FALSE(styleEditorInputs(actions)) << "no inspector is open";
    state.selection().setSelectedLinkID(link.id);
    state.requests().setLinkStyleInspectorLinkID(link.id);

    auto inputs = styleEditorInputs(actions);
    ASSERT_TRUE(inputs);
    ASSERT_TRUE(std::holds_alternative<Link>(inputs->subject));
    EXPECT_EQ(std::get<Link>(inputs->subject).id, link.id);
    EXPECT_EQ(inputs->start.labelText, QStringLiteral("uses"));
    EXPECT_EQ(inputs->start.lineThickness, 2.5);
    EXPECT_EQ(inputs->start.leftArrow, inputs->sourceIsLeft);
    EXPECT_EQ(inputs->start.rightArrow, !inputs->sourceIsLeft);
    EXPECT_FALSE(inputs->start.lineUndoTracker);
    EXPECT_FALSE(inputs->onCommitLine) << "a link editor gets no line commit";
    EXPECT_FALSE(inputs->savedRelationNoteTitle);
    EXPECT_TRUE(inputs->takesInput);

    // While the label is edited inline or the link is dragged, touches pass through.
    const std::vector<std::function<void(std::optional<QUuid>)>> busy{
        [&](auto id) { state.editSession().setActiveLinkCurveDragID(id); },
        [&](auto id) { state.editSession().setActiveLinkEndpointDragID(id); },
    };
    for (const auto& set : busy) {
        set(link.id);
        EXPECT_FALSE(styleEditorInputs(actions)->takesInput);
        set(std::nullopt);
        EXPECT_TRUE(styleEditorInputs(actions)->takesInput);
    }
    state.beginLinkLabelEdit(link.id, Point{10, 10});
    EXPECT_FALSE(styleEditorInputs(actions)->takesInput);
    state.commitLinkLabelEdit();

    inputs->onSwapDirection();
    EXPECT_EQ(undoName(), QStringLiteral("Flip Link"));
    inputs->onLabelChange(QStringLiteral("  calls "));
    EXPECT_EQ(undoName(), QStringLiteral("Update Link Label"));
    EXPECT_EQ(state.content().links().front().label, std::optional<QString>(QStringLiteral("calls")));
    inputs->onClose();
    EXPECT_FALSE(state.requests().linkStyleInspectorLinkID());
    EXPECT_FALSE(state.selection().selectedLinkID());

    state.selection().setSelectedLinkID(link.id);
    state.requests().setLinkStyleInspectorLinkID(link.id);
    styleEditorInputs(actions)->onDelete();
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_EQ(undoName(), QStringLiteral("Delete Link"));
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events.front().first, QStringLiteral("canvas_link_deleted"));
}

TEST_F(WindowPanelsFixture, TheLineEditorStartsFromTheLineAndCommitsOneUpdateLineStep) {
    NoteNode source = makeNode(QStringLiteral("Orders"));
    placeNodes(state, {source});
    // Drawn leftwards: its end is on the left, so the arrows swap sides.
    DiagramPrimitive line = makeInspectedLine({300, 100}, {100, 120});
    line.savedRelation = SavedLineRelation{source.id, QUuid::createUuid(), std::nullopt};
    state.content().setDiagramPrimitives({line});
    state.selection().setSelectedDiagramPrimitiveID(line.id);
    state.requests().setPrimitiveInspectorID(line.id);
    EXPECT_FALSE(diagramPrimitiveInspectorInputs(actions)) << "a line gets the line editor";

    auto inputs = styleEditorInputs(actions);
    ASSERT_TRUE(inputs);
    ASSERT_TRUE(std::holds_alternative<DiagramPrimitive>(inputs->subject));
    EXPECT_EQ(inputs->leftNodeTitle, QStringLiteral("Left"));
    EXPECT_EQ(inputs->rightNodeTitle, QStringLiteral("Right"));
    EXPECT_FALSE(inputs->sourceIsLeft);
    EXPECT_FALSE(inputs->start.leftArrow);
    EXPECT_TRUE(inputs->start.rightArrow);
    EXPECT_EQ(inputs->start.labelFontSize, 14);
    EXPECT_EQ(inputs->start.lineThickness, 3);
    EXPECT_EQ(inputs->start.linkUIColor.alpha(), 0);
    EXPECT_EQ(inputs->start.labelText, QStringLiteral("flows"));
    EXPECT_EQ(inputs->start.lineUndoTracker, (StyleEditorPanelLineTracker{line, std::nullopt}));
    EXPECT_EQ(inputs->savedRelationNoteTitle, std::optional<QString>(QStringLiteral("Orders")));
    EXPECT_TRUE(inputs->mentions.empty());

    // Live changes register nothing; the commit registers one step.
    DiagramPrimitive thicker = line;
    thicker.strokeWidth = 6;
    inputs->onChange(StyleEditorPanelSubject{thicker});
    EXPECT_EQ(state.content().diagramPrimitive(line.id)->strokeWidth, 6);
    EXPECT_FALSE(undoName());
    inputs->onSwapDirection(); // does nothing for a line
    inputs->onLabelChange(QStringLiteral("ignored"));
    EXPECT_EQ(state.content().diagramPrimitive(line.id)->title, line.title);
    inputs->onCommitLine(line, thicker);
    EXPECT_EQ(undoName(), QStringLiteral("Update Line"));
    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().diagramPrimitive(line.id)->strokeWidth, 3);

    inputs->onDelete();
    EXPECT_FALSE(state.content().diagramPrimitive(line.id));
    EXPECT_EQ(undoName(), QStringLiteral("Delete Diagram"));
    EXPECT_FALSE(state.selection().selectedDiagramPrimitiveID());
    EXPECT_FALSE(state.requests().primitiveInspectorID());
}

TEST_F(WindowPanelsFixture, AtMostOneInspectorPanelShowsAndNeitherWhileBothAreOpen) {
    NoteNode a = makeNode(QStringLiteral("A"));
    NoteNode b = makeNode(QStringLiteral("B"), Rect(300, 0, 120, 80));
    placeNodes(state, {a, b});
    Link link = makeLink(a.id, b.id, LinkType::dangling);
    state.content().setLinks({link});
    DiagramPrimitive group =
        DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 200, 100, std::nullopt, LineStyle::solid, 2, 0.1);
    DiagramPrimitive line = makeInspectedLine({0, 0}, {100, 0});
    state.content().setDiagramPrimitives({group, line});

    enum class Shown { none, linkEditor, lineEditor, groupInspector };
    struct Row {
        const char* name;
        bool linkOpen;
        std::optional<QUuid> primitive;
        Shown expected;
    };
    const std::vector<Row> rows{
        {"nothing open", false, std::nullopt, Shown::none},
        {"the link's editor", true, std::nullopt, Shown::linkEditor},
        {"a line's editor", false, line.id, Shown::lineEditor},
        {"a group's inspector", false, group.id, Shown::groupInspector},
        {"link and line both open", true, line.id, Shown::none},
        {"link and group both open", true, group.id, Shown::none},
    };
    for (const Row& row : rows) {
        state.selection().setSelectedLinkID(row.linkOpen ? std::optional(link.id) : std::nullopt);
        state.requests().setLinkStyleInspectorLinkID(row.linkOpen ? std::optional(link.id) : std::nullopt);
        state.selection().setSelectedDiagramPrimitiveID(row.primitive);
        state.requests().setPrimitiveInspectorID(row.primitive);
        const auto style = styleEditorInputs(actions);
        const auto inspector = diagramPrimitiveInspectorInputs(actions);
        Shown shown = Shown::none;
        if (style)
            shown = std::holds_alternative<Link>(style->subject) ? Shown::linkEditor : Shown::lineEditor;
        if (inspector) {
            EXPECT_FALSE(style) << row.name << ": two panels";
            shown = Shown::groupInspector;
        }
        EXPECT_EQ(shown, row.expected) << row.name;
    }
}

TEST_F(WindowPanelsFixture, TheDiagramInspectorCommitsUpdateDiagramAndKeepsItsSwatches) {
    QSettings& preferences = AppSupportRoot::defaults();
    for (const char* key : primitiveSwatchKeys)
        preferences.remove(QString::fromLatin1(key));
    DiagramPrimitive group =
        DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 200, 100, std::nullopt, LineStyle::solid, 2, 0.1);
    state.content().setDiagramPrimitives({group});
    state.selection().setSelectedDiagramPrimitiveID(group.id);
    state.requests().setPrimitiveInspectorID(group.id);

    auto inputs = diagramPrimitiveInspectorInputs(actions);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->primitive, group);
    EXPECT_EQ(inputs->swatchHex, (std::array<QString, 3>{QStringLiteral("#FF3B30"), QStringLiteral("#34C759"),
                                                         QStringLiteral("#007AFF")}));
    inputs->storeSwatch(1, QStringLiteral("#123456"));
    inputs->storeSwatch(3, QStringLiteral("#FFFFFF")); // no such swatch
    EXPECT_EQ(diagramPrimitiveInspectorInputs(actions)->swatchHex[1], QStringLiteral("#123456"));

    DiagramPrimitive filled = group;
    filled.fillOpacity = 0.5;
    inputs->onChange(filled);
    EXPECT_FALSE(undoName());
    inputs->onCommitChange(group, filled);
    EXPECT_EQ(undoName(), QStringLiteral("Update Diagram"));
    inputs->onClose();
    EXPECT_FALSE(state.requests().primitiveInspectorID());
    EXPECT_FALSE(state.selection().selectedDiagramPrimitiveID());
    for (const char* key : primitiveSwatchKeys)
        preferences.remove(QString::fromLatin1(key));
}

TEST_F(WindowPanelsFixture, ThePickersApplyThroughTheWindowAndCloseByClearingTheirItem) {
    NoteNode node = makeNode(QStringLiteral("Plan"));
    placeNodes(state, {node});
    EXPECT_FALSE(appearancePickerInputs(actions));
    EXPECT_FALSE(subcanvasPickerInputs(actions));

    ui.appearancePickerNode = node;
    auto appearance = appearancePickerInputs(actions);
    ASSERT_TRUE(appearance);
    appearance->onApply(NodeAppearance::database);
    EXPECT_EQ(state.content().nodes().front().appearance(), NodeAppearance::database);
    EXPECT_EQ(undoName(), QStringLiteral("Change Appearance"));
    appearance->dismiss();
    EXPECT_FALSE(ui.appearancePickerNode);

    ui.subcanvasAttachTarget = SubcanvasAttachTarget{node.id};
    auto subcanvas = subcanvasPickerInputs(actions);
    ASSERT_TRUE(subcanvas);
    EXPECT_EQ(subcanvas->target, SubcanvasAttachTarget{node.id});
    subcanvas->dismiss();
    EXPECT_FALSE(ui.subcanvasAttachTarget);
}

TEST_F(WindowPanelsFixture, TheNoteEditorReadsTheCanvasCopyAndHandsSelectionsToThePlacement) {
    NoteNode node = makeNode(QStringLiteral("Plan"));
    placeNodes(state, {node});
    EXPECT_FALSE(noteEditorInputs(actions, 0));
    state.editSession().setEditingNode(node);
    state.editSession().setIsMarkdownEditorOpen(true);
    layout.topBarHeight = 44;
    auto inputs = noteEditorInputs(actions, 320);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->leadingReservedInset, 320);
    EXPECT_EQ(inputs->topReservedInset, 44);
    EXPECT_FALSE(inputs->onRename) << "only the standalone note's own node is renamed here";

    NoteNode renamed = node;
    renamed.title = QStringLiteral("Plan B");
    inputs->writeNode(renamed);
    EXPECT_EQ(inputs->readNode().title, QStringLiteral("Plan B"));

    inputs->onReservedWidthChange(420);
    EXPECT_EQ(layout.dockedEditorWidth, 420);

    const NoteExcerptSelection selection{node.id, TextRange{0, 4}, QStringLiteral("Plan"),
                                         QStringLiteral("Plan")};
    inputs->onShowSelection(selection);
    EXPECT_EQ(state.editSession().pendingExcerptSelection(), std::optional(selection));
    EXPECT_FALSE(state.editSession().isMarkdownEditorOpen());

    // The standalone note's own node gets the rename.
    actions.standaloneEditorNode = [node] { return std::optional(node); };
    actions.renameStandaloneNoteFile = [](QString, CanvasState&) -> QCoro::Task<void> { co_return; };
    EXPECT_TRUE(noteEditorInputs(actions, 0)->onRename);
}

// A panel the tests plug in: a label naming its inputs.
struct PlainPanel final : QLabel {
    explicit PlainPanel(const QString& text) : QLabel(text) { setFixedSize(240, 320); }
};

TEST(WindowRootViewPanelsTests, TheRootViewShowsThePanelsItIsGivenWhereTheWindowPlacesThem) {
    ThemeManager theme;
    ToastManager toasts;
    CanvasState state{vorn::testing::canvasStateServices()};
    state.canvasTabs().canvasDidLoad(QUuid::createUuid(), true);
    NoteNode a = makeNode(QStringLiteral("A"));
    NoteNode b = makeNode(QStringLiteral("B"), Rect(300, 0, 120, 80));
    placeNodes(state, {a, b});
    Link link = makeLink(a.id, b.id, LinkType::dangling);
    state.content().setLinks({link});
    testing::WindowTestServices services;
    services.toasts = &toasts;
    CanvasWindowLayout layout;
    WindowRootView root(state, layout, theme, services.window());
    root.resize(1000, 700);

    int styleUpdates = 0;
    WindowPanels panels;
    panels.appearancePicker.make = [](const AppearancePickerInputs& inputs) -> QWidget* {
        return new PlainPanel(QStringLiteral("appearance ") + inputs.node.title);
    };
    panels.styleEditor.make = [](const StyleEditorPanelInputs&) -> QWidget* {
        return new PlainPanel(QStringLiteral("style"));
    };
    panels.styleEditor.update = [&](QWidget*, const StyleEditorPanelInputs&) { ++styleUpdates; };
    panels.noteEditor.make = [](const NoteEditorInputs& inputs) -> QWidget* {
        return new PlainPanel(QStringLiteral("editor ") + inputs.captured.title);
    };
    root.setPanels(panels);
    testing::drainEvents();
    EXPECT_FALSE(root.appearancePickerPanel());
    EXPECT_FALSE(root.inspectorPanel());
    EXPECT_FALSE(root.noteEditorPanel());

    // The appearance picker in its modal, while its node is set.
    root.interfaceState().appearancePickerNode = a;
    root.interfaceState().notifyChanged();
    testing::drainEvents();
    auto* picker = qobject_cast<QLabel*>(root.appearancePickerPanel());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->text(), QStringLiteral("appearance A"));
    root.interfaceState().appearancePickerNode.reset();
    root.interfaceState().notifyChanged();
    testing::drainEvents();
    EXPECT_FALSE(root.appearancePickerPanel());

    // The link editor at the trailing edge, 28 points in, below the top bar.
    layout.topBarHeight = 40;
    state.selection().setSelectedLinkID(link.id);
    state.requests().setLinkStyleInspectorLinkID(link.id);
    testing::drainEvents();
    QPointer<QWidget> inspector = root.inspectorPanel();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(qobject_cast<QLabel*>(inspector.data())->text(), QStringLiteral("style"));
    EXPECT_EQ(inspector->geometry().right() + 1, 1000 - 28);
    EXPECT_GE(inspector->geometry().top(), 40 + 20);
    EXPECT_FALSE(inspector->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The same link again: the panel stays and is handed its inputs.
    state.editSession().setActiveLinkCurveDragID(link.id);
    testing::drainEvents();
    EXPECT_EQ(root.inspectorPanel(), inspector.data());
    EXPECT_GE(styleUpdates, 1);
    EXPECT_TRUE(inspector->testAttribute(Qt::WA_TransparentForMouseEvents));
    state.editSession().setActiveLinkCurveDragID(std::nullopt);
    // Another selection closes the inspector and takes the panel away.
    state.selection().setSelectedLinkID(std::nullopt);
    testing::drainEvents();
    testing::drainEvents();
    EXPECT_FALSE(root.inspectorPanel());
    EXPECT_FALSE(inspector);

    // The note editor while a node is edited.
    state.editSession().setEditingNode(b);
    testing::drainEvents();
    auto* editor = qobject_cast<QLabel*>(root.noteEditorPanel());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("editor B"));
    state.editSession().setEditingNode(std::nullopt);
    testing::drainEvents();
    EXPECT_FALSE(root.noteEditorPanel());
}

} // namespace
} // namespace vorn
