#pragma once

// What the note text view asks of its owner (the note editor's coordinator):
// structural edits, key commands it does not handle itself, undo points
// around live conversions and the adoption of converted writer text. The view
// holds its delegate without owning it; the owner clears it before it goes.
// Every default answers "not handled", which is how the view behaves without
// an owner.

#include "VornCore/Markdown/BlockSelection.h"
#include "VornCore/Markdown/BlockStructuralCommand.h"
#include "VornCore/Text/TextRange.h"

#include <optional>

namespace vorn {

class MarkdownTextView;

class MarkdownTextViewKeyEventDelegate {
public:
    virtual ~MarkdownTextViewKeyEventDelegate() = default;

    virtual void toggleTask(qsizetype writerLocation) { (void)writerLocation; }
    virtual bool performStructuralEdit(const BlockEdit& edit, const std::optional<BlockAddress>& address) {
        (void)edit;
        (void)address;
        return false;
    }
    virtual bool handleEscape() { return false; }
    virtual bool handleTab(MarkdownTextView& view, bool outdent) {
        (void)view;
        (void)outdent;
        return false;
    }
    virtual bool handleUndo() { return false; }
    virtual bool handleRedo() { return false; }
    virtual void registerTextUndoPoint(MarkdownTextView& view, TextRange range, bool literalMarkers) {
        (void)view;
        (void)range;
        (void)literalMarkers;
    }
    virtual void adoptWriterText() {}
};

} // namespace vorn
