// The block walk: cuts Markdown into special blocks (fenced code, annotation
// blocks, pipe tables, thematic breaks) and hands the ordinary text between
// them to the line styler.

#include "VornCore/Markdown/MarkdownSerializer.h"

#include "VornCore/Base/UUIDText.h"
#include "VornCore/Markdown/AnnotationRangeMapper.h"
#include "VornCore/Markdown/BlockFinderText.h"
#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/MarkdownTable.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"
#include "VornCore/Text/TextSearch.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmark-gfm.h>
#include <memory>
#include <utility>
#include <vector>

namespace vorn::MarkdownSerializer {

namespace {

const QRegularExpression& fencePattern() {
    static const QRegularExpression re(
        u"(?s)^(?:(`{3,})([^`\\r\\n]*)(\\r?\\n)(.*?)^(\\1`*[ \\t]*\\r?)(?=\\n|\\z)|((?>~{3,}))([^\\r\\n]*)(\\r?\\n)(.*?)^(\\6~*[ \\t]*\\r?)(?=\\n|\\z))"_qs,
        QRegularExpression::MultilineOption);
    if (!re.isValid())
        qFatal("VornCore/MarkdownSerializer: fence pattern failed to compile");
    return re;
}

const QRegularExpression& annotationPattern() {
    static const QRegularExpression re(
        u"(?s)<!--\\s*annotation:([0-9A-Fa-f-]+):start\\s*-->\\n?(.*?)\\n?<!--\\s*annotation:\\1:end\\s*-->"_qs,
        QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid())
        qFatal("VornCore/MarkdownSerializer: annotation pattern failed to compile");
    return re;
}

struct CodeBlock {
    TextRange blockRange, infoRange, contentRange, openingLineEndingRange, fenceRange, closingFenceRange;
    bool hasInfo = false;
};

struct AnnotationBlock {
    TextRange blockRange;
    QUuid anchorID;
    TextRange contentRange;
};

enum class SegmentKind { annotation, code, table, divider };

struct ParseSegment {
    TextRange range;
    SegmentKind kind;
    qsizetype index;
};

TextRange captured(const QRegularExpressionMatch& m, int group) {
    return {m.capturedStart(group), m.capturedLength(group)};
}

QString trimSpaceSeparatorsAndTabs(const QString& s) {
    auto isTrim = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype a = 0, b = s.size();
    while (a < b && isTrim(s.at(a)))
        ++a;
    while (b > a && isTrim(s.at(b - 1)))
        --b;
    return s.mid(a, b - a);
}

// The parser and the line split run at most once per walk; both finders
// share their results. The parser reads only the stretches of the note that
// can hold a top-level table or break (see BlockFinderText.h), unless the
// whole text is asked for.
struct DocumentSlot {
    explicit DocumentSlot(const QString& text, bool whole = false) : markdown(text), wholeText(whole) {}
    const QString& markdown;
    bool wholeText;
    std::unique_ptr<detail::TextLines> table;
    std::unique_ptr<detail::BlockFinderText> finderText;
    std::unique_ptr<CmarkDocument> doc;
    const detail::TextLines& lines() {
        if (!table)
            table = std::make_unique<detail::TextLines>(markdown);
        return *table;
    }
    const detail::BlockFinderText& candidates() {
        if (!finderText)
            finderText = std::make_unique<detail::BlockFinderText>(markdown, lines(), wholeText);
        return *finderText;
    }
    CmarkDocument& get() {
        if (!doc)
            doc = std::make_unique<CmarkDocument>(candidates().text(), CmarkDocument::scratch);
        return *doc;
    }
    // The 0-based source line of a node's 1-based line in the parsed text.
    qsizetype sourceLine(int line) { return candidates().sourceLine(line - 1); }
};

QStringView withoutTrailingCR(QStringView l) {
    return l.endsWith(u'\r') ? l.chopped(1) : l;
}

QList<TextRange> findTables(const QString& markdown, DocumentSlot& slot) {
    QList<TextRange> out;
    const detail::TextLines& table = slot.lines();
    // Rows are judged without a trailing carriage return, so CRLF notes find their tables.
    if (!slot.candidates().hasDelimiterRow())
        return out;
    const qsizetype count = table.count();
    for (cmark_node* c = cmark_node_first_child(slot.get().root()); c; c = cmark_node_next(c)) {
        if (!CmarkDocument::isTable(c))
            continue;
        const int startLine = cmark_node_get_start_line(c), endLine = cmark_node_get_end_line(c);
        if (startLine < 1)
            continue;
        const qsizetype E = slot.sourceLine(startLine) + 1;
        qsizetype G = std::min<qsizetype>(count - 1, endLine >= 1 ? slot.sourceLine(endLine) : endLine - 1);
        while (G >= E && trimSpaceSeparatorsAndTabs(withoutTrailingCR(table.line(G)).toString()).isEmpty())
            --G;
        if (E > count || G < E - 1)
            continue;
        const qsizetype start = table.start(E - 1);
        const qsizetype end = table.start(G) + table.length(G);
        QString text = markdown.mid(start, end - start);
        text.replace(u"\r\n"_qs, u"\n"_qs);
        if (text.endsWith(u'\r'))
            text.chop(1);
        if (MarkdownTable::parse(text))
            out.push_back({start, end - start});
    }
    return out;
}

QList<TextRange> findBreaks(DocumentSlot& slot) {
    QList<TextRange> out;
    const detail::TextLines& table = slot.lines();
    // The trailing carriage return of a CRLF line is dropped for the pre-check.
    if (!slot.candidates().hasBreakCandidate())
        return out;
    for (cmark_node* c = cmark_node_first_child(slot.get().root()); c; c = cmark_node_next(c)) {
        if (cmark_node_get_type(c) != CMARK_NODE_THEMATIC_BREAK)
            continue;
        const int startLine = cmark_node_get_start_line(c);
        const qsizetype k = startLine < 1 ? -1 : slot.sourceLine(startLine);
        if (k >= 0 && k < table.count())
            out.push_back({table.start(k), table.length(k)});
    }
    return out;
}

// The non-empty ranges of the segments found so far, ordered by start, each
// with the furthest end up to it, so that an overlap test is one binary search
// instead of a pass over every segment.
class SegmentCover {
public:
    explicit SegmentCover(const QList<ParseSegment>& segments) {
        for (const ParseSegment& s : segments)
            if (s.range.length > 0)
                ranges_.push_back({s.range.location, s.range.end()});
        std::sort(ranges_.begin(), ranges_.end());
        qsizetype furthest = 0;
        for (const auto& r : ranges_) {
            furthest = std::max(furthest, r.second);
            furthestEnd_.push_back(furthest);
        }
    }

