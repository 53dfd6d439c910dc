#include "VornCore/Markdown/BlockDocument.h"

#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/SelectionMap.h"
#include "VornCore/Text/TextTrimming.h"

#include <cmark-gfm.h>

#include <algorithm>

namespace vorn {

namespace {

struct RawBlock {
    BlockKind kind;
    int depth = 0;
    int startLine = 0;
};

struct PendingBlock {
    BlockKind kind;
    TextRange rawRange;
    LineRange lineRange;
    int depth = 0;
};

class Lines {
public:
    explicit Lines(const QStringList& lines) : lines_(lines) {}
    QString at(qsizetype i) const { return i >= 0 && i < lines_.size() ? lines_[i] : QString(); }
    qsizetype size() const { return lines_.size(); }

private:
    const QStringList& lines_;
};

int headingLevel(const Lines& lines, int start) {
    const auto type = MarkdownSemantics::parseBlockPrefix(lines.at(start)).blockType;
    if (isHeadingType(type))
        return static_cast<int>(type) - static_cast<int>(VornBlockType::heading1) + 1;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        const QString line = lines.at(i);
        if (BlockDocument::isBlank(line))
            return 1;
        if (BlockDocument::isSetextUnderline(line))
            return text::trimmingSpacesAndTabs(line).startsWith(u'-') ? 2 : 1;
    }
    return 1;
}

BlockKind codeBlockKind(const QString& line) {
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    const QString rest = line.mid(spaces);
    if (spaces < 4 && (rest.startsWith(QStringLiteral("```")) || rest.startsWith(QStringLiteral("~~~")))) {
        qsizetype k = 0;
        while (k < rest.size() && (rest[k] == u'`' || rest[k] == u'~'))
            ++k;
        const QString info = text::trimmingSpacesAndTabs(rest.mid(k));
        return BlockKind::codeBlock(info.isEmpty() ? std::nullopt : std::optional<QString>(info), true);
    }
    return BlockKind::codeBlock(std::nullopt, false);
}

BlockKind listItemKind(const QString& line) {
    qsizetype k = 0;
    while (k < line.size() && (line[k] == u' ' || line[k] == u'\t'))
        ++k;
    switch (MarkdownSemantics::parseBlockPrefix(line.mid(k)).blockType) {
    case VornBlockType::orderedList:
        return BlockKind::orderedListItem();
    case VornBlockType::taskList:
        return BlockKind::taskListItem(false);
    case VornBlockType::taskListChecked:
        return BlockKind::taskListItem(true);
    default:
        return BlockKind::bulletListItem();
    }
}

void walkList(cmark_node* list, int depth, const Lines& lines, QList<RawBlock>& out) {
    for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
        if (cmark_node_get_type(item) != CMARK_NODE_ITEM || cmark_node_get_start_line(item) <= 0)
            continue;
        const int start = cmark_node_get_start_line(item) - 1;
        out.append({listItemKind(lines.at(start)), depth, start});
        for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child)) {
            if (cmark_node_get_type(child) == CMARK_NODE_LIST)
                walkList(child, depth + 1, lines, out);
        }
    }
}

} // namespace

bool BlockDocument::isBlank(const QString& line) {
    return text::trimmingSpacesAndTabs(line).isEmpty();
}

bool BlockDocument::isSetextUnderline(const QString& line) {
    const QString t = text::trimmingSpacesAndTabs(line);
    if (t.isEmpty())
        return false;
    const QChar first = t[0];
    if (first != u'=' && first != u'-')
        return false;
    return std::all_of(t.begin(), t.end(), [first](QChar c) { return c == first; });
}

BlockDocument BlockDocument::parse(const QString& raw, const std::optional<QString>& visible) {
    BlockDocument doc;
    doc.rawMarkdown = raw;
    doc.visibleWriterText = visible ? *visible : MarkdownSerializer::parse(raw).string();
    if (raw.isEmpty())
        return doc;

    const QStringList split = raw.split(u'\n');
    const Lines lines(split);
    const qsizetype n = split.size();
    QList<qsizetype> lineStart(n + 1, 0);
    for (qsizetype i = 0; i < n; ++i)
        lineStart[i + 1] = lineStart[i] + split[i].size() + 1;

    int firstContentLine = 0;
    if (auto fm = DocumentIdentity::frontmatterBodyRange(split))
        firstContentLine = static_cast<int>(fm->upperBound) + 1;

    QList<RawBlock> rawBlocks;
    const CmarkDocument cmark(raw);
    for (cmark_node* node = cmark_node_first_child(cmark.root()); node; node = cmark_node_next(node)) {
        if (cmark_node_get_start_line(node) <= 0)
            continue;
        const int start = cmark_node_get_start_line(node) - 1;
        BlockKind kind = BlockKind::unknown();
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HEADING:
            kind = BlockKind::heading(headingLevel(lines, start));
            break;
        case CMARK_NODE_PARAGRAPH:
            kind = BlockKind::paragraph();
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            kind = BlockKind::blockquote();
            break;
        case CMARK_NODE_CODE_BLOCK:
            kind = codeBlockKind(lines.at(start));
            break;
        case CMARK_NODE_HTML_BLOCK:
            kind = BlockKind::htmlBlock();
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            kind = BlockKind::thematicBreak();
            break;
        case CMARK_NODE_LIST:
            walkList(node, 0, lines, rawBlocks);
            continue;
        default:
            kind = CmarkDocument::isTable(node) ? BlockKind::table() : BlockKind::unknown();
            break;
        }
        rawBlocks.append({kind, 0, start});
    }

    rawBlocks.removeIf([&](const RawBlock& b) { return b.startLine < firstContentLine; });
    std::stable_sort(rawBlocks.begin(), rawBlocks.end(),
                     [](const RawBlock& a, const RawBlock& b) { return a.startLine < b.startLine; });

    QList<PendingBlock> pending;
    for (qsizetype i = 0; i < rawBlocks.size(); ++i) {
        const int start = rawBlocks[i].startLine;
        const qsizetype next = i + 1 < rawBlocks.size() ? rawBlocks[i + 1].startLine : n;
        qsizetype end = std::min(n, next);
        while (end > start + 1 && isBlank(lines.at(end - 1)))
            --end;
        if (start >= end)
            continue; // also drops nodes past the split lines
        const qsizetype from = lineStart[start];
        const qsizetype to = lineStart[end - 1] + split[end - 1].size();
        pending.append(
            {rawBlocks[i].kind, {from, to - from}, {start, static_cast<int>(end)}, rawBlocks[i].depth});
    }

    QList<qsizetype> offsets;
    offsets.reserve(pending.size() * 2);
    for (const PendingBlock& p : pending) {
        offsets.append(p.rawRange.location);
        offsets.append(p.rawRange.end());
    }
    const QList<qsizetype> mapped = SelectionMap::visibleOffsets(raw, doc.visibleWriterText, offsets);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const qsizetype vs = mapped[2 * i];
        const qsizetype ve = mapped[2 * i + 1];
        doc.blocks.append(
            {pending[i].kind, pending[i].rawRange, {vs, ve - vs}, pending[i].lineRange, pending[i].depth});
    }
    return doc;
}

} // namespace vorn
