// The coordinator's side of the table grids: the active cell, writing a
// changed cell into the text storage and the document, one undo step per cell
// edit, and focus moving between the text and the grids.

#include "Vorn/editor/MarkdownTableGridView.h"
#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/VornEditorCoordinator.h"
#include "VornCore/Markdown/BlockDocument.h"
#include "VornCore/Markdown/MarkdownSerializer.h"

namespace vorn {

std::optional<std::pair<qsizetype, TableCellPosition>> VornEditorCoordinator::handleActiveTableCell() const {
    if (!activeTableCell_)
        return std::nullopt;
    return std::pair{activeTableCell_->ordinal, activeTableCell_->cell};
}

void VornEditorCoordinator::focusTableCell(qsizetype ordinal, qsizetype row, qsizetype column) {
    if (!textView_ || ordinal < 0 || ordinal >= textView_->tableGrids().size())
        return;
    textView_->tableGrids().at(ordinal)->beginEditing(row, column);
}

void VornEditorCoordinator::commitTableEditBaseline() {
    if (tableCellEditBaseline_ && tableCellEditBaseline_->rawMarkdown != document_.rawMarkdown())
        session_.registerStructuralEdit(*tableCellEditBaseline_, tableEditCarriesTextRun_);
    tableCellEditBaseline_.reset();
    tableEditCarriesTextRun_ = false;
}

void VornEditorCoordinator::syncTableFocus(bool leaveIfOutside, bool enterAtCaret) {
    if (!textView_ || effectiveMode() != EditorMode::writer)
        return;
    if (enterAtCaret) {
        if (const auto cell = tableCellAtTextOffset(textView_->selectedRange().location)) {
            focusTableCell(cell->first, cell->second.row, cell->second.column);
            return;
        }
    }
    if (!leaveIfOutside)
        return;
    activeTableCell_.reset();
    for (MarkdownTableGridView* grid : textView_->tableGrids())
        grid->endEditing(true);
    textView_->setFocus(Qt::OtherFocusReason);
}

std::optional<std::pair<qsizetype, TableCellPosition>>
VornEditorCoordinator::tableCellAtTextOffset(qsizetype offset) const {
    if (!textView_ || textView_->tableGrids().isEmpty())
        return std::nullopt;
    const auto tables = textView_->tableRanges();
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const auto& [range, table] = tables.at(i);
        if (range.location <= offset && offset <= range.end())
            return std::pair{i, table.cell(offset - range.location)};
    }
    return std::nullopt;
}

std::optional<qsizetype> VornEditorCoordinator::rawCaretOffset(qsizetype ordinal, TableCellPosition cell) {
    const auto block = document_.block(BlockAddress::table(ordinal));
    if (!block)
        return std::nullopt;
    const auto table = document_.table(BlockAddress::table(ordinal));
    if (!table)
        return std::nullopt;
    const TextRange content = table->table.contentRange(cell);
    return block->rawRange.location + content.location + content.length;
}

std::optional<TextRange> VornEditorCoordinator::rawRangeOfTable(qsizetype ordinal, const QString& source) {
    const QString& raw = document_.rawMarkdown();
    QList<TextRange> tables;
    for (const DocumentBlock& block : document_.blocks())
        if (block.kind.kind == BlockKind::Case::table)
            tables.push_back(block.rawRange);
    auto holds = [&](TextRange range) {
        return range.end() <= raw.size() && QStringView(raw).mid(range.location, range.length) == source;
    };
    if (ordinal >= 0 && ordinal < tables.size() && holds(tables.at(ordinal)))
        return tables.at(ordinal);
    for (const TextRange& range : tables)
        if (holds(range))
            return range;
    return std::nullopt;
}

void VornEditorCoordinator::applyTableSource(TextRange range, qsizetype ordinal, const QString& source) {
    MarkdownTextView& view = *textView_;
    const QString old = view.textStorage().string().mid(range.location, range.length);
    const std::optional<TextRange> rawRange =
        writerBufferDirty_ ? std::nullopt : rawRangeOfTable(ordinal, old);
    const AttributeDictionary attributes = view.textStorage().styledText().attributes(range.location);
    const bool restoring = isRestoringDocument_;
    isRestoringDocument_ = true;
    view.replaceCharactersOutsideHistory(range, StyledText(source, attributes));
    isRestoringDocument_ = restoring;
    QString raw;
    if (!rawRange) {
        writerBufferDirty_ = true;
        raw = MarkdownSerializer::serialize(view.textStorage().styledText());
    } else {
        raw = document_.rawMarkdown();
        raw.replace(rawRange->location, rawRange->length, source);
    }
    document_.replaceRawMarkdown(raw);
    view.refreshTableGrids();
    refreshGutterAndHandles();
}

