// The window's actions: undo names, toasts and analytics of the dialogs,
// sheets and inspectors; the stored-reference checks; the editor's routing
// of edits once its node left the canvas; excerpt placement.

#include "Vorn/Window/WindowActions.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Window/RepairOverlay.h"
#include "Vorn/Window/StoredReference.h"
#include "Vorn/views/VornDialog.h"

#include "CanvasStateServicesTestSupport.h"
#include "CanvasStateTestSupport.h"
#include "VaultManagerTestSupport.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "WindowServicesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using testing::makeLink;
using testing::makeNode;
using testing::placeNodes;
using testing::RecordingAnalytics;
using testing::ShownToasts;

struct WindowActionsFixture : ::testing::Test {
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
    std::vector<QString> events() const {
        std::vector<QString> names;
        for (const auto& [name, properties] : analytics.events) {
            EXPECT_TRUE(properties.isEmpty()) << name.toStdString();
            names.push_back(name);
        }
        return names;
    }
};

// Until the excerpt and relation subsystems install their operations, the
// user learns that removing excerpt text or using a link label did nothing.
TEST_F(WindowActionsFixture, OperationsOfSubsystemsNotInstalledRefuseWithAWarningToast) {
    ui.excerptToRemoveFromNote = QUuid::createUuid();
    actions.removeExcerptText();
    EXPECT_FALSE(ui.excerptToRemoveFromNote);
    actions.useLinkLabelInNote(state, QUuid::createUuid(), 0);
    ASSERT_EQ(toasts.toasts.size(), 2u);
    EXPECT_EQ(toasts.toasts[0].message, QString::fromUtf8(WindowActions::removeExcerptUnavailable));
    EXPECT_EQ(toasts.toasts[1].message, QString::fromUtf8(WindowActions::useLinkLabelUnavailable));
    for (const ToastData& toast : toasts.toasts)
        EXPECT_EQ(toast.style, ToastStyle::warning);
}

TEST_F(WindowActionsFixture, RenamingADiagramElementToNothingKeepsAnEmptyTitleAndUndoesAsRenameDiagram) {
    DiagramPrimitive group = DiagramPrimitive::group(QStringLiteral("Backend"), 0, 0, 200, 100, std::nullopt,
                                                     LineStyle::solid, 2, 0.1);
    state.content().setDiagramPrimitives({group});
    ui.groupToRenameID = group.id;
    ui.groupRenameText = QStringLiteral("   ");
    actions.commitDiagramRename();
    ASSERT_TRUE(state.content().diagramPrimitive(group.id));
    EXPECT_EQ(state.content().diagramPrimitive(group.id)->title, std::optional<QString>(QString()));
    EXPECT_EQ(undoName(), QStringLiteral("Rename Diagram"));
    EXPECT_FALSE(ui.groupToRenameID);
    EXPECT_TRUE(ui.groupRenameText.isEmpty());
    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().diagramPrimitive(group.id)->title,
              std::optional<QString>(QStringLiteral("Backend")));

    // A primitive that is gone is ignored; the dialog's fields still clear.
    ui.groupToRenameID = QUuid::createUuid();
    ui.groupRenameText = QStringLiteral("x");
    actions.commitDiagramRename();
    EXPECT_FALSE(ui.groupToRenameID);
}

TEST_F(WindowActionsFixture, AFailedNodeRenameShowsAWarningToastInsteadOfPassingForARename) {
    NoteNode node = makeNode(QStringLiteral("Plan")); // no file behind it
    placeNodes(state, {node});
    ui.nodeToRename = node;
    ui.renameText = QStringLiteral("  ");
    EXPECT_FALSE(actions.canCommitNodeRename());
    ui.renameText = QStringLiteral(" Roadmap");
    EXPECT_TRUE(actions.canCommitNodeRename());

    testing::run(actions.renameNode(node.id, ui.renameText));
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, QStringLiteral("This node has no file to rename."));
    EXPECT_EQ(toasts.toasts[0].style, ToastStyle::warning);
    EXPECT_DOUBLE_EQ(toasts.toasts[0].duration, 2.5);
    EXPECT_EQ(state.content().node(node.id)->title, QStringLiteral("Plan"));

    // The dialog itself closes at once with its fields cleared.
    actions.commitNodeRename();
    EXPECT_FALSE(ui.nodeToRename);
    EXPECT_TRUE(ui.renameText.isEmpty());
}

