#include "VornCore/Markdown/MarkdownSemantics.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <utility>

namespace vorn {

namespace {

const std::array<QString, 13> kRawValues = {
    u"paragraph"_qs, u"heading1"_qs,        u"heading2"_qs,   u"heading3"_qs,   u"heading4"_qs,
    u"heading5"_qs,  u"heading6"_qs,        u"blockquote"_qs, u"bulletList"_qs, u"orderedList"_qs,
    u"taskList"_qs,  u"taskListChecked"_qs, u"codeBlock"_qs,
};

// Between two ASCII characters every position is a cluster boundary except
// the one inside a CR LF pair: the other rules that join clusters all need a
// character outside ASCII. This spares the boundary finder, which analyses the
// whole text, on the common lines.
bool isAsciiGraphemePair(const QString& text, qsizetype pos) {
    return text.at(pos - 1).unicode() < 0x80 && text.at(pos).unicode() < 0x80;
}

bool isAsciiGraphemeBoundary(const QString& text, qsizetype pos) {
    return !(text.at(pos - 1) == u'\r' && text.at(pos) == u'\n');
}

bool isBoundary(const QString& text, qsizetype pos) {
    if (pos <= 0 || pos >= text.size())
        return true;
    if (isAsciiGraphemePair(text, pos))
        return isAsciiGraphemeBoundary(text, pos);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    return finder.isAtBoundary();
}

// Code point at a UTF-16 index (a lone surrogate stands for itself).
char32_t codePointAt(const QString& s, qsizetype i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    return c.unicode();
}

} // namespace

QString rawValue(VornBlockType type) {
    return kRawValues[static_cast<size_t>(type)];
}

std::optional<VornBlockType> vornBlockTypeFromRawValue(const QString& raw) {
    for (size_t i = 0; i < kRawValues.size(); ++i)
        if (kRawValues[i] == raw)
            return static_cast<VornBlockType>(i);
    return std::nullopt;
}

namespace TextGraphemes {

QList<qsizetype> boundaries(const QString& text) {
    QList<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        out.reserve(text.size() + 1);
        for (qsizetype p = 1; p <= text.size(); ++p)
            if (p == text.size() || isAsciiGraphemeBoundary(text, p))
                out.push_back(p);
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype p;
    while ((p = finder.toNextBoundary()) != -1) {
        if (p > out.back())
            out.push_back(p);
    }
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

qsizetype count(const QString& text) {
    // ASCII text: one cluster per character, a CR LF pair one (see isAsciiGraphemeBoundary).
    qsizetype joined = 0;
    for (qsizetype p = 0; p < text.size(); ++p) {
        const char16_t u = text.at(p).unicode();
        if (u >= 0x80)
            return boundaries(text).size() - 1;
        if (u == u'\n' && p > 0 && text.at(p - 1) == u'\r')
            ++joined;
    }
    return text.size() - joined;
}

bool startsWith(const QString& text, const QString& prefix) {
    return text.startsWith(prefix) && isBoundary(text, prefix.size());
}

bool endsWith(const QString& text, const QString& suffix) {
    return text.endsWith(suffix) && isBoundary(text, text.size() - suffix.size());
}

QString dropFirst(const QString& text, qsizetype n) {
    if (n <= 0)
        return text;
    const auto b = boundaries(text);
    if (n >= b.size() - 1)
        return QString();
    return text.mid(b[n]);
}

QString dropLast(const QString& text, qsizetype n) {
    if (n <= 0)
        return text;
    const auto b = boundaries(text);
    if (n >= b.size() - 1)
        return QString();
    return text.left(b[b.size() - 1 - n]);
}

} // namespace TextGraphemes

namespace MarkdownSemantics {

namespace {

const QRegularExpression& orderedPattern() {
    static const QRegularExpression re(u"^(\\d+\\. )"_qs, QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& compiled(const QRegularExpression& re) {
    Q_ASSERT_X(re.isValid(), "VornCore/MarkdownSemantics", "constant pattern failed to compile");
    return re;
}

} // namespace

ParsedLine parseBlockPrefix(const QString& line) {
    using T = VornBlockType;
    static const std::array<std::pair<QString, T>, 7> fixed = {{
        {u"###### "_qs, T::heading6},
        {u"##### "_qs, T::heading5},
        {u"#### "_qs, T::heading4},
        {u"### "_qs, T::heading3},
        {u"## "_qs, T::heading2},
        {u"# "_qs, T::heading1},
        {u"> "_qs, T::blockquote},
    }};
    // Every marker begins with one of these characters; other lines go straight to the number test.
    const QChar first = line.isEmpty() ? QChar() : line.at(0);
    const bool marked = first == u'#' || first == u'>' || first == u'-' || first == u'*' || first == u'+';
    for (const auto& [prefix, type] : fixed)
        if (marked && TextGraphemes::startsWith(line, prefix))
            return {type, line.mid(prefix.size()), std::nullopt};
    if (marked && TextGraphemes::startsWith(line, u"- [x] "_qs))
        return {T::taskListChecked, line.mid(6), u"- [x] "_qs};
    if (marked && TextGraphemes::startsWith(line, u"- [ ] "_qs))
        return {T::taskList, line.mid(6), u"- [ ] "_qs};
    if (marked)
        for (const QString& marker : {u"- "_qs, u"* "_qs, u"+ "_qs})
            if (TextGraphemes::startsWith(line, marker))
                return {T::bulletList, line.mid(2), marker};
    // The pattern needs a decimal digit first (a surrogate pair may be one).
    if (line.isEmpty() || (!line.at(0).isHighSurrogate() && !line.at(0).isDigit()))
        return {T::paragraph, line, std::nullopt};
    // ASCII digits need no pattern: the digits end at an ASCII character that is
    // no digit in any script, and only ". " there makes the prefix.
    qsizetype digits = 0;
    while (digits < line.size() && line.at(digits) >= u'0' && line.at(digits) <= u'9')
        ++digits;
    std::optional<QString> prefix;
    if (digits > 0 && (digits == line.size() || line.at(digits).unicode() < 0x80)) {
        if (line.mid(digits, 2) == u". ")
            prefix = line.left(digits + 2);
    } else if (const auto m = orderedPattern().match(line); m.hasMatch()) {
        prefix = m.captured(1);
    }
    if (prefix)
        return {T::orderedList, TextGraphemes::dropFirst(line, TextGraphemes::count(*prefix)), *prefix};
    return {T::paragraph, line, std::nullopt};
}

QString leadingIndent(const std::optional<QString>& line) {
    if (!line)
        return QString();
    qsizetype i = 0;
    while (i < line->size() && (line->at(i) == u' ' || line->at(i) == u'\t'))
        ++i;
    // A combining mark on the last indent character joins it to the next cluster.
    while (i > 0 && !isBoundary(*line, i))
        --i;
    return line->left(i);
}

ParsedLine parseWriterLinePrefix(const QString& line) {
    const QString indent = leadingIndent(line);
    if (indent.isEmpty())
        return parseBlockPrefix(line);
    ParsedLine rest = parseBlockPrefix(line.mid(indent.size()));
    if (isListType(rest.blockType)) {
        rest.listPrefix = indent + rest.listPrefix.value_or(QString());
        return rest;
    }
    return {VornBlockType::paragraph, line, std::nullopt};
}

int indentColumns(const std::optional<QString>& line) {
    int columns = 0;
    for (const QChar c : leadingIndent(line))
        columns += c == u'\t' ? 4 : 1;
    return columns;
}

int contentColumns(const std::optional<QString>& listLine) {
    const QString line = listLine.value_or(QString());
    const QString indent = leadingIndent(line);
    const QString rest = line.mid(indent.size());
    const auto b = TextGraphemes::boundaries(rest);
    const qsizetype chars = b.size() - 1;
    qsizetype width = 1;
    if (!rest.isEmpty() && (rest.at(0) == u'-' || rest.at(0) == u'*' || rest.at(0) == u'+')) {
        width = 1;
    } else if (!rest.isEmpty()) {
        qsizetype digits = 0;
        while (digits < chars && QChar::isNumber(codePointAt(rest, b[digits])))
            ++digits;
        width = digits > 0 ? digits + 1 : 1;
    }
    const QString after = width >= chars ? QString() : rest.mid(b[width]);
    qsizetype spaces = 0;
    while (spaces < after.size() && after.at(spaces) == u' ')
        ++spaces;
    const qsizetype afterChars = TextGraphemes::count(after);
    const qsizetype gap = (spaces >= 1 && spaces <= 4 && spaces < afterChars) ? spaces : 1;
    return indentColumns(line) + int(width + gap);
}

int listDepth(int columns, const QList<int>& open) {
    for (qsizetype i = open.size(); i >= 1; --i)
        if (columns >= open[i - 1])
            return int(i);
    return 0;
}

BlockStyle blockStyle(const QString& prefix) {
    if (const auto h = headingBlock(prefix))
        return {*h, std::nullopt};
    if (prefix == u"> ")
        return {VornBlockType::blockquote, std::nullopt};
    if (prefix == u"- ")
        return {VornBlockType::bulletList, u"- "_qs};
    if (prefix == u"1. ")
        return {VornBlockType::orderedList, u"1. "_qs};
    if (prefix == u"```")
        return {VornBlockType::codeBlock, std::nullopt};
    return {VornBlockType::paragraph, std::nullopt};
}

std::optional<VornBlockType> headingBlock(const QString& prefix) {
    for (int level = 1; level <= 6; ++level)
        if (prefix == QString(level, u'#') + u' ')
            return static_cast<VornBlockType>(level);
    return std::nullopt;
}

const QRegularExpression& wikiLinkRegex() {
    static const QRegularExpression re(u"\\[\\[([^\\]]+)\\]\\]"_qs);
    return compiled(re);
}
const QRegularExpression& boldItalicRegex() {
    static const QRegularExpression re(u"\\*\\*\\*(.+?)\\*\\*\\*|___(.+?)___"_qs);
    return compiled(re);
}
const QRegularExpression& boldRegex() {
    static const QRegularExpression re(u"\\*\\*(.+?)\\*\\*|__(.+?)__"_qs);
    return compiled(re);
}
const QRegularExpression& italicRegex() {
    static const QRegularExpression re(
        u"(?<!\\*)\\*(?!\\*)(.+?)(?<!\\*)\\*(?!\\*)|(?<!_)_(?!_)(.+?)(?<!_)_(?!_)"_qs);
    return compiled(re);
}
const QRegularExpression& strikethroughRegex() {
    static const QRegularExpression re(u"~~(.+?)~~"_qs);
    return compiled(re);
}
const QRegularExpression& inlineCodeRegex() {
    static const QRegularExpression re(u"`([^`]+)`"_qs);
    return compiled(re);
}

} // namespace MarkdownSemantics

} // namespace vorn
