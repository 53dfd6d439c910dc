#include "VornCore/Markdown/VornInlineMarkdownScan.h"

#include "VornCore/Markdown/CmarkDocument.h"
#include "VornCore/Markdown/MarkdownSemantics.h"
#include "VornCore/Text/TextSearch.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmark-gfm.h>
#include <cstring>

namespace vorn::VornInlineMarkdown {

namespace {

const QRegularExpression& highlightPattern() {
    static const QRegularExpression re(u"(?<![\\\\=])==(?![=])"_qs);
    Q_ASSERT_X(re.isValid(), "VornCore/VornInlineMarkdown", "highlight pattern");
    return re;
}

bool isEscapable(QChar c) {
    switch (c.unicode()) {
    case '*':
    case '_':
    case '~':
    case '`':
    case '\\':
    case '[':
    case ']':
    case '<':
    case '>':
    case '=':
    case '#':
    case '+':
    case '-':
    case '!':
        return true;
    default:
        return false;
    }
}

// The parser makes emphasis, strikethrough, code spans and links (the only
// nodes the scan reads) from these characters alone; a line without any of
// them parses to plain text, so the parse can be skipped. A bracket makes a
// link only before "(" ("](") or with a reference defined on another line,
// which a line parsed alone never has.
bool mayHoldParsedInline(const QString& line) {
    return std::any_of(line.begin(), line.end(),
                       [](QChar c) {
                           switch (c.unicode()) {
                           case '*':
                           case '_':
                           case '~':
                           case '`':
                           case '<':
                               return true;
                           default:
                               return false;
                           }
                       }) ||
           vorn::text::holds(line, u"](");
}

bool isWhiteOrNewline(QChar c) {
    if (c.isSurrogate())
        return false;
    return c.isSpace() || c == QChar(0x85);
}

struct RangeMapper {
    const LineScan& scan;
    std::vector<qsizetype> lineStartBytes; // byte offset of each line of the text

    explicit RangeMapper(const LineScan& s) : scan(s) {
        lineStartBytes.push_back(0);
        for (qsizetype i = 0; i < s.utf8.size(); ++i)
            if (s.utf8[i] == '\n')
                lineStartBytes.push_back(i + 1);
    }

    qsizetype unitAt(qsizetype byte) const {
        byte = std::clamp<qsizetype>(byte, 0, scan.utf8.size());
        return scan.byteToUnit[size_t(byte)];
    }

    qsizetype lineBase(int line) const {
        // Columns are per line; a line outside the text counts as the first.
        if (line < 1 || size_t(line) > lineStartBytes.size())
            return 0;
        return lineStartBytes[size_t(line - 1)];
    }

    // Whether the count bytes from byte on are all backticks.
    bool backticksAt(qsizetype byte, qsizetype count) const {
        if (byte < 0 || byte + count > scan.utf8.size())
            return false;
        for (qsizetype i = byte; i < byte + count; ++i)
            if (scan.utf8[i] != '`')
                return false;
        return true;
    }

    // Backticks of a code span's opening run: the run just before its content.
    // A backslash escapes the first backtick of the run, which then opens nothing.
    int backticksBefore(qsizetype byte) const {
        int b = 0;
        while (byte - 1 - b >= 0 && scan.utf8[byte - 1 - b] == '`')
            ++b;
        int slashes = 0;
        while (byte - 1 - b - slashes >= 0 && scan.utf8[byte - 1 - b - slashes] == '\\')
            ++slashes;
        return slashes % 2 == 1 && b > 0 ? b - 1 : b;
    }

