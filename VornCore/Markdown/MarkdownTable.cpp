#include "VornCore/Markdown/MarkdownTable.h"

#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Text/TextTrimming.h"

#include <algorithm>

namespace vorn {

namespace {

bool isSpaceOrTabUnit(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isBlankSpacesAndTabs(const QString& s) {
    return std::all_of(s.begin(), s.end(), isSpaceOrTabUnit);
}

QString trimmed(const QString& s) {
    return text::trimmingSpacesAndTabs(s);
}

qsizetype leadingSpaceTabRun(const QString& s) {
    qsizetype n = 0;
    while (n < s.size() && isSpaceOrTabUnit(s[n]))
        ++n;
    return n;
}

qsizetype trailingSpaceTabRun(const QString& s) {
    qsizetype n = 0;
    while (n < s.size() && isSpaceOrTabUnit(s[s.size() - 1 - n]))
        ++n;
    return n;
}

qsizetype clampIndex(qsizetype v, qsizetype count) {
    return std::clamp<qsizetype>(v, 0, std::max<qsizetype>(count - 1, 0));
}

// Gives a line without a trailing pipe one, with a space before it.
void closeWithTrailingPipe(MarkdownTable::Line& line) {
    if (!line.trail.isEmpty())
        return;
    if (line.segments.isEmpty())
        line.segments.append(QString());
    QString& last = line.segments.last();
    if (last.isEmpty() || !isSpaceOrTabUnit(last.back()))
        last.append(u' ');
    line.trail = QStringLiteral("|");
}

} // namespace

QString MarkdownTable::Line::sourceText() const {
    return lead + segments.join(u'|') + trail;
}

MarkdownTable::MarkdownTable(QList<Line> ls) : lines(std::move(ls)) {
    Q_ASSERT(lines.size() >= 2);
    if (lines.size() < 2)
        return;
    for (const QString& seg : lines[1].segments) {
        const QString t = trimmed(seg);
        const bool starts = t.startsWith(u':');
        const bool ends = t.endsWith(u':');
        alignments.append(starts && ends ? TableColumnAlignment::center
                          : starts       ? TableColumnAlignment::left
                          : ends         ? TableColumnAlignment::right
                                         : TableColumnAlignment::none);
    }
}

MarkdownTable::Line MarkdownTable::splitLine(const QString& text) {
    // Splitting works on user-perceived characters: a pipe followed by a
    // combining mark is not a pipe.
    const QList<qsizetype> b = TextGraphemes::boundaries(text);
    const qsizetype count = b.size() - 1;
    auto ch = [&](qsizetype g) { return QStringView(text).mid(b[g], b[g + 1] - b[g]); };
    auto is = [&](qsizetype g, char16_t c) {
        const QStringView v = ch(g);
        return v.size() == 1 && v[0] == c;
    };

    qsizetype g = 0;
    while (g < count && (is(g, u' ') || is(g, u'\t')))
        ++g;
    if (g < count && is(g, u'|'))
        ++g;
    const qsizetype contentStart = g;

    QList<qsizetype> separators;
    for (qsizetype k = g; k < count;) {
        if (is(k, u'\\')) {
            k += 2;
        } else {
            if (is(k, u'|'))
                separators.append(k);
            ++k;
        }
    }

    qsizetype lastSolid = count - 1;
    while (lastSolid >= 0 && (is(lastSolid, u' ') || is(lastSolid, u'\t')))
        --lastSolid;

    Line line;
    line.lead = text.left(b[contentStart]);
    qsizetype segmentsEnd = text.size();
    if (!separators.isEmpty() && separators.last() == lastSolid) {
        segmentsEnd = b[lastSolid];
        line.trail = text.mid(segmentsEnd);
        separators.removeLast();
    }
    qsizetype start = b[contentStart];
    for (qsizetype sep : separators) {
        line.segments.append(text.mid(start, b[sep] - start));
        start = b[sep] + 1;
    }
    line.segments.append(text.mid(start, std::max<qsizetype>(segmentsEnd - start, 0)));
    return line;
}

bool MarkdownTable::isDelimiterCell(const QString& segment) {
    QString t = trimmed(segment);
    if (t.startsWith(u':'))
        t.remove(0, 1);
    if (t.endsWith(u':'))
        t.chop(1);
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'-'; });
}

bool MarkdownTable::isDelimiterRow(const QString& text) {
    if (!text.contains(u'|'))
        return false;
    const Line line = splitLine(text);
    if (!line.hasLeadingPipe() && line.trail.isEmpty() && line.segments.size() < 2)
        return false;
    return std::all_of(line.segments.begin(), line.segments.end(), isDelimiterCell);
}

