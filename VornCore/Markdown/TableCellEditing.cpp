#include "VornCore/Markdown/TableCellEditing.h"

#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/SelectionMap.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"
#include "VornCore/Text/TextAttributeKeys.h"

#include <algorithm>

namespace vorn::TableCellEditing {

namespace {

qsizetype rawIndex(const QString& raw, const QString& visibleText, qsizetype visibleUnit) {
    return SelectionMap::rawOffset(raw, visibleText, visibleUnit, false);
}

// Only the plain string of a rendering is compared, over the styler's body font.
QString renderedPlain(const QString& raw) {
    MarkdownStyler& styler = MarkdownStyler::shared();
    const AttributeDictionary base{{TextAttributeKeys::font, styler.bodyFont()},
                                   {TextAttributeKeys::foregroundColor, MarkdownStyler::labelColor()}};
    return VornInlineMarkdown::render(raw, base, styler).string();
}

// A cell holds one line: each line break (CR LF counting as one) becomes a space.
QString singleLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

QString marker(TableCellInlineStyle style) {
    switch (style) {
    case TableCellInlineStyle::bold:
        return QStringLiteral("**");
    case TableCellInlineStyle::italic:
        return QStringLiteral("*");
    case TableCellInlineStyle::strike:
        return QStringLiteral("~~");
    }
    return {};
}

StyledText render(const QString& raw, const QFont& font, const QColor& color) {
    const AttributeDictionary base{{TextAttributeKeys::font, font},
                                   {TextAttributeKeys::foregroundColor, color}};
    return VornInlineMarkdown::render(raw, base, MarkdownStyler::shared());
}

std::pair<qsizetype, qsizetype> rawRange(TextRange visible, const QString& raw, const QString& visibleText) {
    const qsizetype n = visibleText.size();
    const qsizetype start = rawIndex(raw, visibleText, std::clamp<qsizetype>(visible.location, 0, n));
    if (visible.length <= 0)
        return {start, start};
    const qsizetype last = std::clamp<qsizetype>(visible.location + visible.length - 1, 0, n);
    return {start, std::max(start, rawIndex(raw, visibleText, last) + 1)};
}

qsizetype insertionPoint(const QString& text, qsizetype visibleLocation, qsizetype defaultRaw,
                         const QString& raw, const QString& visibleText) {
    const qsizetype v = std::clamp<qsizetype>(visibleLocation, 0, visibleText.size());
    QString expected = visibleText;
    expected.insert(v, text);
    const qsizetype low = v == 0 ? 0 : rawIndex(raw, visibleText, v - 1) + 1;
    const qsizetype high = v < visibleText.size() ? rawIndex(raw, visibleText, v) : raw.size();
    if (low >= high)
        return defaultRaw;
    const auto rendersExpected = [&](qsizetype at) {
        QString candidate = raw;
        candidate.insert(std::clamp<qsizetype>(at, 0, raw.size()), text);
        return renderedPlain(candidate) == expected;
    };
    if (rendersExpected(defaultRaw))
        return defaultRaw;
    for (qsizetype at = low; at <= high; ++at)
        if (at != defaultRaw && rendersExpected(at))
            return at;
    return defaultRaw;
}

std::pair<QString, qsizetype> collapsingEmptyMarkers(const QString& raw, qsizetype caret) {
    if (caret < 1 || caret >= raw.size())
        return {raw, caret};
    const QChar u = raw[caret - 1];
    const bool isMarker =
        u == QLatin1Char('*') || u == QLatin1Char('_') || u == QLatin1Char('~') || u == QLatin1Char('`');
    if (!isMarker || raw[caret] != u)
        return {raw, caret};
    qsizetype left = 0;
    while (caret - 1 - left >= 0 && raw[caret - 1 - left] == u)
        ++left;
    qsizetype right = 0;
    while (caret + right < raw.size() && raw[caret + right] == u)
        ++right;
    const qsizetype m = std::min(left, right);
    QString out = raw;
    out.remove(caret - m, 2 * m);
    return {out, caret - m};
}

TableCellEditResult applyEdit(const QString& raw, const QString& visibleText, TextRange range,
                              const QString& replacement) {
    auto [start, end] = rawRange(range, raw, visibleText);
    const QString cleaned = singleLine(replacement);
    if (range.length <= 0 && !cleaned.isEmpty())
        start = end = insertionPoint(cleaned, range.location, start, raw, visibleText);
    start = std::clamp<qsizetype>(start, 0, raw.size());
    end = std::clamp<qsizetype>(end, start, raw.size());
    QString edited = raw;
    edited.replace(start, end - start, cleaned);
    if (!cleaned.isEmpty())
        return {edited, {start + cleaned.size(), 0}};
    const auto [collapsed, caret] = collapsingEmptyMarkers(edited, start);
    return {collapsed, {caret, 0}};
}

TableCellEditResult toggle(TableCellInlineStyle style, const QString& raw, const QString& visibleText,
                           TextRange selection) {
    const auto [s, e] = rawRange(selection, raw, visibleText);
    if (selection.length <= 0)
        return {raw, {s, 0}};
    const QString m = marker(style);
    const qsizetype g = m.size();
    const bool wrapped = g <= s && QStringView(raw).mid(s - g, g) == m && e + g <= raw.size() &&
                         QStringView(raw).mid(e, g) == m;
    const QString inner = raw.mid(s, e - s);
    QString out = raw;
    if (!wrapped) {
        out.replace(s, e - s, m + inner + m);
        return {out, {s + g, e - s}};
    }
    out.replace(s - g, e - s + 2 * g, inner);
    return {out, {s - g, e - s}};
}

} // namespace vorn::TableCellEditing
