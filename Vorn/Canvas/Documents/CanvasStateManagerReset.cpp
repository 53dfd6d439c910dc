// Emptying a canvas state so that it shows a blank canvas (or none). Every
// published property goes through its setter so its observers run; queued
// CRDT operations, the Vault root, the tab controller and the closed flag
// are left alone (callers set what they need).

#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Canvas/Documents/CanvasSnapshotTransition.h"
#include "Vorn/Canvas/State/CanvasState.h"

namespace vorn {

void CanvasStateManager::resetCanvasState(CanvasState& s, const std::optional<QUrl>& to) {
    s.setPendingLoadedCanvasSnapshot(std::nullopt);
    s.setIsInstallingLoadedCanvas(false);
    if (snapshotTransition_)
        snapshotTransition_->end(false);
    s.vornUndoManager().clear();

    s.setNodes({});
    s.setNodeMap({});
    s.setLinks({});
    s.setDiagramPrimitives({});
    s.setAnnotationAnchors({}); // ends an excerpt edit and refreshes the writing presentation
    s.replaceMarks({}, {}, {});
    s.selectMark(std::nullopt);

    s.setEditingMarkID(std::nullopt);
    s.setMarkEditOriginal(std::nullopt);
    s.setLinkToRemoveFromNote(std::nullopt);
    s.setLinkContextMenuID(std::nullopt);
    s.setSelectedLinkID(std::nullopt);
    s.setSelectedDiagramPrimitiveID(std::nullopt);
    s.setIsDiagramPrimitiveContextMenuOpen(false);
    s.setActiveLinkCurveDragID(std::nullopt);
    s.setActiveLinkEndpointDragID(std::nullopt);
    s.setLinkLabelRevealProgressByID({});

    s.metalRuntime().setInkSync(InkSyncContract{});
    s.metalRuntime().reloadInk(false);

    s.setCurrentCanvasPath(to);

    s.setSelectedNodeID(std::nullopt);
    s.setSelectedNodeIDs({});
    s.setActiveCircle(std::nullopt);
    s.setVornCircle(std::nullopt);
    s.setPoofEffect(std::nullopt);
    s.setDebugOCRRect(std::nullopt);
    s.setDebugDetectedBounds(std::nullopt);
    s.setShowUndoButton(false);
    s.setLastCreatedNode(std::nullopt);
    s.setIsMarkdownEditorOpen(false);
    s.setEditingNode(std::nullopt);
    s.setIsContextMenuOpen(false);

    s.setModifierGestureState(ModifierGestureState{});
    s.setDropWarning(std::nullopt);

    s.setPendingScrollTarget(std::nullopt);
    s.setPendingViewportRestore(std::nullopt);
    s.setPendingScrollTargetAnimated(true);
    s.setNodeIDsWithSuppressedAppearAnimation({});

    s.metalRuntime().endZoomGesture();
    s.viewport().resetPanAndZoom();
}

} // namespace vorn
