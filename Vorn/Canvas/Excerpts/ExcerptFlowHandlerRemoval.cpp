// Removing an excerpt from the canvas: its link goes with it, and the ink
// it was read from comes back as strokes. One undo step restores the
// excerpt and its link and takes the ink away again.

#include "Vorn/Canvas/Excerpts/ExcerptFlowHandler.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"

#include <algorithm>

namespace vorn {

void ExcerptFlowHandler::removeExcerpt(const QUuid& excerptID) {
    CanvasState* state = canvasState_;
    if (!state)
        return;
    const auto& excerpts = state->content().annotationAnchorList();
    const auto found = std::ranges::find(excerpts, excerptID, &Excerpt::id);
    if (found == excerpts.end())
        return;
    const Excerpt excerpt = *found;

    std::optional<Link> link;
    if (excerpt.linkID) {
        const auto& links = state->content().links();
        if (const auto it = std::ranges::find(links, *excerpt.linkID, &Link::id); it != links.end())
            link = *it;
    }
    std::vector<InkMutation> inkBack;
    std::vector<InkMutation> inkAway;
    for (const StrokePayload& payload : excerpt.sourceInk.value_or(std::vector<StrokePayload>{})) {
        SharedInkStroke stroke(CanvasDocumentInk::inkStroke(payload));
        inkAway.push_back(InkMutation::deletion(stroke.id()));
        inkBack.push_back(InkMutation::upsert(std::move(stroke), std::nullopt));
    }

    const auto apply = [](CanvasState& canvas, const std::vector<InkMutation>& mutations) {
        if (mutations.empty())
            return;
        canvas.metalRuntime().applyInkMutations(mutations);
        emitInkCRDTOperations(mutations, canvas);
    };
    const auto remove = [excerpt, link, inkBack, apply](CanvasState& canvas) {
        if (link)
            canvas.deleteLink(link->id, false);
        canvas.removeExcerpt(excerpt.id);
        if (canvas.selection().selectedExcerptID() == excerpt.id)
            canvas.selection().setSelectedExcerptID(std::nullopt);
        apply(canvas, inkBack);
    };
    remove(*state);

    const QPointer<CanvasState> weak(state);
    state->vornUndoManager().push(VornUndoAction{
        .name = QStringLiteral("Remove Excerpt"),
        .tag = std::nullopt,
        .canPerformRedo = [] { return true; },
        .undoClosure =
            [weak, excerpt, link, inkAway, apply] {
                if (!weak)
                    return;
                apply(*weak, inkAway);
                weak->addExcerpt(excerpt);
                if (link)
                    weak->addLink(*link, false);
            },
        .redoClosure =
            [weak, remove] {
                if (weak)
                    remove(*weak);
            },
    });
}

} // namespace vorn
