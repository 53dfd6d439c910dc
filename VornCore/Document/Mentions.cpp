#include "VornCore/Document/Mentions.h"

#include "VornCore/Document/NoteNode.h"
#include "VornCore/Text/TextTrimming.h"

#include <QRegularExpression>

namespace vorn::Mentions {

namespace {

using text::isLineTerminator;
using text::trimmingSpacesAndTabs;
using text::trimmingWhitespaceAndNewlines;

const QRegularExpression& codeRegionPattern() {
    static const QRegularExpression re(QStringLiteral("(?ms)^(`{3,})[^\\n]*\\n.*?^\\1`*[ \\t]*$"
                                                      "|^(~{3,})[^\\n]*\\n.*?^\\2~*[ \\t]*$"
                                                      "|`[^`\\n]+`"));
    return re;
}

const QRegularExpression& wikilinkPattern() {
    static const QRegularExpression re(QStringLiteral("\\[\\[([^\\[\\]]+)\\]\\]"));
    return re;
}

std::vector<TextRange> matches(const QRegularExpression& re, const QString& text) {
    std::vector<TextRange> out;
    if (!re.isValid())
        return out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out.push_back({m.capturedStart(0), m.capturedLength(0)});
    }
    return out;
}

// The NSString line terminators that end a line for line ranges.
bool endsLine(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x85 || c.unicode() == 0x2028 ||
           c.unicode() == 0x2029;
}

TextRange lineRangeAround(const QString& text, TextRange range) {
    qsizetype start = range.location;
    while (start > 0 && !endsLine(text[start - 1]))
        --start;
    qsizetype end = range.end();
    while (end < text.size() && !endsLine(text[end]))
        ++end;
    while (end > start && isLineTerminator(text[end - 1]))
        --end;
    return {start, end - start};
}

QString targetOf(QString inner) {
    if (const qsizetype bar = inner.indexOf(QLatin1Char('|')); bar >= 0) {
        inner.truncate(bar);
        if (inner.endsWith(QLatin1Char('\\')))
            inner.chop(1);
    }
    if (const qsizetype hash = inner.indexOf(QLatin1Char('#')); hash >= 0)
        inner.truncate(hash);
    return trimmingSpacesAndTabs(inner);
}

QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

QString deletingPathExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1)
        return path.left(dot);
    return path;
}

QString substring(const QString& text, TextRange r) {
    return text.mid(r.location, r.length);
}

} // namespace

std::vector<WikilinkToken> tokens(const QString& text) {
    const std::vector<TextRange> code = matches(codeRegionPattern(), text);
    std::vector<WikilinkToken> out;
    const QRegularExpression& re = wikilinkPattern();
    if (!re.isValid())
        return out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart(0) < 0 || m.capturedStart(1) < 0)
            continue;
        const TextRange range{m.capturedStart(0), m.capturedLength(0)};
        bool inCode = false;
        for (const TextRange& region : code)
            inCode = inCode || region.overlaps(range);
        if (inCode)
            continue;
        out.push_back({range, lineRangeAround(text, range), targetOf(m.captured(1))});
    }
    return out;
}

QSet<QString> keys(const NoteNode& node) {
    QSet<QString> out{node.displayTitle().toLower(), node.title.toLower()};
    if (node.ref && !node.ref->isEmpty()) {
        const QString ref = node.ref->toLower();
        out.insert(ref);
        out.insert(deletingPathExtension(ref));
        out.insert(deletingPathExtension(lastComponent(ref)));
    }
    out.remove(QString());
    return out;
}

bool token(const WikilinkToken& token, const NoteNode& resolvesTo) {
    return keys(resolvesTo).contains(token.target.toLower());
}

std::vector<Mention> mentions(const NoteNode& of, const QString& text) {
    const QSet<QString> nodeKeys = keys(of);
    std::vector<Mention> out;
    for (const WikilinkToken& t : tokens(text)) {
        if (nodeKeys.contains(t.target.toLower()))
            out.push_back({t, substring(text, t.lineRange)});
    }
    return out;
}