std::optional<MarkdownTable> MarkdownTable::parse(const QString& source) {
    const QStringList texts = source.split(u'\n');
    if (texts.size() < 2)
        return std::nullopt;
    QList<Line> ls;
    ls.reserve(texts.size());
    for (const QString& t : texts)
        ls.append(splitLine(t));
    const Line& header = ls[0];
    if (!header.hasLeadingPipe() && header.trail.isEmpty() && header.segments.size() < 2)
        return std::nullopt;
    const Line& delimiter = ls[1];
    if (delimiter.segments.size() != header.segments.size())
        return std::nullopt;
    if (!std::all_of(delimiter.segments.begin(), delimiter.segments.end(), isDelimiterCell))
        return std::nullopt;
    return MarkdownTable(std::move(ls));
}

QString MarkdownTable::source() const {
    QStringList out;
    out.reserve(lines.size());
    for (const Line& l : lines)
        out.append(l.sourceText());
    return out.join(u'\n');
}

qsizetype MarkdownTable::lineStart(qsizetype lineIndex) const {
    qsizetype offset = 0;
    for (qsizetype i = 0; i < std::min(lineIndex, lines.size()); ++i)
        offset += lines[i].sourceText().size() + 1;
    return offset;
}

QString MarkdownTable::unescapeCellContent(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\\|"), QStringLiteral("|"));
    return out;
}

QString MarkdownTable::escapeCellContent(const QString& text) {
    // Cells are read by user-perceived characters, as splitLine reads them.
    const QList<qsizetype> b = TextGraphemes::boundaries(text);
    QString out;
    out.reserve(text.size() + 4);
    qsizetype backslashes = 0;
    for (qsizetype g = 0; g + 1 < b.size(); ++g) {
        const QStringView c = QStringView(text).mid(b[g], b[g + 1] - b[g]);
        if (c == u"\\") {
            out.append(c);
            ++backslashes;
            continue;
        }
        if (c == u"|")
            out.append(backslashes % 2 == 1 ? QStringLiteral("|") : QStringLiteral("\\|"));
        else if (c == u"\n" || c == u"\r" || c == u"\r\n")
            out.append(u' ');
        else
            out.append(c);
        backslashes = 0;
    }
    return trimmed(out);
}

QString MarkdownTable::cellText(TableCellPosition p) const {
    if (p.row < 0 || p.row >= rowCount())
        return {};
    const Line& line = lines[p.row == 0 ? 0 : p.row + 1];
    if (p.column < 0 || p.column >= line.segments.size())
        return {};
    return unescapeCellContent(trimmed(line.segments[p.column]));
}

TableCellPosition MarkdownTable::cell(qsizetype offset) const {
    if (lines.isEmpty())
        return {};
    qsizetype lineIndex = 0;
    qsizetype start = 0;
    for (qsizetype i = 0, s = 0; i < lines.size(); ++i) {
        if (s > offset)
            break;
        lineIndex = i;
        start = s;
        s += lines[i].sourceText().size() + 1;
    }
    const Line& line = lines[lineIndex];
    qsizetype column = std::max<qsizetype>(line.segments.size() - 1, 0);
    qsizetype pos = start + line.lead.size();
    for (qsizetype j = 0; j < line.segments.size(); ++j) {
        const qsizetype end = pos + line.segments[j].size();
        if (end >= offset) {
            column = j;
            break;
        }
        pos = end + 1;
    }
    return {lineIndex <= 1 ? 0 : lineIndex - 1, clampIndex(column, columnCount())};
}

TextRange MarkdownTable::contentRange(TableCellPosition p) const {
    if (lines.size() < 2)
        return {0, 0};
    const qsizetype row = clampIndex(p.row, rowCount());
    const qsizetype lineIndex = row == 0 ? 0 : row + 1;
    const Line& line = lines[lineIndex];
    qsizetype offset = lineStart(lineIndex) + line.lead.size();
    if (line.segments.isEmpty())
        return {offset, 0};
    const qsizetype c = clampIndex(p.column, line.segments.size());
    for (qsizetype j = 0; j < c; ++j)
        offset += line.segments[j].size() + 1;
    const QString& seg = line.segments[c];
    offset += leadingSpaceTabRun(seg);
    const qsizetype contentLength = trimmed(seg).size();
    if (p.column < line.segments.size())
        return {offset, contentLength};
    return {offset + contentLength, 0};
}

QString MarkdownTable::replacingContent(const QString& segment, const QString& content) {
    if (!trimmed(segment).isEmpty()) {
        const qsizetype lead = leadingSpaceTabRun(segment);
        const qsizetype trail = std::min(trailingSpaceTabRun(segment), segment.size() - lead);
        return segment.left(lead) + content + segment.right(trail);
    }
    if (content.isEmpty())
        return segment;
    return u' ' + content + u' ';
}

