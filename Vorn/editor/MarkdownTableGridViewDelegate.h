#pragma once

// What a table grid reports to the owner of the note (the note editor's
// coordinator). A table is addressed by the grid's ordinal: its index among
// the note's tables in text order, counted from 0. The grid never changes the
// note itself; every cell change and every row, column or paragraph request
// goes through here. The grid holds its delegate without owning it; the owner
// clears it (MarkdownTextView::setTableGridDelegate) before it goes.

#include "VornCore/Markdown/BlockSelection.h"
#include "VornCore/Markdown/BlockStructuralCommand.h"

#include <QString>
#include <optional>

namespace vorn {

class MarkdownTableGridView;

class MarkdownTableGridViewDelegate {
public:
    virtual ~MarkdownTableGridViewDelegate() = default;

    // The grid opened its editor on a cell.
    virtual void tableGridDidFocusCell(MarkdownTableGridView& grid, qsizetype row, qsizetype column) = 0;
    // The active cell's complete new raw Markdown, after every change.
    virtual void tableGridDidEditCell(MarkdownTableGridView& grid, qsizetype row, qsizetype column,
                                      const QString& raw) = 0;
    // The cell editor lost the focus while a cell was active; the grid has closed the cell.
    virtual void tableGridDidEndEditing(MarkdownTableGridView& grid) = 0;
    // Leaves the grid below (forward) or above the table; allowInsert lets a
    // paragraph be made when the table ends or starts the note.
    virtual void exitTableGrid(MarkdownTableGridView& grid, bool forward, bool allowInsert) = 0;
    // Rows, paragraphs and table menu actions, addressed as BlockAddress::table(ordinal).
    virtual bool performStructuralEdit(const BlockEdit& edit, const std::optional<BlockAddress>& address) = 0;
    // The note's undo and redo, once the cell's own history has nothing left.
    virtual bool undoCommand() = 0;
    virtual bool redoCommand() = 0;
};

} // namespace vorn
