// Styled text to Markdown, line by line: tables verbatim, code blocks
// re-fenced, block prefixes rebuilt from "vorn.blockType" and
// "vorn.listPrefix", hard breaks and list continuation lines restored from
// "vorn.softBreak", annotation markers written where the set changes.

#include "VornCore/Markdown/MarkdownSerializer.h"

#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"

#include <algorithm>
#include <cmark-gfm.h>

namespace vorn::MarkdownSerializer {

namespace {

// The line containing pos, through its line feed if it has one. Only a line feed
// ends a line, as on the parse side; any carriage return is text of its line.
TextRange lineRange(const QString& s, qsizetype pos) {
    const qsizetype n = s.size();
    if (pos >= n)
        return {n, 0};
    const qsizetype start = pos > 0 ? s.lastIndexOf(u'\n', pos - 1) + 1 : 0;
    const qsizetype feed = s.indexOf(u'\n', pos);
    const qsizetype end = feed < 0 ? n : feed + 1;
    return {start, end - start};
}

// Whether the parser reads a line written straight after a table as one more
// row of it. It ends the table before a line that cannot be a row (a lone "|",
// a blank or an indented line); such a line needs no blank line to separate it.
bool continuesTable(const QString& table, const QString& line) {
    const CmarkDocument doc(table + u'\n' + line);
    cmark_node* first = cmark_node_first_child(doc.root());
    if (!first || !CmarkDocument::isTable(first))
        return true;
    return cmark_node_get_end_line(first) > table.count(u'\n') + 1;
}

std::optional<VornBlockType> blockTypeAt(const AttributeDictionary& a) {
    const auto t = attributeText(a, AttributeKey::vornBlockType);
    return t ? vornBlockTypeFromRawValue(*t) : std::nullopt;
}

VornBlockType blockTypeOrParagraph(const AttributeDictionary& a) {
    return blockTypeAt(a).value_or(VornBlockType::paragraph);
}

std::optional<QMap<QString, QString>> fenceRecord(const AttributeDictionary& a) {
    const QVariant v = a.value(AttributeKey::vornCodeBlockFence);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QMap<QString, QString> out;
    const QVariantMap m = v.toMap();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        if (it->typeId() != QMetaType::QString)
            return std::nullopt;
        out.insert(it.key(), it->toString());
    }
    return out;
}

QString trimSpacesAndTabs(const QString& s) {
    auto isTrim = [](QChar c) { return c == u'\t' || c == u' '; };
    qsizetype a = 0, b = s.size();
    while (a < b && isTrim(s.at(a)))
        ++a;
    while (b > a && isTrim(s.at(b - 1)))
        --b;
    return s.mid(a, b - a);
}

struct WrittenLine {
    QString markdown;
    bool checkable = false;
};

WrittenLine writeInlineLine(const StyledText& s, TextRange range, VornBlockType type,
                            QList<QUuid>& currentAnnotations, const std::set<QUuid>& blockAnnotations,
                            bool escapeMarkers) {
    InlineBlockState state;
    state.currentAnnotationIDs = &currentAnnotations;
    state.blockAnnotationIDs = blockAnnotations;
    state.styledText = &s;
    state.escapeMarkers = escapeMarkers;
    state.suppressedTraits = isHeadingType(type)
                                 ? suppressBold
                                 : (type == VornBlockType::blockquote ? suppressItalic : suppressNone);
    s.enumerateAttributes(range,
                          [&](const AttributeDictionary& a, TextRange r) { appendInlineRun(a, r, state); });
    finishInlineBlock(state);
    return {state.output, !state.wroteAnnotationMarkers && !state.bracketedWikiLink};
}

// Whether the line as written reads back as the text it came from and writes
// itself again unchanged. Text runs are written as they stand, and a marker
// character among them that was text where it was read can pair with a
// delimiter the writer placed differently; reading the line back is the
// parser's own judgement of that.
bool readsBack(const QString& markdown, const QString& shown, VornBlockType type) {
    static const QString syntax = u"*_~`\\[]<=!"_qs;
    if (std::none_of(markdown.begin(), markdown.end(), [](QChar c) { return syntax.contains(c); }))
        return true;
    const StyledText back = VornInlineMarkdown::render(markdown, bodyAttributes(), MarkdownStyler::shared());
    if (back.string() != shown)
        return false;
    QList<QUuid> none;
    const WrittenLine again = writeInlineLine(back, {0, back.length()}, type, none, {}, false);
    return again.markdown == markdown;
}

// The line's inline Markdown. When it would not read back as written, its
// text runs are written with every marker character escaped instead.
QString lineInlineMarkdown(const StyledText& s, TextRange range, VornBlockType type,
                           QList<QUuid>& currentAnnotations, const std::set<QUuid>& blockAnnotations) {
    const QList<QUuid> annotationsBefore = currentAnnotations;
    const WrittenLine plain = writeInlineLine(s, range, type, currentAnnotations, blockAnnotations, false);
    if (!plain.checkable || readsBack(plain.markdown, s.string().mid(range.location, range.length), type))
        return plain.markdown;
    currentAnnotations = annotationsBefore;
    return writeInlineLine(s, range, type, currentAnnotations, blockAnnotations, true).markdown;
}

std::set<QUuid> collectBlockAnnotationIDs(const StyledText& s) {
    std::set<QUuid> out;
    const qsizetype L = s.length();
    s.enumerateAttribute(AttributeKey::vornAnnotationID, {0, L}, [&](const QVariant& v, TextRange r) {
        if (v.typeId() != QMetaType::QUuid)
            return;
        if (blockTypeOrParagraph(s.attributes(r.location)) != VornBlockType::paragraph)
            return;
        const bool atStart = r.location == 0 || s.string().at(r.location - 1) == u'\n';
        const bool atEnd = r.end() == L || s.string().at(r.end()) == u'\n';
        if (atStart && atEnd)
            out.insert(v.toUuid());
    });
    return out;
}

} // namespace