    // Byte range [first, second) of a node in the text the parser saw.
    std::optional<std::pair<qsizetype, qsizetype>> byteRange(cmark_node* node) const {
        const int sl = cmark_node_get_start_line(node), sc = cmark_node_get_start_column(node);
        const int el = cmark_node_get_end_line(node), ec = cmark_node_get_end_column(node);
        if (sl <= 0 || sc <= 0 || el < sl || (el == sl && ec < sc - 1))
            return std::nullopt;
        qsizetype startByte = lineBase(sl) + sc - 1;
        qsizetype endByte = lineBase(el) + ec;
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_CODE) {
            const int b = backticksBefore(std::clamp<qsizetype>(startByte, 0, scan.utf8.size()));
            startByte -= b;
            endByte += b;
        } else if (type == CMARK_NODE_TEXT) {
            // A run of backticks that opens no code span is reported at the
            // column after it, as if it were one byte long; text merged with it
            // keeps that start, or that end when the run comes last.
            const char* literal = cmark_node_get_literal(node);
            const qsizetype length = literal ? qsizetype(std::strlen(literal)) : 0;
            qsizetype lead = 0, trail = 0;
            while (lead < length && literal[lead] == '`')
                ++lead;
            while (trail < length && literal[length - 1 - trail] == '`')
                ++trail;
            if (lead > 0 && !backticksAt(startByte, lead) && backticksAt(startByte - lead, lead))
                startByte -= lead;
            if (trail > 0 && !backticksAt(endByte - trail, trail) && backticksAt(endByte - 1 - trail, trail))
                endByte -= 1;
        } else if (type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG) {
            // The parser reports the whole delimiter runs, also the part of a run
            // ("***" closing "*") that is left over as text beside the node. The
            // node's own delimiters are the ones next to its content.
            cmark_node* first = cmark_node_first_child(node);
            cmark_node* last = cmark_node_last_child(node);
            const auto a = first ? byteRange(first) : std::nullopt;
            const auto z = last ? byteRange(last) : std::nullopt;
            const qsizetype width = type == CMARK_NODE_STRONG ? 2 : 1;
            if (a && z && a->first <= z->second && startByte <= a->first - width &&
                z->second + width <= endByte) {
                startByte = a->first - width;
                endByte = z->second + width;
            }
        }
        return std::pair{startByte, endByte};
    }

    std::optional<TextRange> range(cmark_node* node) const {
        const auto bytes = byteRange(node);
        if (!bytes)
            return std::nullopt;
        const qsizetype s = unitAt(bytes->first), e = unitAt(bytes->second);
        if (e < s || e > scan.units.size())
            return std::nullopt;
        return TextRange{s, e - s};
    }

    std::optional<TextRange> contentRange(cmark_node* node, const TextRange& r) const {
        qsizetype lo = -1, hi = -1;
        for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
            if (auto cr = range(c)) {
                lo = lo < 0 ? cr->location : std::min(lo, cr->location);
                hi = std::max(hi, cr->end());
            }
        }
        if (lo >= 0 && r.location <= lo && lo <= hi && hi <= r.end())
            return TextRange{lo, hi - lo};
        const QString& u = scan.units;
        const QChar d = u.at(r.location);
        qsizetype i = r.location;
        while (i < r.end() && u.at(i) == d)
            ++i;
        qsizetype j = r.end();
        while (j > i && u.at(j - 1) == d)
            --j;
        return TextRange{i, j - i};
    }
};

// A text node of delimiter characters left over from a run. Escaped
// characters were never delimiters, so a node written with a backslash is not one.
bool onlyDelimiterChars(cmark_node* node, const RangeMapper& map) {
    if (!node || cmark_node_get_type(node) != CMARK_NODE_TEXT)
        return false;
    const char* lit = cmark_node_get_literal(node);
    if (!lit || !*lit)
        return false;
    for (const char* p = lit; *p; ++p)
        if (*p != '*' && *p != '_' && *p != '~')
            return false;
    const auto r = map.range(node);
    return !r || !map.scan.units.mid(r->location, r->length).contains(u'\\');
}

bool hasCodeBelow(cmark_node* node) {
    for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c))
        if (cmark_node_get_type(c) == CMARK_NODE_CODE || hasCodeBelow(c))
            return true;
    return false;
}

