#include "Vorn/editor/MarkdownTableGridView.h"

#include "Vorn/editor/MarkdownTableGridViewDelegate.h"
#include "Vorn/editor/MarkdownTableMenu.h"
#include "Vorn/editor/StyledTextFormatAdapter.h"
#include "Vorn/editor/TableCellTextView.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/SelectionMap.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace vorn {

namespace table_grid_detail {

constexpr double labelInsetX = 10;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QList<QTextLayout::FormatRange> formatRanges(const StyledText& text) {
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : text.runs()) {
        QTextLayout::FormatRange f;
        f.start = int(run.range.location);
        f.length = int(run.range.length);
        f.format = StyledTextFormatAdapter::charFormat(run.attributes, EditorMode::source);
        formats.push_back(f);
    }
    return formats;
}

double naturalWidth(const StyledText& text, const QFont& font) {
    if (text.length() == 0)
        return 0;
    QTextLayout layout(text.string(), font);
    layout.setFormats(formatRanges(text));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    return line.isValid() ? std::ceil(line.naturalTextWidth()) : 0;
}

void setEditorText(QTextEdit& editor, const StyledText& text) {
    QTextDocument* document = editor.document();
    document->clear();
    QTextCursor cursor(document);
    for (const auto& run : text.runs())
        cursor.insertText(text.string().mid(run.range.location, run.range.length),
                          StyledTextFormatAdapter::charFormat(run.attributes, EditorMode::source));
}

} // namespace table_grid_detail

using namespace table_grid_detail;

MarkdownTableGridView::MarkdownTableGridView(MarkdownTable table, QWidget* parent)
    : QWidget(parent), table_(std::move(table)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(u"Table"_qs);
    editor_ = new TableCellTextView(this);
    editor_->hide();
    connect(editor_, &QTextEdit::textChanged, this, &MarkdownTableGridView::cellTextDidChange);
    refreshCellLabels();
}

MarkdownTableGridView::~MarkdownTableGridView() {
    // The editor reports nothing while the grid goes.
    activeCell_.reset();
    delegate = nullptr;
}

double MarkdownTableGridView::rowHeight() {
    return std::ceil(QFontMetricsF(MarkdownStyler::shared().bodyFont()).lineSpacing()) + 16;
}

QFont MarkdownTableGridView::cellFont(qsizetype row) const {
    QFont font = MarkdownStyler::shared().bodyFont();
    if (row == 0)
        font.setBold(true);
    return font;
}

Qt::Alignment MarkdownTableGridView::columnAlignment(qsizetype column) const {
    const auto alignment =
        column < table_.alignments.size() ? table_.alignments.at(column) : TableColumnAlignment::none;
    switch (alignment) {
    case TableColumnAlignment::center:
        return Qt::AlignHCenter;
    case TableColumnAlignment::right:
        return Qt::AlignRight;
    case TableColumnAlignment::none:
    case TableColumnAlignment::left:
        break;
    }
    return Qt::AlignLeft;
}

double MarkdownTableGridView::gridWidth() const {
    double sum = 0;
    for (double w : columnWidths_)
        sum += w;
    return sum + 1;
}

double MarkdownTableGridView::gridHeight() const {
    return double(table_.rowCount()) * rowHeight() + 1;
}

QRectF MarkdownTableGridView::cellRect(qsizetype row, qsizetype column) const {
    double x = 0;
    for (qsizetype c = 0; c < column && c < columnWidths_.size(); ++c)
        x += columnWidths_.at(c);
    const double width = column < columnWidths_.size() ? columnWidths_.at(column) : minimumColumnWidth;
    return {x, double(row) * rowHeight(), width, rowHeight()};
}

TableCellPosition MarkdownTableGridView::cellPosition(QPointF p) const {
    const qsizetype row = std::clamp<qsizetype>(qsizetype(std::floor(p.y() / rowHeight())), 0,
                                                std::max<qsizetype>(0, table_.rowCount() - 1));
    double right = 0;
    for (qsizetype c = 0; c < columnWidths_.size(); ++c) {
        right += columnWidths_.at(c);
        if (right > p.x())
            return {row, c};
    }
    return {row, std::max<qsizetype>(0, table_.columnCount() - 1)};
}

