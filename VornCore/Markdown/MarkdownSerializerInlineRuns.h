#pragma once

// Inline runs of one line as the serializer collects them, and their
// rendering to Markdown with properly nested delimiters. Text is handled in
// grapheme clusters; character classes are judged on a cluster's first scalar.

#include <QList>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>
#include <vector>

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

// A tilde run written as it stands (in a wiki link's source) that can still
// open a strikethrough, as the parser keeps it.
struct OpenTildeRun {
    int length = 0;
    bool canClose = false;
};

// openTildeRuns: those runs written earlier in the line, nearest last.
QString renderInlineRuns(const QList<InlineRun>& runs, std::optional<QString> after,
                         const std::vector<OpenTildeRun>& openTildeRuns = {});

// Adds the tilde runs of text written as it stands to openTildeRuns, pairing
// them as the parser does. before is the character written just before the text.
void noteTildeRuns(const QString& text, std::optional<char32_t> before,
                   std::vector<OpenTildeRun>& openTildeRuns);
QString closingDelimiter(InlineStyle style, const QString& delimiter);

} // namespace vorn::MarkdownSerializer