bool style(cmark_node* node, const RangeMapper& map, LineScan& scan) {
    const auto r = map.range(node);
    if (!r || r->isEmpty())
        return false;
    const auto c = map.contentRange(node, *r);
    const QChar d = scan.units.at(r->location);
    const cmark_node_type type = cmark_node_get_type(node);
    const qsizetype n = scan.units.size();
    // Delimiters that share a grapheme cluster with the content (a combining
    // mark after the run) cannot be hidden apart from it; the run stays text.
    const qsizetype opening = c->location - r->location, closing = r->end() - c->end();
    const qsizetype width = type == CMARK_NODE_STRONG ? 2 : (type == CMARK_NODE_EMPH ? 1 : opening);
    if (opening != width || closing != width)
        return false;
    for (qsizetype i = c->location; i < c->end() && i < n; ++i) {
        InlineFlags& f = scan.flags[size_t(i)];
        if (type == CMARK_NODE_STRONG) {
            if (!f.contains(InlineFlags::bold)) {
                f.insert(InlineFlags::bold);
                if (d == u'_')
                    f.insert(InlineFlags::boldUnderscore);
            }
        } else if (type == CMARK_NODE_EMPH) {
            if (!f.contains(InlineFlags::italic)) {
                f.insert(InlineFlags::italic);
                if (d == u'_')
                    f.insert(InlineFlags::italicUnderscore);
            }
        } else {
            f.insert(InlineFlags::strikethrough);
        }
    }
    for (qsizetype i = r->location; i < c->location; ++i)
        scan.hidden[size_t(i)] = true;
    for (qsizetype i = c->end(); i < r->end(); ++i)
        scan.hidden[size_t(i)] = true;
    return true;
}

void recordCode(cmark_node* node, const RangeMapper& map, LineScan& scan) {
    const auto r = map.range(node);
    if (!r)
        return;
    const QString& u = scan.units;
    const qsizetype s = r->location, e = r->end();
    qsizetype a = s;
    while (a < e && u.at(a) == u'`')
        ++a;
    const int width = int(a - s);
    qsizetype b = e;
    while (a < b && u.at(b - 1) == u'`')
        --b;
    if (a >= b)
        return;
    bool padding = false;
    if (u.at(a) == u' ' && u.at(b - 1) == u' ') {
        bool allSpaces = true;
        for (qsizetype i = a; i < b; ++i)
            if (u.at(i) != u' ')
                allSpaces = false;
        if (!allSpaces) {
            ++a;
            --b;
            padding = true;
        }
    }
    for (qsizetype i = a; i < b; ++i) {
        scan.codeSpans[size_t(i)] = CodeSpan{width, padding};
        scan.flags[size_t(i)].insert(InlineFlags::code);
    }
    for (qsizetype i = s; i < a; ++i)
        scan.hidden[size_t(i)] = true;
    for (qsizetype i = b; i < e; ++i)
        scan.hidden[size_t(i)] = true;
}

void applyLinkWith(cmark_node* link, const RangeMapper& map, const QString& units, std::vector<bool>& hidden,
                   std::vector<std::optional<LinkSpan>>& linkSpans) {
    const auto r = map.range(link);
    if (!r || r->isEmpty())
        return;
    const char* rawURL = cmark_node_get_url(link);
    const std::optional<QUrl> url =
        rawURL && *rawURL ? detail::parseURL(QString::fromUtf8(rawURL)) : std::optional<QUrl>();
    if (units.at(r->location) != u'[') {
        const LinkSpan span{r->location, QUuid::createUuid(), url, std::nullopt};
        for (qsizetype i = r->location; i < r->end(); ++i)
            if (!linkSpans[size_t(i)])
                linkSpans[size_t(i)] = span;
        return;
    }
    if (!cmark_node_first_child(link) || hasCodeBelow(link))
        return;
    const auto c = map.contentRange(link, *r);
    if (!(c->end() + 2 <= r->end() - 1) || units.at(c->end()) != u']' || units.at(c->end() + 1) != u'(' ||
        units.at(r->end() - 1) != u')')
        return;
    const QString destination = units.mid(c->end() + 2, r->end() - 1 - (c->end() + 2));
    const LinkSpan span{r->location, QUuid::createUuid(), url, destination};
    for (qsizetype i = c->location; i < c->end(); ++i)
        linkSpans[size_t(i)] = span;
    for (qsizetype i = r->location; i < c->location; ++i)
        hidden[size_t(i)] = true;
    for (qsizetype i = c->end(); i < r->end(); ++i)
        hidden[size_t(i)] = true;
}