void MarkdownTableGridView::refreshCellLabels() {
    const MarkdownStyler& styler = MarkdownStyler::shared();
    cellLabels_.clear();
    for (qsizetype r = 0; r < table_.rowCount(); ++r) {
        QList<StyledText> row;
        for (qsizetype c = 0; c < table_.columnCount(); ++c)
            row.push_back(TableCellEditing::render(table_.cellText({r, c}), cellFont(r), styler.textColor()));
        cellLabels_.push_back(std::move(row));
    }
    recomputeColumnWidths();
}

void MarkdownTableGridView::recomputeColumnWidths() {
    QList<double> widths;
    for (qsizetype c = 0; c < table_.columnCount(); ++c) {
        double m = 0;
        for (qsizetype r = 0; r < cellLabels_.size(); ++r)
            if (c < cellLabels_.at(r).size())
                m = std::max(m, naturalWidth(cellLabels_.at(r).at(c), cellFont(r)));
        if (activeCell_ && activeCell_->column == c) {
            const StyledText shown = TableCellEditing::render(editorRaw_, cellFont(activeCell_->row),
                                                              MarkdownStyler::shared().textColor());
            m = std::max(m, naturalWidth(shown, cellFont(activeCell_->row)) + 2);
        }
        widths.push_back(std::min(std::max(m + 20, minimumColumnWidth), maximumColumnWidth));
    }
    columnWidths_ = widths;
    setScrollOffset(scrollOffset_);
    layoutEditor();
    QWidget::update();
}

void MarkdownTableGridView::update(const MarkdownTable& table, bool keepEditorText) {
    table_ = table;
    refreshCellLabels();
    if (activeCell_) {
        if (activeCell_->row < table_.rowCount() && activeCell_->column < table_.columnCount()) {
            if (!keepEditorText) {
                editorRaw_ = table_.cellText(*activeCell_);
                renderEditor(editorRaw_.size());
                recomputeColumnWidths();
            }
        } else {
            endEditing(true);
        }
    }
    QWidget::update();
}

void MarkdownTableGridView::applyTheme(const TableGridColors& colors) {
    colors_ = colors;
    QPalette p = editor_->palette();
    p.setColor(QPalette::Text, colors.text);
    p.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(p);
    QWidget::update();
}

// MARK: - Editing

void MarkdownTableGridView::beginEditing(qsizetype row, qsizetype column, std::optional<QPointF> gridPoint) {
    if (row < 0 || column < 0 || row >= table_.rowCount() || column >= table_.columnCount())
        return;
    activeCell_ = TableCellPosition{row, column};
    editorRaw_ = table_.cellText(*activeCell_);
    cellUndo_.clear();
    cellRedo_.clear();
    editor_->setFont(cellFont(row));
    editor_->setAlignment(columnAlignment(column));
    renderEditor(editorRaw_.size());
    editor_->show();
    recomputeColumnWidths();
    scrollCellIntoView(*activeCell_);
    if (gridPoint) {
        const QRectF frame = cellRect(row, column).adjusted(1, 1, -1, -1);
        const QPoint inViewport =
            (*gridPoint - frame.topLeft()).toPoint() - editor_->viewport()->geometry().topLeft();
        QTextCursor cursor = editor_->cursorForPosition(inViewport);
        editor_->setTextCursor(cursor);
    }
    if (!editor_->hasFocus())
        editor_->setFocus(Qt::OtherFocusReason);
    QWidget::update();
    if (delegate)
        delegate->tableGridDidFocusCell(*this, row, column);
}

void MarkdownTableGridView::endEditing(bool resignFirstResponder) {
    if (!activeCell_)
        return;
    activeCell_.reset();
    const bool hadFocus = editor_->hasFocus();
    editor_->hide();
    if (resignFirstResponder && hadFocus)
        editor_->clearFocus();
    recomputeColumnWidths();
    QWidget::update();
}

