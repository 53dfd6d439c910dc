#pragma once

// Inline runs of one line as the serializer collects them, and their
// rendering to Markdown with properly nested delimiters. Text is handled in
// grapheme clusters; character classes are judged on a cluster's first scalar.

#include <QList>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>

namespace vorn::MarkdownSerializer {

enum class InlineStyle { highlight = 0, bold = 1, italic = 2, strike = 3, link = 4 };
inline constexpr InlineStyle allInlineStyles[] = {
    InlineStyle::highlight, InlineStyle::bold, InlineStyle::italic, InlineStyle::strike, InlineStyle::link};
std::optional<InlineStyle> inlineStyleFromRawValue(int raw);

// Style to its delimiter ("**", "_", ...) or, for link, the destination.
using InlineStyleMap = std::map<InlineStyle, QString>;

struct InlineRun {
    QString text;
    InlineStyleMap styles;
    std::optional<QUuid> linkID;
    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

QString renderInlineRuns(const QList<InlineRun>& runs, std::optional<QString> after);
QString closingDelimiter(InlineStyle style, const QString& delimiter);

} // namespace vorn::MarkdownSerializer