void visitChildren(cmark_node* parent, const RangeMapper& map, LineScan& scan) {
    cmark_node* previous = nullptr;
    for (cmark_node* c = cmark_node_first_child(parent); c; previous = c, c = cmark_node_next(c)) {
        const bool skip = onlyDelimiterChars(previous, map);
        const cmark_node_type type = cmark_node_get_type(c);
        if (type == CMARK_NODE_STRONG || type == CMARK_NODE_EMPH || CmarkDocument::isStrikethrough(c)) {
            if (!skip && style(c, map, scan)) {
                if (const auto r = map.range(c))
                    scan.syntaxRanges.push_back(*r);
            }
            visitChildren(c, map, scan);
        } else if (type == CMARK_NODE_CODE) {
            recordCode(c, map, scan);
        } else if (type == CMARK_NODE_LINK) {
            applyLinkWith(c, map, scan.units, scan.hidden, scan.linkSpans);
            if (const auto r = map.range(c))
                scan.syntaxRanges.push_back(*r);
            visitChildren(c, map, scan);
        } else {
            visitChildren(c, map, scan);
        }
    }
}

} // namespace

namespace detail {

std::optional<QUrl> parseURL(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text)
        if (c.isSpace() || c.isSurrogate() || c.unicode() < 0x20)
            return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

LineScan prepareScan(const QString& line) {
    LineScan scan;
    prepareScanInto(line, scan);
    return scan;
}

void prepareScanInto(const QString& line, LineScan& scan) {
    scan.units = line;
    const qsizetype n = line.size();
    scan.utf8 = CmarkDocument::input(line, &scan.byteToUnit);
    // A column inside a grapheme cluster maps to the cluster's start.
    if (scan.utf8.size() != n) {
        const QList<qsizetype> b = TextGraphemes::boundaries(line);
        qsizetype k = 0;
        for (qsizetype& unit : scan.byteToUnit) {
            while (k + 1 < b.size() && b[k + 1] <= unit)
                ++k;
            unit = b[k];
        }
    }
    scan.flags.assign(size_t(n), InlineFlags{});
    scan.hidden.assign(size_t(n), false);
    scan.codeSpans.assign(size_t(n), std::nullopt);
    scan.linkSpans.assign(size_t(n), std::nullopt);
    scan.wikiTargets.assign(size_t(n), std::nullopt);
    scan.syntaxRanges.clear();
}

void visitDocument(cmark_node* document, LineScan& scan) {
    const RangeMapper map(scan);
    visitChildren(document, map, scan);
}

void applyLink(cmark_node* link, LineScan& scan) {
    const RangeMapper map(scan);
    applyLinkWith(link, map, scan.units, scan.hidden, scan.linkSpans);
}

} // namespace detail