void MarkdownTableGridView::editorDidEndEditing() {
    if (!activeCell_)
        return;
    endEditing(false);
    if (delegate)
        delegate->tableGridDidEndEditing(*this);
}

void MarkdownTableGridView::renderEditor(qsizetype rawCaret) {
    if (!activeCell_)
        return;
    const QFont font = cellFont(activeCell_->row);
    const StyledText styled =
        TableCellEditing::render(editorRaw_, font, MarkdownStyler::shared().textColor());
    isRenderingEditor_ = true;
    setEditorText(*editor_, styled);
    editor_->setAlignment(columnAlignment(activeCell_->column));
    editor_->setCurrentFont(font);
    editorVisible_ = styled.string();
    const qsizetype visible = SelectionMap::visibleOffset(editorRaw_, editorVisible_, rawCaret);
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(int(std::min(visible, editorVisible_.size())));
    editor_->setTextCursor(cursor);
    isRenderingEditor_ = false;
}

qsizetype MarkdownTableGridView::currentRawCaret() const {
    const QTextCursor cursor = editor_->textCursor();
    return SelectionMap::rawOffset(editorRaw_, editorVisible_, std::min(cursor.position(), cursor.anchor()),
                                   false);
}

void MarkdownTableGridView::cellTextDidChange() {
    if (isRenderingEditor_ || !activeCell_ || !editor_->textCursor().block().layout() ||
        !editor_->textCursor().block().layout()->preeditAreaText().isEmpty())
        return;
    const QString old = editorVisible_;
    const QString now = editor_->toPlainText();
    if (now == old)
        return;
    qsizetype p = 0;
    while (p < old.size() && p < now.size() && old.at(p) == now.at(p))
        ++p;
    qsizetype s = 0;
    while (s < old.size() - p && s < now.size() - p &&
           old.at(old.size() - 1 - s) == now.at(now.size() - 1 - s))
        ++s;
    const TextRange range{p, old.size() - p - s};
    const QString replacement = now.mid(p, now.size() - p - s);
    const TableCellEditResult result =
        TableCellEditing::applyEdit(editorRaw_, editorVisible_, range, replacement);
    applyCellRaw(result.rawMarkdown, result.rawSelection.location, result.rawSelection.length, true);
}

void MarkdownTableGridView::applyCellRaw(const QString& raw, qsizetype rawCaret, qsizetype selectionLength,
                                         bool registerUndo) {
    if (!activeCell_ || raw == editorRaw_) {
        renderEditor(rawCaret);
        return;
    }
    if (registerUndo) {
        cellUndo_.push_back({editorRaw_, currentRawCaret()});
        cellRedo_.clear();
    }
    editorRaw_ = raw;
    renderEditor(rawCaret);
    if (selectionLength > 0) {
        const qsizetype from = SelectionMap::visibleOffset(editorRaw_, editorVisible_, rawCaret);
        const qsizetype to =
            SelectionMap::visibleOffset(editorRaw_, editorVisible_, rawCaret + selectionLength);
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(int(from));
        cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        isRenderingEditor_ = true;
        editor_->setTextCursor(cursor);
        isRenderingEditor_ = false;
    }
    recomputeColumnWidths();
    if (delegate)
        delegate->tableGridDidEditCell(*this, activeCell_->row, activeCell_->column, editorRaw_);
}

void MarkdownTableGridView::undoEdit() {
    if (cellUndo_.isEmpty()) {
        if (delegate)
            delegate->undoCommand();
        return;
    }
    const CellUndoStep step = cellUndo_.takeLast();
    cellRedo_.push_back({editorRaw_, currentRawCaret()});
    applyCellRaw(step.raw, step.caret, 0, false);
}

void MarkdownTableGridView::redoEdit() {
    if (cellRedo_.isEmpty()) {
        if (delegate)
            delegate->redoCommand();
        return;
    }
    const CellUndoStep step = cellRedo_.takeLast();
    cellUndo_.push_back({editorRaw_, currentRawCaret()});
    applyCellRaw(step.raw, step.caret, 0, false);
}

