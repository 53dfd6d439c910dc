#include "VornCore/Canvas/Presentation/VornUndoManager.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Presentation/CanvasUndoNotificationCenter.h"

namespace vorn {

namespace {

void logLine(const QString& text) {
    Log::print((QStringLiteral("↩️ VornUndoManager: ") + text).toStdString());
}

// Clears the flag however the closure leaves.
struct RunningFlag {
    explicit RunningFlag(bool& flag) : flag(flag) { flag = true; }
    ~RunningFlag() { flag = false; }
    bool& flag;
};

} // namespace

VornUndoManager::VornUndoManager(CanvasUndoNotificationCenter& notifications, QObject* parent)
    : QObject(parent), notifications_(notifications) {}

void VornUndoManager::publishState() {
    emit objectWillChange();
    canUndo_ = !undoStack_.empty();
    emit canUndoChanged(canUndo_);
    emit objectWillChange();
    canRedo_ = !redoStack_.empty();
    emit canRedoChanged(canRedo_);
    emit notifications_.canvasUndoStateDidChange(this);
    emit stateDidChange();
}

void VornUndoManager::push(VornUndoAction action) {
    if (isUndoingOrRedoing_) {
        logLine(QStringLiteral("suppressed push '") + action.name + QStringLiteral("' during undo/redo"));
        return;
    }
    if (suppressNextPush_) {
        suppressNextPush_ = false;
        logLine(QStringLiteral("suppressed push '") + action.name + QStringLiteral("' (suppressNextPush)"));
        return;
    }
    const QString name = action.name;
    undoStack_.push_back(std::move(action));
    redoStack_.clear();
    publishState();
    // Names may hold '%', so no arg() substitution of them.
    logLine(QStringLiteral("pushed '") + name + QStringLiteral("' — undoStack=") +
            QString::number(undoStack_.size()) + QStringLiteral(" redoStack=") +
            QString::number(redoStack_.size()));
}

void VornUndoManager::undo() {
    if (undoStack_.empty()) {
        logLine(QStringLiteral("undo() called but stack is empty"));
        return;
    }
    VornUndoAction action = std::move(undoStack_.back());
    undoStack_.pop_back();
    logLine(QStringLiteral("undoing '") + action.name + u'\'');
    {
        RunningFlag running(isUndoingOrRedoing_);
        if (action.undoClosure)
            action.undoClosure();
    }
    redoStack_.push_back(std::move(action));
    publishState();
}

void VornUndoManager::redo() {
    if (redoStack_.empty()) {
        logLine(QStringLiteral("redo() called but stack is empty"));
        return;
    }
    if (redoStack_.back().canPerformRedo && !redoStack_.back().canPerformRedo())
        return;
    VornUndoAction action = std::move(redoStack_.back());
    redoStack_.pop_back();
    logLine(QStringLiteral("redoing '") + action.name + u'\'');
    {
        RunningFlag running(isUndoingOrRedoing_);
        if (action.redoClosure)
            action.redoClosure();
    }
    undoStack_.push_back(std::move(action));
    publishState();
}

void VornUndoManager::discardLatestUndoAction(const std::optional<QString>& named,
                                              const std::optional<QString>& tag) {
    if (undoStack_.empty())
        return;
    const VornUndoAction& top = undoStack_.back();
    if (named && *named != top.name)
        return;
    if (tag && (!top.tag || *top.tag != *tag))
        return;
    const QString name = top.name;
    undoStack_.pop_back();
    publishState();
    logLine(QStringLiteral("discarded latest undo action '") + name + u'\'');
}

void VornUndoManager::clear() {
    undoStack_.clear();
    redoStack_.clear();
    suppressNextPush_ = false;
    publishState();
    logLine(QStringLiteral("cleared all stacks"));
}

std::optional<QString> VornUndoManager::undoActionName() const {
    if (undoStack_.empty())
        return std::nullopt;
    return undoStack_.back().name;
}

std::optional<QString> VornUndoManager::redoActionName() const {
    if (redoStack_.empty())
        return std::nullopt;
    return redoStack_.back().name;
}

std::optional<QString> VornUndoManager::undoActionTag() const {
    if (undoStack_.empty())
        return std::nullopt;
    return undoStack_.back().tag;
}

} // namespace vorn
