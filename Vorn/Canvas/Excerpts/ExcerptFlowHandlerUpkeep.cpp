// Keeping excerpts in step with what happens around them: the ink they were
// written with, and their text edited inside the note.

#include "Vorn/Canvas/Excerpts/ExcerptFlowHandler.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <algorithm>
#include <map>

namespace vorn {

void ExcerptFlowHandler::reconcileExcerptsWithInk() {
    if (!canvasState_)
        return;
    CanvasState& state = *canvasState_;
    std::map<QString, InkStroke> strokes;
    for (const SharedInkStroke& stroke : state.metalRuntime().inkStore().strokes())
        strokes.emplace(stroke->id, *stroke);
    std::vector<Excerpt> changed;
    for (const Excerpt& excerpt : state.content().annotationAnchorList()) {
        // An excerpt whose source ink was taken keeps the ids it came from.
        if (excerpt.sourceRemoved || excerpt.strokeIDs.isEmpty())
            continue;
        QSet<QString> kept;
        std::vector<InkStroke> remaining;
        for (const QString& id : excerpt.strokeIDs) {
            if (const auto found = strokes.find(id); found != strokes.end()) {
                kept.insert(id);
                remaining.push_back(found->second);
            }
        }
        Excerpt updated = excerpt;
        updated.strokeIDs = kept;
        if (excerpt.rendersText != true && !remaining.empty()) {
            if (const Rect bounds = strokesBounds(remaining); !bounds.isNull())
                updated.bounds = bounds;
        }
        if (updated != excerpt)
            changed.push_back(std::move(updated));
    }
    for (const Excerpt& excerpt : changed)
        state.updateExcerpt(excerpt);
}

void ExcerptFlowHandler::applyAnnotationEdit(const QUuid& anchorID, const QString& text,
                                             const std::optional<QUuid>&) {
    if (!canvasState_)
        return;
    CanvasState& state = *canvasState_;
    const auto& anchors = state.content().annotationAnchorList();
    const auto found = std::ranges::find(anchors, anchorID, &Excerpt::id);
    if (found == anchors.end() || (found->ocrText == text && found->rendersText == true))
        return;
    Excerpt updated = *found;
    updated.ocrText = text;
    updated.rendersText = true;
    state.updateExcerpt(updated);
}

} // namespace vorn
