#pragma once

// The grid drawn over a table's collapsed source in writer mode: a bordered
// grid of the table's cells, the header row tinted, each cell's inline
// Markdown rendered. It covers the space the table's first line reserves
// (StyledTextFormatAdapter::tableGridHeight). Owned by the text view's
// viewport; matched to tables by position (`ordinal`). GUI thread only.

#include "VornCore/Markdown/MarkdownTable.h"

#include <QWidget>

namespace vorn {

class MarkdownTableGridView : public QWidget {
    Q_OBJECT
public:
    MarkdownTableGridView(MarkdownTable table, QWidget* parent);

    const MarkdownTable& table() const { return table_; }
    using QWidget::update;
    // A new table value for the same grid.
    void update(const MarkdownTable& table, bool keepEditorText);
    // Closes a cell editor, if one is open.
    void endEditing(bool resignFirstResponder);

    int ordinal = 0;
    QColor mutedColor = QColor(128, 128, 128);
    QColor textColor = QColor(30, 30, 30);

    // The cell rectangle of a row and column, in the grid's coordinates.
    QRectF cellRect(qsizetype row, qsizetype column) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MarkdownTable table_;
};

} // namespace vorn