void MarkdownTableGridView::toggleCellStyle(TableCellInlineStyle style) {
    if (!activeCell_)
        return;
    const QTextCursor cursor = editor_->textCursor();
    const qsizetype start = std::min(cursor.position(), cursor.anchor());
    const TextRange selection{start, std::abs(cursor.position() - cursor.anchor())};
    const TableCellEditResult result = TableCellEditing::toggle(style, editorRaw_, editorVisible_, selection);
    applyCellRaw(result.rawMarkdown, result.rawSelection.location, result.rawSelection.length, true);
}

void MarkdownTableGridView::navigate(TableNavigationMove move) {
    if (!activeCell_ || !delegate)
        return;
    const TableCellPosition from{std::clamp<qsizetype>(activeCell_->row, 0, table_.rowCount() - 1),
                                 std::clamp<qsizetype>(activeCell_->column, 0, table_.columnCount() - 1)};
    const TableNavigationTarget target = table_.target(move, from);
    switch (target.kind) {
    case TableNavigationTarget::Kind::cell:
        beginEditing(target.position.row, target.position.column);
        break;
    case TableNavigationTarget::Kind::appendRow:
        delegate->performStructuralEdit(BlockEdit::appendTableRow(target.position.column),
                                        BlockAddress::table(ordinal));
        break;
    case TableNavigationTarget::Kind::exitAbove:
        delegate->exitTableGrid(*this, false, true);
        break;
    case TableNavigationTarget::Kind::exitBelow:
        delegate->exitTableGrid(*this, true, true);
        break;
    case TableNavigationTarget::Kind::stay:
        break;
    }
}

void MarkdownTableGridView::insertParagraphBelow() {
    if (delegate)
        delegate->performStructuralEdit(BlockEdit::insertParagraph(InsertPosition::below),
                                        BlockAddress::table(ordinal));
}

void MarkdownTableGridView::exitGrid() {
    if (delegate)
        delegate->exitTableGrid(*this, true, false);
}

// MARK: - Layout and drawing

void MarkdownTableGridView::setScrollOffset(double offset) {
    const double maximum = std::max(0.0, gridWidth() - double(width()));
    scrollOffset_ = std::clamp(offset, 0.0, maximum);
    layoutEditor();
}

void MarkdownTableGridView::scrollCellIntoView(TableCellPosition cell) {
    const QRectF rect = cellRect(cell.row, cell.column).adjusted(-8, 0, 8, 0);
    double offset = scrollOffset_;
    if (rect.left() < offset)
        offset = rect.left();
    else if (rect.right() > offset + width())
        offset = rect.right() - width();
    setScrollOffset(offset);
}

void MarkdownTableGridView::layoutEditor() {
    if (!activeCell_ || !editor_)
        return;
    const QRectF frame =
        cellRect(activeCell_->row, activeCell_->column).adjusted(1, 1, -1, -1).translated(gridOrigin());
    editor_->setGeometry(frame.toAlignedRect());
}

void MarkdownTableGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setScrollOffset(scrollOffset_);
}

void MarkdownTableGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF p = event->position() - gridOrigin();
    const TableCellPosition cell = cellPosition(p);
    beginEditing(cell.row, cell.column, p);
    event->accept();
}

QMenu* MarkdownTableGridView::tableMenu(qsizetype row, qsizetype column, QWidget* parent) {
    QPointer<MarkdownTableGridView> self(this);
    return MarkdownTableMenu::tableMenu(
        table_, row, column,
        [self, row, column](TableEditAction action) {
            if (self)
                self->performTableEdit(action, row, column);
        },
        parent);
}

void MarkdownTableGridView::performTableEdit(TableEditAction action, qsizetype row, qsizetype column) {
    if (delegate)
        delegate->performStructuralEdit(BlockEdit::editTable(action, {row, column}),
                                        BlockAddress::table(ordinal));
}

QMenu* MarkdownTableGridView::cellEditMenu(QMenu* suggested) {
    if (!activeCell_)
        return suggested;
    suggested->addSeparator();
    suggested->addMenu(tableMenu(activeCell_->row, activeCell_->column, suggested));
    return suggested;
}

