#pragma once

// The undo and redo stacks of one canvas. The manager only stores and runs
// closures; what they do is the callers' business. Neither stack is bounded.
//
// Publishing the state: canUndo and canRedo are stored (each store emits
// objectWillChange() first, then its change signal, also when the value is
// unchanged), then "canvasUndoStateDidChange" is posted on
// the given CanvasUndoNotificationCenter with the manager as object and stateDidChange()
// is emitted. Every successful push, undo, redo, discard and clear publishes
// exactly once; refused pushes, empty stacks and refused redos publish nothing.
//
// Each event prints one line beginning "↩️ VornUndoManager: " through Log::print.
//
// Main thread only, like the live model whose closures it runs. While an undo
// or redo closure runs, isUndoingOrRedoing() is true and every push is refused.

#include "VornCore/Canvas/Presentation/VornUndoAction.h"

#include <QObject>
#include <optional>
#include <vector>

namespace vorn {

class CanvasUndoNotificationCenter;

class VornUndoManager final : public QObject {
    Q_OBJECT

public:
    // The centre outlives the manager.
    explicit VornUndoManager(CanvasUndoNotificationCenter& notifications, QObject* parent = nullptr);

    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    bool isUndoingOrRedoing() const { return isUndoingOrRedoing_; }
    // When set, the next push not refused for a running undo/redo is dropped
    // and the flag resets.
    bool suppressNextPush() const { return suppressNextPush_; }
    void setSuppressNextPush(bool suppress) { suppressNextPush_ = suppress; }

    void push(VornUndoAction action);
    void undo();
    void redo();
    // Drops the top undo action without running it when it matches: an absent
    // name or tag matches anything; a given tag needs an equal tag.
    void discardLatestUndoAction(const std::optional<QString>& named, const std::optional<QString>& tag);
    void clear();

    std::optional<QString> undoActionName() const;
    std::optional<QString> redoActionName() const;
    std::optional<QString> undoActionTag() const;

signals:
    void objectWillChange();
    void canUndoChanged(bool value);
    void canRedoChanged(bool value);
    void stateDidChange();

private:
    void publishState();

    CanvasUndoNotificationCenter& notifications_;
    bool canUndo_ = false;
    bool canRedo_ = false;
    std::vector<VornUndoAction> undoStack_; // back is the next to undo
    std::vector<VornUndoAction> redoStack_; // back is the next to redo
    bool isUndoingOrRedoing_ = false;
    bool suppressNextPush_ = false;
};

} // namespace vorn