MarkdownTable::Line MarkdownTable::normalizingOuterPipes(Line line) {
    const qsizetype n = line.segments.size();
    if (!line.hasLeadingPipe() && (n == 1 || (n > 0 && isBlankSpacesAndTabs(line.segments.first()))))
        line.lead.append(u'|');
    if (line.trail.isEmpty() && (n == 1 || (n > 0 && isBlankSpacesAndTabs(line.segments.last()))))
        line.trail = QStringLiteral("|");
    return line;
}

MarkdownTable MarkdownTable::settingCell(TableCellPosition p, const QString& text) const {
    if (p.row < 0 || p.row >= rowCount() || p.column < 0 || p.column >= columnCount())
        return *this;
    const QString escaped = escapeCellContent(text);
    QList<Line> ls = lines;
    Line& line = ls[p.row == 0 ? 0 : p.row + 1];
    if (p.column < line.segments.size()) {
        line.segments[p.column] = replacingContent(line.segments[p.column], escaped);
    } else {
        if (escaped.isEmpty())
            return *this;
        closeWithTrailingPipe(line);
        while (line.segments.size() < p.column)
            line.segments.append(QStringLiteral("  "));
        line.segments.append(u' ' + escaped + u' ');
    }
    line = normalizingOuterPipes(line);
    return MarkdownTable(std::move(ls));
}

MarkdownTable MarkdownTable::insertingRow(qsizetype bodyIndex) const {
    const qsizetype index = std::clamp<qsizetype>(bodyIndex, 0, std::max<qsizetype>(bodyRowCount(), 0));
    Line row;
    const QString& headerLead = lines.isEmpty() ? QString() : lines[0].lead;
    row.lead = headerLead.left(leadingSpaceTabRun(headerLead)) + u'|';
    for (qsizetype c = 0; c < columnCount(); ++c)
        row.segments.append(QStringLiteral("  "));
    row.trail = QStringLiteral("|");
    QList<Line> ls = lines;
    ls.insert(std::min(index + 2, ls.size()), row);
    return MarkdownTable(std::move(ls));
}

std::optional<MarkdownTable> MarkdownTable::deletingRow(qsizetype row) const {
    if (row <= 0 || row >= rowCount())
        return std::nullopt;
    QList<Line> ls = lines;
    ls.removeAt(row + 1);
    return MarkdownTable(std::move(ls));
}

MarkdownTable MarkdownTable::insertingColumn(qsizetype column) const {
    const qsizetype at = std::clamp<qsizetype>(column, 0, columnCount());
    QList<Line> ls = lines;
    for (qsizetype i = 0; i < ls.size(); ++i) {
        Line& line = ls[i];
        if (line.segments.size() < at)
            continue;
        const QString segment = i == 1 ? QStringLiteral(" --- ") : QStringLiteral("  ");
        if (at == line.segments.size())
            closeWithTrailingPipe(line);
        if (at == 0 && !line.hasLeadingPipe())
            line.lead.append(u'|');
        line.segments.insert(at, segment);
        line = normalizingOuterPipes(line);
    }
    return MarkdownTable(std::move(ls));
}

std::optional<MarkdownTable> MarkdownTable::deletingColumn(qsizetype column) const {
    if (columnCount() < 2 || column < 0 || column >= columnCount())
        return std::nullopt;
    QList<Line> ls = lines;
    for (Line& line : ls) {
        if (column >= line.segments.size())
            continue;
        line.segments.removeAt(column);
        line = normalizingOuterPipes(line);
    }
    return MarkdownTable(std::move(ls));
}

MarkdownTable MarkdownTable::settingAlignment(TableColumnAlignment alignment, qsizetype column) const {
    if (column < 0 || column >= columnCount() || lines.size() < 2 || column >= lines[1].segments.size())
        return *this;
    QList<Line> ls = lines;
    QString& cell = ls[1].segments[column];
    const qsizetype dashes = std::max<qsizetype>(cell.count(u'-'), 3);
    QString content(dashes, u'-');
    if (alignment == TableColumnAlignment::left || alignment == TableColumnAlignment::center)
        content.prepend(u':');
    if (alignment == TableColumnAlignment::right || alignment == TableColumnAlignment::center)
        content.append(u':');
    cell = replacingContent(cell, content);
    return MarkdownTable(std::move(ls));
}

