#include "VornCore/Markdown/MarkdownSerializerInlineRuns.h"

#include "VornCore/Markdown/MarkdownSemantics.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vorn::MarkdownSerializer {

namespace {

struct InlineSegment {
    QString prefix;
    QString text;
    InlineStyleMap styles;
    std::optional<QUuid> linkID;
};

struct OpenedStyle {
    InlineStyle style;
    QString delimiter;
    std::optional<QUuid> linkID;
};

struct InlinePiece {
    enum class Kind { text, open, close } kind;
    QString text;
    int index = -1;
};

char32_t firstScalar(const QString& s, qsizetype i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    return c.unicode();
}

// White space as the parser judges a delimiter run: tab, line feed, form feed,
// carriage return and the space separators. U+0085, U+2028 and U+2029 end no
// line and are ordinary characters beside a delimiter, as they are to it.
bool isWhite(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r' ||
           QChar::category(c) == QChar::Separator_Space;
}

// Split into leading white space, core and trailing white space (whole clusters).
struct Split {
    QString leading, core, trailing;
    bool allWhite = true;
};

Split splitWhite(const QString& text) {
    const QList<qsizetype> b = TextGraphemes::boundaries(text);
    const qsizetype n = b.size() - 1;
    qsizetype first = 0;
    while (first < n && isWhite(firstScalar(text, b[first])))
        ++first;
    Split s;
    if (first == n) {
        s.leading = text;
        return s;
    }
    qsizetype last = n - 1;
    while (last > first && isWhite(firstScalar(text, b[last])))
        --last;
    s.allWhite = false;
    s.leading = text.left(b[first]);
    s.core = text.mid(b[first], b[last + 1] - b[first]);
    s.trailing = text.mid(b[last + 1]);
    return s;
}

std::optional<QString> styleValue(const InlineStyleMap& m, InlineStyle s) {
    const auto it = m.find(s);
    if (it == m.end())
        return std::nullopt;
    return it->second;
}

QString openingText(const OpenedStyle& o) {
    return o.style == InlineStyle::link ? u"["_qs : o.delimiter;
}

std::optional<char32_t> lastChar(const QString& s) {
    if (s.isEmpty())
        return std::nullopt;
    const auto b = TextGraphemes::boundaries(s);
    return firstScalar(s, b[b.size() - 2]);
}

std::optional<char32_t> firstChar(const QString& s) {
    if (s.isEmpty())
        return std::nullopt;
    return firstScalar(s, 0);
}

bool blocksUnderscore(std::optional<char32_t> c) {
    if (!c)
        return false;
    if (*c == U'_')
        return true;
    if (isWhite(*c) || QChar::isPunct(*c))
        return false;
    const bool ascii = *c < 128;
    return !ascii || !QChar::isSymbol(*c);
}

// Punctuation as the parser judges a delimiter run's neighbours: ASCII
// punctuation and the Unicode punctuation categories.
bool isPunctuation(char32_t c) {
    return (c < 128 && std::ispunct(int(c))) || QChar::isPunct(c);
}

// A delimiter run can close when it is right-flanking: not after white space
// (or the line's start) and, after punctuation, before white space, punctuation
// or the line's end.
bool canClose(std::optional<char32_t> before, std::optional<char32_t> next) {
    if (!before || isWhite(*before))
        return false;
    return !isPunctuation(*before) || !next || isWhite(*next) || isPunctuation(*next);
}

// And open when it is left-flanking, the mirror case.
bool canOpen(std::optional<char32_t> before, std::optional<char32_t> next) {
    if (!next || isWhite(*next))
        return false;
    return !isPunctuation(*next) || !before || isWhite(*before) || isPunctuation(*before);
}

} // namespace

void noteTildeRuns(const QString& text, std::optional<char32_t> before,
                   std::vector<OpenTildeRun>& openTildeRuns) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < n && text.at(i + 1).unicode() < 128 &&
            std::ispunct(text.at(i + 1).unicode())) {
            before = text.at(i + 1).unicode();
            i += 2;
            continue;
        }
        if (c != u'~') {
            before = firstScalar(text, i);
            i += c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate() ? 2 : 1;
            continue;
        }
        qsizetype end = i;
        while (end < n && text.at(end) == u'~')
            ++end;
        const int length = int(end - i);
        const std::optional<char32_t> next =
            end < n ? std::optional<char32_t>(firstScalar(text, end)) : std::nullopt;
        const bool opens = canOpen(before, next), closes = canClose(before, next);
        before = U'~';
        i = end;
        // Runs of three or more tildes are text to the parser.
        if (length > 2)
            continue;
        if (closes) {
            // The nearest run of the same length closes; one of the other length
            // stops the search when neither side could be the other delimiter
            // (its own length then does not match: nothing pairs) and is passed over otherwise.
            bool consumed = false;
            for (size_t k = openTildeRuns.size(); k-- > 0;) {
                const OpenTildeRun& o = openTildeRuns[k];
                if (o.length == length) {
                    openTildeRuns.resize(k);
                    consumed = true;
                    break;
                }
                if (!opens && !o.canClose)
                    break;
            }
            if (consumed)
                continue;
        }
        if (opens)
            openTildeRuns.push_back({length, closes});
    }
}