TEST_F(WindowActionsFixture, LinkRemovalActionsAreOneButtonPerMentionThenCancel) {
    NoteNode a = makeNode(QStringLiteral("A"));
    NoteNode b = makeNode(QStringLiteral("B"));
    placeNodes(state, {a, b});
    // Without a link the dialog offers only Cancel.
    state.requests().setLinkToRemoveFromNote(QUuid::createUuid());
    std::vector<VornDialogAction> buttons = actions.linkRemovalActions();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].title, QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[0].role, VornButtonRole::cancel);
    buttons[0].action();
    EXPECT_FALSE(state.requests().linkToRemoveFromNote());
}

TEST_F(WindowActionsFixture, InspectorDeleteAndRemoveClearTheSelectionRecordUndoAndReport) {
    NoteNode a = makeNode(QStringLiteral("A"));
    NoteNode b = makeNode(QStringLiteral("B"), Rect(300, 0, 120, 80));
    placeNodes(state, {a, b});
    Link first = makeLink(a.id, b.id, LinkType::dangling);
    Link second = makeLink(b.id, a.id, LinkType::dangling);
    state.content().setLinks({first, second});

    state.selection().setSelectedLinkID(first.id);
    state.requests().setLinkStyleInspectorLinkID(first.id);
    EXPECT_EQ(actions.inspectedLinkID(), first.id);
    actions.deleteInspectedLink(first.id);
    EXPECT_EQ(state.content().links().size(), 1u);
    EXPECT_EQ(undoName(), QStringLiteral("Delete Link"));
    EXPECT_FALSE(state.selection().selectedLinkID());
    EXPECT_FALSE(state.requests().linkStyleInspectorLinkID());
    EXPECT_FALSE(state.selection().linkSelectionFocus());

    // A link that is not a note relation is deleted, and the removal is still reported.
    actions.removeInspectedLinkFromNote(second.id);
    EXPECT_TRUE(state.content().links().empty());
    EXPECT_EQ(events(), (std::vector<QString>{QStringLiteral("canvas_link_deleted"),
                                              QStringLiteral("canvas_link_removed_from_note")}));
    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().links().size(), 1u);
}

TEST_F(WindowActionsFixture, ConfirmingTheDialogClearsOnlyItsOwnField) {
    NoteNode a = makeNode(QStringLiteral("A"));
    NoteNode b = makeNode(QStringLiteral("B"));
    placeNodes(state, {a, b});
    Link link = makeLink(a.id, b.id, LinkType::dangling);
    state.content().setLinks({link});
    state.selection().setSelectedLinkID(link.id);
    state.requests().setLinkStyleInspectorLinkID(link.id);
    state.editSession().setActiveLinkCurveDragID(link.id);
    state.requests().setLinkToRemoveFromNote(link.id);
    actions.confirmRemoveLinkFromNote(link.id, std::nullopt);
    EXPECT_FALSE(state.requests().linkToRemoveFromNote());
    EXPECT_EQ(state.requests().linkStyleInspectorLinkID(), link.id);
    EXPECT_EQ(state.editSession().activeLinkCurveDragID(), link.id);
    EXPECT_EQ(events(), (std::vector<QString>{QStringLiteral("canvas_link_removed_from_note")}));
}

TEST_F(WindowActionsFixture, SelectionRulesCloseTheInspectorOfAnotherItem) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    state.requests().setLinkStyleInspectorLinkID(a);
    state.editSession().setActiveLinkEndpointDragID(a);
    actions.selectedLinkDidChange(a); // the inspected link: stays open
    EXPECT_EQ(state.requests().linkStyleInspectorLinkID(), a);
    EXPECT_FALSE(state.editSession().activeLinkEndpointDragID()); // any change clears the endpoint drag
    actions.selectedLinkDidChange(b);
    EXPECT_FALSE(state.requests().linkStyleInspectorLinkID());

    state.requests().setPrimitiveInspectorID(a);
    actions.selectedDiagramPrimitiveDidChange(a);
    EXPECT_EQ(state.requests().primitiveInspectorID(), a);
    actions.selectedDiagramPrimitiveDidChange(std::nullopt);
    EXPECT_FALSE(state.requests().primitiveInspectorID());

    // Both inspector identifiers set: neither panel shows.
    state.selection().setSelectedLinkID(a);
    state.requests().setLinkStyleInspectorLinkID(a);
    state.selection().setSelectedDiagramPrimitiveID(b);
    state.requests().setPrimitiveInspectorID(b);
    EXPECT_FALSE(actions.inspectedLinkID());
    EXPECT_FALSE(actions.inspectedDiagramPrimitive());
}

