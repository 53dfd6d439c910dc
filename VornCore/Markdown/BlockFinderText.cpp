#include "VornCore/Markdown/BlockFinderText.h"

#include "VornCore/Markdown/MarkdownTable.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vorn::MarkdownSerializer::detail {

namespace {

bool finderIsBlank(QStringView l) {
    return std::all_of(l.begin(), l.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; });
}

// The line after at most three leading spaces; nothing when it is indented
// further or a tab takes its indent to four columns.
std::optional<QStringView> finderShallowContent(QStringView l, qsizetype& indent) {
    qsizetype s = 0;
    while (s < l.size() && s < 4 && l[s] == u' ')
        ++s;
    if (s >= 4 || (s < l.size() && l[s] == u'\t'))
        return std::nullopt;
    indent = s;
    return l.mid(s);
}

qsizetype finderRun(QStringView c, QChar ch) {
    qsizetype n = 0;
    while (n < c.size() && c[n] == ch)
        ++n;
    return n;
}

// The length of the fence a line opens (0: none); a backtick fence's info has no backtick.
qsizetype finderFenceOpening(QStringView c, QChar ch) {
    const qsizetype n = finderRun(c, ch);
    if (n < 3 || (ch == u'`' && c.mid(n).contains(u'`')))
        return 0;
    return n;
}

// The length of the fence run a closing line has (0: none): only spaces and
// tabs after it (a carriage return reads as either).
qsizetype finderFenceClosing(QStringView c, QChar ch) {
    const qsizetype n = finderRun(c, ch);
    if (n < 3 || !finderIsBlank(c.mid(n)))
        return 0;
    return n;
}

enum class FinderCertainty { no, maybe, yes };

bool finderContains(QStringView l, QStringView what) {
    return l.contains(what, Qt::CaseInsensitive);
}

// Whether a line ends an HTML block of kind 1 to 5.
FinderCertainty finderEndsHtml(int kind, QStringView l) {
    switch (kind) {
    case 1:
        if (finderContains(l, u"</script>") || finderContains(l, u"</pre>") || finderContains(l, u"</style>"))
            return FinderCertainty::yes;
        return finderContains(l, u"</textarea>") ? FinderCertainty::maybe : FinderCertainty::no;
    case 2:
        return l.contains(u"-->") ? FinderCertainty::yes : FinderCertainty::no;
    case 3:
        return l.contains(u"?>") ? FinderCertainty::yes : FinderCertainty::no;
    case 4:
        return l.contains(u'>') ? FinderCertainty::yes : FinderCertainty::no;
    default:
        return l.contains(u"]]>") ? FinderCertainty::yes : FinderCertainty::no;
    }
}

bool finderIsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The HTML block kind (1 to 5) a line beginning with "<" opens, and how sure
// that is; kind 0 for the kinds that end at a blank line, or no block at all.
std::pair<int, FinderCertainty> finderHtmlOpening(QStringView c) {
    if (c.startsWith(u"<!--"))
        return {2, FinderCertainty::yes};
    if (c.startsWith(u"<?"))
        return {3, FinderCertainty::yes};
    if (c.startsWith(u"<![CDATA["))
        return {5, FinderCertainty::yes};
    if (c.size() > 2 && c[1] == u'!' && finderIsAsciiLetter(c[2]))
        return {4, c[2].isUpper() ? FinderCertainty::yes : FinderCertainty::maybe};
    for (const QStringView name : {QStringView(u"script"), QStringView(u"pre"), QStringView(u"style")}) {
        if (!c.mid(1).startsWith(name, Qt::CaseInsensitive))
            continue;
        const qsizetype after = 1 + name.size();
        const bool ends = after >= c.size() || c[after] == u' ' || c[after] == u'\t' || c[after] == u'\r' ||
                          c[after] == u'>';
        return {1, ends ? FinderCertainty::yes : FinderCertainty::maybe};
    }
    if (c.mid(1).startsWith(u"textarea", Qt::CaseInsensitive))
        return {1, FinderCertainty::maybe};
    return {0, FinderCertainty::maybe};
}

// The states a top-level fenced code block or HTML block can be in before a line.
struct FinderStates {
    bool none = true;
    std::array<std::vector<qsizetype>, 2> fences; // open lengths: backtick, tilde
    std::array<bool, 5> html{};                   // kinds 1 to 5
    bool blankEnded = false;                      // kinds 6 and 7

    bool onlyNone() const {
        return fences[0].empty() && fences[1].empty() && !blankEnded &&
               std::none_of(html.begin(), html.end(), [](bool b) { return b; });
    }

    static void addFence(std::vector<qsizetype>& open, qsizetype n) {
        if (std::find(open.begin(), open.end(), n) == open.end())
            open.push_back(n);
    }

