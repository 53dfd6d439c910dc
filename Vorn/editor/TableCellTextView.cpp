#include "Vorn/editor/TableCellTextView.h"

#include "Vorn/editor/MarkdownTableGridView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <memory>

namespace vorn {

TableCellTextView::TableCellTextView(MarkdownTableGridView* grid) : QTextEdit(grid), grid_(grid) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    // The grid keeps the cell's history; the platform's own would undo around it.
    setUndoRedoEnabled(false);
    setTabChangesFocus(false);
    document()->setDocumentMargin(0);
    setViewportMargins(9, 7, 9, 7);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(u"Table cell"_qs);
}

bool TableCellTextView::canPerformFormatAction(EditorFormatAction action) const {
    (void)action;
    return true;
}

void TableCellTextView::performFormatAction(EditorFormatAction action) {
    if (!grid_)
        return;
    switch (action) {
    case EditorFormatAction::toggleBoldface:
        grid_->toggleCellStyle(TableCellInlineStyle::bold);
        break;
    case EditorFormatAction::toggleItalics:
        grid_->toggleCellStyle(TableCellInlineStyle::italic);
        break;
    case EditorFormatAction::formatStrikethrough:
        grid_->toggleCellStyle(TableCellInlineStyle::strike);
        break;
    default:
        // Block and other inline formats have no meaning inside one cell.
        break;
    }
}

void TableCellTextView::keyPressEvent(QKeyEvent* event) {
    if (!grid_) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Tab:
        if (mods == Qt::NoModifier) {
            grid_->navigate(TableNavigationMove::nextCell);
            return;
        }
        break;
    case Qt::Key_Backtab:
        grid_->navigate(TableNavigationMove::previousCell);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods & Qt::AltModifier)
            grid_->insertParagraphBelow();
        else if (!(mods & Qt::ShiftModifier))
            grid_->navigate(TableNavigationMove::nextRow);
        // Shift-Return is swallowed: no line break reaches a cell.
        return;
    case Qt::Key_Up:
        if (mods == Qt::NoModifier) {
            grid_->navigate(TableNavigationMove::up);
            return;
        }
        break;
    case Qt::Key_Down:
        if (mods == Qt::NoModifier) {
            grid_->navigate(TableNavigationMove::down);
            return;
        }
        break;
    case Qt::Key_Escape:
        grid_->exitGrid();
        return;
    case Qt::Key_Z:
        if (mods == Qt::ControlModifier) {
            grid_->undoEdit();
            return;
        }
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            grid_->redoEdit();
            return;
        }
        break;
    default:
        break;
    }
    if (const EditorFormatShortcut* shortcut = EditorFormatShortcut::matching(event->keyCombination())) {
        performFormatAction(shortcut->action);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TableCellTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // A menu or another window taking the keys for a moment does not end the cell.
    if (grid_ && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        grid_->editorDidEndEditing();
}

void TableCellTextView::insertFromMimeData(const QMimeData* source) {
    // Plain text only: the grid turns line breaks into spaces.
    if (source && source->hasText())
        insertPlainText(source->text());
}

void TableCellTextView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    if (grid_)
        grid_->cellEditMenu(menu.get());
    menu->exec(event->globalPos());
    event->accept();
}

} // namespace vorn