TEST_F(WindowActionsFixture, PrimitiveInspectorCommitsOneStepPerCommitAndDeletesWithUndo) {
    DiagramPrimitive group =
        DiagramPrimitive::group(QStringLiteral("G"), 0, 0, 200, 100, std::nullopt, LineStyle::solid, 2, 0.1);
    DiagramPrimitive line =
        DiagramPrimitive::line(QUuid::createUuid(), 0, 0, 100, 0, std::nullopt, std::nullopt,
                               LineStyle::solid, 2, ArrowheadStyle::arrow, false, true, std::nullopt);
    state.content().setDiagramPrimitives({group, line});

    DiagramPrimitive wider = group;
    wider.strokeWidth = 6;
    actions.changeDiagramPrimitive(wider); // live edit: no step
    EXPECT_FALSE(undoName());
    actions.commitDiagramPrimitive(group, wider);
    EXPECT_EQ(undoName(), QStringLiteral("Update Diagram"));
    DiagramPrimitive dashed = line;
    dashed.lineStyle = LineStyle::dashed;
    actions.commitLine(line, dashed);
    EXPECT_EQ(undoName(), QStringLiteral("Update Line"));
    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().diagramPrimitive(line.id)->lineStyle, LineStyle::solid);

    state.selection().setSelectedDiagramPrimitiveID(line.id);
    state.requests().setPrimitiveInspectorID(line.id);
    actions.deleteInspectedPrimitive(line.id);
    EXPECT_FALSE(state.content().diagramPrimitive(line.id));
    EXPECT_EQ(undoName(), QStringLiteral("Delete Diagram"));
    EXPECT_FALSE(state.selection().selectedDiagramPrimitiveID());
    EXPECT_FALSE(state.requests().primitiveInspectorID());
}

TEST(WindowActionsLineSides, TheLeftEndOfALineIsItsUpperEndWhenSteep) {
    struct Row {
        Point start, end;
        bool sourceIsLeft;
    };
    const std::vector<Row> rows{
        {{100, 100}, {110, 300}, true},  // steep: the upper end, the start, is left
        {{110, 300}, {100, 100}, false}, // the same line drawn the other way
        {{300, 100}, {100, 120}, false}, // the end lies to the left
        {{100, 100}, {300, 120}, true},
    };
    for (const Row& row : rows) {
        const DiagramPrimitive line = DiagramPrimitive::line(
            QUuid::createUuid(), row.start.x, row.start.y, row.end.x, row.end.y, std::nullopt, std::nullopt,
            LineStyle::solid, 2, ArrowheadStyle::arrow, false, true, std::nullopt);
        EXPECT_EQ(WindowActions::lineSourceIsLeft(line), row.sourceIsLeft)
            << row.start.x << "," << row.start.y;
    }
}