bool isCodeBlockAttributes(const AttributeDictionary& a) {
    if (!a.contains(AttributeKey::vornCodeBlock))
        return false;
    const QVariant t = a.value(AttributeKey::vornBlockType);
    if (t.typeId() == QMetaType::QString)
        return vornBlockTypeFromRawValue(t.toString()) == VornBlockType::codeBlock;
    return true;
}

bool hasSoftBreak(const StyledText& s, qsizetype index) {
    return index >= 0 && index < s.length() && s.attributes(index).contains(AttributeKey::vornSoftBreak);
}

bool needsBlankLineAfterTable(const AttributeDictionary& a, QChar next) {
    if (next == u'\n' || a.contains(AttributeKey::vornTable) || a.contains(AttributeKey::vornAnnotationID) ||
        isCodeBlockAttributes(a))
        return false;
    const auto t = blockTypeAt(a);
    return !t || *t == VornBlockType::paragraph;
}

// Whether the line at `pos` is text kept unescaped that starts like a list
// item: written after an indent alone, it would read as a nested item.
bool startsListItemText(const StyledText& S, qsizetype pos) {
    const QString& str = S.string();
    if (pos >= str.size() || !attributeFlag(S.attributes(pos), AttributeKey::vornUnescapedBlockPrefix))
        return false;
    const TextRange line = lineRange(str, pos);
    QString text = str.mid(line.location, line.length);
    if (text.endsWith(u'\n'))
        text.chop(1);
    return isListType(MarkdownSemantics::parseWriterLinePrefix(text).blockType);
}

QString escapeBlockPrefix(const QString& text) {
    if (MarkdownSemantics::parseBlockPrefix(text).blockType != VornBlockType::paragraph ||
        isEscapedBlockPrefix(text))
        return u'\\' + text;
    return text;
}