    FinderStates after(QStringView l) const {
        FinderStates next;
        next.none = false;
        const bool blank = finderIsBlank(l);
        qsizetype indent = 0;
        const std::optional<QStringView> content = finderShallowContent(l, indent);
        for (int k = 0; k < 2; ++k) {
            if (fences[size_t(k)].empty())
                continue;
            const qsizetype closing = content ? finderFenceClosing(*content, k == 0 ? u'`' : u'~') : 0;
            for (const qsizetype n : fences[size_t(k)]) {
                if (closing >= n)
                    next.none = true;
                else
                    addFence(next.fences[size_t(k)], n);
            }
        }
        for (int t = 0; t < 5; ++t) {
            if (!html[size_t(t)])
                continue;
            const FinderCertainty ends = finderEndsHtml(t + 1, l);
            if (ends != FinderCertainty::no)
                next.none = true;
            if (ends != FinderCertainty::yes)
                next.html[size_t(t)] = true;
        }
        if (blankEnded) {
            if (blank)
                next.none = true;
            else
                next.blankEnded = true;
        }
        if (none) {
            // Indented by a space or more, the line may belong to a list item,
            // where what it opens closes with the item.
            bool stays = blank || !content || indent > 0;
            if (!blank && content) {
                const QStringView c = *content;
                const qsizetype backticks = finderFenceOpening(c, u'`'), tildes = finderFenceOpening(c, u'~');
                if (backticks > 0) {
                    addFence(next.fences[0], backticks);
                } else if (tildes > 0) {
                    addFence(next.fences[1], tildes);
                } else if (c.startsWith(u'<')) {
                    const auto [kind, sure] = finderHtmlOpening(c);
                    if (kind > 0) {
                        next.html[size_t(kind - 1)] = true;
                        if (finderEndsHtml(kind, l) != FinderCertainty::no)
                            stays = true;
                    }
                    if (sure != FinderCertainty::yes) {
                        next.blankEnded = true;
                        stays = true;
                    }
                } else {
                    stays = true;
                }
            }
            if (stays)
                next.none = true;
        }
        return next;
    }
};

// With nothing open, a line whose first character after its indent is no
// backtick, tilde or "<" opens nothing either (FinderStates::after would
// answer "nothing open" again).
bool opensNothing(QStringView l) {
    for (const QChar c : l) {
        if (c == u' ' || c == u'\t')
            continue;
        return c != u'`' && c != u'~' && c != u'<';
    }
    return true;
}

} // namespace

TextLines::TextLines(const QString& text) : text_(text) {
    starts_.reserve(size_t(text.size() / 32 + 2));
    starts_.push_back(0);
    const QChar* d = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (d[i] == u'\n')
            starts_.push_back(i + 1);
    starts_.push_back(text.size() + 1);
}

bool isBreakCandidate(QStringView line) {
    QChar mark;
    qsizetype count = 0;
    for (const QChar c : line) {
        if (c.isSpace())
            continue;
        if (count == 0) {
            if (c != u'-' && c != u'*' && c != u'_')
                return false;
            mark = c;
        } else if (c != mark) {
            return false;
        }
        ++count;
    }
    return count > 2;
}

BlockFinderText::BlockFinderText(const QString& text, const TextLines& lines, bool wholeText)
    : source_(text), wholeText_(wholeText) {
    const qsizetype count = lines.count();
    // A note without pipes and break candidates is done after this first look.
    bool anyCandidate = false;
    for (qsizetype k = 0; k < count && !anyCandidate; ++k) {
        const QStringView raw = lines.line(k);
        anyCandidate = raw.contains(u'|') || (!raw.isEmpty() && isBreakCandidate(raw));
    }
    if (!anyCandidate)
        return;
    // Chunks between cuts; a chunk is handed over when a line of it is a candidate.
    std::vector<std::pair<qsizetype, bool>> chunks; // first line, has a candidate
    FinderStates states;
    bool previousBlank = false;
    for (qsizetype k = 0; k < count; ++k) {
        const QStringView raw = lines.line(k);
        // The parser skips a byte-order mark at the very start.
        const QStringView l = k == 0 && raw.startsWith(QChar(0xFEFF)) ? raw.mid(1) : raw;
        const QChar first = l.isEmpty() ? QChar() : l[0];
        if (chunks.empty() || (previousBlank && !l.isEmpty() && first != u' ' && first != u'\t' &&
                               first != u'\r' && first != QChar(0xFEFF) && states.onlyNone()))
            chunks.push_back({k, false});
        bool candidate = !raw.isEmpty() && isBreakCandidate(raw);
        hasBreakCandidate_ = hasBreakCandidate_ || candidate;
        // Every line with a pipe is handed over, so each row is judged once at most:
        // until the first delimiter row is found.
        if (raw.contains(u'|')) {
            candidate = true;
            if (!hasDelimiterRow_)
                hasDelimiterRow_ =
                    MarkdownTable::isDelimiterRow((raw.endsWith(u'\r') ? raw.chopped(1) : raw).toString());
        }
        chunks.back().second = chunks.back().second || candidate;
        previousBlank = finderIsBlank(l);
        if (!wholeText && !(states.onlyNone() && opensNothing(l)))
            states = states.after(l);
    }
    // Without a delimiter row or a break candidate the finders parse nothing.
    if (wholeText || (!hasDelimiterRow_ && !hasBreakCandidate_))
        return;
    auto sourceStart = [&](qsizetype line) { return std::min(lines.start(line), text.size()); };
    qsizetype reducedLine = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i].second)
            continue;
        const qsizetype first = chunks[i].first;
        size_t j = i;
        while (j + 1 < chunks.size() && chunks[j + 1].second)
            ++j;
        const qsizetype end = j + 1 < chunks.size() ? chunks[j + 1].first : count;
        if (first == 0 && end == count) {
            wholeText_ = true;
            return;
        }
        stretches_.push_back({reducedLine, first});
        text_.append(QStringView(text).mid(sourceStart(first), sourceStart(end) - sourceStart(first)));
        reducedLine += end - first;
        i = j;
    }
}

qsizetype BlockFinderText::sourceLine(qsizetype line) const {
    if (wholeText_)
        return line;
    auto it = std::upper_bound(stretches_.begin(), stretches_.end(), line,
                               [](qsizetype l, const Stretch& p) { return l < p.firstLine; });
    if (it == stretches_.begin())
        return line;
    --it;
    return it->sourceFirstLine + (line - it->firstLine);
}

} // namespace vorn::MarkdownSerializer::detail
