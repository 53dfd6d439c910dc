// Delete and the arrow keys on the canvas selection. Delete takes one
// selected link, diagram primitive, mark or excerpt first, in that order;
// only when none is selected does it remove the ink selection (strokes and
// the marks and excerpts in it) and the selected nodes together. Every
// removal registers its own undo step. Nudging moves selected nodes only,
// with one step "Nudge Node".

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

namespace vorn {

std::vector<QUuid> CanvasCoordinator::selectedNodeIDsForCommand() const {
    if (!canvasState.selection().selectedNodeIDs().isEmpty())
        return {canvasState.selection().selectedNodeIDs().begin(),
                canvasState.selection().selectedNodeIDs().end()};
    if (const auto& single = canvasState.selection().selectedNodeID())
        return {*single};
    return {};
}

void CanvasCoordinator::deleteSelection() {
    CanvasState& state = canvasState;
    if (const std::optional<QUuid> link = state.selection().selectedLinkID()) {
        state.deleteLink(*link, true);
        return;
    }
    if (const std::optional<QUuid> primitive = state.selection().selectedDiagramPrimitiveID()) {
        state.deleteDiagramPrimitive(*primitive);
        return;
    }
    if (const std::optional<QUuid> mark = state.selection().selectedMarkID()) {
        state.commitMarkEdit();
        state.commitExcerptEdit();
        state.deleteMark(*mark, true, true);
        return;
    }
    if (const std::optional<QUuid> excerpt = state.selection().selectedExcerptID()) {
        annotationFlowHandler->removeExcerpt(*excerpt);
        return;
    }

    const ModifierGestureState selection = state.selection().modifierGestureState();
    for (const QUuid& writingID : selection.selectedWritingIDs) {
        if (state.content().mark(writingID))
            state.deleteMark(writingID, true, true);
        else
            annotationFlowHandler->removeExcerpt(writingID);
    }
    if (!selection.selectedStrokeIDs.isEmpty()) {
        CanvasMetalRuntime& runtime = state.metalRuntime();
        const InkStoreChange change = runtime.inkStore().replace(selection.selectedStrokeIDs, {});
        // The ink-change path registers the undo step.
        runtime.commitInkChange(change);
        runtime.ports().renderInk(runtime.inkStore().snapshot());
        inkSelectionHandler.clearSelection();
    }
    if (!selection.selectedWritingIDs.isEmpty())
        inkSelectionHandler.clearSelection();

    const std::vector<QUuid> ids = selectedNodeIDsForCommand();
    if (ids.empty())
        return;
    state.deleteNodes(ids, ids.size() == 1 ? QStringLiteral("Delete Node") : QStringLiteral("Delete Nodes"),
                      true);
    if (const auto& editing = state.editSession().editingNode();
        editing && std::ranges::find(ids, editing->id) != ids.end()) {
        state.editSession().setEditingNode(std::nullopt);
        state.editSession().setIsMarkdownEditorOpen(false);
    }
}

void CanvasCoordinator::nudgeSelection(double dx, double dy) {
    const std::vector<QUuid> ids = selectedNodeIDsForCommand();
    if (ids.empty())
        return;
    std::map<QUuid, NoteNode> originals;
    for (const QUuid& id : ids)
        if (const std::optional<NoteNode> node = canvasState.content().node(id))
            originals.emplace(id, *node);
    for (const QUuid& id : ids) {
        const auto original = originals.find(id);
        if (original == originals.end())
            continue;
        NoteNode moved = original->second;
        moved.bounds = moved.bounds.offsetBy(dx, dy);
        moved.position = Point{moved.position.x + dx, moved.position.y + dy};
        (void)canvasState.addNode(moved);
    }
    (void)canvasState.registerNodeChangeUndo(originals, QStringLiteral("Nudge Node"), std::nullopt, true);
}

} // namespace vorn