TEST_F(WindowActionsFixture, AppearanceAndSubcanvasChangesRegisterTheirSteps) {
    NoteNode node = makeNode(QStringLiteral("Service"));
    node.subcanvasRef = QStringLiteral("Canvases/Inner.json");
    placeNodes(state, {node});
    actions.applyPickedAppearance(node, NodeAppearance::database);
    EXPECT_EQ(undoName(), QStringLiteral("Change Appearance"));
    EXPECT_EQ(state.content().node(node.id)->appearance(), NodeAppearance::database);

    actions.removeSubcanvas({node.id});
    EXPECT_FALSE(state.content().node(node.id)->subcanvasRef);
    EXPECT_EQ(undoName(), QStringLiteral("Attach Subcanvas"));
    state.vornUndoManager().undo();
    EXPECT_EQ(state.content().node(node.id)->subcanvasRef,
              std::optional<QString>(QStringLiteral("Canvases/Inner.json")));
    EXPECT_EQ(SubcanvasAttachTarget{node.id}.identity(),
              QStringLiteral("node-") + node.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(WindowActionsFixture, OpeningAMissingSubcanvasShowsTheWarningAndOpensNothing) {
    for (const std::optional<QString>& reference :
         {std::optional<QString>{}, std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral("Canvases/Gone.json"))}) {
        actions.openSubcanvas(reference, false);
        testing::drainEvents();
    }
    ASSERT_EQ(toasts.toasts.size(), 3u);
    for (const ToastData& toast : toasts.toasts) {
        EXPECT_EQ(toast.message, QStringLiteral("Subcanvas file is missing."));
        EXPECT_EQ(toast.style, ToastStyle::warning);
    }
}

TEST(StoredReferenceTests, OnlyRelativePathsInsideTheVaultOrTheCanvasStorageResolve) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("vault/notes")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("sidecar/Canvases")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("outside")));
    QFile(root.filePath(QStringLiteral("outside/secret.json"))).open(QIODevice::WriteOnly);
    // A link inside the Vault that leads out of it.
    ASSERT_TRUE(
        QFile::link(root.filePath(QStringLiteral("outside")), root.filePath(QStringLiteral("vault/escape"))));
    const QUrl vault = QUrl::fromLocalFile(root.filePath(QStringLiteral("vault")));
    const QUrl canvases = QUrl::fromLocalFile(root.filePath(QStringLiteral("sidecar/Canvases")));

    struct Row {
        QString reference;
        std::optional<QString> resolvedBelow; // path under the temporary folder
    };
    const std::vector<Row> rows{
        {QStringLiteral("notes/Plan.md"), QStringLiteral("vault/notes/Plan.md")},
        {QStringLiteral("Canvases/Inner.json"), QStringLiteral("sidecar/Canvases/Inner.json")},
        {QStringLiteral("../outside/secret.json"), std::nullopt},
        {QStringLiteral("Canvases/../../outside/secret.json"), std::nullopt},
        {root.filePath(QStringLiteral("outside/secret.json")), std::nullopt},
        {QStringLiteral("file:///etc/passwd"), std::nullopt},
        {QStringLiteral("~/secret.json"), std::nullopt},
        {QStringLiteral("escape/secret.json"), std::nullopt},
        {QStringLiteral("./notes/Plan.md"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<QUrl> resolved = StoredReference::resolve(row.reference, vault, canvases);
        if (!row.resolvedBelow) {
            EXPECT_FALSE(resolved) << row.reference.toStdString();
            continue;
        }
        ASSERT_TRUE(resolved) << row.reference.toStdString();
        EXPECT_EQ(resolved->toLocalFile(), root.filePath(*row.resolvedBelow)) << row.reference.toStdString();
    }
}

TEST_F(WindowActionsFixture, NoNodeIsDuplicatedWithoutAFileAndTheReasonIsShown) {
    NoteNode portal = makeNode(QStringLiteral("Portal"));
    portal.kind = CanvasNodeKind::portal;
    placeNodes(state, {portal});
    testing::run(actions.duplicateNode(portal));
    EXPECT_EQ(state.content().nodes().size(), 1u);
    EXPECT_FALSE(undoName());
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, QStringLiteral("Cannot duplicate: this node has no file reference."));
    EXPECT_EQ(toasts.toasts[0].style, ToastStyle::warning);
}

TEST_F(WindowActionsFixture, EditsOfANodeThatLeftTheCanvasNeverReachAnotherNote) {
    NoteNode edited = makeNode(QStringLiteral("Edited"), Rect(0, 0, 120, 80), QStringLiteral("Edited.md"));
    edited.noteId = QUuid::createUuid();
    NoteNode other = makeNode(QStringLiteral("Other"), Rect(0, 0, 120, 80), QStringLiteral("Other.md"));
    other.noteId = QUuid::createUuid();
    placeNodes(state, {other});
    std::vector<NoteNode> standaloneWrites;
    actions.standaloneEditorNode = [&] { return std::optional(other); };
    actions.saveStandaloneNoteEdit = [&](const NoteNode& node) { standaloneWrites.push_back(node); };
    state.editSession().setEditingNode(edited);
    state.editSession().setIsMarkdownEditorOpen(true);

    // Another note open in the standalone editor does not stand in for it.
    EXPECT_EQ(actions.editorNode(edited).id, edited.id);
    NoteNode typed = edited;
    typed.markdownContent = QStringLiteral("new text");
    actions.writeEditorNode(edited, typed);
    EXPECT_TRUE(standaloneWrites.empty());
    EXPECT_EQ(state.content().node(other.id)->markdownContent, other.markdownContent);
    EXPECT_FALSE(state.editSession().editingNode());
    EXPECT_FALSE(state.editSession().isMarkdownEditorOpen());
    ASSERT_EQ(toasts.toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts[0].message, QString::fromUtf8(WindowActions::editedNoteGoneNotice));

    // The standalone note that is this note takes the edit.
    actions.standaloneEditorNode = [&] { return std::optional(edited); };
    actions.writeEditorNode(edited, typed);
    ASSERT_EQ(standaloneWrites.size(), 1u);
    EXPECT_EQ(standaloneWrites[0].markdownContent, QStringLiteral("new text"));
}

