// The inline writer of one line: code spans fenced with enough backticks,
// wiki links written back from their source text, other runs escaped where
// they must be and gathered for the run renderer; annotation markers where
// the set of annotations changes inside the line.

#include "VornCore/Base/UUIDText.h"
#include "VornCore/Markdown/MarkdownSerializer.h"

#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Text/StrictUTF8.h"

#include <QFont>
#include <QUrl>

namespace vorn::MarkdownSerializer {

namespace {

QString trimHorizontal(const QString& s) {
    auto isH = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype a = 0, b = s.size();
    while (a < b && isH(s.at(a)))
        ++a;
    while (b > a && isH(s.at(b - 1)))
        --b;
    return s.mid(a, b - a);
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Percent-decoding that fails on a malformed escape or on bytes that are not UTF-8.
std::optional<QString> removingPercentEncoding(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '%' &&
            (i + 2 >= bytes.size() || !isHexDigit(bytes[i + 1]) || !isHexDigit(bytes[i + 2])))
            return std::nullopt;
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    // The decoder drops a leading byte order mark; an escaped one is refused
    // rather than lost.
    if (decoded.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    return text::decodeStrictUTF8(decoded);
}

QString escapeEveryCharacter(const QString& t) {
    QString out;
    const auto b = TextGraphemes::boundaries(t);
    for (qsizetype i = 0; i + 1 < b.size(); ++i)
        out += u'\\' + t.mid(b[i], b[i + 1] - b[i]);
    return out;
}

QString lastCharacterOf(const QString& s) {
    if (s.isEmpty())
        return QString();
    return s.right(s.at(s.size() - 1).isLowSurrogate() && s.size() > 1 ? 2 : 1);
}

// A style the text before and after a wiki link the parser made share is closed
// before the link and opened again after it, except where the text after the
// link begins with a combining mark: a delimiter written before the mark would
// share its grapheme cluster, and the parser leaves such a delimiter as text.
// There the styles stay open over the link, as the parser read them. Not when
// the link's source, written as it stands, holds a delimiter character of one
// of them, which could pair with that style's delimiters.
InlineStyleMap stylesKeptOverWikiLink(const InlineBlockState& state, const AttributeDictionary& after,
                                      const QString& text) {
    if (!state.wikiSource || state.runs.isEmpty() || text.isEmpty())
        return {};
    const QList<qsizetype> b = TextGraphemes::boundaries(u"~"_qs + text.left(2));
    if (b.size() < 2 || b[1] == 1)
        return {};
    const InlineStyleMap next = inlineStyles(after, state.suppressedTraits);
    InlineStyleMap kept;
    bool needed = false;
    for (const auto& [style, delimiter] : state.runs.back().styles) {
        const auto it = next.find(style);
        if (style == InlineStyle::link || it == next.end() || it->second != delimiter)
            continue;
        if (state.wikiSource->contains(delimiter.at(0)))
            return {};
        kept[style] = delimiter;
        // A highlight's markers may stand before a combining mark.
        needed = needed || style != InlineStyle::highlight;
    }
    return needed ? kept : InlineStyleMap{};
}

} // namespace

InlineStyleMap inlineStyles(const AttributeDictionary& a, int suppressed) {
    bool fontBold = false, fontItalic = false;
    const QVariant f = a.value(PlatformKey::font);
    if (f.typeId() == QMetaType::QFont) {
        const QFont font = f.value<QFont>();
        fontBold = font.bold();
        fontItalic = font.italic();
    }
    InlineStyleMap m;
    if (attributeFlag(a, AttributeKey::vornInlineBold) || (fontBold && !(suppressed & suppressBold)))
        m[InlineStyle::bold] =
            attributeText(a, AttributeKey::vornInlineBoldDelimiter) == u"_" ? u"__"_qs : u"**"_qs;
    if (attributeFlag(a, AttributeKey::vornInlineItalic) || (fontItalic && !(suppressed & suppressItalic)))
        m[InlineStyle::italic] =
            attributeText(a, AttributeKey::vornInlineItalicDelimiter) == u"_" ? u"_"_qs : u"*"_qs;
    const QVariant strike = a.value(PlatformKey::strikethroughStyle);
    if (attributeFlag(a, AttributeKey::vornInlineStrike) ||
        (strike.typeId() == QMetaType::Int && strike.toInt() != 0))
        m[InlineStyle::strike] = u"~~"_qs;
    if (attributeFlag(a, AttributeKey::vornInlineHighlight))
        m[InlineStyle::highlight] = u"=="_qs;
    return m;
}

std::optional<QString> wikiLinkTarget(const QVariant& value) {
    QUrl url;
    if (value.typeId() == QMetaType::QUrl)
        url = value.toUrl();
    else if (value.typeId() == QMetaType::QString)
        url = QUrl(value.toString(), QUrl::StrictMode);
    else
        return std::nullopt;
    if (!url.isValid() || url.scheme() != u"vorn" || url.host() != u"wikilink")
        return std::nullopt;
    const auto decoded = removingPercentEncoding(url.path(QUrl::FullyDecoded));
    if (!decoded)
        return std::nullopt;
    QString t = *decoded;
    while (t.startsWith(u'/'))
        t.remove(0, 1);
    while (t.endsWith(u'/'))
        t.chop(1);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> wikiLinkTarget(const AttributeDictionary& a) {
    if (const auto t = attributeText(a, AttributeKey::vornWikiLink))
        return t;
    if (!a.contains(PlatformKey::link))
        return std::nullopt;
    return wikiLinkTarget(a.value(PlatformKey::link));
}

bool isOrphanWikiBracketLiteral(const QString& text) {
    const QString t = trimHorizontal(text);
    if (t.isEmpty())
        return false;
    if (t == u"[" || t == u"]" || t == u"[[" || t == u"]]")
        return true;
    return MarkdownSemantics::wikiLinkRegex().match(t).hasMatch();
}

// Every "]" closes an earlier "[" and every "[" is closed (backslash escapes not counted).
bool hasBalancedBrackets(const QString& t) {
    int depth = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'[')
            ++depth;
        else if (c == u']' && --depth < 0)
            return false;
    }
    return depth == 0;
}

// A wiki link the parser made has its brackets taken out of the text; one
// laid over text by other code may have them beside it as plain text.
bool isBracketedWikiLink(const AttributeDictionary& a) {
    return a.contains(AttributeKey::vornWikiLink) && !a.contains(AttributeKey::vornWikiLinkSource);
}

bool isBesideWikiLink(TextRange range, const StyledText& s) {
    if (range.location > 0 && isBracketedWikiLink(s.attributes(range.location - 1)))
        return true;
    return range.end() < s.length() && isBracketedWikiLink(s.attributes(range.end()));
}

// The characters the parser takes as escapable that can start inline syntax
// inside a line; each gets a backslash.
QString escapeMarkerCharacters(const QString& t) {
    static const QString markers = u"*_~`\\[]<="_qs;
    QString out;
    out.reserve(t.size());
    for (const QChar c : t) {
        if (markers.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

QList<QUuid> annotationIDs(const AttributeDictionary& a) {
    const QVariant list = a.value(AttributeKey::vornAnnotationIDs);
    if (list.typeId() == QMetaType::fromType<QList<QUuid>>().id())
        return list.value<QList<QUuid>>();
    const QVariant one = a.value(AttributeKey::vornAnnotationID);
    if (one.typeId() == QMetaType::QUuid)
        return {one.toUuid()};
    return {};
}

QString annotationMarkers(const QList<QUuid>& from, const QList<QUuid>& to, const std::set<QUuid>& block) {
    qsizetype c = 0;
    while (c < from.size() && c < to.size() && from[c] == to[c])
        ++c;
    QString out;
    auto text = [](const QUuid& id) { return UUIDText::upperCase(id); };
    for (qsizetype i = from.size() - 1; i >= c; --i) {
        if (block.count(from[i]))
            out += u'\n';
        out += u"<!-- annotation:"_qs + text(from[i]) + u":end -->"_qs;
    }
    for (qsizetype i = c; i < to.size(); ++i) {
        out += u"<!-- annotation:"_qs + text(to[i]) + u":start -->"_qs;
        if (block.count(to[i]))
            out += u'\n';
    }
    return out;
}

void flushInlineRuns(InlineBlockState& state) {
    if (state.runs.isEmpty())
        return;
    std::optional<QString> after;
    if (!state.output.isEmpty())
        after = lastCharacterOf(state.output);
    // Escaped, the line's text holds no tilde of its own; the runs left open
    // by wiki link sources are the only ones a strikethrough opener can meet.
    state.output += renderInlineRuns(state.runs, after,
                                     state.escapeMarkers ? state.openTildeRuns : std::vector<OpenTildeRun>());
    state.runs.clear();
}

void flushCodeSpan(InlineBlockState& state) {
    if (!state.codeDelimiterWidth)
        return;
    const QString& C = state.codeText;
    qsizetype longest = 0, run = 0;
    for (const QChar ch : C) {
        run = ch == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(std::max<qsizetype>(*state.codeDelimiterWidth, longest + 1), u'`');
    const bool allSpaces = std::all_of(C.begin(), C.end(), [](QChar ch) { return ch == u' '; });
    QString pad;
    if (!C.isEmpty() && !allSpaces &&
        (state.codePadding || C.startsWith(u'`') || C.endsWith(u'`') ||
         (C.startsWith(u' ') && C.endsWith(u' '))))
        pad = u" "_qs;
    state.runs.push_back({fence + pad + C + pad + fence, state.codeStyles, std::nullopt});
    state.codeDelimiterWidth.reset();
    state.codeText.clear();
    state.codePadding = false;
    state.codeStyles.clear();
}

void flushWikiLink(InlineBlockState& state, const InlineStyleMap& keptOpen) {
    const QString V = state.wikiVisibleText;
    const QString K = state.wikiTarget.value_or(QString());
    const QString L = state.wikiSource.value_or(K);
    // Brackets written after a link the parser made are text of their own.
    const bool bracketed = !state.wikiSource;
    QString written;
    if (V == K) {
        written = u"[["_qs + L + u"]]"_qs;
        state.afterWikiLink = bracketed;
    } else if (TextGraphemes::startsWith(V, K)) {
        written = u"[["_qs + L + u"]]"_qs + TextGraphemes::dropFirst(V, TextGraphemes::count(K));
        state.afterWikiLink = bracketed;
    } else {
        written = V;
        state.afterWikiLink = false;
    }
    if (!keptOpen.empty()) {
        // The link goes among the runs as text of the styles kept open over it.
        state.runs.push_back({written, keptOpen, std::nullopt});
    } else {
        flushInlineRuns(state);
        const QString before = lastCharacterOf(state.output);
        noteTildeRuns(written,
                      before.isEmpty() ? std::nullopt : std::optional<char32_t>(before.toUcs4().value(0)),
                      state.openTildeRuns);
        state.output += written;
    }
    state.wikiTarget.reset();
    state.wikiSource.reset();
    state.wikiVisibleText.clear();
}

void trimWikiLinkOpener(InlineBlockState& state) {
    if (!state.runs.isEmpty() && state.runs.back().text.endsWith(u"[["_qs)) {
        state.runs.back().text.chop(2);
        return;
    }
    if (state.output.endsWith(u"[["_qs))
        state.output.chop(2);
}

void finishInlineBlock(InlineBlockState& state) {
    flushCodeSpan(state);
    if (state.wikiTarget)
        flushWikiLink(state);
    flushInlineRuns(state);
}

void appendInlineRun(const AttributeDictionary& A, TextRange G, InlineBlockState& state) {
    Q_ASSERT(state.styledText && state.currentAnnotationIDs);
    QString T = state.styledText->string().mid(G.location, G.length);
    if (T.isEmpty())
        return;
    const QList<QUuid> N = annotationIDs(A);
    if (N != *state.currentAnnotationIDs) {
        flushCodeSpan(state);
        if (state.wikiTarget)
            flushWikiLink(state);
        flushInlineRuns(state);
        state.output += annotationMarkers(*state.currentAnnotationIDs, N, state.blockAnnotationIDs);
        state.wroteAnnotationMarkers = true;
        *state.currentAnnotationIDs = N;
    }
    if (attributeFlag(A, AttributeKey::vornInlineCode) && !A.contains(AttributeKey::vornCodeBlock)) {
        if (state.wikiTarget)
            flushWikiLink(state);
        state.afterWikiLink = false;
        const QVariant w = A.value(AttributeKey::vornInlineCodeDelimiterWidth);
        const int W = w.typeId() == QMetaType::Int ? w.toInt() : 1;
        const QVariant d = A.value(AttributeKey::vornInlineCodePadding);
        const bool D = d.typeId() == QMetaType::Bool && d.toBool();
        const InlineStyleMap Y = inlineStyles(A, state.suppressedTraits);
        if (!state.codeDelimiterWidth || W != *state.codeDelimiterWidth || D != state.codePadding ||
            Y != state.codeStyles)
            flushCodeSpan(state);
        state.codeDelimiterWidth = W;
        state.codePadding = D;
        state.codeStyles = Y;
        state.codeText += T;
        return;
    }
    flushCodeSpan(state);
    if (const auto K = wikiLinkTarget(A)) {
        const bool bracketed = !A.contains(AttributeKey::vornWikiLinkSource);
        if (bracketed)
            state.bracketedWikiLink = true;
        if (!state.wikiTarget && bracketed)
            trimWikiLinkOpener(state);
        if (state.wikiTarget && *state.wikiTarget == *K) {
            state.wikiVisibleText += T;
            return;
        }
        if (state.wikiTarget)
            flushWikiLink(state);
        // The runs before a link the parser made are written with it, when it
        // is known whether styles stay open over it.
        if (bracketed) {
            flushInlineRuns(state);
            trimWikiLinkOpener(state);
        }
        state.wikiTarget = *K;
        state.wikiSource = attributeText(A, AttributeKey::vornWikiLinkSource);
        state.wikiVisibleText = T;
        return;
    }
    if (state.wikiTarget)
        flushWikiLink(state, stylesKeptOverWikiLink(state, A, T));
    if (state.afterWikiLink) {
        if (TextGraphemes::startsWith(T, u"]]"_qs)) {
            T = T.mid(2);
            if (T.isEmpty())
                return;
        }
        state.afterWikiLink = false;
    }
    if (isOrphanWikiBracketLiteral(T) && isBesideWikiLink(G, *state.styledText))
        return;
    InlineStyleMap Y = inlineStyles(A, state.suppressedTraits);
    if (const auto link = attributeText(A, AttributeKey::vornMarkdownLink))
        Y[InlineStyle::link] = *link;
    const bool literal = attributeFlag(A, AttributeKey::vornLiteralMarker);
    if (literal) {
        T = escapeEveryCharacter(T);
    } else if (state.escapeMarkers) {
        T = escapeMarkerCharacters(T);
    } else if (Y.count(InlineStyle::link) && !hasBalancedBrackets(T)) {
        // Link text may hold balanced brackets (an image, "[a]"); only a
        // stray one would end the text early, so only then are they escaped.
        T.replace(u"["_qs, u"\\["_qs);
        T.replace(u"]"_qs, u"\\]"_qs);
    }
    std::optional<QUuid> I;
    const QVariant id = A.value(AttributeKey::vornMarkdownLinkID);
    if (id.typeId() == QMetaType::QUuid)
        I = id.toUuid();
    if (!state.runs.isEmpty() && state.runs.back().styles == Y && state.runs.back().linkID == I)
        state.runs.back().text += T;
    else
        state.runs.push_back({T, Y, I});
}

} // namespace vorn::MarkdownSerializer