std::optional<QString> derivedLabel(const Mention& mention, const QString& text) {
    const TextRange line = mention.token.lineRange;
    const TextRange link = mention.token.range;
    if (line.location < 0 || link.location < line.location || link.end() > line.end() ||
        line.end() > text.size())
        return std::nullopt;
    QString label = text.mid(line.location, link.location - line.location) + QLatin1Char(' ') +
                    text.mid(link.end(), line.end() - link.end());

    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression marker(QStringLiteral("^\\s*(?:[-*+]|\\d+[.)]|#+)\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression beforePunctuation(QStringLiteral("\\s+([,.;:!?])"),
                                                      QRegularExpression::UseUnicodePropertiesOption);
    label.replace(whitespace, QStringLiteral(" "));
    label.replace(marker, QString());
    label.replace(beforePunctuation, QStringLiteral("\\1"));
    label = trimmingWhitespaceAndNewlines(label);

    static const QString edge = QStringLiteral(":,;-\u2013\u2014 ");
    qsizetype begin = 0;
    qsizetype end = label.size();
    while (begin < end && edge.contains(label[begin]))
        ++begin;
    while (end > begin && edge.contains(label[end - 1]))
        --end;
    label = label.mid(begin, end - begin);

    if (label.isEmpty() || label.toUcs4().size() > derivedLabelCap)
        return std::nullopt;
    return label;
}

QString relationSentence(const std::optional<QString>& label, const QString& targetTitle) {
    QString text = label ? trimmingWhitespaceAndNewlines(*label) : QString();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.isEmpty())
        text = QStringLiteral("Related");
    return text + QStringLiteral(": [[") + targetTitle + QStringLiteral("]]");
}

QString appending(const QString& line, const QString& to) {
    const QString trimmed = trimmingWhitespaceAndNewlines(to);
    if (trimmed.isEmpty())
        return line;
    return trimmed + QLatin1Char('\n') + line;
}

QString sentence(const QString& usingLabel, const QString& from) {
    static const QRegularExpression prefixPattern(
        QStringLiteral("^[ \\t]*(?:(?:>[ \\t]*|(?:[-*+]|\\d+[.)]|#+)[ \\t]+(?:\\[[ xX]\\][ \\t]+)?))*"));
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));

    QString prefix;
    if (const auto m = prefixPattern.match(from); m.hasMatch())
        prefix = m.captured(0);
    // The parts are joined with single spaces, so the prefix's own trailing
    // separator goes.
    while (!prefix.isEmpty() && text::isSpaceOrTab(prefix.back()))
        prefix.chop(1);

    QString label = trimmingWhitespaceAndNewlines(usingLabel);
    label.replace(breaks, QStringLiteral(" "));

    QHash<QString, int> inLabel;
    for (const WikilinkToken& t : tokens(label))
        ++inLabel[substring(label, t.range)];

    QStringList parts;
    if (!prefix.isEmpty())
        parts << prefix;
    if (!label.isEmpty())
        parts << label;
    for (const WikilinkToken& t : tokens(from)) {
        const QString link = substring(from, t.range);
        if (auto it = inLabel.find(link); it != inLabel.end() && *it > 0) {
            --*it;
            continue;
        }
        parts << link;
    }
    return parts.join(QLatin1Char(' '));
}

qsizetype lineIndex(const Mention& mention, const QString& text) {
    const qsizetype end = std::clamp<qsizetype>(mention.token.lineRange.location, 0, text.size());
    return QStringView(text).left(end).count(QLatin1Char('\n'));
}

QString removingLine(const Mention& mention, const QString& from) {
    QStringList lines = from.split(QLatin1Char('\n'));
    const qsizetype index = lineIndex(mention, from);
    if (index < 0 || index >= lines.size())
        return from;
    lines.removeAt(index);
    return trimmingWhitespaceAndNewlines(lines.join(QLatin1Char('\n')));
}

QString inserting(const QString& line, qsizetype at, const QString& text) {
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    lines.insert(std::clamp<qsizetype>(at, 0, lines.size()), line);
    return lines.join(QLatin1Char('\n'));
}

std::optional<Mention> mention(const QString& withSentence, const QString& text) {
    for (const WikilinkToken& t : tokens(text)) {
        if (substring(text, t.lineRange) == withSentence)
            return Mention{t, withSentence};
    }
    return std::nullopt;
}

QString rewritingToken(const WikilinkToken& token, const QString& text, const QString& toTitle) {
    if (token.range.location < 0 || token.range.end() > text.size())
        return text;
    QString out = text;
    out.replace(token.range.location, token.range.length,
                QStringLiteral("[[") + toTitle + QStringLiteral("]]"));
    return out;
}

QString removingToken(const WikilinkToken& token, const QString& from) {
    if (token.range.location < 0 || token.range.end() > from.size())
        return from;
    QString before = from.left(token.range.location);
    QString after = from.mid(token.range.end());
    if (before.isEmpty() || before.back().isSpace() || isLineTerminator(before.back())) {
        qsizetype n = 0;
        while (n < after.size() && (after[n] == QLatin1Char(' ') || after[n] == QLatin1Char('\t')))
            ++n;
        after.remove(0, n);
    }
    if ((after.isEmpty() || after.front() == QLatin1Char('\n')) && before.endsWith(QLatin1Char(' ')))
        before.chop(1);
    return before + after;
}

} // namespace vorn::Mentions
