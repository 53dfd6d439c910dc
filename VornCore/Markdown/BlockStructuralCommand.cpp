#include "VornCore/Markdown/BlockStructuralCommand.h"

#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownSemantics.h"

#include <cmark-gfm.h>

#include <limits>

namespace vorn {

std::ostream& operator<<(std::ostream& os, const StructuralEditResult& r) {
    return os << '"' << r.rawMarkdown.toStdString() << "\" " << r.selection;
}

namespace BlockStructuralCommand {

namespace detail {

QStringList splitLines(const QString& text) {
    return text.split(u'\n');
}

qsizetype lineStartOffset(qsizetype line, qsizetype plus, const QStringList& lines) {
    Q_ASSERT(line >= 0);
    qsizetype offset = plus;
    for (qsizetype i = 0; i < std::min(line, lines.size()); ++i)
        offset += lines[i].size() + 1;
    return offset;
}

std::pair<QString, QString> splitLeadingIndent(const QString& line) {
    qsizetype k = 0;
    while (k < line.size() && (line[k] == u' ' || line[k] == u'\t'))
        ++k;
    return {line.left(k), line.mid(k)};
}

qsizetype contentStartOffset(const QString& line) {
    const auto [indent, rest] = splitLeadingIndent(line);
    return indent.size() + (rest.size() - MarkdownSemantics::parseBlockPrefix(rest).content.size());
}

std::optional<qint64> orderedListNumber(const QString& line) {
    const QString rest = splitLeadingIndent(line).second;
    qsizetype k = 0;
    while (k < rest.size() && rest[k].isNumber())
        ++k;
    if (k == 0 || k >= rest.size() || rest[k] != u'.')
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = 0; i < k; ++i) {
        const char16_t c = rest[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isBlankLine(const QString& line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

void shiftIndentation(QStringList& lines, qsizetype from, qsizetype to, int delta) {
    if (delta == 0 || from >= to)
        return;
    for (qsizetype i = from; i < to && i < lines.size(); ++i) {
        if (isBlankLine(lines[i]))
            continue;
        const auto [indent, rest] = splitLeadingIndent(lines[i]);
        const int columns = std::max(MarkdownSemantics::indentColumns(indent) + delta, 0);
        lines[i] = QString(columns, u' ') + rest;
    }
}

void replaceLines(QStringList& lines, qsizetype from, qsizetype to, const QStringList& with) {
    from = std::clamp<qsizetype>(from, 0, lines.size());
    to = std::clamp<qsizetype>(to, from, lines.size());
    lines.remove(from, to - from);
    for (qsizetype k = 0; k < with.size(); ++k)
        lines.insert(from + k, with[k]);
}

StructuralEditResult noOp(const BlockDocument& document) {
    return {document.rawMarkdown, {0, 0}};
}

std::pair<qsizetype, qsizetype> subtreeLines(qsizetype index, const QList<DocumentBlock>& blocks) {
    const auto [first, end] = subtreeBlockRange(index, blocks);
    return {blocks[first].lineRange.lowerBound, blocks[end - 1].lineRange.upperBound};
}

} // namespace detail

using namespace detail;

namespace {

bool valid(qsizetype index, const BlockDocument& d) {
    return index >= 0 && index < d.blocks.size();
}

StructuralEditResult caretAtContent(const QStringList& lines, qsizetype line) {
    const qsizetype offset = line < lines.size() ? contentStartOffset(lines[line]) : 0;
    return {lines.join(u'\n'), {lineStartOffset(line, offset, lines), 0}};
}

// The structural commands never read visible ranges: re-parse without a writer text.
BlockDocument reparse(const QString& raw) {
    return BlockDocument::parse(raw, QString());
}

QString withNumber(const QString& line, qint64 number) {
    const auto [indent, rest] = splitLeadingIndent(line);
    qsizetype k = 0;
    while (k < rest.size() && rest[k].isNumber())
        ++k;
    return indent + QString::number(number) + rest.mid(k);
}

void renumberOrderedList(qsizetype after, const QList<DocumentBlock>& blocks, QStringList& lines) {
    const auto first = orderedListNumber(lines.value(blocks[after].lineRange.lowerBound));
    if (!first)
        return;
    qint64 next = *first + 1;
    const int depth = blocks[after].listDepth;
    for (qsizetype j = subtreeBlockRange(after, blocks).second; j < blocks.size(); ++j) {
        const DocumentBlock& b = blocks[j];
        if (!b.kind.isListItem() || b.listDepth < depth)
            break;
        if (b.listDepth > depth)
            continue;
        const qsizetype line = b.lineRange.lowerBound;
        const QString old = lines.value(line);
        if (!orderedListNumber(old))
            break;
        const QString renumbered = withNumber(old, next);
        const int delta =
            MarkdownSemantics::contentColumns(renumbered) - MarkdownSemantics::contentColumns(old);
        lines[line] = renumbered;
        shiftIndentation(lines, line + 1, subtreeLines(j, blocks).second, delta);
        ++next;
    }
}

StructuralEditResult setListItemIndentation(qsizetype i, int columns, qint64 number, bool keepNumber,
                                            const BlockDocument& d) {
    QStringList lines = splitLines(d.rawMarkdown);
    const auto [c, e] = subtreeLines(i, d.blocks);
    const QString first = lines.value(c);
    if (MarkdownSemantics::indentColumns(first) == columns)
        return noOp(d);
    const int oldContent = MarkdownSemantics::contentColumns(first);
    QString line = QString(columns, u' ') + splitLeadingIndent(first).second;
    if (!keepNumber && orderedListNumber(line))
        line = withNumber(line, number);
    lines[c] = line;
    shiftIndentation(lines, c + 1, e, MarkdownSemantics::contentColumns(line) - oldContent);

    const BlockDocument parsed = reparse(lines.join(u'\n'));
    for (qsizetype k = 0; k < parsed.blocks.size(); ++k) {
        if (parsed.blocks[k].lineRange.lowerBound != c)
            continue;
        renumberOrderedList(k, parsed.blocks, lines);
        for (qsizetype p = k - 1; p >= 0; --p) {
            if (parsed.blocks[p].listDepth < parsed.blocks[k].listDepth) {
                if (parsed.blocks[p].kind.isListItem())
                    renumberOrderedList(p, parsed.blocks, lines);
                break;
            }
        }
        break;
    }
    return caretAtContent(lines, c);
}

} // namespace

StructuralEditResult indent(qsizetype i, const BlockDocument& d) {
    if (!valid(i, d) || !d.blocks[i].kind.isListItem())
        return noOp(d);
    const int depth = d.blocks[i].listDepth;
    qsizetype sibling = -1;
    for (qsizetype j = i - 1; j >= 0; --j) {
        const DocumentBlock& b = d.blocks[j];
        if (!b.kind.isListItem() || b.listDepth < depth)
            return noOp(d);
        if (b.listDepth == depth) {
            sibling = j;
            break;
        }
    }
    if (sibling < 0)
        return noOp(d);
    const QStringList lines = splitLines(d.rawMarkdown);
    const int target = MarkdownSemantics::contentColumns(lines.value(d.blocks[sibling].lineRange.lowerBound));
    qint64 number = 1;
    for (qsizetype j = i - 1; j > sibling; --j) {
        if (d.blocks[j].listDepth == depth + 1) {
            const auto n = orderedListNumber(lines.value(d.blocks[j].lineRange.lowerBound));
            number = n ? *n + 1 : 1;
            break;
        }
    }
    return setListItemIndentation(i, target, number, false, d);
}

StructuralEditResult outdent(qsizetype i, const BlockDocument& d) {
    if (!valid(i, d) || !d.blocks[i].kind.isListItem() || d.blocks[i].listDepth <= 0)
        return noOp(d);
    const int depth = d.blocks[i].listDepth;
    qsizetype parent = -1;
    for (qsizetype j = i - 1; j >= 0; --j) {
        if (d.blocks[j].listDepth < depth) {
            parent = j;
            break;
        }
    }
    if (parent < 0 || !d.blocks[parent].kind.isListItem())
        return noOp(d);
    const QString parentLine = splitLines(d.rawMarkdown).value(d.blocks[parent].lineRange.lowerBound);
    const int target = MarkdownSemantics::indentColumns(parentLine);
    if (const auto n = orderedListNumber(parentLine))
        return setListItemIndentation(i, target, *n + 1, false, d);
    return setListItemIndentation(i, target, 0, true, d);
}

StructuralEditResult insertParagraph(InsertPosition position, qsizetype i, const BlockDocument& d) {
    if (!valid(i, d))
        return noOp(d);
    QStringList lines = splitLines(d.rawMarkdown);
    const auto [a, b] = subtreeLines(i, d.blocks);
    const qsizetype at = position == InsertPosition::below ? b : a;
    replaceLines(lines, at, at, {QString(), QString()});
    const qsizetype caretLine = position == InsertPosition::below ? b + 1 : a;
    return {lines.join(u'\n'), {lineStartOffset(caretLine, 0, lines), 0}};
}

StructuralEditResult insertParagraphAfterBlock(qsizetype i, const BlockDocument& d) {
    if (!valid(i, d))
        return noOp(d);
    qsizetype target = i;
    if (d.blocks[i].kind.isListItem()) {
        const int itemLine = d.blocks[i].lineRange.lowerBound + 1;
        const CmarkDocument cmark(d.rawMarkdown);
        for (cmark_node* node = cmark_node_first_child(cmark.root()); node; node = cmark_node_next(node)) {
            if (cmark_node_get_type(node) != CMARK_NODE_LIST || cmark_node_get_start_line(node) <= 0)
                continue;
            const int start = cmark_node_get_start_line(node);
            const int end = cmark_node_get_end_line(node);
            if (start <= itemLine && itemLine <= end) {
                while (target + 1 < d.blocks.size() && d.blocks[target + 1].kind.isListItem() &&
                       d.blocks[target + 1].lineRange.lowerBound + 1 <= end)
                    ++target;
                break;
            }
        }
    }
    QStringList lines = splitLines(d.rawMarkdown);
    const qsizetype b = subtreeLines(target, d.blocks).second;
    replaceLines(lines, b, b, {QString(), QString()});
    return {lines.join(u'\n'), {lineStartOffset(b + 1, 0, lines), 0}};
}

StructuralEditResult remove(qsizetype i, const BlockDocument& d) {
    if (!valid(i, d))
        return noOp(d);
    QStringList lines = splitLines(d.rawMarkdown);
    const auto [a, b] = subtreeLines(i, d.blocks);
    replaceLines(lines, a, b, {});
    if (a > 0 && a < lines.size() && isBlankLine(lines[a]) && isBlankLine(lines[a - 1]))
        lines.removeAt(a);
    else if (a == 0 && !lines.isEmpty() && isBlankLine(lines[0]))
        lines.removeAt(0);
    const QString text = lines.join(u'\n');
    if (text.trimmed().isEmpty())
        return {QString(), {0, 0}};
    const BlockDocument parsed = reparse(text);
    qsizetype caret = 0;
    if (!parsed.blocks.isEmpty()) {
        caret = parsed.blocks.last().rawRange.location;
        for (const DocumentBlock& block : parsed.blocks) {
            if (block.lineRange.lowerBound >= a) {
                caret = block.rawRange.location;
                break;
            }
        }
    }
    return {text, {caret, 0}};
}

StructuralEditResult duplicate(qsizetype i, const BlockDocument& d) {
    if (!valid(i, d))
        return noOp(d);
    QStringList lines = splitLines(d.rawMarkdown);
    const auto [a, b] = subtreeLines(i, d.blocks);
    QStringList copy = lines.mid(a, b - a);
    qsizetype first = b;
    if (!d.blocks[i].kind.isListItem()) {
        copy.prepend(QString());
        first = b + 1;
    }
    replaceLines(lines, b, b, copy);
    return caretAtContent(lines, first);
}

StructuralEditResult moveDown(qsizetype i, const BlockDocument& d) {
    if (!valid(i, d))
        return noOp(d);
    const qsizetype next = subtreeBlockRange(i, d.blocks).second;
    if (next >= d.blocks.size() || d.blocks[next].listDepth != d.blocks[i].listDepth)
        return noOp(d);
    QStringList lines = splitLines(d.rawMarkdown);
    const auto [a, e1] = subtreeLines(i, d.blocks);
    const auto [s2, e2] = subtreeLines(next, d.blocks);
    const QStringList blockA = lines.mid(a, e1 - a);
    const QStringList gap = lines.mid(e1, s2 - e1);
    const QStringList blockB = lines.mid(s2, e2 - s2);
    replaceLines(lines, a, e2, blockB + gap + blockA);
    return caretAtContent(lines, a + blockB.size() + gap.size());
}

StructuralEditResult moveUp(qsizetype i, const BlockDocument& d) {
    if (!valid(i, d))
        return noOp(d);
    const int depth = d.blocks[i].listDepth;
    qsizetype previous = -1;
    for (qsizetype j = i - 1; j >= 0; --j) {
        if (d.blocks[j].listDepth < depth)
            return noOp(d);
        if (d.blocks[j].listDepth == depth) {
            previous = j;
            break;
        }
    }
    if (previous < 0)
        return noOp(d);
    const StructuralEditResult moved = moveDown(previous, d);
    if (moved.rawMarkdown == d.rawMarkdown)
        return moved;
    return caretAtContent(splitLines(moved.rawMarkdown), d.blocks[previous].lineRange.lowerBound);
}

StructuralEditResult reorder(qsizetype i, qsizetype steps, const BlockDocument& d) {
    if (steps == 0 || !valid(i, d))
        return noOp(d);
    const qsizetype k = steps < 0 ? -steps : steps;
    QString text = d.rawMarkdown;
    qsizetype current = i;
    TextRange caret;
    for (qsizetype step = 0; step < k; ++step) {
        const BlockDocument parsed = step == 0 ? d : reparse(text);
        if (current < 0 || current >= parsed.blocks.size())
            break;
        const StructuralEditResult r = steps < 0 ? moveUp(current, parsed) : moveDown(current, parsed);
        if (r.rawMarkdown == text)
            break;
        text = r.rawMarkdown;
        caret = r.selection;
        const BlockDocument after = reparse(text);
        for (qsizetype b = 0; b < after.blocks.size(); ++b) {
            const TextRange range = after.blocks[b].rawRange;
            if ((range.location <= caret.location && caret.location < range.end()) ||
                range.location == caret.location) {
                current = b;
                break;
            }
        }
    }
    if (text == d.rawMarkdown)
        return noOp(d);
    return {text, caret};
}

std::optional<MarkdownTable> table(qsizetype i, const BlockDocument& d) {
    if (!valid(i, d) || d.blocks[i].kind.kind != BlockKind::Case::table)
        return std::nullopt;
    const TextRange r = d.blocks[i].rawRange;
    return MarkdownTable::parse(d.rawMarkdown.mid(r.location, r.length));
}

StructuralEditResult replaceTable(qsizetype i, const MarkdownTable& newTable, TableCellPosition focus,
                                  const BlockDocument& d) {
    if (!valid(i, d) || d.blocks[i].kind.kind != BlockKind::Case::table)
        return noOp(d);
    QStringList lines = splitLines(d.rawMarkdown);
    const LineRange range = d.blocks[i].lineRange;
    const QString source = newTable.source();
    replaceLines(lines, range.lowerBound, range.upperBound, source.split(u'\n'));
    qsizetype caret = lineStartOffset(range.lowerBound, 0, lines);
    if (const auto reparsed = MarkdownTable::parse(source))
        caret += reparsed->contentRange(focus).end();
    return {lines.join(u'\n'), {caret, 0}};
}

StructuralEditResult editTable(TableEditAction action, TableCellPosition at, qsizetype i,
                               const BlockDocument& d) {
    const auto current = table(i, d);
    if (!current)
        return noOp(d);
    const auto applied = current->applying(action, at);
    if (!applied)
        return noOp(d);
    return replaceTable(i, applied->first, applied->second, d);
}

StructuralEditResult appendTableRow(qsizetype i, qsizetype focusColumn, const BlockDocument& d) {
    const auto current = table(i, d);
    if (!current)
        return noOp(d);
    const MarkdownTable grown = current->insertingRow(current->lines.size() - 2);
    const qsizetype lastColumn = grown.lines.first().segments.size() - 1;
    const TableCellPosition focus{grown.lines.size() - 2, std::clamp<qsizetype>(focusColumn, 0, lastColumn)};
    return replaceTable(i, grown, focus, d);
}

} // namespace BlockStructuralCommand

} // namespace vorn
