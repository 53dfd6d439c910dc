#pragma once

// Markdown to styled text and back. The parse leaves one styled line per
// Markdown line: block prefixes move into attributes ("vorn.blockType",
// "vorn.listPrefix"), code blocks keep their content with the fence recorded,
// tables and thematic breaks stay verbatim, annotation markers become
// "vorn.annotationIDs". Serialize is the inverse and writes every line feed
// of the styled text once, in order. Both sides end lines at line feeds only
// (see CmarkDocument.h). Stateless; any thread.

#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Markdown/MarkdownBlockType.h"
#include "VornCore/Markdown/MarkdownSerializerInlineRuns.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"
#include "VornCore/Text/StyledText.h"

#include <QList>
#include <QUuid>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vorn::MarkdownSerializer {

// Receives a stretch of inline Markdown and its UTF-16 offset in the parsed text.
using Visitor = std::function<void(const QString& content, qsizetype offset)>;

// The public parse: annotation markers are taken out and their identifiers laid over the result.
StyledText parse(const QString& markdown);
// The block walk; with a visitor nothing is styled and the result is empty.
StyledText parse(const QString& markdown, const Visitor& visitor);

QString serialize(const StyledText& styled);

QString markdownPrefix(VornBlockType type, const std::optional<QString>& listPrefix);
// The indent of a list item's continuation lines: the prefix's leading indent,
// then a space for every other character of the prefix.
QString continuationIndent(VornBlockType type, const std::optional<QString>& listPrefix);

// The attributes of styled lines, built once per kind of line for one parse:
// equal lines then share one dictionary, which spares building, comparing and
// freeing it again for every line. Lives no longer than one parse, so the
// styler's fonts and colours cannot change under it.
class LineAttributeCache {
public:
    // The attributes of a line of that block type, list depth and prefix.
    const AttributeDictionary& line(VornBlockType type, int depth, const std::optional<QString>& prefix);
    // bodyAttributes(), built once; with the table or the thematic-break mark.
    const AttributeDictionary& body();
    const AttributeDictionary& table();
    const AttributeDictionary& thematicBreak();
    // MarkdownSemantics::indentColumns and contentColumns of a list prefix.
    std::pair<int, int> listColumns(const std::optional<QString>& prefix);
    // continuationIndent(type, prefix).
    const QString& continuation(VornBlockType type, const std::optional<QString>& prefix);
    // The inline attributes of the runs of this parse.
    VornInlineMarkdown::InlineAttributeMemo& inlineAttributes() { return inline_; }

private:
    struct Entry {
        VornBlockType type;
        int depth;
        std::optional<QString> prefix;
        AttributeDictionary attributes;
    };
    struct Columns {
        std::optional<QString> prefix;
        std::pair<int, int> columns;
    };
    struct Continuation {
        VornBlockType type;
        std::optional<QString> prefix;
        QString indent;
    };
    std::vector<Entry> entries_;
    std::optional<AttributeDictionary> body_, table_, thematicBreak_;
    std::vector<Columns> columns_;
    std::vector<Continuation> continuations_;
    VornInlineMarkdown::InlineAttributeMemo inline_;
};

// Line styler of the parse (appends to result, or visits).
void styleLines(const QString& stretch, StyledText& result, qsizetype startOffset, const Visitor* visitor,
                LineAttributeCache& lineAttributes);
bool isEscapedBlockPrefix(const QString& text);
QString dropLeadingSpaces(const QString& line, qsizetype count);
ParagraphStyle paragraphStyle(VornBlockType type);
AttributeDictionary bodyAttributes();

QList<TextRange> tableRanges(const QString& markdown);
QList<TextRange> thematicBreakRanges(const QString& markdown);
namespace detail {
// The same finders with the parser run over the whole text, not only over the
// stretches that can hold a table or break: what those are checked against.
QList<TextRange> tableRangesParsingWholeText(const QString& markdown);
QList<TextRange> thematicBreakRangesParsingWholeText(const QString& markdown);
} // namespace detail

// Serializer pieces.
bool isCodeBlockAttributes(const AttributeDictionary& a);
bool hasSoftBreak(const StyledText& s, qsizetype index);
bool needsBlankLineAfterTable(const AttributeDictionary& a, QChar nextCharacter);
QString escapeBlockPrefix(const QString& text);
QString fencedCodeBlock(const QString& content, const QString& language,
                        const std::optional<QMap<QString, QString>>& fence);

// Inline writer of one line.
enum SuppressedTrait { suppressNone = 0, suppressBold = 1, suppressItalic = 2 };

struct InlineBlockState {
    QString output;
    QList<InlineRun> runs;
    std::optional<int> codeDelimiterWidth;
    QString codeText;
    bool codePadding = false;
    InlineStyleMap codeStyles;
    std::optional<QString> wikiTarget;
    std::optional<QString> wikiSource;
    QString wikiVisibleText;
    bool afterWikiLink = false;
    QList<QUuid>* currentAnnotationIDs = nullptr; // owned by the block serializer
    std::set<QUuid> blockAnnotationIDs;
    int suppressedTraits = suppressNone;
    const StyledText* styledText = nullptr;
    // Every marker character of the line's text is written escaped.
    bool escapeMarkers = false;
    // What the line can not be checked against by reading it back: annotation
    // markers and wiki links whose brackets are text of the line.
    bool wroteAnnotationMarkers = false;
    bool bracketedWikiLink = false;
    // Tilde runs of wiki link sources (written as they stand) that can still
    // open a strikethrough, nearest last.
    std::vector<OpenTildeRun> openTildeRuns;
};

void appendInlineRun(const AttributeDictionary& attributes, TextRange range, InlineBlockState& state);
void finishInlineBlock(InlineBlockState& state);
void flushInlineRuns(InlineBlockState& state);
void flushCodeSpan(InlineBlockState& state);
void flushWikiLink(InlineBlockState& state, const InlineStyleMap& keptOpen = {});
void trimWikiLinkOpener(InlineBlockState& state);
InlineStyleMap inlineStyles(const AttributeDictionary& a, int suppressedTraits);
std::optional<QString> wikiLinkTarget(const AttributeDictionary& a);
std::optional<QString> wikiLinkTarget(const QVariant& linkValue);
bool isOrphanWikiBracketLiteral(const QString& text);
bool isBesideWikiLink(TextRange range, const StyledText& styled);
bool isBracketedWikiLink(const AttributeDictionary& a);
QString escapeMarkerCharacters(const QString& text);
QList<QUuid> annotationIDs(const AttributeDictionary& a);
QString annotationMarkers(const QList<QUuid>& from, const QList<QUuid>& to,
                          const std::set<QUuid>& blockAnnotationIDs);

} // namespace vorn::MarkdownSerializer
