// Escape: one press removes exactly one layer of interaction state, the
// most transient one present, from an armed creation tool down to the node
// selection. The order of the checks is the behaviour. Typed writing is
// committed (never dropped) through the pending-writing gate, so actions
// arriving meanwhile wait behind it.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/VornAnimation.h"

namespace vorn {

void CanvasCoordinator::dismiss() {
    CanvasState& state = canvasState;
    if (toolState.isLineCreateArmed()) {
        toolState.setLineCreateArmed(false);
        return;
    }
    if (toolState.isGroupCreateArmed()) {
        toolState.setGroupCreateArmed(false);
        return;
    }
    if (state.requests().isContextMenuOpen()) {
        withAnimation(VornAnimation::contextMenu(), [&] { state.requests().setIsContextMenuOpen(false); });
        return;
    }
    if (state.requests().isMarkContextMenuOpen()) {
        withAnimation(VornAnimation::contextMenu(),
                      [&] { state.requests().setIsMarkContextMenuOpen(false); });
        return;
    }
    if (state.requests().excerptContextMenuID()) {
        withoutAnimation([&] { state.requests().setExcerptContextMenuID(std::nullopt); });
        return;
    }
    if (state.editSession().editingExcerptID() || state.editSession().editingMarkID()) {
        // Only starts the finish; there is nothing to replay.
        (void)enqueueWritingActionIfNeeded(PendingWritingAction::command({}));
        return;
    }
    if (state.editSession().linkLabelEditLinkID()) {
        withAnimation(VornAnimation::linkDeselection(), [&] { state.commitLinkLabelEdit(); });
        return;
    }
    if (state.selection().selectedLinkID() || state.editSession().activeLinkCurveDragID() ||
        state.editSession().activeLinkEndpointDragID()) {
        withAnimation(VornAnimation::linkDeselection(), [&] { state.selectLink(std::nullopt); });
        withoutAnimation([&] {
            state.editSession().setActiveLinkCurveDragID(std::nullopt);
            state.editSession().setActiveLinkEndpointDragID(std::nullopt);
        });
        return;
    }
    if (state.selection().selectedDiagramPrimitiveID() || state.requests().primitiveInspectorID()) {
        state.selection().setSelectedDiagramPrimitiveID(std::nullopt);
        withAnimation(VornAnimation::primitiveSelection(), [&] { state.closePrimitiveInspector(); });
        state.requests().setIsDiagramPrimitiveContextMenuOpen(false);
        return;
    }
    if (state.selection().selectedMarkID() || state.selection().selectedExcerptID()) {
        state.selectMark(std::nullopt);
        return;
    }
    const ModifierGestureState& ink = state.selection().modifierGestureState();
    const bool clearsInk = !ink.selectedStrokeIDs.isEmpty() || !ink.selectedWritingIDs.isEmpty() ||
                           !ink.selectedLassoPathWorld.empty();
    if (clearsInk) {
        inkSelectionHandler.clearSelection();
    } else if (state.editSession().isMarkdownEditorOpen() || state.editSession().editingNode()) {
        state.editSession().setIsMarkdownEditorOpen(false);
        state.editSession().setEditingNode(std::nullopt);
        return;
    }
    state.selection().setSelectedNodeID(std::nullopt);
    state.selection().setSelectedNodeIDs({});
}

} // namespace vorn
