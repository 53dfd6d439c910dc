// Turning a block into another kind by rewriting its lines, and the dispatch
// of a BlockEdit to the commands. Content lines carry a block's text without
// its Markdown syntax from one kind to the other.

#include "VornCore/Markdown/BlockStructuralCommand.h"
#include "VornCore/Markdown/MarkdownSemantics.h"

namespace vorn {

bool operator==(const BlockEdit& a, const BlockEdit& b) {
    if (a.kind != b.kind)
        return false;
    using K = BlockEdit::Kind;
    switch (a.kind) {
    case K::turnInto:
    case K::toggleKind:
        return a.blockKind == b.blockKind;
    case K::insertParagraph:
        return a.position == b.position;
    case K::move:
    case K::appendTableRow:
        return a.value == b.value;
    case K::editTable:
        return a.tableAction == b.tableAction && a.cell == b.cell;
    default:
        return true;
    }
}

namespace BlockStructuralCommand {

using namespace detail;

namespace {

using Case = BlockKind::Case;

struct FenceRun {
    QChar character;
    qsizetype length = 0;
    bool hasInfo = false;
};

std::optional<FenceRun> fenceRun(const QString& line) {
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    if (spaces >= 4 || spaces >= line.size())
        return std::nullopt;
    const QChar c = line[spaces];
    if (c != u'`' && c != u'~')
        return std::nullopt;
    qsizetype end = spaces;
    while (end < line.size() && line[end] == c)
        ++end;
    if (end - spaces < 3)
        return std::nullopt;
    const bool info =
        std::any_of(line.begin() + end, line.end(), [](QChar x) { return x != u' ' && x != u'\t'; });
    return FenceRun{c, end - spaces, info};
}

bool isCode(const BlockKind& k) {
    return k.kind == Case::codeBlock;
}

QStringList codeContentLines(const QStringList& lines, const BlockKind& kind) {
    if (!isCode(kind))
        return lines;
    if (kind.fenced) {
        if (lines.isEmpty())
            return {};
        QStringList content = lines.mid(1);
        if (lines.size() >= 2) {
            const auto open = fenceRun(lines.first());
            const auto close = fenceRun(lines.last());
            if (open && close && close->character == open->character && close->length >= open->length &&
                !close->hasInfo)
                content.removeLast();
        }
        return content;
    }
    QStringList content;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("    ")))
            content.append(line.mid(4));
        else if (line.startsWith(u'\t'))
            content.append(line.mid(1));
        else
            content.append(line);
    }
    return content;
}

QString withoutQuoteMarker(const QString& line) {
    const auto [indent, rest] = splitLeadingIndent(line);
    if (rest.startsWith(QStringLiteral("> ")))
        return indent + rest.mid(2);
    if (rest.startsWith(u'>'))
        return indent + rest.mid(1);
    return line;
}

// Shared first steps: quote markers off, a setext underline dropped.
std::optional<QStringList> quoteOrSetext(QStringList& lines, const BlockKind& kind) {
    if (kind.kind == Case::blockquote) {
        for (QString& line : lines)
            line = withoutQuoteMarker(line);
        return lines;
    }
    if (kind.kind == Case::heading && lines.size() >= 2 && BlockDocument::isSetextUnderline(lines.last()))
        lines.removeLast();
    return std::nullopt;
}

QStringList plainContentLines(QStringList lines, const BlockKind& kind) {
    if (auto quoted = quoteOrSetext(lines, kind))
        return *quoted;
    switch (kind.kind) {
    case Case::heading:
    case Case::taskListItem:
    case Case::paragraph:
    case Case::bulletListItem:
    case Case::orderedListItem:
        if (!lines.isEmpty())
            lines[0] = MarkdownSemantics::parseBlockPrefix(lines[0]).content;
        break;
    default:
        break;
    }
    return lines;
}

QStringList prefixContentLines(QStringList lines, const BlockKind& kind) {
    if (auto quoted = quoteOrSetext(lines, kind))
        return *quoted;
    if (!lines.isEmpty()) {
        const auto [indent, rest] = splitLeadingIndent(lines[0]);
        lines[0] = indent + MarkdownSemantics::parseBlockPrefix(rest).content;
    }
    return lines;
}

QStringList prefixedLines(const QStringList& content, const BlockKind& target) {
    if (target.kind == Case::blockquote) {
        QStringList out;
        for (const QString& line : content)
            out.append(line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line);
        return out;
    }
    if (content.isEmpty())
        return {};
    const auto [indent, rest] = splitLeadingIndent(content.first());
    if (target.kind == Case::heading) {
        QStringList parts{rest};
        parts += content.mid(1);
        return {indent + target.linePrefix() + parts.join(u' ')};
    }
    QStringList out = content;
    out[0] = indent + target.linePrefix() + rest;
    return out;
}

