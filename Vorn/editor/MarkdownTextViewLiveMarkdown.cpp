// Live Markdown of writer mode: after each typed text the caret's line is
// looked at once. A block prefix ("# ", "- ", ...) turns the line into that
// block; a closing delimiter run that pairs with an opening run on the line
// turns the span into formatted text; any other line whose Markdown renders
// differently is replaced by its rendering.
//
// The line is parsed in a masked form: characters of runs that already carry
// formatting or links become U+E001, literal markers U+E000, so the parser
// neither re-reads them nor pairs new delimiters with them. The parsed result
// gets those runs back. If a run's placeholders cannot be found in the
// parsed text the conversion is abandoned: private-use placeholders must
// never reach the note.

#include "Vorn/editor/MarkdownTextView.h"
#include "Vorn/editor/MarkdownTextViewKeyEventDelegate.h"
#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownSerializer.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/SelectionMap.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"

namespace vorn {

namespace live_markdown_detail {

constexpr QChar maskedRunPlaceholder(0xE001);
constexpr QChar literalPlaceholder(0xE000);

bool liveFlagIsTrue(const AttributeDictionary& a, const QString& key) {
    const auto it = a.find(key);
    return it != a.end() && it->typeId() == QMetaType::Bool && it->toBool();
}

bool isMaskedRun(const AttributeDictionary& a) {
    return a.contains(PlatformKey::link) || a.contains(AttributeKey::vornMarkdownLink) ||
           a.contains(AttributeKey::vornWikiLink) || liveFlagIsTrue(a, AttributeKey::vornInlineBold) ||
           liveFlagIsTrue(a, AttributeKey::vornInlineItalic) ||
           liveFlagIsTrue(a, AttributeKey::vornInlineStrike) ||
           liveFlagIsTrue(a, AttributeKey::vornInlineHighlight) ||
           liveFlagIsTrue(a, AttributeKey::vornInlineCode);
}

QFont unionOfTraits(QFont base, const QVariant& other) {
    if (other.canConvert<QFont>()) {
        const QFont o = other.value<QFont>();
        base.setBold(base.bold() || o.bold());
        base.setItalic(base.italic() || o.italic());
    }
    return base;
}

VornBlockType blockTypeAt(const AttributeDictionary& a) {
    const QVariant v = a.value(AttributeKey::vornBlockType);
    return v.typeId() == QMetaType::QString
               ? vornBlockTypeFromRawValue(v.toString()).value_or(VornBlockType::paragraph)
               : VornBlockType::paragraph;
}

bool containsPlaceholders(const QString& text) {
    return text.contains(maskedRunPlaceholder) || text.contains(literalPlaceholder);
}

struct ClosedSpan {
    enum class Kind { none, incomplete, span } kind = Kind::none;
    qsizetype start = 0, length = 0, opening = 0, closing = 0;
};

ClosedSpan findClosedSpan(const QString& m, qsizetype k) {
    if (k <= 0 || k > m.size())
        return {};
    const QChar d = m.at(k - 1);
    if (d != u'*' && d != u'_' && d != u'~' && d != u'`')
        return {};
    qsizetype i = k - 1;
    while (i > 0 && m.at(i - 1) == d)
        --i;
    qsizetype j = i - 1;
    while (j >= 0 && m.at(j) != d)
        --j;
    if (j < 0)
        return {};
    qsizetype s = j;
    while (s > 0 && m.at(s - 1) == d)
        --s;
    const qsizetype a = j - s + 1;
    if (k - i < a)
        return {ClosedSpan::Kind::incomplete};
    return {ClosedSpan::Kind::span, s, k - s, a, k - i};
}

} // namespace live_markdown_detail

using namespace live_markdown_detail;

QString MarkdownTextView::maskedLineSource(TextRange range) const {
    QString masked = storage_->string().mid(range.location, range.length);
    const QString original = masked;
    storage_->styledText().enumerateAttributes(range, [&](const AttributeDictionary& a, TextRange run) {
        QChar placeholder;
        if (isMaskedRun(a))
            placeholder = maskedRunPlaceholder;
        else if (liveFlagIsTrue(a, AttributeKey::vornLiteralMarker))
            placeholder = literalPlaceholder;
        else
            return;
        for (qsizetype i = run.location; i < run.end(); ++i)
            masked[i - range.location] = placeholder;
    });
    const std::vector<bool> hidden = VornInlineMarkdown::hiddenSyntax(masked);
    for (qsizetype i = 0; i < qsizetype(hidden.size()) && i < masked.size(); ++i)
        if (hidden[std::size_t(i)])
            masked[i] = original.at(i);
    return masked;
}

std::optional<StyledText> MarkdownTextView::restoreMaskedRuns(const StyledText& parsed,
                                                              TextRange range) const {
    StyledText copy = parsed;
    const QString masked = maskedLineSource(range);
    const StyledText& stored = storage_->styledText();
    qsizetype cursor = 0;
    for (const auto& run : stored.runs(range)) {
        if (!isMaskedRun(run.attributes))
            continue;
        const QChar first = masked.at(run.range.location - range.location);
        if (first != maskedRunPlaceholder && first != literalPlaceholder)
            continue;
        const QString sequence(run.range.length, maskedRunPlaceholder);
        const qsizetype found = copy.string().indexOf(sequence, cursor);
        if (found < 0)
            return std::nullopt;
        StyledText characters = stored.substring(run.range);
        for (const auto& parsedRun : copy.runs({found, run.range.length})) {
            const TextRange local{parsedRun.range.location - found, parsedRun.range.length};
            const AttributeDictionary& c = parsedRun.attributes;
            AttributeDictionary a = characters.attributes(local.location);
            if (liveFlagIsTrue(c, AttributeKey::vornInlineCode)) {
                a = c;
            } else {
                for (const QString& key :
                     {AttributeKey::vornInlineBold, AttributeKey::vornInlineItalic,
                      AttributeKey::vornInlineStrike, AttributeKey::vornInlineHighlight,
                      AttributeKey::vornInlineBoldDelimiter, AttributeKey::vornInlineItalicDelimiter,
                      PlatformKey::strikethroughStyle, PlatformKey::backgroundColor}) {
                    // The placeholders parse as plain text: only what the
                    // parse added is taken, so the run keeps its own styles.
                    if (c.contains(key))
                        a.insert(key, c.value(key));
                }
                if (c.contains(AttributeKey::vornMarkdownLink)) {
                    for (const QString& key :
                         {AttributeKey::vornMarkdownLink, AttributeKey::vornMarkdownLinkID, PlatformKey::link,
                          PlatformKey::foregroundColor, PlatformKey::underlineStyle}) {
                        if (c.contains(key))
                            a.insert(key, c.value(key));
                        else
                            a.remove(key);
                    }
                }
                a.insert(PlatformKey::font, unionOfTraits(a.value(PlatformKey::font).value<QFont>(),
                                                          c.value(PlatformKey::font)));
            }
            characters.setAttributes(a, local);
        }
        copy.replaceCharacters({found, run.range.length}, characters);
        cursor = found + characters.length();
    }
    // Literal characters go back onto the U+E000 placeholders, in order.
    QList<std::pair<QString, AttributeDictionary>> literals;
    for (qsizetype i = range.location; i < range.end(); ++i) {
        const AttributeDictionary a = stored.attributes(i);
        const QChar m = masked.at(i - range.location);
        if (liveFlagIsTrue(a, AttributeKey::vornLiteralMarker) && !isMaskedRun(a) &&
            (m == literalPlaceholder || m == maskedRunPlaceholder))
            literals.push_back({storage_->string().mid(i, 1), a});
    }
    cursor = 0;
    for (const auto& [character, attributes] : literals) {
        const qsizetype at = copy.string().indexOf(literalPlaceholder, cursor);
        if (at < 0)
            break;
        AttributeDictionary a = copy.attributes(at);
        a.insert(AttributeKey::vornLiteralMarker, true);
        if (!liveFlagIsTrue(a, AttributeKey::vornInlineCode) && attributes.contains(PlatformKey::font))
            a.insert(PlatformKey::font, attributes.value(PlatformKey::font));
        copy.replaceCharacters({at, 1}, StyledText(character, a));
        cursor = at + 1;
    }
    if (containsPlaceholders(copy.string()))
        return std::nullopt;
    return copy;
}

void MarkdownTextView::applyLiveMarkdown() {
    const qsizetype length = storage_->length();
    const qsizetype c = selectedRange().location;
    TextRange line = lineRange(std::max<qsizetype>(0, std::min(c - 1, length - 1)));
    if (line.end() > length)
        return;
    if (line.length > 0 && storage_->string().at(line.end() - 1) == u'\n')
        line.length -= 1;
    const qsizetype w = line.location, n = line.length;
    const QString lineText = storage_->string().mid(w, n);
    const qsizetype k = std::clamp<qsizetype>(c - w, 0, lineText.size());
    const QString m = maskedLineSource(line);
    const auto parsedLine = MarkdownSemantics::parseWriterLinePrefix(m);
    const qsizetype l = std::max<qsizetype>(0, std::min(length - 1, w));
    const VornBlockType t0 = length == 0 ? VornBlockType::paragraph : blockTypeAt(storage_->attributes(l));

    auto owner = keyEventDelegate_;
    if (parsedLine.blockType != VornBlockType::paragraph && parsedLine.content != m) {
        const auto restored = restoreMaskedRuns(MarkdownSerializer::parse(m), line);
        if (!restored)
            return;
        if (owner)
            owner->registerTextUndoPoint(*this, line, false);
        replaceCharacters(line, *restored);
        setSelectedRange({w + SelectionMap::visibleOffset(lineText, restored->string(), k), 0});
        if (owner)
            owner->adoptWriterText();
        applyBlockTypeAtCaret(parsedLine.blockType, parsedLine.listPrefix, std::nullopt);
        return;
    }
    if (t0 == VornBlockType::codeBlock)
        return;
    if (length > 0 && storage_->attributes(l).contains(AttributeKey::vornTable))
        return;

    MarkdownStyler& styler = MarkdownStyler::shared();
    const ClosedSpan span = findClosedSpan(m, k);
    if (span.kind == ClosedSpan::Kind::incomplete)
        return;
    if (span.kind == ClosedSpan::Kind::span) {
        const QString source = m.mid(span.start, span.length);
        const StyledText rendered = VornInlineMarkdown::render(source, {}, styler);
        if (rendered.string() == source)
            return;
        const QString joined =
            VornInlineMarkdown::render(m.left(span.start), {}, styler).string() + rendered.string() +
            VornInlineMarkdown::render(m.mid(span.start + span.length), {}, styler).string();
        if (joined != VornInlineMarkdown::render(m, {}, styler).string())
            return;
        const TextRange spanRange{w + span.start, span.length};
        auto restored = restoreMaskedRuns(MarkdownSerializer::parse(source), spanRange);
        if (!restored)
            return;
        StyledText replacement = *restored;
        // Inner text that is unchanged keeps its stored inline formatting.
        const TextRange inner{spanRange.location + span.opening, span.length - span.opening - span.closing};
        if (replacement.length() == inner.length &&
            replacement.string() == storage_->string().mid(inner.location, inner.length)) {
            for (qsizetype i = 0; i < replacement.length(); ++i) {
                AttributeDictionary a = replacement.attributes(i);
                if (liveFlagIsTrue(a, AttributeKey::vornInlineCode))
                    continue;
                const AttributeDictionary s = storage_->attributes(inner.location + i);
                for (const QString& key :
                     {AttributeKey::vornInlineBold, AttributeKey::vornInlineItalic,
                      AttributeKey::vornInlineStrike, AttributeKey::vornInlineHighlight,
                      AttributeKey::vornInlineBoldDelimiter, AttributeKey::vornInlineItalicDelimiter,
                      PlatformKey::strikethroughStyle, AttributeKey::vornLiteralMarker,
                      PlatformKey::backgroundColor})
                    if (!a.contains(key) && s.contains(key))
                        a.insert(key, s.value(key));
                a.insert(PlatformKey::font, unionOfTraits(a.value(PlatformKey::font).value<QFont>(),
                                                          s.value(PlatformKey::font)));
                replacement.setAttributes(a, {i, 1});
            }
        }
        // The line's block attributes carry over, fonts rebased on the block's font.
        if (l < length) {
            const AttributeDictionary s = storage_->attributes(l);
            const QFont blockFontValue = blockFont(blockTypeAt(s));
            for (const auto& run : replacement.runs()) {
                AttributeDictionary a = run.attributes;
                for (const QString& key : {AttributeKey::vornBlockType, AttributeKey::vornListPrefix,
                                           AttributeKey::vornListDepth, PlatformKey::paragraphStyle})
                    if (s.contains(key))
                        a.insert(key, s.value(key));
                if (!liveFlagIsTrue(a, AttributeKey::vornInlineCode)) {
                    QFont f = blockFontValue;
                    a.insert(PlatformKey::font, unionOfTraits(f, a.value(PlatformKey::font)));
                }
                replacement.setAttributes(a, run.range);
            }
        }
        if (owner)
            owner->registerTextUndoPoint(*this, spanRange, true);
        replaceCharacters(spanRange, replacement);
        const QString oldSpan = lineText.mid(span.start, span.length);
        const qsizetype caret =
            spanRange.location + SelectionMap::visibleOffset(oldSpan, replacement.string(), span.length);
        setSelectedRange({caret, 0});
        if (owner)
            owner->adoptWriterText();
        // Typing goes on with the attributes found before the span.
        const qsizetype after = spanRange.location;
        if (after > w && after <= storage_->length()) {
            AttributeDictionary typing = storage_->attributes(after - 1);
            typing.remove(PlatformKey::link);
            typing.remove(AttributeKey::vornWikiLink);
            typing.remove(AttributeKey::vornAnnotationID);
            setTypingAttributes(typing);
        } else {
            setTypingAttributes(styler.baseAttributesForMode(EditorMode::writer));
            applyBlockTypingAttributes(t0, std::nullopt, std::nullopt);
        }
        return;
    }
    // No span: re-parse the line when its Markdown renders differently.
    const StyledText parsed = MarkdownSerializer::parse(m);
    const bool parsedRule =
        parsed.length() > 0 && parsed.attributes(0).contains(AttributeKey::vornThematicBreak);
    const bool storedRule =
        length > 0 && w < length && storage_->attributes(w).contains(AttributeKey::vornThematicBreak);
    if (parsed.string() == m && parsedRule == storedRule)
        return;
    auto restored = restoreMaskedRuns(parsed, line);
    if (!restored)
        return;
    if (owner)
        owner->registerTextUndoPoint(*this, line, true);
    replaceCharacters(line, *restored);
    setSelectedRange({w + SelectionMap::visibleOffset(lineText, restored->string(), k), 0});
    if (owner)
        owner->adoptWriterText();
    resetTypingAttributes(EditorMode::writer, std::nullopt);
}

} // namespace vorn
