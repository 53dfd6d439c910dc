#include "VornCore/Document/RelationLineEdit.h"

#include "VornCore/Text/TextTrimming.h"

#include <QRegularExpression>

namespace vorn::RelationLineEdit {

namespace {
QString wikilink(const QString& title) {
    return QStringLiteral("[[") + title + QStringLiteral("]]");
}

std::optional<TextRange> single(const QString& line) {
    const auto ranges = tokenRanges(line);
    if (ranges.size() != 1)
        return std::nullopt;
    return ranges.front();
}
} // namespace

std::vector<TextRange> tokenRanges(const QString& line) {
    static const QRegularExpression re(QStringLiteral("\\[\\[[^\\[\\]]+\\]\\]"));
    std::vector<TextRange> out;
    if (!re.isValid())
        return out;
    auto it = re.globalMatch(line);
    while (it.hasNext()) {
        const auto m = it.next();
        out.push_back({m.capturedStart(0), m.capturedLength(0)});
    }
    return out;
}

bool hasExactlyOneToken(const QString& line) {
    return tokenRanges(line).size() == 1;
}

std::optional<QString> tokenTitle(const QString& line) {
    const auto r = single(line);
    if (!r)
        return std::nullopt;
    return text::trimmingSpacesAndTabs(line.mid(r->location + 2, r->length - 4));
}

std::optional<QString> rewritingToken(const QString& line, const QString& toTitle) {
    const auto r = single(line);
    if (!r)
        return std::nullopt;
    QString out = line;
    out.replace(r->location, r->length, wikilink(toTitle));
    return out;
}

std::optional<QString> removingToken(const QString& line) {
    const auto r = single(line);
    if (!r)
        return std::nullopt;
    const QString before = line.left(r->location);
    QString after = line.mid(r->end());
    if (!before.isEmpty() && (before.back().isSpace() || text::isLineTerminator(before.back()))) {
        qsizetype n = 0;
        while (n < after.size() && (after[n].isSpace() || text::isLineTerminator(after[n])))
            ++n;
        after.remove(0, n);
    }
    return text::trimmingSpacesAndTabs(before + after);
}

QString insertingToken(const QString& title, const QString& into) {
    const QString trimmed = text::trimmingSpacesAndTabs(into);
    if (trimmed.isEmpty())
        return wikilink(title);
    return trimmed + QLatin1Char(' ') + wikilink(title);
}

} // namespace vorn::RelationLineEdit
