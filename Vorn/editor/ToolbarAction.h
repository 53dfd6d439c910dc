#pragma once

// What a tap on the editor toolbar asks the note text view to do.

namespace vorn {

enum class ToolbarAction {
    undo,
    redo,
    bold,
    italic,
    strike,
    heading1,
    paragraph,
    link,
    image,
    codeBlock,
    dismissKeyboard,
    space,
    toggleMode,
};

} // namespace vorn
