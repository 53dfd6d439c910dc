// The line styler of the parse: one styled line per Markdown line, block
// prefixes moved into attributes, continuation lines marked by a soft break
// on the line feed before them.

#include "VornCore/Markdown/MarkdownSerializer.h"

#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"

namespace vorn::MarkdownSerializer {

namespace {

QFont fontFor(VornBlockType type, MarkdownStyler& styler) {
    switch (type) {
    case VornBlockType::heading1:
        return styler.h1Font();
    case VornBlockType::heading2:
        return styler.h2Font();
    case VornBlockType::heading3:
        return styler.h3Font();
    case VornBlockType::heading4:
        return styler.h4Font();
    case VornBlockType::heading5:
        return styler.h5Font();
    case VornBlockType::heading6:
        return styler.h6Font();
    case VornBlockType::blockquote:
        return styler.quoteFont();
    case VornBlockType::codeBlock:
        return styler.codeFont();
    default:
        return styler.bodyFont();
    }
}

} // namespace

QString continuationIndent(VornBlockType type, const std::optional<QString>& listPrefix) {
    const QString p = markdownPrefix(type, listPrefix);
    const QString i = MarkdownSemantics::leadingIndent(p);
    const qsizetype extra = TextGraphemes::count(p) - TextGraphemes::count(i);
    return i + QString(std::max<qsizetype>(extra, 0), u' ');
}

QString markdownPrefix(VornBlockType type, const std::optional<QString>& listPrefix) {
    switch (type) {
    case VornBlockType::paragraph:
    case VornBlockType::codeBlock:
        return QString();
    case VornBlockType::blockquote:
        return u"> "_qs;
    case VornBlockType::bulletList:
        return listPrefix.value_or(u"- "_qs);
    case VornBlockType::orderedList:
        return listPrefix.value_or(u"1. "_qs);
    case VornBlockType::taskList:
        return MarkdownSemantics::leadingIndent(listPrefix) + u"- [ ] "_qs;
    case VornBlockType::taskListChecked:
        return MarkdownSemantics::leadingIndent(listPrefix) + u"- [x] "_qs;
    default:
        return QString(int(type), u'#') + u' ';
    }
}

bool isEscapedBlockPrefix(const QString& text) {
    if (!text.startsWith(u'\\'))
        return false;
    const QString rest = text.mid(1);
    return MarkdownSemantics::parseBlockPrefix(rest).blockType != VornBlockType::paragraph ||
           isEscapedBlockPrefix(rest);
}

QString dropLeadingSpaces(const QString& line, qsizetype count) {
    qsizetype i = 0;
    while (i < count && i < line.size() && line.at(i) == u' ')
        ++i;
    return line.mid(i);
}

ParagraphStyle paragraphStyle(VornBlockType type) {
    if (isListType(type))
        return ParagraphStyle{5, 26, 26, 0};
    if (type == VornBlockType::blockquote)
        return ParagraphStyle{5, 20, 20, 0};
    return ParagraphStyle{5, 0, 0, 0};
}

const AttributeDictionary& LineAttributeCache::line(VornBlockType type, int depth,
                                                    const std::optional<QString>& prefix) {
    const bool list = isListType(type);
    const int key = list ? depth : 0;
    for (const Entry& e : entries_)
        if (e.type == type && e.depth == key && e.prefix == prefix)
            return e.attributes;
    // Numbered lists give every item a prefix of its own; keep the cache small.
    if (entries_.size() >= 32)
        entries_.clear();
    MarkdownStyler& styler = MarkdownStyler::shared();
    AttributeDictionary attrs{
        {PlatformKey::font, fontFor(type, styler)},
        {PlatformKey::foregroundColor, styler.textColor()},
        {PlatformKey::paragraphStyle,
         QVariant::fromValue(list ? ParagraphStyle{5, depth * 22.0 + 26, depth * 22.0 + 26, 0}
                                  : paragraphStyle(type))},
        {AttributeKey::vornBlockType, rawValue(type)},
    };
    if (prefix)
        attrs.insert(AttributeKey::vornListPrefix, *prefix);
    if (list)
        attrs.insert(AttributeKey::vornListDepth, depth);
    entries_.push_back({type, key, prefix, std::move(attrs)});
    return entries_.back().attributes;
}

const AttributeDictionary& LineAttributeCache::body() {
    if (!body_)
        body_ = bodyAttributes();
    return *body_;
}

const AttributeDictionary& LineAttributeCache::table() {
    if (!table_) {
        table_ = body();
        table_->insert(AttributeKey::vornTable, true);
    }
    return *table_;
}

const AttributeDictionary& LineAttributeCache::thematicBreak() {
    if (!thematicBreak_) {
        thematicBreak_ = body();
        thematicBreak_->insert(AttributeKey::vornThematicBreak, true);
    }
    return *thematicBreak_;
}

// Both small caches below keep at most 32 entries, as numbered items each have their own prefix.
std::pair<int, int> LineAttributeCache::listColumns(const std::optional<QString>& prefix) {
    for (const Columns& c : columns_)
        if (c.prefix == prefix)
            return c.columns;
    if (columns_.size() >= 32)
        columns_.clear();
    columns_.push_back(
        {prefix, {MarkdownSemantics::indentColumns(prefix), MarkdownSemantics::contentColumns(prefix)}});
    return columns_.back().columns;
}

const QString& LineAttributeCache::continuation(VornBlockType type, const std::optional<QString>& prefix) {
    for (const Continuation& c : continuations_)
        if (c.type == type && c.prefix == prefix)
            return c.indent;
    if (continuations_.size() >= 32)
        continuations_.clear();
    continuations_.push_back({type, prefix, continuationIndent(type, prefix)});
    return continuations_.back().indent;
}

void styleLines(const QString& stretch, StyledText& result, qsizetype startOffset, const Visitor* visitor,
                LineAttributeCache& lineAttributes) {
    MarkdownStyler& styler = MarkdownStyler::shared();
    const QStringList lines = stretch.split(u'\n');
    VornBlockType currentType = VornBlockType::paragraph;
    std::optional<QString> currentPrefix;
    QList<int> openColumns;
    int depth = 0;
    bool continuation = false;
    qsizetype lineOffset = startOffset;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString& line = lines[k];
        const bool isContinuation = continuation;
        QString content;
        bool unescapedPrefix = false;
        if (isContinuation) {
            if (isListType(currentType)) {
                const QString& c = lineAttributes.continuation(currentType, currentPrefix);
                content = TextGraphemes::startsWith(line, c)
                              ? line.mid(c.size())
                              : dropLeadingSpaces(line, TextGraphemes::count(c));
                if (isEscapedBlockPrefix(content))
                    content = content.mid(1);
                else if (MarkdownSemantics::parseBlockPrefix(content).blockType != VornBlockType::paragraph)
                    unescapedPrefix = true;
            } else {
                content = line;
            }
        } else {
            const auto parsed = MarkdownSemantics::parseWriterLinePrefix(line);
            currentType = parsed.blockType;
            currentPrefix = parsed.listPrefix;
            content = parsed.content;
            if (isListType(currentType)) {
                const auto [indent, contentColumn] = lineAttributes.listColumns(currentPrefix);
                const int d = MarkdownSemantics::listDepth(indent, openColumns);
                openColumns = openColumns.mid(0, d);
                openColumns.push_back(contentColumn);
                depth = d;
            } else {
                depth = 0;
                if (!line.isEmpty())
                    openColumns.clear();
            }
        }
        const bool last = k + 1 == lines.size();
        continuation = false;
        if (!last) {
            if (!isHeadingType(currentType) && content.endsWith(u'\\')) {
                content.chop(1);
                continuation = true;
            } else if (isListType(currentType)) {
                const QString& c = lineAttributes.continuation(currentType, currentPrefix);
                const QString& next = lines[k + 1];
                if (TextGraphemes::startsWith(next, c)) {
                    const QString rest = next.mid(c.size());
                    continuation = isEscapedBlockPrefix(rest) ||
                                   !isListType(MarkdownSemantics::parseWriterLinePrefix(rest).blockType);
                }
            }
        }
        if (visitor) {
            if (!content.isEmpty()) {
                const qsizetype q = line.lastIndexOf(content);
                if (q >= 0)
                    (*visitor)(content, lineOffset + q);
            }
        } else {
            AttributeDictionary attrs = lineAttributes.line(currentType, depth, currentPrefix);
            StyledText rendered =
                VornInlineMarkdown::render(content, attrs, styler, &lineAttributes.inlineAttributes());
            if (unescapedPrefix && !rendered.isEmpty())
                rendered.addAttributes({{AttributeKey::vornUnescapedBlockPrefix, true}}, {0, 1});
            result.append(rendered);
            // A block marker with nothing after it ("- ", "## ", ">") keeps its
            // marker: the line has no character of its own, so its line feed
            // (or, on the last line, the text's last character) carries the block.
            const bool markerBlock = isListType(currentType) || isHeadingType(currentType) ||
                                     currentType == VornBlockType::blockquote;
            const bool emptyItem = markerBlock && !isContinuation && rendered.isEmpty();
            if (last) {
                if (emptyItem && !result.isEmpty() && result.string().endsWith(u'\n')) {
                    attrs.insert(AttributeKey::vornEmptyListItem, true);
                    result.addAttribute(AttributeKey::vornFinalListItem, QVariant(attrs),
                                        {result.length() - 1, 1});
                }
            } else {
                AttributeDictionary lf = lineAttributes.body();
                if (markerBlock && !isContinuation && content.isEmpty()) {
                    lf = attrs;
                    lf.insert(AttributeKey::vornEmptyListItem, true);
                }
                if (continuation)
                    lf.insert(AttributeKey::vornSoftBreak, true);
                result.append(u"\n"_qs, lf);
            }
        }
        lineOffset += line.size() + 1;
    }
}

} // namespace vorn::MarkdownSerializer