QString fencedCodeBlock(const QString& content, const QString& language,
                        const std::optional<QMap<QString, QString>>& fence) {
    const QString opening = fence && fence->contains(u"opening"_qs) ? fence->value(u"opening"_qs) : u"```"_qs;
    const QChar fc = opening.startsWith(u'~') ? u'~' : u'`';
    qsizetype longest = 0;
    for (QString piece : content.split(u'\n')) {
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        qsizetype i = 0;
        while (i < piece.size() && piece.at(i) == u' ')
            ++i;
        if (i >= 4)
            continue;
        qsizetype run = 0;
        while (i + run < piece.size() && piece.at(i + run) == fc)
            ++run;
        if (trimSpacesAndTabs(piece.mid(i + run)).isEmpty())
            longest = std::max(longest, run);
    }
    const qsizetype length = std::max({qsizetype(3), TextGraphemes::count(opening), longest + 1});
    const QString newFence(length, fc);
    QString closing = fence && fence->contains(u"closing"_qs) ? fence->value(u"closing"_qs) : newFence;
    qsizetype lead = 0;
    while (lead < closing.size() && closing.at(lead) == fc)
        ++lead;
    if (lead < length)
        closing = newFence + closing.mid(lead);
    QString info = language;
    if (fence && fence->contains(u"info"_qs) && trimSpacesAndTabs(fence->value(u"info"_qs)) == language)
        info = fence->value(u"info"_qs);
    const QString lineEnding =
        fence && fence->contains(u"openingLineEnding"_qs) ? fence->value(u"openingLineEnding"_qs) : u"\n"_qs;
    QString out = newFence + info + lineEnding + content;
    if (!content.isEmpty() && !content.endsWith(u'\n'))
        out += lineEnding;
    return out + closing;
}

