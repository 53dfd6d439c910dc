#pragma once

// The one line grammar of the Markdown engine: block prefixes, indentation
// columns (a tab counts 4, no tab stops), list content columns and depth, and
// the shared inline patterns. All operations are pure and thread-safe; text is
// compared and counted in grapheme clusters.

#include "VornCore/Markdown/MarkdownBlockType.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace vorn {

namespace MarkdownSemantics {

struct ParsedLine {
    VornBlockType blockType = VornBlockType::paragraph;
    QString content;
    std::optional<QString> listPrefix;
    friend bool operator==(const ParsedLine&, const ParsedLine&) = default;
};

struct BlockStyle {
    VornBlockType blockType = VornBlockType::paragraph;
    std::optional<QString> listPrefix;
    friend bool operator==(const BlockStyle&, const BlockStyle&) = default;
};

ParsedLine parseBlockPrefix(const QString& line);
// Like parseBlockPrefix, but list lines may be indented; the indent joins the list prefix.
ParsedLine parseWriterLinePrefix(const QString& line);
QString leadingIndent(const std::optional<QString>& line);
int indentColumns(const std::optional<QString>& line);
int contentColumns(const std::optional<QString>& listLine);
int listDepth(int columns, const QList<int>& openItemContentColumns);
BlockStyle blockStyle(const QString& prefix);
std::optional<VornBlockType> headingBlock(const QString& prefix);

// Compiled once per process, immutable afterwards.
const QRegularExpression& wikiLinkRegex();
const QRegularExpression& boldItalicRegex();
const QRegularExpression& boldRegex();
const QRegularExpression& italicRegex();
const QRegularExpression& strikethroughRegex();
const QRegularExpression& inlineCodeRegex();

} // namespace MarkdownSemantics

// Grapheme helpers shared by the engine.
namespace TextGraphemes {
// Number of grapheme clusters in text.
qsizetype count(const QString& text);
// True when text begins with prefix and the prefix ends on a cluster boundary.
bool startsWith(const QString& text, const QString& prefix);
bool endsWith(const QString& text, const QString& suffix);
// Text without its first n clusters.
QString dropFirst(const QString& text, qsizetype n);
// Text without its last n clusters.
QString dropLast(const QString& text, qsizetype n);
// UTF-16 boundaries of the clusters: 0, ..., text.size().
QList<qsizetype> boundaries(const QString& text);
} // namespace TextGraphemes

} // namespace vorn
