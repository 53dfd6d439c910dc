// Effect execution: one input effect at a time against the live canvas
// model, the tool state and the coordinator's handlers. Effects that would
// disturb typed writing wait behind it first.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/VornAnimation.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "VornCore/Canvas/Input/InkSampleSelection.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"

#include <algorithm>
#include <type_traits>

namespace vorn {

namespace {

// Every selection other than the one an effect makes, in the fixed order.
enum class KeptSelection { none, node, link, primitive, mark };

void clearSelections(CanvasState& state, InkSelectionHandler& inkSelection, KeptSelection kept) {
    if (kept != KeptSelection::node) {
        state.selection().setSelectedNodeID(std::nullopt);
        state.selection().setSelectedNodeIDs({});
    }
    if (kept != KeptSelection::link)
        state.selectLink(std::nullopt);
    if (kept != KeptSelection::primitive)
        state.selection().setSelectedDiagramPrimitiveID(std::nullopt);
    if (kept != KeptSelection::mark)
        state.selectMark(std::nullopt);
    inkSelection.clearSelection();
}

bool closesContextMenus(const CanvasInputEffect& effect) {
    return effect.is<CanvasInputEffect::SelectNode>() || effect.is<CanvasInputEffect::SelectLink>() ||
           effect.is<CanvasInputEffect::SelectPrimitive>() || effect.is<CanvasInputEffect::SelectMark>() ||
           effect.is<CanvasInputEffect::ShowContextMenu>() || effect.is<CanvasInputEffect::ClearSelection>();
}

} // namespace

void CanvasCoordinator::commitWriting() {
    canvasState.commitMarkEdit();
    canvasState.commitExcerptEdit();
}

void CanvasCoordinator::performEffect(const CanvasInputEffect& effect) {
    if (effectInterruptsWriting(effect)) {
        const WeakRef weak = weakRef();
        const auto again = PendingWritingAction::command([weak, effect] {
            if (CanvasCoordinator* self = weak.get())
                self->performEffect(effect);
        });
        if (enqueueWritingActionIfNeeded(again))
            return;
    }
    if (closesContextMenus(effect))
        closeContextMenus();

    CanvasState& state = canvasState;
    using E = CanvasInputEffect;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::OpenNodeEditor>) {
                openNodeEditor(e.id);
            } else if constexpr (std::is_same_v<T, E::OpenLinkInspector>) {
                withAnimation(VornAnimation::inspectorOpening(),
                              [&] { state.requests().setLinkStyleInspectorLinkID(e.id); });
                onboarding.handle(OnboardingEvent{OnboardingEvent::LinkInspectorOpened{e.id}},
                                  state.currentCanvasPath());
            } else if constexpr (std::is_same_v<T, E::OpenLinkLabelEditor>) {
                openLinkLabelEditor(e.id);
            } else if constexpr (std::is_same_v<T, E::OpenPrimitiveInspector>) {
                withAnimation(VornAnimation::inspectorOpening(),
                              [&] { state.requests().setPrimitiveInspectorID(e.id); });
            } else if constexpr (std::is_same_v<T, E::SelectNode>) {
                commitWriting();
                state.selection().setSelectedNodeID(e.id);
                state.selection().setSelectedNodeIDs({});
                clearSelections(state, inkSelectionHandler, KeptSelection::node);
            } else if constexpr (std::is_same_v<T, E::SelectLink>) {
                commitWriting();
                state.selectLink(e.id);
                clearSelections(state, inkSelectionHandler, KeptSelection::link);
            } else if constexpr (std::is_same_v<T, E::SelectPrimitive>) {
                commitWriting();
                state.selection().setSelectedDiagramPrimitiveID(e.id);
                clearSelections(state, inkSelectionHandler, KeptSelection::primitive);
            } else if constexpr (std::is_same_v<T, E::SelectMark>) {
                state.commitExcerptEdit();
                if (state.editSession().editingMarkID() != e.id)
                    state.commitMarkEdit();
                state.selectMark(e.id);
                clearSelections(state, inkSelectionHandler, KeptSelection::mark);
            } else if constexpr (std::is_same_v<T, E::OpenMark>) {
                state.commitExcerptEdit();
                inkSelectionHandler.clearSelection();
                state.beginMarkEdit(e.id);
            } else if constexpr (std::is_same_v<T, E::OpenExcerpt>) {
                inkSelectionHandler.clearSelection();
                state.beginExcerptEdit(e.id);
            } else if constexpr (std::is_same_v<T, E::CreateTextMark>) {
                commitWriting();
                const Mark mark = state.createTextMark(e.worldLocation);
                state.beginMarkEdit(mark.id);
            } else if constexpr (std::is_same_v<T, E::CreateTextMarkAtLink>) {
                commitWriting();
                const DrawingTool remembered = toolState.currentTool();
                const std::optional<Mark> mark = state.createTextMarkAtLink(e.linkID);
                if (!mark)
                    return;
                endpointTextReturnTool = remembered;
                toolState.selectTool(DrawingTool::text);
                state.beginMarkEdit(mark->id);
            } else if constexpr (std::is_same_v<T, E::CreateNodeFromCircle>) {
                state.requests().setVornIsClockwise(e.circle.isClockwise);
                state.requests().setVornStartAngle(e.circle.startAngle);
                state.requests().setVornCircle(e.circle.boundsWorld);
                createNodeFromCircle(e.circle.boundsWorld);
            } else if constexpr (std::is_same_v<T, E::CreateLineFromHold>) {
                const std::optional<QString> colorHex =
                    e.line.colorHex.empty() ? std::nullopt
                                            : std::optional<QString>(QString::fromStdString(e.line.colorHex));
                state.createLine(e.line.startWorld, e.line.endWorld, colorHex);
                if (onGestureCommitCompleted)
                    onGestureCommitCompleted();
            } else if constexpr (std::is_same_v<T, E::CommitLassoSelection>) {
                commitLassoSelection(e.pathWorld);
            } else if constexpr (std::is_same_v<T, E::CommitMarqueeSelection>) {
                inkSelectionHandler.commitMarqueeSelection(e.rectWorld);
            } else if constexpr (std::is_same_v<T, E::CreateNodeFromRect>) {
                if (onCreateNode)
                    onCreateNode(e.rectWorld);
            } else if constexpr (std::is_same_v<T, E::CreateRegionFromRect>) {
                if (onCreateGroupRectCompleted)
                    onCreateGroupRectCompleted(e.rectWorld);
            } else if constexpr (std::is_same_v<T, E::CreateRegionAroundNodes>) {
                QSet<QUuid> ids;
                for (const QUuid& id : e.nodeIDs)
                    ids.insert(id);
                if (const std::optional<Rect> bounds = state.content().regionBounds(ids);
                    bounds && onCreateGroupRectCompleted)
                    onCreateGroupRectCompleted(*bounds);
            } else if constexpr (std::is_same_v<T, E::RestoreTool>) {
                toolState.selectTool(e.tool);
            } else if constexpr (std::is_same_v<T, E::CreateNodeFromFile>) {
                createNodeFromFile(e.url, e.worldLocation);
            } else if constexpr (std::is_same_v<T, E::ShowContextMenu>) {
                const double zoom = state.metalRuntime().zoomScale();
                const Point pan = state.metalRuntime().panOffset();
                state.requests().setContextMenuAnchorScreenLocation(
                    Point{e.worldLocation.x * zoom + pan.x, e.worldLocation.y * zoom + pan.y});
                withAnimation(VornAnimation::contextMenu(), [&] { openContextMenu(e.target); });
            } else if constexpr (std::is_same_v<T, E::DismissNoteEditor>) {
                if (windowLayout.dockedEditorWidth == 0)
                    state.editSession().setIsMarkdownEditorOpen(false);
            } else if constexpr (std::is_same_v<T, E::ClearSelection>) {
                commitWriting();
                clearSelections(state, inkSelectionHandler, KeptSelection::none);
            } else {
                // commitInkStroke and discardInkStroke are the runtime's;
                // links from strokes come from the ink-change path.
                static_assert(std::is_same_v<T, E::CommitInkStroke> ||
                              std::is_same_v<T, E::DiscardInkStroke> ||
                              std::is_same_v<T, E::CreateLinkFromGesture>);
            }
        },
        effect.value);
}

