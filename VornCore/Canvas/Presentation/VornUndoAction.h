#pragma once

// One undoable step of a canvas: a user-facing name, an optional caller tag
// and three closures over the live model. The closures keep what they capture
// alive for as long as the action sits on a stack of the undo manager.

#include <QString>
#include <functional>
#include <optional>

namespace vorn {

struct VornUndoAction {
    QString name;               // "Create Node", "Draw Stroke", ...; logged and shown as the undo/redo name
    std::optional<QString> tag; // lets a caller recognise its own latest action
    std::function<bool()> canPerformRedo; // false makes a redo a no-op; empty counts as true
    std::function<void()> undoClosure;
    std::function<void()> redoClosure;
};

} // namespace vorn