QList<TextRange> highlightRanges(const QString& line, const std::vector<std::optional<CodeSpan>>& codeSpans) {
    QList<TextRange> out;
    if (!vorn::text::holds(line, u"=="))
        return out;
    const qsizetype n = line.size();
    QList<TextRange> wiki;
    if (vorn::text::holds(line, u"[[")) {
        auto it = MarkdownSemantics::wikiLinkRegex().globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            wiki.push_back({m.capturedStart(0), m.capturedLength(0)});
        }
    }
    bool seekingCloser = false;
    qsizetype opener = 0;
    auto hi = highlightPattern().globalMatch(line);
    while (hi.hasNext()) {
        const qsizetype k = hi.next().capturedStart(0);
        if (k < qsizetype(codeSpans.size()) && codeSpans[size_t(k)])
            continue;
        bool inWiki = false;
        for (const auto& w : wiki)
            if (w.location <= k && k < w.end())
                inWiki = true;
        if (inWiki)
            continue;
        if (!seekingCloser) {
            if (k + 2 < n && !isWhiteOrNewline(line.at(k + 2))) {
                opener = k;
                seekingCloser = true;
            }
        } else {
            if (k <= opener + 2 || isWhiteOrNewline(line.at(k - 1)))
                continue;
            out.push_back({opener, k - opener + 2});
            seekingCloser = false;
        }
    }
    return out;
}

LineScan scanLine(const QString& line) {
    LineScan scan;
    detail::scanLineInto(line, scan);
    return scan;
}

void detail::scanLineInto(const QString& line, LineScan& scan) {
    detail::prepareScanInto(line, scan);
    const qsizetype n = line.size();
    if (n == 0)
        return;
    if (mayHoldParsedInline(line)) {
        CmarkDocument doc(scan.utf8, CmarkDocument::scratch);
        detail::visitDocument(doc.root(), scan);
    }
    // No wiki link without "[[": the matcher is not even set up.
    if (vorn::text::holds(line, u"[[")) {
        auto it = MarkdownSemantics::wikiLinkRegex().globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            // A code span anywhere inside (its fence included) keeps the brackets text.
            bool overCode = false;
            for (qsizetype i = m.capturedStart(0); i < m.capturedEnd(0) && !overCode; ++i)
                overCode = scan.codeSpans[size_t(i)] || (scan.hidden[size_t(i)] && line.at(i) == u'`');
            // Nor does an emphasis or link that begins on one side of a bracket pair and ends on the other.
            const TextRange match{m.capturedStart(0), m.capturedLength(0)};
            const bool crossed =
                std::any_of(scan.syntaxRanges.begin(), scan.syntaxRanges.end(), [&](const TextRange& r) {
                    const bool startsInside = match.location <= r.location && r.location < match.end();
                    const bool endsInside = match.location < r.end() && r.end() <= match.end();
                    return startsInside != endsInside && r.overlaps(match);
                });
            if (overCode || crossed)
                continue;
            const QString target = m.captured(1);
            for (qsizetype i = m.capturedStart(0); i < m.capturedEnd(0); ++i) {
                scan.flags[size_t(i)] = InlineFlags{};
                scan.hidden[size_t(i)] = false;
                scan.codeSpans[size_t(i)] = std::nullopt;
                scan.linkSpans[size_t(i)] = std::nullopt;
                scan.wikiTargets[size_t(i)] = target;
            }
        }
    }
    for (qsizetype pos = 0; pos + 1 < n;) {
        const size_t p = size_t(pos);
        if (line.at(pos) == u'\\' && !scan.hidden[p] && !scan.hidden[p + 1] && !scan.codeSpans[p] &&
            !scan.codeSpans[p + 1] && !scan.flags[p].contains(InlineFlags::code) &&
            !scan.flags[p + 1].contains(InlineFlags::code) && isEscapable(line.at(pos + 1))) {
            scan.hidden[p] = true;
            scan.flags[p + 1].insert(InlineFlags::literal);
            pos += 2;
        } else {
            pos += 1;
        }
    }
    for (const TextRange& r : highlightRanges(line, scan.codeSpans)) {
        for (qsizetype i = r.location + 2; i < r.end() - 2; ++i)
            scan.flags[size_t(i)].insert(InlineFlags::highlight);
        for (qsizetype i : {r.location, r.location + 1, r.end() - 2, r.end() - 1})
            if (i >= 0 && i < n)
                scan.hidden[size_t(i)] = true;
    }
}

} // namespace vorn::VornInlineMarkdown