void CanvasCoordinator::openNodeEditor(const QUuid& nodeID) {
    const std::optional<NoteNode> node = canvasState.content().node(nodeID);
    if (!node)
        return;
    if (openPortal(nodeID, false))
        return;
    if (node->isBrokenRef) {
        canvasState.requests().setBrokenRefNode(*node);
        canvasState.requests().setShowBrokenRefAlert(true);
        return;
    }
    if (node->isAwaitingSync) {
        canvasState.requests().showWikiLinkMessage(node->displayTitle() +
                                                   QStringLiteral(" is still syncing"));
        return;
    }
    vaultCoordinator.closeStandaloneEditor();
    withoutAnimation([&] { canvasState.clearLinkSelection(); });
    withAnimation(VornAnimation::primitiveSelection(), [&] { canvasState.closePrimitiveInspector(); });
    canvasState.editSession().setEditingNode(*node);
    canvasState.editSession().setIsMarkdownEditorOpen(true);
}

void CanvasCoordinator::openLinkLabelEditor(const QUuid& linkID) {
    const auto& links = canvasState.content().links();
    const auto link = std::ranges::find(links, linkID, &Link::id);
    if (link == links.end())
        return;
    const std::vector<NoteNode> nodes = canvasState.presentedNodes();
    const std::vector<Excerpt>& anchors = canvasState.content().annotationAnchorList();
    const std::vector<MarkHitTarget> marks = canvasState.markHitTargets();
    const Point pan = canvasState.metalRuntime().panOffset();
    const std::optional<Rect> frame = LinkGeometry::labelHitZoneScreenFrame(
        *link, nodes, anchors, marks, canvasState.metalRuntime().zoomScale(), Size{pan.x, pan.y},
        std::nullopt, Size{12, 10}, Size{72, 32});
    const Point anchor = frame ? frame->center() : Point{0, 0};
    canvasState.beginLinkLabelEdit(linkID, anchor);
}

void CanvasCoordinator::commitLassoSelection(const std::vector<Point>& pathWorld) {
    QSet<QUuid> nodeIDs;
    for (const NoteNode& node : canvasState.content().nodes()) {
        if (InkSampleSelection::lassoSelects(node.bounds, pathWorld))
            nodeIDs.insert(node.id);
    }
    const std::vector<InkStroke> strokes = canvasState.metalRuntime().inkStore().inkStrokes();
    QSet<QString> strokeIDs;
    for (const QString& id : InkSampleSelection::selectStrokeIDs(pathWorld, strokes))
        strokeIDs.insert(id);
    inkSelectionHandler.applySelection(strokeIDs, nodeIDs, {}, pathWorld);
}

} // namespace vorn
