#include "Vorn/editor/MarkdownTextUndoStack.h"

namespace vorn {

void MarkdownTextUndoStack::willEdit(EditKind kind, bool continueGroup, TextRange range, qsizetype newLength,
                                     const StyledText& current, TextRange selection, EditorMode mode) {
    redo_.clear();
    const bool sameRun = groupOpen_ && kind == groupKind_ && kind != EditKind::other;
    if (undo_.isEmpty() || !(continueGroup || sameRun)) {
        undo_.append(Group{{}, selection, mode});
        groupOpen_ = true;
        groupKind_ = kind;
    }
    range.location = std::clamp<qsizetype>(range.location, 0, current.length());
    range.length = std::clamp<qsizetype>(range.length, 0, current.length() - range.location);
    undo_.last().replacements.append({{range.location, newLength}, current.substring(range)});
}

std::optional<MarkdownTextUndoStack::Group> MarkdownTextUndoStack::takeUndo() {
    groupOpen_ = false;
    if (undo_.isEmpty())
        return std::nullopt;
    return undo_.takeLast();
}

std::optional<MarkdownTextUndoStack::Group> MarkdownTextUndoStack::takeRedo() {
    groupOpen_ = false;
    if (redo_.isEmpty())
        return std::nullopt;
    return redo_.takeLast();
}

void MarkdownTextUndoStack::removeAllActions() {
    undo_.clear();
    redo_.clear();
    groupOpen_ = false;
}

} // namespace vorn
