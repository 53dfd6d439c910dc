// Emptying a canvas state so that it shows a blank canvas (or none). Every
// published property goes through its setter so its observers run; queued
// CRDT operations, the Vault root, the tab controller and the closed flag
// are left alone (callers set what they need).

#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Canvas/Documents/CanvasSnapshotTransition.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

namespace vorn {

void CanvasStateManager::resetCanvasState(CanvasState& s, const std::optional<QUrl>& to) {
    s.setPendingLoadedCanvasSnapshot(std::nullopt);
    s.setIsInstallingLoadedCanvas(false);
    if (snapshotTransition_)
        snapshotTransition_->end(false);
    s.vornUndoManager().clear();

    s.content().setNodes({});
    s.content().setNodeMap({});
    s.content().setLinks({});
    s.content().setDiagramPrimitives({});
    s.content().setAnnotationAnchors({}); // ends an excerpt edit and refreshes the writing presentation
    s.replaceMarks({}, {}, {});
    s.selectMark(std::nullopt);

    s.editSession().setEditingMarkID(std::nullopt);
    s.editSession().setMarkEditOriginal(std::nullopt);
    s.requests().setLinkToRemoveFromNote(std::nullopt);
    s.requests().setLinkContextMenuID(std::nullopt);
    s.selection().setSelectedLinkID(std::nullopt);
    s.selection().setSelectedDiagramPrimitiveID(std::nullopt);
    s.requests().setIsDiagramPrimitiveContextMenuOpen(false);
    s.editSession().setActiveLinkCurveDragID(std::nullopt);
    s.editSession().setActiveLinkEndpointDragID(std::nullopt);
    s.requests().setLinkLabelRevealProgressByID({});

    s.metalRuntime().setInkSync(InkSyncContract{});
    s.metalRuntime().reloadInk(false);

    s.setCurrentCanvasPath(to);

    s.selection().setSelectedNodeID(std::nullopt);
    s.selection().setSelectedNodeIDs({});
    s.requests().setActiveCircle(std::nullopt);
    s.requests().setVornCircle(std::nullopt);
    s.requests().setPoofEffect(std::nullopt);
    s.requests().setDebugOCRRect(std::nullopt);
    s.requests().setDebugDetectedBounds(std::nullopt);
    s.requests().setShowUndoButton(false);
    s.content().setLastCreatedNode(std::nullopt);
    s.editSession().setIsMarkdownEditorOpen(false);
    s.editSession().setEditingNode(std::nullopt);
    s.requests().setIsContextMenuOpen(false);

    s.selection().setModifierGestureState(ModifierGestureState{});
    s.requests().setDropWarning(std::nullopt);

    s.requests().setPendingScrollTarget(std::nullopt);
    s.requests().setPendingViewportRestore(std::nullopt);
    s.requests().setPendingScrollTargetAnimated(true);
    s.content().setNodeIDsWithSuppressedAppearAnimation({});

    s.metalRuntime().endZoomGesture();
    s.viewport().resetPanAndZoom();
}

} // namespace vorn