TEST_F(WindowActionsFixture, DockingReservesTheWidthAndRevealsTheEditedNodeOnlyWhenOpening) {
    NoteNode node = makeNode(QStringLiteral("N"));
    placeNodes(state, {node});
    state.editSession().setEditingNode(node);
    actions.reservedWidthDidChange(420);
    EXPECT_DOUBLE_EQ(ui.reservedDockedWidth, 420);
    EXPECT_DOUBLE_EQ(layout.dockedEditorWidth, 420);
    EXPECT_EQ(state.requests().pendingRevealNodeID(), node.id);
    state.requests().setPendingRevealNodeID(std::nullopt);
    actions.reservedWidthDidChange(460); // a resize: no reveal
    EXPECT_DOUBLE_EQ(ui.reservedDockedWidth, 460);
    EXPECT_FALSE(state.requests().pendingRevealNodeID());
    actions.reservedWidthDidChange(0);
    EXPECT_DOUBLE_EQ(layout.dockedEditorWidth, 0);
    EXPECT_FALSE(state.requests().pendingRevealNodeID());
}

TEST_F(WindowActionsFixture, APlacementClickPutsTheExcerptAtTheWorldPointUnderIt) {
    std::vector<Point> placed;
    state.onShowExcerpt = [&](NoteExcerptSelection, Point world) -> QCoro::Task<std::optional<Excerpt>> {
        placed.push_back(world);
        co_return std::nullopt;
    };
    state.viewport().setZoomScale(2);
    state.viewport().setPanOffset({100, 40});
    EXPECT_FALSE(actions.placeExcerpt({300, 240})); // nothing pending
    NoteExcerptSelection selection;
    selection.noteID = QUuid::createUuid();
    actions.showSelection(selection);
    EXPECT_FALSE(state.editSession().isMarkdownEditorOpen());
    EXPECT_TRUE(actions.placeExcerpt({300, 240}));
    EXPECT_FALSE(state.editSession().pendingExcerptSelection());
    EXPECT_FALSE(actions.placeExcerpt({300, 240})); // the second click places nothing
    testing::drainEvents();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], (Point{100, 100}));
}

TEST(WindowSubcanvasLookupTests, OnlyACanvasInsideTheVaultIsFoundAndAnEscapingReferenceOpensNothing) {
    testing::OpenVault vault;
    CanvasState state{vorn::testing::canvasStateServices()};
    WindowInterfaceState ui;
    testing::WindowTestServices services;
    services.vaultManager = vault.manager.get();
    testing::ShownToasts toasts(services.toastManager());
    CanvasWindowLayout layout;
    WindowActions actions(state, layout, ui, services.window());
    const QString inner = vault.storage(QStringLiteral("Inner.json")).toLocalFile();
    QDir().mkpath(QFileInfo(inner).path());
    QFile(inner).open(QIODevice::WriteOnly);
    vault.temp.write(QStringLiteral("Outside/Secret.json"), "{}");
    vault.write(QStringLiteral("Maps/Local.json"), QStringLiteral("{}"));

    EXPECT_EQ(actions.existingSubcanvasURL(QStringLiteral("Canvases/Inner.json")),
              QUrl::fromLocalFile(inner));
    EXPECT_EQ(actions.existingSubcanvasURL(QStringLiteral("Maps/Local.json")),
              vault.url(QStringLiteral("Maps/Local.json")));
    for (const QString& escaping :
         {QStringLiteral("../Outside/Secret.json"), vault.temp.path(QStringLiteral("Outside/Secret.json")),
          QStringLiteral("Canvases/../../Outside/Secret.json")}) {
        EXPECT_FALSE(actions.existingSubcanvasURL(escaping)) << escaping.toStdString();
        actions.openSubcanvas(escaping, true);
    }
    testing::drainEvents();
    ASSERT_EQ(toasts.toasts.size(), 3u);
    for (const ToastData& toast : toasts.toasts)
        EXPECT_EQ(toast.message, QStringLiteral("Subcanvas file is missing."));
    EXPECT_TRUE(state.canvasTabs().strip().tabs.empty());
}

