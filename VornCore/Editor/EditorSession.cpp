#include "VornCore/Editor/EditorSession.h"

namespace vorn {

EditorSession::EditorSession(EditorMode initialMode, std::function<void(EditorMode)> onModeChanged)
    : effectiveMode_(initialMode), onModeChanged_(std::move(onModeChanged)) {}

void EditorSession::setMode(EditorMode mode) {
    effectiveMode_ = mode;
    if (onModeChanged_)
        onModeChanged_(mode);
}

EditorMode EditorSession::toggleMode() {
    setMode(toggled(effectiveMode_));
    return effectiveMode_;
}

void EditorSession::registerTextEdit(const std::function<EditorStructuralSnapshot()>& before) {
    if (!baseline_)
        baseline_ = before();
    tip_.reset();
    redo_.clear();
}

void EditorSession::registerStructuralEdit(const EditorStructuralSnapshot& before, bool textCanUndo) {
    if (textCanUndo && baseline_ && baseline_->rawMarkdown != before.rawMarkdown)
        undo_.append(*baseline_);
    undo_.append(before);
    redo_.clear();
    baseline_.reset();
    tip_.reset();
}

void EditorSession::willUndoText(const EditorStructuralSnapshot& current, bool textCanRedo) {
    if (!textCanRedo)
        tip_ = current;
}

std::optional<EditorEditKind> EditorSession::undoTarget(bool textCanUndo) const {
    if (textCanUndo)
        return EditorEditKind::text;
    if (!undo_.isEmpty())
        return EditorEditKind::structural;
    return std::nullopt;
}

std::optional<EditorEditKind> EditorSession::redoTarget(bool textCanRedo) const {
    if (textCanRedo)
        return EditorEditKind::text;
    if (!redo_.isEmpty())
        return EditorEditKind::structural;
    return std::nullopt;
}

std::optional<EditorStructuralSnapshot> EditorSession::undoStructural(const EditorStructuralSnapshot& current,
                                                                      bool textCanRedo) {
    if (undo_.isEmpty())
        return std::nullopt;
    EditorStructuralSnapshot target = undo_.takeLast();
    if (textCanRedo && tip_ && tip_->rawMarkdown != current.rawMarkdown)
        redo_.append(*tip_);
    redo_.append(current);
    baseline_.reset();
    tip_.reset();
    return target;
}

std::optional<EditorStructuralSnapshot>
EditorSession::redoStructural(const EditorStructuralSnapshot& current) {
    if (redo_.isEmpty())
        return std::nullopt;
    EditorStructuralSnapshot target = redo_.takeLast();
    undo_.append(current);
    baseline_.reset();
    tip_.reset();
    return target;
}

void EditorSession::resetHistory() {
    undo_.clear();
    redo_.clear();
    baseline_.reset();
    tip_.reset();
}

} // namespace vorn
