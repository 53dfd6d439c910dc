#pragma once

// What the block handle controller asks of the note editor's coordinator:
// the document model, the text view, the effective mode, the active table
// cell and the structural edit that applies a menu action or a drop with
// undo. The controller holds its host without owning it.

#include "VornCore/Editor/EditorDocumentModel.h"
#include "VornCore/Markdown/BlockSelection.h"
#include "VornCore/Markdown/BlockStructuralCommand.h"
#include "VornCore/Markdown/EditorMode.h"

#include <optional>
#include <utility>

namespace vorn {

class MarkdownTextView;

class BlockHandleHost {
public:
    virtual ~BlockHandleHost() = default;
    virtual EditorDocumentModel& handleDocument() = 0;
    virtual MarkdownTextView* handleTextView() const = 0;
    virtual EditorMode handleMode() const = 0;
    // The table ordinal and cell being edited, if any.
    virtual std::optional<std::pair<qsizetype, TableCellPosition>> handleActiveTableCell() const = 0;
    virtual bool performStructuralEdit(const BlockEdit& edit, const std::optional<BlockAddress>& address) = 0;
    virtual void syncDocumentFromText(EditorMode mode) = 0;
};

} // namespace vorn