std::optional<std::pair<MarkdownTable, TableCellPosition>>
MarkdownTable::applying(TableEditAction action, TableCellPosition p) const {
    const qsizetype r = clampIndex(p.row, rowCount());
    const qsizetype c = clampIndex(p.column, columnCount());
    using K = TableEditAction::Kind;
    switch (action.kind) {
    case K::insertRowAbove:
        if (r == 0)
            return std::nullopt;
        return std::pair{insertingRow(r - 1), TableCellPosition{r, c}};
    case K::insertRowBelow:
        return std::pair{insertingRow(r), TableCellPosition{r + 1, c}};
    case K::insertColumnLeft:
        return std::pair{insertingColumn(c), TableCellPosition{r, c}};
    case K::insertColumnRight:
        return std::pair{insertingColumn(c + 1), TableCellPosition{r, c + 1}};
    case K::deleteRow: {
        auto t = deletingRow(r);
        if (!t)
            return std::nullopt;
        const qsizetype row = std::min(r, t->rowCount() - 1);
        return std::pair{std::move(*t), TableCellPosition{row, c}};
    }
    case K::deleteColumn: {
        auto t = deletingColumn(c);
        if (!t)
            return std::nullopt;
        const qsizetype col = std::min(c, t->columnCount() - 1);
        return std::pair{std::move(*t), TableCellPosition{r, col}};
    }
    case K::align:
        return std::pair{settingAlignment(action.alignment, c), TableCellPosition{r, c}};
    }
    return std::nullopt;
}

TableNavigationTarget MarkdownTable::target(TableNavigationMove move, TableCellPosition from) const {
    const qsizetype r = clampIndex(from.row, rowCount());
    const qsizetype c = clampIndex(from.column, columnCount());
    const qsizetype lastRow = rowCount() - 1;
    const qsizetype lastColumn = columnCount() - 1;
    using T = TableNavigationTarget;
    switch (move) {
    case TableNavigationMove::nextCell:
        if (c < lastColumn)
            return T::cell({r, c + 1});
        if (r < lastRow)
            return T::cell({r + 1, 0});
        return T::appendRow({r + 1, 0});
    case TableNavigationMove::previousCell:
        if (c > 0)
            return T::cell({r, c - 1});
        if (r > 0)
            return T::cell({r - 1, lastColumn});
        return T::stay();
    case TableNavigationMove::nextRow:
        if (r < lastRow)
            return T::cell({r + 1, c});
        return T::appendRow({r + 1, c});
    case TableNavigationMove::up:
        return r > 0 ? T::cell({r - 1, c}) : T::exitAbove();
    case TableNavigationMove::down:
        return r < lastRow ? T::cell({r + 1, c}) : T::exitBelow();
    }
    return T::stay();
}

QString MarkdownTable::newTableSource(qsizetype columns, const QStringList& header) {
    const qsizetype n = std::max<qsizetype>(columns, 1);
    QStringList headerCells, delimiterCells, bodyCells;
    for (qsizetype i = 0; i < n; ++i) {
        const QString text = escapeCellContent(i < header.size() ? header[i] : QString());
        headerCells.append(text.isEmpty() ? QStringLiteral("  ") : u' ' + text + u' ');
        delimiterCells.append(QStringLiteral(" --- "));
        bodyCells.append(QStringLiteral("  "));
    }
    auto row = [](const QStringList& cells) { return u'|' + cells.join(u'|') + u'|'; };
    return row(headerCells) + u'\n' + row(delimiterCells) + u'\n' + row(bodyCells);
}

bool MarkdownTable::allowsWriterEdit(TextRange range, const QString& replacement, const QString& text,
                                     const QList<TextRange>& tableRanges) {
    const qsizetype s = range.location;
    const qsizetype k = range.length;
    const qsizetype e = s + k;
    for (const TextRange& table : tableRanges) {
        const qsizetype ts = table.location;
        const qsizetype te = table.end();
        if (ts >= s && e >= te)
            continue;
        if (s < te && ts < e)
            return false;
        if (k == 0 && (s == ts || s == te))
            return false;
        if (k > 0 && s == te && e < text.size())
            return false;
        if (k > 0 && e == ts) {
            if (s > 0 && (s - 1 >= text.size() || text[s - 1] != u'\n'))
                return false;
            if (!replacement.isEmpty() && !replacement.endsWith(u'\n'))
                return false;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& os, const TableCellPosition& p) {
    return os << "(row " << p.row << ", column " << p.column << ')';
}

std::ostream& operator<<(std::ostream& os, const TableNavigationTarget& t) {
    static const char* names[] = {"cell", "appendRow", "exitAbove", "exitBelow", "stay"};
    os << names[static_cast<int>(t.kind)];
    if (t.kind == TableNavigationTarget::Kind::cell || t.kind == TableNavigationTarget::Kind::appendRow)
        os << ' ' << t.position;
    return os;
}

std::ostream& operator<<(std::ostream& os, const MarkdownTable& table) {
    return os << '"' << table.source().toStdString() << '"';
}

} // namespace vorn
