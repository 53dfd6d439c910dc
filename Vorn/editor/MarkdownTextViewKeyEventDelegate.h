#pragma once

// What the note text view asks of its owner (the note editor's coordinator):
// structural edits, key commands it does not handle itself, undo points
// around live conversions and the adoption of converted writer text. The view
// holds its delegate without owning it; the owner clears it before it goes.
// Every default answers "not handled", which is how the view behaves without
// an owner.

#include "VornCore/Markdown/BlockSelection.h"
#include "VornCore/Markdown/BlockStructuralCommand.h"
#include "VornCore/Markdown/DocumentBlocks.h"
#include "VornCore/Text/TextRange.h"

#include <QString>
#include <QUrl>
#include <optional>

class QMenu;
class QMimeData;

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

    // Format commands: the current block toggled into a kind (false when the
    // owner refuses, as inside a table), a link turned back into plain text.
    virtual bool toggleBlockKind(MarkdownTextView& view, const BlockKind& kind) {
        (void)view;
        (void)kind;
        return false;
    }
    virtual void removeLinkFormatting(MarkdownTextView& view, TextRange range) {
        (void)view;
        (void)range;
    }
    // Whether the owner's history has something to undo or redo, given what
    // the view's own typing history could do.
    virtual bool hasUndoTarget(bool textCanUndo) {
        (void)textCanUndo;
        return false;
    }
    virtual bool hasRedoTarget(bool textCanRedo) {
        (void)textCanRedo;
        return false;
    }

    // Clipboard as Markdown: true when the owner did it.
    virtual bool copySelection() { return false; }
    virtual bool pasteMarkdown(MarkdownTextView& view, const QString& text) {
        (void)view;
        (void)text;
        return false;
    }

    // A link was activated; true lets the view hand it to the desktop (only
    // for web and mail links, see MarkdownTextView::openExternalLink).
    virtual bool handleURLInteraction(const QUrl& url) {
        (void)url;
        return true;
    }

    // The data a drag of `range` carries (the caller owns it); null leaves
    // the view's own plain text.
    virtual QMimeData* mimeDataForDrag(TextRange range) {
        (void)range;
        return nullptr;
    }
    // The context menu of `range`: `suggested` (the platform's edit items),
    // possibly with items of the owner added; the view owns what is returned.
    virtual QMenu* contextMenu(TextRange range, QMenu* suggested) {
        (void)range;
        return suggested;
    }
};

} // namespace vorn
