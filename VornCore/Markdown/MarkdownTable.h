#pragma once

// One GitHub-style pipe table as written in a note: a header row, a delimiter
// row carrying the column alignments, and body rows.
//
// The model keeps every character of its source: parsing and writing back a
// table without edits reproduces the source exactly, and an edit rewrites only
// the cells and lines it must. Columns are never padded to a common width.
//
// Offsets are UTF-16 units counted from the start of the table's first line;
// the line feed between two lines counts as one unit. All operations are pure;
// the edits return new tables.

#include "VornCore/Text/TextRange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>

namespace vorn {

enum class TableColumnAlignment { none, left, center, right };

inline constexpr TableColumnAlignment allTableColumnAlignments[] = {
    TableColumnAlignment::none, TableColumnAlignment::left, TableColumnAlignment::center,
    TableColumnAlignment::right};

// Row 0 is the header row; row r >= 1 is body row r (source line r + 1). The
// delimiter line has no row of its own.
struct TableCellPosition {
    qsizetype row = 0;
    qsizetype column = 0;

    friend bool operator==(const TableCellPosition&, const TableCellPosition&) = default;
};

std::ostream& operator<<(std::ostream& os, const TableCellPosition& p);

enum class TableNavigationMove { nextCell, previousCell, nextRow, up, down };

struct TableNavigationTarget {
    enum class Kind { cell, appendRow, exitAbove, exitBelow, stay };
    Kind kind = Kind::stay;
    // The cell for `cell`, the focus for `appendRow`; (0, 0) otherwise.
    TableCellPosition position;

    static TableNavigationTarget cell(TableCellPosition p) { return {Kind::cell, p}; }
    static TableNavigationTarget appendRow(TableCellPosition focus) { return {Kind::appendRow, focus}; }
    static TableNavigationTarget exitAbove() { return {Kind::exitAbove, {}}; }
    static TableNavigationTarget exitBelow() { return {Kind::exitBelow, {}}; }
    static TableNavigationTarget stay() { return {Kind::stay, {}}; }

    friend bool operator==(const TableNavigationTarget&, const TableNavigationTarget&) = default;
};

std::ostream& operator<<(std::ostream& os, const TableNavigationTarget& t);

struct TableEditAction {
    enum class Kind {
        align,
        insertRowAbove,
        insertRowBelow,
        insertColumnLeft,
        insertColumnRight,
        deleteRow,
        deleteColumn
    };
    Kind kind = Kind::insertRowBelow;
    TableColumnAlignment alignment = TableColumnAlignment::none; // `align` only

    static TableEditAction align(TableColumnAlignment a) { return {Kind::align, a}; }
    static TableEditAction insertRowAbove() { return {Kind::insertRowAbove}; }
    static TableEditAction insertRowBelow() { return {Kind::insertRowBelow}; }
    static TableEditAction insertColumnLeft() { return {Kind::insertColumnLeft}; }
    static TableEditAction insertColumnRight() { return {Kind::insertColumnRight}; }
    static TableEditAction deleteRow() { return {Kind::deleteRow}; }
    static TableEditAction deleteColumn() { return {Kind::deleteColumn}; }

    friend bool operator==(const TableEditAction& a, const TableEditAction& b) {
        return a.kind == b.kind && (a.kind != Kind::align || a.alignment == b.alignment);
    }
};

struct MarkdownTable {
    // One source line: lead + segments joined with "|" + trail.
    //   lead     leading spaces and tabs, then the leading pipe if any
    //   segments raw cell texts between unescaped pipes, spaces and escapes kept
    //   trail    empty, or the trailing pipe and the spaces and tabs after it
    struct Line {
        QString lead;
        QStringList segments;
        QString trail;

        QString sourceText() const;
        bool hasLeadingPipe() const { return lead.contains(u'|'); }
        friend bool operator==(const Line&, const Line&) = default;
    };

    // Index 0 the header, 1 the delimiter row, 2 and up the body rows.
    QList<Line> lines;
    // One per delimiter cell, always derived from lines[1].
    QList<TableColumnAlignment> alignments;

    MarkdownTable() = default;
    // Derives the alignments; needs at least 2 lines.
    explicit MarkdownTable(QList<Line> lines);

    static std::optional<MarkdownTable> parse(const QString& source);
    static QString newTableSource(qsizetype columns, const QStringList& header);
    static bool isDelimiterRow(const QString& line);
    static QString escapeCellContent(const QString& text);
    static QString unescapeCellContent(const QString& text);
    // Whether an edit of the writer-mode text may go ahead: it must not touch
    // a table partly, nor glue text onto a table's first or last line.
    static bool allowsWriterEdit(TextRange replacing, const QString& replacement, const QString& text,
                                 const QList<TextRange>& tableRanges);

    static Line splitLine(const QString& line);
    static bool isDelimiterCell(const QString& segment);
    static QString replacingContent(const QString& segment, const QString& content);
    static Line normalizingOuterPipes(Line line);

    QString source() const;
    qsizetype rowCount() const { return lines.size() - 1; }
    qsizetype bodyRowCount() const { return lines.size() - 2; }
    qsizetype columnCount() const { return lines.isEmpty() ? 0 : lines.first().segments.size(); }
    qsizetype lineStart(qsizetype lineIndex) const;

    QString cellText(TableCellPosition position) const;
    TableCellPosition cell(qsizetype utf16Offset) const;
    TextRange contentRange(TableCellPosition position) const;

    MarkdownTable settingCell(TableCellPosition position, const QString& text) const;
    MarkdownTable insertingRow(qsizetype bodyIndex) const;
    MarkdownTable insertingColumn(qsizetype column) const;
    std::optional<MarkdownTable> deletingRow(qsizetype row) const;
    std::optional<MarkdownTable> deletingColumn(qsizetype column) const;
    MarkdownTable settingAlignment(TableColumnAlignment alignment, qsizetype column) const;
    std::optional<std::pair<MarkdownTable, TableCellPosition>> applying(TableEditAction action,
                                                                        TableCellPosition position) const;
    TableNavigationTarget target(TableNavigationMove move, TableCellPosition from) const;

    friend bool operator==(const MarkdownTable&, const MarkdownTable&) = default;
};

std::ostream& operator<<(std::ostream& os, const MarkdownTable& table);

} // namespace vorn

template <>
struct std::hash<vorn::TableCellPosition> {
    size_t operator()(const vorn::TableCellPosition& p) const noexcept {
        return std::hash<qsizetype>{}(p.row) * 31u ^ std::hash<qsizetype>{}(p.column);
    }
};
