#pragma once

// The grid drawn over a table's collapsed source in writer mode: rounded,
// bordered cells with a tinted header row, each cell's inline Markdown shown
// on one line. A click on a cell opens the grid's one cell editor
// (TableCellTextView) exactly over it; the grid keeps the cell's raw
// Markdown, carries every change of the editor's visible text over to it and
// reports the whole new raw cell to its delegate, which writes it into the
// note. The grid itself never changes the note text.
//
// Geometry, in points: every row is ceil(body line height) + 16 tall; a
// column is as wide as its widest cell text + 20, within 72 and 320 (the
// active cell's editor text counts too); the grid sits 8 below the view's
// top and scrolls sideways when it is wider than the view. It covers the
// space the table's first line reserves (StyledTextFormatAdapter::
// tableGridHeight).
//
// Owned by the text view's viewport, which matches grids to tables by their
// position (`ordinal`) and hands them new table values. The delegate is not
// owned. GUI thread only.

#include "VornCore/Markdown/MarkdownTable.h"
#include "VornCore/Markdown/TableCellEditing.h"
#include "VornCore/Text/StyledText.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QMenu;

namespace vorn {

class MarkdownTableGridViewDelegate;
class TableCellTextView;

struct TableGridColors {
    QColor text = QColor(30, 30, 30);
    QColor muted = QColor(128, 128, 128);
    QColor accent = QColor(0, 122, 255);
    friend bool operator==(const TableGridColors&, const TableGridColors&) = default;
};

class MarkdownTableGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr double gridTop = 8;
    static constexpr double minimumColumnWidth = 72;
    static constexpr double maximumColumnWidth = 320;

    MarkdownTableGridView(MarkdownTable table, QWidget* parent);
    ~MarkdownTableGridView() override;

    MarkdownTableGridViewDelegate* delegate = nullptr;
    int ordinal = 0;

    const MarkdownTable& table() const { return table_; }
    using QWidget::update;
    // A new table value for the same grid. With keepEditorText the open
    // editor keeps its text, caret and history (the owner applied its edit).
    void update(const MarkdownTable& table, bool keepEditorText);

    // Opens the editor on a cell; the caret goes to the text position closest
    // to `gridPoint` (grid coordinates), else to the end of the cell. A cell
    // outside the table is ignored.
    void beginEditing(qsizetype row, qsizetype column, std::optional<QPointF> gridPoint = std::nullopt);
    // Closes the editor, if a cell is open; the delegate hears nothing.
    void endEditing(bool resignFirstResponder);
    const std::optional<TableCellPosition>& activeCell() const { return activeCell_; }
    TableCellTextView& editor() { return *editor_; }
    const QString& editorRaw() const { return editorRaw_; }

    void applyTheme(const TableGridColors& colors);
    const TableGridColors& colors() const { return colors_; }

    static double rowHeight();
    const QList<double>& columnWidths() const { return columnWidths_; }
    void recomputeColumnWidths();
    double gridWidth() const;
    double gridHeight() const;
    // Where the grid's (0, 0) lies in this view.
    QPointF gridOrigin() const { return {-scrollOffset_, gridTop}; }
    double scrollOffset() const { return scrollOffset_; }
    // The cell rectangle of a row and column, in grid coordinates.
    QRectF cellRect(qsizetype row, qsizetype column) const;
    // The cell under a grid point; outside every cell the nearest row and the last column.
    TableCellPosition cellPosition(QPointF gridPoint) const;

    // The Table menu of a cell (its actions go to the delegate as table
    // edits); the grid's context menu is the one of the cell under the pointer.
    QMenu* tableMenu(qsizetype row, qsizetype column, QWidget* parent);
    void performTableEdit(TableEditAction action, qsizetype row, qsizetype column);
    // The cell editor's edit menu: the platform's items, then the active cell's Table menu.
    QMenu* cellEditMenu(QMenu* suggested);

    // The cell editor's commands.
    void navigate(TableNavigationMove move);
    void insertParagraphBelow();
    void exitGrid();
    void toggleCellStyle(TableCellInlineStyle style);
    void undoEdit();
    void redoEdit();
    bool canUndoCellEdit() const { return !cellUndo_.isEmpty(); }
    void cellTextDidChange();
    void editorDidEndEditing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct CellUndoStep {
        QString raw;
        qsizetype caret = 0;
    };

    QFont cellFont(qsizetype row) const;
    Qt::Alignment columnAlignment(qsizetype column) const;
    void refreshCellLabels();
    void renderEditor(qsizetype rawCaret);
    void applyCellRaw(const QString& raw, qsizetype rawCaret, qsizetype selectionLength, bool registerUndo);
    qsizetype currentRawCaret() const;
    void layoutEditor();
    void setScrollOffset(double offset);
    void scrollCellIntoView(TableCellPosition cell);

    MarkdownTable table_;
    std::optional<TableCellPosition> activeCell_;
    // One rendered label per cell, row by row.
    QList<QList<StyledText>> cellLabels_;
    QList<double> columnWidths_;
    TableCellTextView* editor_ = nullptr;
    QString editorRaw_;
    QString editorVisible_;
    bool isRenderingEditor_ = false;
    QList<CellUndoStep> cellUndo_;
    QList<CellUndoStep> cellRedo_;
    TableGridColors colors_;
    double scrollOffset_ = 0;
};

} // namespace vorn
