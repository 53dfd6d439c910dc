#pragma once

// The one-line editor of a table cell, laid by its grid over the active cell.
// It shows the cell's visible text (no Markdown syntax); the grid keeps the
// raw Markdown and turns every change of the visible text into a raw edit
// (MarkdownTableGridView). Its keys move between cells, leave the grid and
// undo within the cell, falling back to the note once the cell's own history
// is empty. It takes every Format command: bold, italic and strikethrough
// change the cell, the others do nothing, so the note around the table is
// never changed while a cell is edited. GUI thread only.

#include "Vorn/editor/EditorFormatShortcut.h"

#include <QPointer>
#include <QTextEdit>

namespace vorn {

class MarkdownTableGridView;

class TableCellTextView : public QTextEdit, public EditorFormatResponder {
    Q_OBJECT
public:
    explicit TableCellTextView(MarkdownTableGridView* grid);

    MarkdownTableGridView* grid() const { return grid_; }

    bool canPerformFormatAction(EditorFormatAction action) const override;
    void performFormatAction(EditorFormatAction action) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // The edit menu ends with the active cell's Table menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<MarkdownTableGridView> grid_;
};

} // namespace vorn
