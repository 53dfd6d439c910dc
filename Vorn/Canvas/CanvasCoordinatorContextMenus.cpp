// The canvas's five context menus are drawn by the overlays from state: a
// flag for the node, mark and diagram-primitive menus, the target's
// identifier for the link and excerpt menus. Opening one sets the matching
// selection with its property; closing resets all five.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/VornAnimation.h"

namespace vorn {

void CanvasCoordinator::openContextMenu(const CanvasInputContextMenuTarget& target) {
    CanvasState& state = canvasState;
    using Kind = CanvasInputContextMenuTarget::Kind;
    switch (target.kind) {
    case Kind::node:
        state.selectLink(std::nullopt);
        state.selection().setSelectedNodeID(target.id);
        state.requests().setIsContextMenuOpen(true);
        return;
    case Kind::link:
        state.selectLink(target.id);
        state.requests().setLinkContextMenuID(target.id);
        return;
    case Kind::mark:
        state.commitMarkEdit();
        state.commitExcerptEdit();
        state.selectLink(std::nullopt);
        state.selection().setSelectedNodeID(std::nullopt);
        state.selection().setSelectedNodeIDs({});
        state.selection().setSelectedDiagramPrimitiveID(std::nullopt);
        inkSelectionHandler.clearSelection();
        state.selectMark(target.id);
        state.requests().setIsMarkContextMenuOpen(true);
        return;
    case Kind::excerpt:
        performEffect(CanvasInputEffect{CanvasInputEffect::ClearSelection{}});
        state.requests().setExcerptContextMenuID(target.id);
        return;
    case Kind::diagramPrimitive:
        if (!state.content().diagramPrimitive(target.id))
            return;
        // Selected exactly as if the input reducer had asked for it.
        handle(
            CanvasMetalRuntimeOutput{CanvasMetalRuntimeOutput::Application{CanvasInputRuntimeOutput::effect(
                CanvasInputEffect{CanvasInputEffect::SelectPrimitive{target.id}})}});
        withAnimation(VornAnimation::primitiveSelection(), [&] { state.closePrimitiveInspector(); });
        state.requests().setIsContextMenuOpen(false);
        state.requests().setIsDiagramPrimitiveContextMenuOpen(true);
        return;
    }
}

void CanvasCoordinator::closeContextMenus() {
    canvasState.requests().setIsContextMenuOpen(false);
    canvasState.requests().setIsMarkContextMenuOpen(false);
    canvasState.requests().setIsDiagramPrimitiveContextMenuOpen(false);
    canvasState.requests().setLinkContextMenuID(std::nullopt);
    canvasState.requests().setExcerptContextMenuID(std::nullopt);
}

} // namespace vorn