QString serialize(const StyledText& S) {
    const qsizetype L = S.length();
    if (L == 0)
        return QString();
    const QString& str = S.string();
    const std::set<QUuid> blockAnnotations = collectBlockAnnotationIDs(S);
    QList<QUuid> current;
    QString out;
    qsizetype pos = 0;
    // The list item the last line belongs to, while its line feed continues it.
    std::optional<std::pair<VornBlockType, std::optional<QString>>> continuedItem;
    // Where a table ended that the next line might join, and the table's text.
    std::optional<std::pair<qsizetype, QString>> afterTable;
    auto separateFromTable = [&] {
        if (!afterTable)
            return;
        const auto& [at, table] = *afterTable;
        const qsizetype feed = out.indexOf(u'\n', at);
        if (continuesTable(table, out.mid(at, feed < 0 ? -1 : feed - at)))
            out.insert(at, u'\n');
        afterTable.reset();
    };

    auto codeContent = [&](TextRange r) {
        QString content;
        S.enumerateAttribute(AttributeKey::vornEmptyCodeBlock, r, [&](const QVariant& v, TextRange sub) {
            QString t = str.mid(sub.location, sub.length);
            if (v.typeId() == QMetaType::Bool && v.toBool())
                t.remove(u'\n');
            content += t;
        });
        return content;
    };

    while (pos <= L) {
        if (pos < L) {
            const AttributeDictionary a = S.attributes(pos);
            if (a.contains(AttributeKey::vornTable)) {
                const TextRange r = S.effectiveRange(AttributeKey::vornTable, pos, {pos, L - pos});
                out += str.mid(r.location, r.length);
                pos = r.end();
                if (pos >= L)
                    break;
                if (str.at(pos) == u'\n') {
                    out += u'\n';
                    ++pos;
                    // An empty CRLF line already separates the table from what follows.
                    const QChar next = pos + 1 < L && str.at(pos) == u'\r' && str.at(pos + 1) == u'\n'
                                           ? QChar(u'\n')
                                           : (pos < L ? str.at(pos) : QChar());
                    // Whether the blank line is needed is known once the next line is written.
                    if (pos < L && needsBlankLineAfterTable(S.attributes(pos), next))
                        afterTable = {out.size(), str.mid(r.location, r.length)};
                }
                continue;
            }
            if (isCodeBlockAttributes(a)) {
                const TextRange r = S.effectiveRange(AttributeKey::vornCodeBlock, pos, {pos, L - pos});
                out += fencedCodeBlock(
                    codeContent(r), attributeText(a, AttributeKey::vornCodeBlockLanguage).value_or(QString()),
                    fenceRecord(a));
                pos = r.end();
                if (pos >= L)
                    break;
                if (str.at(pos) == u'\n') {
                    out += u'\n';
                    ++pos;
                }
                continue;
            }
        }
        const TextRange line = lineRange(str, pos);
        const qsizetype K = line.location, N = line.length;
        if (N == 0)
            break;
        const bool F = str.at(K + N - 1) == u'\n';
        const qsizetype G = F ? N - 1 : N;
        const AttributeDictionary atK = S.attributes(K);
        // The block type that decides how the line feed is written.
        VornBlockType C = VornBlockType::paragraph;
        if (G == 0) {
            const auto t = blockTypeAt(atK);
            if (attributeFlag(atK, AttributeKey::vornEmptyListItem) && t) {
                out += markdownPrefix(*t, attributeText(atK, AttributeKey::vornListPrefix));
            } else if (continuedItem && hasSoftBreak(S, pos - 1)) {
                // An empty line inside a list item keeps the item's indent, so it stays in the item.
                out += continuationIndent(continuedItem->first, continuedItem->second);
                C = continuedItem->first;
            }
        } else if (isCodeBlockAttributes(atK)) {
            out += fencedCodeBlock(
                str.mid(K, G), attributeText(atK, AttributeKey::vornCodeBlockLanguage).value_or(QString()),
                fenceRecord(atK));
            C = blockTypeOrParagraph(atK);
        } else {
            const VornBlockType T = blockTypeOrParagraph(atK);
            const auto P = attributeText(atK, AttributeKey::vornListPrefix);
            const QString I = lineInlineMarkdown(S, {K, G}, T, current, blockAnnotations);
            if (hasSoftBreak(S, pos - 1) && !isHeadingType(T)) {
                if (isListType(T))
                    out +=
                        continuationIndent(T, P) + (attributeFlag(atK, AttributeKey::vornUnescapedBlockPrefix)
                                                        ? I
                                                        : escapeBlockPrefix(I));
                else
                    out += I;
            } else {
                out += markdownPrefix(T, P) + I;
            }
            C = T;
            if (isListType(T))
                continuedItem = {T, P};
        }
        if (!isListType(C))
            continuedItem.reset();
        if (F) {
            const AttributeDictionary lf = S.attributes(K + N - 1);
            const QList<QUuid> A = annotationIDs(lf);
            if (A != current) {
                out += annotationMarkers(current, A, blockAnnotations);
                current = A;
            }
            // A list item goes on by indent alone, but the parser takes a
            // backslash at the end of its line as the break; one more keeps it text.
            // A next line whose text starts like a list item ("- x", "10. ")
            // would open a nested item after an indent alone, so its break
            // is written with the backslash too.
            if (lf.contains(AttributeKey::vornSoftBreak) &&
                (C == VornBlockType::paragraph || C == VornBlockType::blockquote ||
                 C == VornBlockType::codeBlock ||
                 (isListType(C) && (out.endsWith(u'\\') || startsListItemText(S, K + N)))))
                out += u'\\';
            if (!lf.contains(AttributeKey::vornSoftBreak))
                continuedItem.reset();
            out += u'\n';
        }
        pos = K + N;
        separateFromTable();
        if (!F && pos == L)
            break;
    }
    separateFromTable();

    if (str.endsWith(u'\n') && !hasSoftBreak(S, L - 1)) {
        AttributeDictionary D = S.attributes(L - 1);
        const QVariant fin = D.value(AttributeKey::vornFinalListItem);
        const bool present = fin.typeId() == QMetaType::QVariantMap;
        if (present)
            D = fin.toMap();
        const bool lastLineBare = lineRange(str, L - 1).length < 2;
        const auto T = blockTypeAt(D);
        const bool markerBlock =
            T && (isListType(*T) || (present && (isHeadingType(*T) || *T == VornBlockType::blockquote)));
        if ((present || !lastLineBare) && markerBlock &&
            !(!present && (*T == VornBlockType::bulletList || *T == VornBlockType::orderedList)))
            out += markdownPrefix(*T, attributeText(D, AttributeKey::vornListPrefix));
    }
    out += annotationMarkers(current, {}, blockAnnotations);
    return out;
}

} // namespace vorn::MarkdownSerializer