// MARK: - Grid delegate

void VornEditorCoordinator::tableGridDidFocusCell(MarkdownTableGridView& grid, qsizetype row,
                                                  qsizetype column) {
    const ActiveTableCell cell{grid.ordinal, {row, column}};
    if (activeTableCell_ != cell)
        commitTableEditBaseline();
    if (textView_ && !activeTableCell_)
        syncDocumentFromText(effectiveMode());
    activeTableCell_ = cell;
    refreshGutterAndHandles();
}

void VornEditorCoordinator::tableGridDidEditCell(MarkdownTableGridView& grid, qsizetype row, qsizetype column,
                                                 const QString& raw) {
    if (!textView_)
        return;
    const qsizetype k = grid.ordinal;
    const auto tables = textView_->tableRanges();
    if (k < 0 || k >= tables.size())
        return;
    const auto& [range, old] = tables.at(k);
    const MarkdownTable updated = old.settingCell({row, column}, raw);
    if (updated.source() == old.source())
        return;
    activeTableCell_ = ActiveTableCell{k, {row, column}};
    if (!tableCellEditBaseline_) {
        syncDocumentFromText(EditorMode::writer);
        tableCellEditBaseline_ = EditorStructuralSnapshot{document_.rawMarkdown(),
                                                          {rawCaretOffset(k, {row, column}).value_or(0), 0}};
    }
    if (textView_->undoStack().canUndo()) {
        tableEditCarriesTextRun_ = true;
        textView_->undoStack().removeAllActions();
    }
    applyTableSource(range, k, updated.source());
    grid.update(updated, true);
    scheduleNodeUpdate();
    scheduleLinkBindingRefresh();
}

void VornEditorCoordinator::tableGridDidEndEditing(MarkdownTableGridView& grid) {
    if (!activeTableCell_ || activeTableCell_->ordinal != grid.ordinal)
        return;
    commitTableEditBaseline();
    activeTableCell_.reset();
    flushPendingEdits();
    refreshGutterAndHandles();
}

void VornEditorCoordinator::exitTableGrid(MarkdownTableGridView& grid, bool forward, bool allowInsert) {
    if (!textView_)
        return;
    const qsizetype k = grid.ordinal;
    const auto& ranges = textView_->tableGridRanges();
    if (k < 0 || k >= ranges.size())
        return;
    const TextRange range = ranges.at(k);
    const qsizetype length = textView_->textStorage().length();
    std::optional<qsizetype> target;
    if (forward && range.end() < length)
        target = range.end() + 1;
    else if (!forward && range.location > 0)
        target = range.location - 1;
    if (target) {
        commitTableEditBaseline();
        activeTableCell_.reset();
        grid.endEditing(true);
        const bool restoring = isRestoringDocument_;
        isRestoringDocument_ = true;
        textView_->setFocus(Qt::OtherFocusReason);
        textView_->setSelectedRange({std::min(*target, length), 0});
        isRestoringDocument_ = restoring;
        refreshGutterAndHandles();
        return;
    }
    if (allowInsert)
        performStructuralEdit(
            BlockEdit::insertParagraph(forward ? InsertPosition::below : InsertPosition::above),
            BlockAddress::table(k));
    else
        grid.endEditing(true);
}

bool VornEditorCoordinator::undoCommand() {
    if (!textView_)
        return false;
    commitTableEditBaseline();
    const bool textCanUndo = textView_->undoStack().canUndo();
    const bool any = textCanUndo || session_.undoTarget(textCanUndo).has_value();
    textView_->performUndo();
    return any;
}

bool VornEditorCoordinator::redoCommand() {
    if (!textView_)
        return false;
    commitTableEditBaseline();
    const bool textCanRedo = textView_->undoStack().canRedo();
    const bool any = textCanRedo || session_.redoTarget(textCanRedo).has_value();
    textView_->performRedo();
    return any;
}

} // namespace vorn