std::optional<InlineStyle> inlineStyleFromRawValue(int raw) {
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<InlineStyle>(raw);
}

QString closingDelimiter(InlineStyle style, const QString& delimiter) {
    return style == InlineStyle::link ? u"]("_qs + delimiter + u')' : delimiter;
}

QString renderInlineRuns(const QList<InlineRun>& runs, std::optional<QString> after,
                         const std::vector<OpenTildeRun>& openTildeRuns) {
    if (runs.isEmpty())
        return QString();
    // 1. Segmentation: white space at the edges moves out of the styles (but stays inside links).
    std::vector<InlineSegment> segments;
    QString pending;
    for (const InlineRun& run : runs) {
        InlineStyleMap linkOnly;
        if (auto l = styleValue(run.styles, InlineStyle::link))
            linkOnly[InlineStyle::link] = *l;
        const Split split = splitWhite(run.text);
        if (run.text.isEmpty() || split.allWhite) {
            if (!linkOnly.empty()) {
                segments.push_back({pending, run.text, linkOnly, run.linkID});
                pending.clear();
            } else {
                pending += run.text;
            }
            continue;
        }
        if (!linkOnly.empty() && !split.leading.isEmpty()) {
            segments.push_back({pending, split.leading, linkOnly, run.linkID});
            pending.clear();
        } else if (linkOnly.empty()) {
            pending += split.leading;
        }
        segments.push_back({pending, split.core, run.styles, run.linkID});
        pending.clear();
        if (!linkOnly.empty()) {
            if (!split.trailing.isEmpty())
                segments.push_back({QString(), split.trailing, linkOnly, run.linkID});
        } else {
            pending = split.trailing;
        }
    }

    // 2. Pieces.
    std::vector<OpenedStyle> opened;
    std::vector<int> stack;
    std::vector<InlinePiece> pieces;
    auto continues = [&](const InlineSegment& later, const InlineSegment& s, InlineStyle style) {
        const auto v = styleValue(later.styles, style);
        if (!v)
            return false;
        if (style == InlineStyle::link)
            return later.linkID == s.linkID && *v == *styleValue(s.styles, style);
        return true;
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        const InlineSegment& S = segments[i];
        for (size_t k = 0; k < stack.size(); ++k) {
            const OpenedStyle& o = opened[size_t(stack[k])];
            const auto v = styleValue(S.styles, o.style);
            const bool mustClose =
                !v || (o.style == InlineStyle::link && (*v != o.delimiter || S.linkID != o.linkID));
            if (!mustClose)
                continue;
            while (stack.size() > k) {
                pieces.push_back({InlinePiece::Kind::close, QString(), stack.back()});
                stack.pop_back();
            }
            break;
        }
        for (int idx : stack) {
            OpenedStyle& o = opened[size_t(idx)];
            if (o.style == InlineStyle::link)
                continue;
            if (*styleValue(S.styles, o.style) != o.delimiter)
                o.delimiter.replace(u'_', u'*');
        }
        if (!S.prefix.isEmpty())
            pieces.push_back({InlinePiece::Kind::text, S.prefix});
        std::vector<std::pair<InlineStyle, size_t>> candidates;
        for (InlineStyle style : allInlineStyles) {
            if (!S.styles.count(style))
                continue;
            if (std::any_of(stack.begin(), stack.end(),
                            [&](int idx) { return opened[size_t(idx)].style == style; }))
                continue;
            size_t extent = i + 1;
            while (extent < segments.size() && continues(segments[extent], S, style))
                ++extent;
            candidates.push_back({style, extent});
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
            if (a.second != b.second)
                return a.second > b.second;
            return int(a.first) < int(b.first);
        });
        for (const auto& [style, extent] : candidates) {
            opened.push_back(
                {style, S.styles.at(style), style == InlineStyle::link ? S.linkID : std::optional<QUuid>()});
            stack.push_back(int(opened.size() - 1));
            pieces.push_back({InlinePiece::Kind::open, QString(), int(opened.size() - 1)});
        }
        pieces.push_back({InlinePiece::Kind::text, S.text});
    }
    while (!stack.empty()) {
        pieces.push_back({InlinePiece::Kind::close, QString(), stack.back()});
        stack.pop_back();
    }
    if (!pending.isEmpty())
        pieces.push_back({InlinePiece::Kind::text, pending});

    // 2b. A highlight is found in the line's text apart from the emphasis around it,
    // so its markers may cross emphasis delimiters. Where they meet, the highlight's
    // marker goes outside: an emphasis closer then follows the content directly and
    // is followed by "=", and an opener follows "=", so neither loses its flanking
    // (a closer after "==" and before a letter would not close).
    auto movable = [&](const InlinePiece& piece, InlinePiece::Kind kind) {
        return piece.kind == kind && opened[size_t(piece.index)].style != InlineStyle::link;
    };
    auto isHighlight = [&](const InlinePiece& piece) {
        return opened[size_t(piece.index)].style == InlineStyle::highlight;
    };
    for (size_t p = 0; p < pieces.size();) {
        const InlinePiece::Kind kind = pieces[p].kind;
        if (kind == InlinePiece::Kind::text) {
            ++p;
            continue;
        }
        size_t end = p;
        while (end < pieces.size() && movable(pieces[end], kind))
            ++end;
        if (end == p) {
            ++p;
            continue;
        }
        const auto first = pieces.begin() + std::ptrdiff_t(p), last = pieces.begin() + std::ptrdiff_t(end);
        if (kind == InlinePiece::Kind::open)
            std::stable_partition(first, last, isHighlight);
        else
            std::stable_partition(first, last, [&](const InlinePiece& piece) { return !isHighlight(piece); });
        p = end;
    }

    // 3. Underscores that neighbours would keep from reading as emphasis become asterisks.
    for (size_t e = 0; e < opened.size(); ++e) {
        OpenedStyle& o = opened[e];
        if (o.style == InlineStyle::link || !o.delimiter.startsWith(u'_'))
            continue;
        size_t openAt = 0, closeAt = 0;
        for (size_t p = 0; p < pieces.size(); ++p) {
            if (pieces[p].index == int(e))
                (pieces[p].kind == InlinePiece::Kind::open ? openAt : closeAt) = p;
        }
        std::optional<char32_t> before;
        bool found = false;
        for (size_t p = openAt; p-- > 0;) {
            const InlinePiece& piece = pieces[p];
            if (piece.kind == InlinePiece::Kind::open)
                continue;
            if (piece.kind == InlinePiece::Kind::close) {
                const OpenedStyle& c = opened[size_t(piece.index)];
                before = lastChar(closingDelimiter(c.style, c.delimiter));
            } else {
                before = lastChar(piece.text);
            }
            found = true;
            break;
        }
        if (!found && after)
            before = lastChar(*after);
        std::optional<char32_t> next;
        for (size_t p = closeAt + 1; p < pieces.size(); ++p) {
            const InlinePiece& piece = pieces[p];
            if (piece.kind == InlinePiece::Kind::close)
                continue;
            next = piece.kind == InlinePiece::Kind::open ? firstChar(openingText(opened[size_t(piece.index)]))
                                                         : firstChar(piece.text);
            break;
        }
        if (blocksUnderscore(before) || blocksUnderscore(next))
            o.delimiter.replace(u'_', u'*');
    }

    // 3b. A strikethrough opener that can also close (punctuation on both sides)
    // first closes the nearest tilde run before it of its own length that can
    // open (the parser passes over runs of the other length). A run of two left
    // open in text written as it stands earlier in the line (a wiki link's
    // source) would pair with "~~" across that text; the strikethrough is then
    // written with one tilde, unless a run of one is left open too.
    auto written = [&](const InlinePiece& piece) {
        if (piece.kind == InlinePiece::Kind::text)
            return piece.text;
        const OpenedStyle& o = opened[size_t(piece.index)];
        return piece.kind == InlinePiece::Kind::open ? openingText(o)
                                                     : closingDelimiter(o.style, o.delimiter);
    };
    auto charBefore = [&](size_t at) -> std::optional<char32_t> {
        for (size_t p = at; p-- > 0;)
            if (const QString text = written(pieces[p]); !text.isEmpty())
                return lastChar(text);
        return after ? lastChar(*after) : std::nullopt;
    };
    auto charAfter = [&](size_t at) -> std::optional<char32_t> {
        for (size_t p = at + 1; p < pieces.size(); ++p)
            if (const QString text = written(pieces[p]); !text.isEmpty())
                return firstChar(text);
        return std::nullopt;
    };
    auto leftOpen = [&](int length) {
        return std::any_of(openTildeRuns.begin(), openTildeRuns.end(),
                           [&](const OpenTildeRun& o) { return o.length == length; });
    };
    if (leftOpen(2) && !leftOpen(1)) {
        for (size_t p = 0; p < pieces.size(); ++p) {
            if (pieces[p].kind != InlinePiece::Kind::open)
                continue;
            OpenedStyle& o = opened[size_t(pieces[p].index)];
            if (o.style == InlineStyle::strike && o.delimiter == u"~~" &&
                canClose(charBefore(p), charAfter(p)))
                o.delimiter = u"~"_qs;
        }
    }

    // 4. Output.
    QString out;
    for (const InlinePiece& piece : pieces) {
        switch (piece.kind) {
        case InlinePiece::Kind::text:
            out += piece.text;
            break;
        case InlinePiece::Kind::open:
            out += openingText(opened[size_t(piece.index)]);
            break;
        case InlinePiece::Kind::close: {
            const OpenedStyle& o = opened[size_t(piece.index)];
            out += closingDelimiter(o.style, o.delimiter);
            break;
        }
        }
    }
    return out;
}

} // namespace vorn::MarkdownSerializer