QStringList codeBlockLines(const QStringList& content, const std::optional<QString>& language, bool fenced) {
    if (!fenced) {
        QStringList out;
        for (const QString& line : content)
            out.append(line.isEmpty() ? line : QStringLiteral("    ") + line);
        return out;
    }
    qsizetype longest = 0;
    for (const QString& line : content) {
        qsizetype run = 0;
        for (QChar c : line) {
            run = c == u'`' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    const QString fence(std::max<qsizetype>(longest + 1, 3), u'`');
    QStringList out{fence + language.value_or(QString())};
    out += content;
    out.append(fence);
    return out;
}

StructuralEditResult result(const QStringList& lines, qsizetype caret) {
    return {lines.join(u'\n'), {caret, 0}};
}

StructuralEditResult emptyLineTurnInto(const BlockKind& t, qsizetype line, const BlockDocument& d) {
    QStringList lines = splitLines(d.rawMarkdown);
    const qsizetype n = std::clamp<qsizetype>(line, 0, lines.size() - 1);
    // A line no block covers may still hold text (front matter, a link
    // reference definition); replacing it would lose that text.
    if (!isBlankLine(lines[n]))
        return noOp(d);
    switch (t.kind) {
    case Case::codeBlock:
        replaceLines(lines, n, n + 1, {QStringLiteral("```"), QString(), QStringLiteral("```")});
        return result(lines, lineStartOffset(n + 1, 0, lines));
    case Case::thematicBreak:
        lines[n] = QStringLiteral("---");
        return result(lines, lineStartOffset(n, 0, lines));
    case Case::table: {
        const QString source = MarkdownTable::newTableSource(2, {});
        QStringList tableLines = source.split(u'\n');
        qsizetype firstTableLine = n;
        if (n > 0 && !BlockDocument::isBlank(lines[n - 1])) {
            tableLines.prepend(QString());
            ++firstTableLine;
        }
        if (n + 1 < lines.size() && !BlockDocument::isBlank(lines[n + 1]))
            tableLines.append(QString());
        replaceLines(lines, n, n + 1, tableLines);
        const qsizetype cell = MarkdownTable::parse(source)->contentRange({0, 0}).location;
        return result(lines, lineStartOffset(firstTableLine, cell, lines));
    }
    default: {
        const QString prefix = t.linePrefix();
        if (prefix.isEmpty())
            return {d.rawMarkdown, {lineStartOffset(n, 0, lines), 0}};
        lines[n] = prefix;
        return result(lines, lineStartOffset(n, prefix.size(), lines));
    }
    }
}

StructuralEditResult emptyLineInsert(InsertPosition p, qsizetype line, const BlockDocument& d) {
    QStringList lines = splitLines(d.rawMarkdown);
    const qsizetype n = std::clamp<qsizetype>(line, 0, lines.size() - 1);
    const qsizetype at = p == InsertPosition::above ? n : n + 1;
    replaceLines(lines, at, at, {QString(), QString()});
    return result(lines, lineStartOffset(at, 0, lines));
}

StructuralEditResult emptyLineDelete(qsizetype line, const BlockDocument& d) {
    QStringList lines = d.rawMarkdown.split(u'\n');
    if (lines.size() < 2)
        return {QString(), {0, 0}};
    const qsizetype n = std::clamp<qsizetype>(line, 0, lines.size() - 1);
    lines.removeAt(n);
    const QString text = lines.join(u'\n');
    return {text, {std::min(lineStartOffset(n, 0, lines), text.size()), 0}};
}

} // namespace

StructuralEditResult turnInto(const BlockKind& t, qsizetype i, const BlockDocument& d) {
    if (i < 0 || i >= d.blocks.size())
        return noOp(d);
    QStringList lines = splitLines(d.rawMarkdown);
    const LineRange range = d.blocks[i].lineRange;
    const qsizetype a = range.lowerBound;
    const qsizetype b = range.upperBound;
    const BlockKind& k = d.blocks[i].kind;
    const QStringList own = lines.mid(a, b - a);
    const bool codeLike = isCode(k) || k.kind == Case::htmlBlock;

    if (codeLike && t.isPrefixKind()) {
        QStringList content = codeContentLines(own, k);
        if (content.isEmpty())
            content.append(QString());
        const QString prefix = t.linePrefix();
        content[0].prepend(prefix);
        replaceLines(lines, a, b, content);
        return result(lines, lineStartOffset(a, prefix.size(), lines));
    }
    if (t.kind == Case::table) {
        if (!k.isPrefixKind())
            return noOp(d);
        QStringList cells;
        for (const QString& line : prefixContentLines(own, k)) {
            qsizetype end = line.size();
            while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
                --end;
            const QString cell = splitLeadingIndent(line.left(end)).second;
            if (!cell.isEmpty())
                cells.append(cell);
        }
        const QString source = MarkdownTable::newTableSource(2, {cells.join(u' ')});
        QStringList tableLines = source.split(u'\n');
        if (b < lines.size() && !BlockDocument::isBlank(lines[b]))
            tableLines.append(QString());
        replaceLines(lines, a, b, tableLines);
        qsizetype caret = lineStartOffset(a, 0, lines);
        if (const auto parsed = MarkdownTable::parse(source))
            caret += parsed->contentRange({0, 0}).end();
        return result(lines, caret);
    }
    if (t.kind == Case::thematicBreak) {
        replaceLines(lines, a, b, {QStringLiteral("---")});
        return result(lines, lineStartOffset(a, 0, lines));
    }
    if (isCode(t)) {
        const QStringList content = codeLike ? codeContentLines(own, k) : plainContentLines(own, k);
        replaceLines(lines, a, b, codeBlockLines(content, t.language, t.fenced));
        if (t.fenced)
            return result(lines, lineStartOffset(a + 1, 0, lines));
        const bool firstNonEmpty = !content.isEmpty() && !content.first().isEmpty();
        return result(lines, lineStartOffset(a, firstNonEmpty ? 4 : 0, lines));
    }
    if (t.isPrefixKind() && k.isPrefixKind()) {
        const QStringList converted = prefixedLines(prefixContentLines(own, k), t);
        replaceLines(lines, a, b, converted);
        const qsizetype offset = converted.isEmpty() ? 0 : contentStartOffset(converted.first());
        return result(lines, lineStartOffset(a, offset, lines));
    }
    return noOp(d);
}

std::optional<StructuralEditResult> apply(const BlockEdit& edit, BlockAddress at, const BlockDocument& d) {
    const auto resolved = BlockSelectionResolver::resolve(at, d);
    if (!resolved)
        return std::nullopt;
    using K = BlockEdit::Kind;
    if (resolved->kind == ResolvedBlock::Kind::emptyLine) {
        const qsizetype n = resolved->value;
        switch (edit.kind) {
        case K::turnInto:
        case K::toggleKind:
            return emptyLineTurnInto(edit.blockKind, n, d);
        case K::insertParagraph:
            return emptyLineInsert(edit.position, n, d);
        case K::insertParagraphAfter:
            return emptyLineInsert(InsertPosition::below, n, d);
        case K::remove:
            return emptyLineDelete(n, d);
        default:
            return std::nullopt;
        }
    }
    const qsizetype i = resolved->value;
    const BlockKind& k = d.blocks[i].kind;
    switch (edit.kind) {
    case K::turnInto:
        return turnInto(edit.blockKind, i, d);
    case K::toggleKind: {
        const BlockKind& t = edit.blockKind;
        if (k.kind == Case::table)
            return std::nullopt;
        const bool sameFamily = (k.kind == Case::taskListItem && t.kind == Case::taskListItem) ||
                                (k.kind == Case::codeBlock && t.kind == Case::codeBlock);
        return turnInto(sameFamily || k == t ? BlockKind::paragraph() : t, i, d);
    }
    case K::insertParagraph:
        return insertParagraph(edit.position, i, d);
    case K::move:
        return reorder(i, edit.value, d);
    case K::appendTableRow:
        return appendTableRow(i, edit.value, d);
    case K::editTable:
        return editTable(edit.tableAction, edit.cell, i, d);
    case K::indent:
        return indent(i, d);
    case K::remove:
        return remove(i, d);
    case K::duplicate:
        return duplicate(i, d);
    case K::outdent:
        return outdent(i, d);
    case K::insertParagraphAfter:
        return insertParagraphAfterBlock(i, d);
    case K::toggleTask:
        if (k.kind != Case::taskListItem)
            return std::nullopt;
        return turnInto(BlockKind::taskListItem(!k.checked), i, d);
    case K::unwrapAtStart: {
        if (at.kind != BlockAddress::Kind::rawOffset || k.kind == Case::paragraph)
            return std::nullopt;
        const int firstContentLine = d.blocks[i].lineRange.lowerBound + (isCode(k) && k.fenced ? 1 : 0);
        if (BlockSelectionResolver::lineIndex(at.value, d.rawMarkdown) != firstContentLine)
            return std::nullopt;
        return turnInto(BlockKind::paragraph(), i, d);
    }
    }
    return std::nullopt;
}

} // namespace BlockStructuralCommand

} // namespace vorn
