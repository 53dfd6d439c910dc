// Escape: one press removes exactly one layer of interaction state, the
// most transient one present, from an armed creation tool down to the node
// selection. The order of the checks is the behaviour. Typed writing is
// committed (never dropped) through the pending-writing gate, so actions
// arriving meanwhile wait behind it.

#include "Vorn/Canvas/CanvasCoordinator.h"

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
    if (state.isContextMenuOpen()) {
        withAnimation(VornAnimation::contextMenu(), [&] { state.setIsContextMenuOpen(false); });
        return;
    }
    if (state.isMarkContextMenuOpen()) {
        withAnimation(VornAnimation::contextMenu(), [&] { state.setIsMarkContextMenuOpen(false); });
        return;
    }
    if (state.excerptContextMenuID()) {
        withoutAnimation([&] { state.setExcerptContextMenuID(std::nullopt); });
        return;
    }
    if (state.editingExcerptID() || state.editingMarkID()) {
        // Only starts the finish; there is nothing to replay.
        (void)enqueueWritingActionIfNeeded(PendingWritingAction::command({}));
        return;
    }
    if (state.linkLabelEditLinkID()) {
        withAnimation(VornAnimation::linkDeselection(), [&] { state.commitLinkLabelEdit(); });
        return;
    }
    if (state.selectedLinkID() || state.activeLinkCurveDragID() || state.activeLinkEndpointDragID()) {
        withAnimation(VornAnimation::linkDeselection(), [&] { state.selectLink(std::nullopt); });
        withoutAnimation([&] {
            state.setActiveLinkCurveDragID(std::nullopt);
            state.setActiveLinkEndpointDragID(std::nullopt);
        });
        return;
    }
    if (state.selectedDiagramPrimitiveID() || state.primitiveInspectorID()) {
        state.setSelectedDiagramPrimitiveID(std::nullopt);
        withAnimation(VornAnimation::primitiveSelection(), [&] { state.closePrimitiveInspector(); });
        state.setIsDiagramPrimitiveContextMenuOpen(false);
        return;
    }
    if (state.selectedMarkID() || state.selectedExcerptID()) {
        state.selectMark(std::nullopt);
        return;
    }
    const ModifierGestureState& ink = state.modifierGestureState();
    const bool clearsInk = !ink.selectedStrokeIDs.isEmpty() || !ink.selectedWritingIDs.isEmpty() ||
                           !ink.selectedLassoPathWorld.empty();
    if (clearsInk) {
        inkSelectionHandler.clearSelection();
    } else if (state.isMarkdownEditorOpen() || state.editingNode()) {
        state.setIsMarkdownEditorOpen(false);
        state.setEditingNode(std::nullopt);
        return;
    }
    state.setSelectedNodeID(std::nullopt);
    state.setSelectedNodeIDs({});
}

} // namespace vorn