    bool overlaps(const TextRange& r) const {
        if (r.length <= 0)
            return false;
        // Ranges that start before r ends; one of them overlaps r when it ends after r starts.
        const auto it = std::lower_bound(ranges_.begin(), ranges_.end(), std::pair{r.end(), qsizetype(0)});
        const std::size_t count = std::size_t(it - ranges_.begin());
        return count > 0 && furthestEnd_[count - 1] > r.location;
    }

private:
    std::vector<std::pair<qsizetype, qsizetype>> ranges_;
    std::vector<qsizetype> furthestEnd_;
};

} // namespace

AttributeDictionary bodyAttributes() {
    MarkdownStyler& styler = MarkdownStyler::shared();
    return {{PlatformKey::font, styler.bodyFont()},
            {PlatformKey::foregroundColor, styler.textColor()},
            {PlatformKey::paragraphStyle, QVariant::fromValue(ParagraphStyle{5, 0, 0, 0})}};
}

QList<TextRange> tableRanges(const QString& markdown) {
    DocumentSlot slot(markdown);
    return findTables(markdown, slot);
}

QList<TextRange> thematicBreakRanges(const QString& markdown) {
    DocumentSlot slot(markdown);
    return findBreaks(slot);
}

QList<TextRange> detail::tableRangesParsingWholeText(const QString& markdown) {
    DocumentSlot slot(markdown, true);
    return findTables(markdown, slot);
}

QList<TextRange> detail::thematicBreakRangesParsingWholeText(const QString& markdown) {
    DocumentSlot slot(markdown, true);
    return findBreaks(slot);
}

StyledText parse(const QString& markdown, const Visitor& visitor) {
    MarkdownStyler& styler = MarkdownStyler::shared();
    StyledText result;
    if (markdown.isEmpty())
        return result;
    const bool visiting = bool(visitor);

    QList<AnnotationBlock> annotations;
    if (vorn::text::holds(markdown, u"<!--")) {
        auto it = annotationPattern().globalMatch(markdown);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.lastCapturedIndex() < 2 || m.capturedStart(1) < 0 || m.capturedStart(2) < 0)
                continue;
            // The parser keeps no span with the nil id.
            const std::optional<QUuid> id = UUIDText::parse(m.captured(1));
            if (!id || id->isNull())
                continue;
            annotations.push_back({captured(m, 0), *id, captured(m, 2)});
        }
    }
    QList<CodeBlock> codes;
    if (vorn::text::holds(markdown, u"```") || vorn::text::holds(markdown, u"~~~")) {
        auto it = fencePattern().globalMatch(markdown);
        while (it.hasNext()) {
            const auto m = it.next();
            const bool tilde = m.capturedStart(1) < 0;
            const int base = tilde ? 6 : 1;
            if (m.capturedStart(base + 3) < 0)
                continue;
            codes.push_back({captured(m, 0), captured(m, base + 1), captured(m, base + 3),
                             captured(m, base + 2), captured(m, base), captured(m, base + 4),
                             m.capturedStart(base + 1) >= 0});
        }
    }

    QList<ParseSegment> segments;
    for (qsizetype i = 0; i < annotations.size(); ++i)
        segments.push_back({annotations[i].blockRange, SegmentKind::annotation, i});
    for (qsizetype i = 0; i < codes.size(); ++i)
        segments.push_back({codes[i].blockRange, SegmentKind::code, i});
    DocumentSlot slot(markdown);
    QList<TextRange> tables;
    {
        const SegmentCover cover(segments);
        for (const TextRange& r : findTables(markdown, slot))
            if (!cover.overlaps(r))
                tables.push_back(r);
    }
    for (qsizetype i = 0; i < tables.size(); ++i)
        segments.push_back({tables[i], SegmentKind::table, i});
    QList<TextRange> breaks;
    {
        const SegmentCover cover(segments);
        for (const TextRange& r : findBreaks(slot))
            if (!cover.overlaps(r))
                breaks.push_back(r);
    }
    for (qsizetype i = 0; i < breaks.size(); ++i)
        segments.push_back({breaks[i], SegmentKind::divider, i});
    slot.doc.reset();
    slot.finderText.reset();
    slot.table.reset();
    std::stable_sort(segments.begin(), segments.end(), [](const ParseSegment& a, const ParseSegment& b) {
        return a.range.location < b.range.location;
    });

    const Visitor* visitorPtr = visiting ? &visitor : nullptr;
    LineAttributeCache lineAttributes;
    qsizetype cursor = 0;
    for (const ParseSegment& seg : segments) {
        if (cursor < seg.range.location)
            styleLines(markdown.mid(cursor, seg.range.location - cursor), result, cursor, visitorPtr,
                       lineAttributes);
        switch (seg.kind) {
        case SegmentKind::annotation: {
            const AnnotationBlock& block = annotations[seg.index];
            const QString content = markdown.mid(block.contentRange.location, block.contentRange.length);
            if (visiting) {
                visitor(content, block.contentRange.location);
            } else {
                AttributeDictionary base = lineAttributes.body();
                base.insert(AttributeKey::vornAnnotationID, block.anchorID);
                result.append(
                    VornInlineMarkdown::render(content, base, styler, &lineAttributes.inlineAttributes()));
            }
            break;
        }
        case SegmentKind::code: {
            if (visiting)
                break;
            const CodeBlock& code = codes[seg.index];
            QString content = markdown.mid(code.contentRange.location, code.contentRange.length);
            auto text = [&](const TextRange& r) { return QVariant(markdown.mid(r.location, r.length)); };
            AttributeDictionary a{
                {PlatformKey::font, styler.codeFont()},
                {PlatformKey::foregroundColor, styler.textColor()},
                {PlatformKey::paragraphStyle, QVariant::fromValue(ParagraphStyle{3, 14, 14, -14})},
                {AttributeKey::vornBlockType, rawValue(VornBlockType::codeBlock)},
                {AttributeKey::vornCodeBlock, true},
                {AttributeKey::vornCodeBlockFence,
                 QVariantMap{{u"opening"_qs, text(code.fenceRange)},
                             {u"closing"_qs, text(code.closingFenceRange)},
                             {u"info"_qs, text(code.infoRange)},
                             {u"openingLineEnding"_qs, text(code.openingLineEndingRange)}}},
            };
            if (code.hasInfo) {
                const QString language =
                    trimSpaceSeparatorsAndTabs(markdown.mid(code.infoRange.location, code.infoRange.length));
                if (!language.isEmpty())
                    a.insert(AttributeKey::vornCodeBlockLanguage, language);
            }
            if (content.isEmpty()) {
                a.insert(AttributeKey::vornEmptyCodeBlock, true);
                content = u"\n"_qs;
            }
            result.append(content, a);
            break;
        }
        case SegmentKind::table:
        case SegmentKind::divider: {
            if (visiting)
                break;
            result.append(markdown.mid(seg.range.location, seg.range.length),
                          seg.kind == SegmentKind::table ? lineAttributes.table()
                                                         : lineAttributes.thematicBreak());
            break;
        }
        }
        cursor = seg.range.end();
    }
    if (cursor < markdown.size())
        styleLines(markdown.mid(cursor), result, cursor, visitorPtr, lineAttributes);
    return result;
}

} // namespace vorn::MarkdownSerializer
