#pragma once

// One note editor's mode and its structural undo history. Typing goes to the
// text view's own undo manager; structural edits (block commands, table edits:
// whole-document replacements) come here as snapshots. A run of typing that a
// structural edit follows is folded into one structural step, so undo first
// undoes the command and then the whole run before it.
//
// A run of typing begins with the first text edit after a structural event
// (construction, a structural edit, undo or redo, a history reset) and ends
// with the next one. Editor thread only.

#include "VornCore/Markdown/EditorMode.h"
#include "VornCore/Text/TextRange.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vorn {

struct EditorStructuralSnapshot {
    QString rawMarkdown;
    TextRange selection;
    friend bool operator==(const EditorStructuralSnapshot&, const EditorStructuralSnapshot&) = default;
};

enum class EditorEditKind { text, structural };

class EditorSession {
public:
    explicit EditorSession(EditorMode initialMode, std::function<void(EditorMode)> onModeChanged = {});

    EditorMode effectiveMode() const { return effectiveMode_; }
    const QList<EditorStructuralSnapshot>& structuralUndoStack() const { return undo_; }
    const QList<EditorStructuralSnapshot>& structuralRedoStack() const { return redo_; }
    const std::optional<EditorStructuralSnapshot>& textRunBaseline() const { return baseline_; }
    const std::optional<EditorStructuralSnapshot>& textRunTip() const { return tip_; }

    // Calls the callback even when the mode does not change.
    void setMode(EditorMode mode);
    EditorMode toggleMode();

    bool canUndoStructural() const { return !undo_.isEmpty(); }
    bool canRedoStructural() const { return !redo_.isEmpty(); }

    // `before` is evaluated only for the first edit of a run.
    void registerTextEdit(const std::function<EditorStructuralSnapshot()>& before);
    void registerStructuralEdit(const EditorStructuralSnapshot& before, bool textCanUndo);
    void willUndoText(const EditorStructuralSnapshot& current, bool textCanRedo);

    std::optional<EditorEditKind> undoTarget(bool textCanUndo) const;
    std::optional<EditorEditKind> redoTarget(bool textCanRedo) const;
    std::optional<EditorStructuralSnapshot> undoStructural(const EditorStructuralSnapshot& current,
                                                           bool textCanRedo);
    std::optional<EditorStructuralSnapshot> redoStructural(const EditorStructuralSnapshot& current);
    void resetHistory();

private:
    EditorMode effectiveMode_;
    std::function<void(EditorMode)> onModeChanged_;
    QList<EditorStructuralSnapshot> undo_;
    QList<EditorStructuralSnapshot> redo_;
    std::optional<EditorStructuralSnapshot> baseline_;
    std::optional<EditorStructuralSnapshot> tip_;
};

} // namespace vorn