void MarkdownTableGridView::contextMenuEvent(QContextMenuEvent* event) {
    const TableCellPosition cell = cellPosition(QPointF(event->pos()) - gridOrigin());
    std::unique_ptr<QMenu> menu(tableMenu(cell.row, cell.column, nullptr));
    menu->exec(event->globalPos());
    event->accept();
}

void MarkdownTableGridView::wheelEvent(QWheelEvent* event) {
    const int dx = event->angleDelta().x();
    if (dx == 0 || gridWidth() <= width()) {
        event->ignore();
        return;
    }
    setScrollOffset(scrollOffset_ - dx / 2.0);
    QWidget::update();
    event->accept();
}

void MarkdownTableGridView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(gridOrigin());
    const double rowH = rowHeight();
    const QRectF frame(0.5, 0.5, gridWidth() - 1, gridHeight() - 1);
    QPainterPath outline;
    outline.addRoundedRect(frame, 12, 12);
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(QRectF(0, 0, gridWidth(), rowH), withAlpha(colors_.muted, 0.08));
    painter.setPen(QPen(withAlpha(colors_.muted, 0.25), 1));
    for (qsizetype r = 1; r < table_.rowCount(); ++r) {
        const double y = double(r) * rowH + 0.5;
        painter.drawLine(QPointF(0, y), QPointF(gridWidth(), y));
    }
    double x = 0;
    for (qsizetype c = 0; c + 1 < columnWidths_.size(); ++c) {
        x += columnWidths_.at(c);
        painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, gridHeight()));
    }
    painter.restore();
    painter.setPen(QPen(withAlpha(colors_.muted, 0.35), 1));
    painter.drawPath(outline);

    const MarkdownStyler& styler = MarkdownStyler::shared();
    for (qsizetype r = 0; r < cellLabels_.size(); ++r) {
        for (qsizetype c = 0; c < cellLabels_.at(r).size(); ++c) {
            const QRectF cell = cellRect(r, c);
            if (activeCell_ && *activeCell_ == TableCellPosition{r, c}) {
                const QRectF box = cell.adjusted(1, 1, -1, -1);
                QPainterPath editorOutline;
                editorOutline.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
                painter.fillPath(editorOutline, withAlpha(colors_.accent, 0.06));
                painter.setPen(QPen(withAlpha(colors_.accent, 0.6), 1.5));
                painter.drawPath(editorOutline);
                continue;
            }
            const QRectF label = cell.adjusted(labelInsetX, 8, -labelInsetX, -8);
            const QFont font = cellFont(r);
            StyledText shown = cellLabels_.at(r).at(c);
            QColor pen = colors_.text;
            if (r == 0 && shown.length() == 0) {
                shown = StyledText(u"Header"_qs);
                pen = withAlpha(styler.textColor(), 0.3);
            }
            QTextLayout layout(shown.string(), font);
            layout.setFormats(formatRanges(shown));
            layout.beginLayout();
            QTextLine line = layout.createLine();
            if (line.isValid())
                line.setLineWidth(1e6);
            layout.endLayout();
            if (!line.isValid())
                continue;
            const double textWidth = line.naturalTextWidth();
            painter.save();
            painter.setClipRect(label);
            painter.setPen(pen);
            if (textWidth > label.width()) {
                // Too wide for the widest column: the plain text, cut with an ellipsis.
                painter.setFont(font);
                const QString elided =
                    QFontMetricsF(font).elidedText(shown.string(), Qt::ElideRight, label.width());
                painter.drawText(label, int(columnAlignment(c) | Qt::AlignVCenter), elided);
            } else {
                double left = label.left();
                const Qt::Alignment alignment = columnAlignment(c);
                if (alignment == Qt::AlignHCenter)
                    left = label.center().x() - textWidth / 2;
                else if (alignment == Qt::AlignRight)
                    left = label.right() - textWidth;
                layout.draw(&painter, QPointF(left, label.center().y() - line.height() / 2));
            }
            painter.restore();
        }
    }
}

} // namespace vorn
