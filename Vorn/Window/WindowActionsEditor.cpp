// The editor panel's binding to the window, and excerpt placement.

#include "Vorn/Window/WindowActions.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

namespace {
// The same note: the same node, or the same note identity.
bool sameNote(const NoteNode& a, const NoteNode& b) {
    return a.id == b.id || (a.noteId && b.noteId && *a.noteId == *b.noteId);
}
} // namespace

NoteNode WindowActions::editorNode(const NoteNode& captured) const {
    if (const auto onCanvas = canvasState_.content().node(captured.id))
        return *onCanvas;
    // Only the standalone note that is this note stands in for it.
    if (const auto standalone = standaloneEditorNode ? standaloneEditorNode() : std::nullopt;
        standalone && sameNote(*standalone, captured))
        return *standalone;
    return captured;
}

void WindowActions::writeEditorNode(const NoteNode& captured, const NoteNode& edited) {
    if (canvasState_.content().node(edited.id)) {
        canvasState_.updateNode(edited, true);
        return;
    }
    if (const auto standalone = standaloneEditorNode ? standaloneEditorNode() : std::nullopt;
        standalone && sameNote(*standalone, captured) && sameNote(*standalone, edited)) {
        if (saveStandaloneNoteEdit)
            saveStandaloneNoteEdit(edited);
        return;
    }
    // The edited node left the canvas and no open note is this one: the
    // edit has nowhere safe to go, so the editor closes and says so.
    canvasState_.editSession().setEditingNode(std::nullopt);
    canvasState_.editSession().setIsMarkdownEditorOpen(false);
    services_.showWarningToast(QString::fromUtf8(editedNoteGoneNotice));
}

void WindowActions::reservedWidthDidChange(double width) {
    const double old = ui_.reservedDockedWidth;
    if (width == old)
        return;
    const bool opening = old == 0 && width > 0;
    const bool closing = old > 0 && width == 0;
    if (!opening && !closing) {
        ui_.reservedDockedWidth = width;
        ui_.notifyChanged();
    } else {
        std::function<void()> completion;
        if (opening) {
            completion = [state = QPointer(&canvasState_), layout = &windowLayout_] {
                if (state && layout->dockedEditorWidth > 0)
                    state->requests().setPendingRevealNodeID(
                        state->editSession().editingNode()
                            ? std::optional(state->editSession().editingNode()->id)
                            : std::nullopt);
            };
        }
        // The published width changes before the animation completes.
        windowLayout_.dockedEditorWidth = width;
        if (animateReservedWidth)
            animateReservedWidth(width, std::move(completion));
        return;
    }
    windowLayout_.dockedEditorWidth = width;
}

void WindowActions::editingNodeDidChange(const std::optional<QUuid>& nodeID) {
    if (nodeID && ui_.reservedDockedWidth > 0)
        canvasState_.requests().setPendingRevealNodeID(*nodeID);
}

void WindowActions::showSelection(const NoteExcerptSelection& selection) {
    canvasState_.editSession().setPendingExcerptSelection(selection);
    canvasState_.editSession().setIsMarkdownEditorOpen(false);
}

bool WindowActions::placeExcerpt(Point viewPoint) {
    const std::optional<NoteExcerptSelection> pending = canvasState_.editSession().pendingExcerptSelection();
    if (!pending)
        return false;
    const double zoom = canvasState_.viewport().getZoomScale();
    const Size pan = canvasState_.viewport().getPanOffset();
    // The mode ends before the placement starts: a second click places nothing.
    canvasState_.editSession().setPendingExcerptSelection(std::nullopt);
    const Point world{(viewPoint.x - pan.width) / zoom, (viewPoint.y - pan.height) / zoom};
    [](QPointer<CanvasState> state, NoteExcerptSelection selection, Point world) -> QCoro::Task<void> {
        if (state)
            (void)co_await state->showExcerpt(std::move(selection), world);
    }(QPointer(&canvasState_), *pending, world);
    return true;
}

void WindowActions::cancelExcerptPlacement() {
    canvasState_.editSession().setPendingExcerptSelection(std::nullopt);
}

} // namespace vorn