TEST(WindowRepairSheetTests, TheSheetShowsOnlyForAnOpenCanvasAndExpectsTheFileInsideTheVault) {
    testing::OpenVault vault;
    CanvasState state{vorn::testing::canvasStateServices()};
    WindowInterfaceState ui;
    testing::WindowTestServices services;
    services.vaultManager = vault.manager.get();
    CanvasWindowLayout layout;
    WindowActions actions(state, layout, ui, services.window());
    NoteNode node = makeNode(QStringLiteral("Plan"), Rect(0, 0, 120, 80), QStringLiteral("notes/Plan.md"));
    node.isBrokenRef = true;
    const QUrl canvas = vault.storage(QStringLiteral("Main.json"));

    // Each condition in turn keeps the overlay away.
    EXPECT_FALSE(actions.repairSubject());
    state.requests().setShowBrokenRefAlert(true);
    EXPECT_FALSE(actions.repairSubject()) << "no node";
    state.requests().setBrokenRefNode(node);
    EXPECT_FALSE(actions.repairSubject()) << "no canvas open";
    state.setCurrentCanvasPath(canvas);
    NoteNode unreferenced = node;
    unreferenced.ref = QString();
    state.requests().setBrokenRefNode(unreferenced);
    EXPECT_FALSE(actions.repairSubject()) << "an empty reference";

    struct Row {
        QString reference;
        QString expectedPath; // empty: names no place inside the Vault
    };
    const std::vector<Row> rows{
        {QStringLiteral("notes/Plan.md"), vault.path(QStringLiteral("notes/Plan.md"))},
        {QStringLiteral("Canvases/Inner.json"), vault.storage(QStringLiteral("Inner.json")).toLocalFile()},
        {QStringLiteral("../Outside.md"), QString()},
        {QStringLiteral("/etc/hosts"), QString()},
    };
    for (const Row& row : rows) {
        NoteNode broken = node;
        broken.ref = row.reference;
        state.requests().setBrokenRefNode(broken);
        const std::optional<RepairSheetSubject> subject = actions.repairSubject();
        ASSERT_TRUE(subject) << row.reference.toStdString();
        EXPECT_EQ(subject->node.id, node.id);
        EXPECT_EQ(subject->canvasPath, canvas);
        EXPECT_EQ(subject->expectedPath, row.expectedPath) << row.reference.toStdString();
        EXPECT_TRUE(subject->detectedAt.isValid());
        EXPECT_FALSE(subject->repairOption);
    }

    actions.dismissRepairSheet();
    EXPECT_FALSE(state.requests().showBrokenRefAlert());
    EXPECT_FALSE(state.requests().brokenRefNode());
    EXPECT_FALSE(actions.repairSubject());
}

TEST(WindowRepairSheetTests, TheBackdropIsTheCanvasColourAtSixtyFivePercentAndTheSheetNamesTheFile) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        ThemeManager theme;
        theme.setColorScheme(scheme);
        RepairOverlay overlay(theme);
        overlay.resize(600, 400);
        RepairSheetSubject subject;
        subject.node = makeNode(QStringLiteral("Plan"));
        subject.expectedPath = QStringLiteral("/vault/notes/Plan.md");
        overlay.setSubject(subject);
        EXPECT_TRUE(overlay.messageLabel()->text().contains(QStringLiteral("/vault/notes/Plan.md")));
        subject.expectedPath.clear();
        overlay.setSubject(subject);
        EXPECT_TRUE(overlay.messageLabel()->text().contains(QStringLiteral("not inside the Vault")));

        // Over a black window the backdrop is the canvas colour at 65 %.
        QImage image(QSize(1200, 800), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            overlay.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
        }
        const QColor background = theme.selectedTheme().canvasBgColor;
        const QColor corner = image.pixelColor(10, 10);
        EXPECT_NEAR(corner.red(), background.red() * 0.65, 2);
        EXPECT_NEAR(corner.green(), background.green() * 0.65, 2);
        EXPECT_NEAR(corner.blue(), background.blue() * 0.65, 2);
        bool closes = false;
        overlay.onDismiss = [&] { closes = true; };
        overlay.closeButton()->click();
        EXPECT_TRUE(closes);
    }
}

} // namespace
} // namespace vorn
