// What the canvas coordinator calls at the end of a link endpoint drag, a
// mark drag and a writing resize.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <algorithm>

namespace vorn {

namespace {

VornUndoAction dragApplicationStep(const QString& name, std::function<void()> undo,
                                   std::function<void()> redo) {
    return VornUndoAction{name, std::nullopt, [] { return true; }, std::move(undo), std::move(redo)};
}

} // namespace

void CanvasState::relink(const Link& saved, bool registerUndo) {
    const auto found = std::ranges::find(content_->links(), saved.id, &Link::id);
    if (found == content_->links().end() || *found == saved || !registerUndo)
        return;
    registerLinkChangeUndo(saved, QStringLiteral("Relink"));
}

void CanvasState::convertLineToLink(const DiagramPrimitive& line, const Link& link) {
    removeDiagramPrimitive(line.id);
    emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveDelete(line.id));
    upsertLink(link);
    selectLink(link.id);
}

void CanvasState::commitMarkTranslate() {
    const auto result = markDrag_->takeTranslateResult();
    if (!result || !result->position)
        return;
    auto moved = content_->mark(result->id);
    if (!moved || moved->kind != MarkKind::text || moved->position == result->position)
        return;
    moved->position = result->position;
    updateMark(*moved);
}

void CanvasState::addMarkToNote(const Mark& mark, const NoteNode& node) {
    (void)mark;
    (void)node;
}

void CanvasState::commitWritingResize() {
    const auto resized = writingResize_->takeResizeResult();
    if (!resized)
        return;
    const auto before = content_->mark(resized->id);
    if (!before || *before == *resized)
        return;
    updateMark(*resized);
    const auto after = content_->mark(resized->id);
    if (!after)
        return;
    const QPointer<CanvasState> weak(this);
    vornUndoManager_->push(dragApplicationStep(
        QStringLiteral("Resize Text"),
        [weak, earlier = *before] {
            if (weak)
                weak->updateMark(earlier);
        },
        [weak, later = *after] {
            if (weak)
                weak->updateMark(later);
        }));
}

} // namespace vorn
