#pragma once

// The typing history of one note text view (its "undo manager"). The
// platform document's own undo is off: the storage carries attributes the
// document cannot restore. A step is a group of replacements that, applied
// from the last to the first, turn the text back into what it was before one
// user action; each replacement holds only the styled text it overwrote, so
// a keystroke in a long note costs as much as the keystroke. Consecutive
// typed characters (or consecutive deletions) form one group until the caret
// moves, another kind of edit comes, or the group is closed. Structural
// edits empty the history (the owner keeps those). GUI thread only.

#include "VornCore/Markdown/EditorMode.h"
#include "VornCore/Text/StyledText.h"
#include "VornCore/Text/TextRange.h"

#include <QList>
#include <optional>

namespace vorn {

class MarkdownTextUndoStack {
public:
    // Replace `range` with `text`.
    struct Replacement {
        TextRange range;
        StyledText text;
    };
    // Applied from the last replacement to the first; then the selection is restored.
    struct Group {
        QList<Replacement> replacements;
        TextRange selection;
        EditorMode mode = EditorMode::writer;
    };
    enum class EditKind { typing, deleting, other };

    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }

    // Before `range` of `current` is replaced by `newLength` units: records
    // what undoes it, in the open group when one of the same kind (typing or
    // deleting) is open, else in a new group remembering `selection`. Any new
    // edit drops the redo steps. `continueGroup` adds to the last group
    // whatever its kind (a further change of the same user action).
    void willEdit(EditKind kind, bool continueGroup, TextRange range, qsizetype newLength,
                  const StyledText& current, TextRange selection, EditorMode mode);
    void closeGroup() { groupOpen_ = false; }
    std::optional<Group> takeUndo();
    std::optional<Group> takeRedo();
    void pushUndo(Group group) { undo_.append(std::move(group)); }
    void pushRedo(Group group) { redo_.append(std::move(group)); }
    void removeAllActions();

private:
    QList<Group> undo_;
    QList<Group> redo_;
    bool groupOpen_ = false;
    EditKind groupKind_ = EditKind::other;
};

} // namespace vorn
