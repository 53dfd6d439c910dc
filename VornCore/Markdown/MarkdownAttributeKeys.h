#pragma once

// Attribute keys of the engine's styled text. The "vorn.*" literals are the
// contract between the parse, the serializer, the text storage and the editor.
// Display attributes use the platform keys below; their values are QFont,
// QColor, ParagraphStyle, QUrl and int (underline and strikethrough styles).

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace vorn {

using AttributeDictionary = QMap<QString, QVariant>;

struct ParagraphStyle {
    double lineSpacing = 0;
    double headIndent = 0;
    double firstLineHeadIndent = 0;
    double tailIndent = 0;
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

namespace PlatformKey {
inline const QString font = QStringLiteral("NSFont");
inline const QString foregroundColor = QStringLiteral("NSColor");
inline const QString backgroundColor = QStringLiteral("NSBackgroundColor");
inline const QString paragraphStyle = QStringLiteral("NSParagraphStyle");
inline const QString link = QStringLiteral("NSLink");
inline const QString underlineStyle = QStringLiteral("NSUnderline");
inline const QString strikethroughStyle = QStringLiteral("NSStrikethrough");
} // namespace PlatformKey

namespace AttributeKey {
// Block level.
inline const QString vornBlockType = QStringLiteral("vorn.blockType");
inline const QString vornListPrefix = QStringLiteral("vorn.listPrefix");
inline const QString vornListDepth = QStringLiteral("vorn.listDepth");
inline const QString vornSoftBreak = QStringLiteral("vorn.softBreak");
// On the first character of a list item's continuation line that the note
// wrote as block syntax ("  > b"): the save writes it back as it was, not
// escaped, so other readers keep seeing that block.
inline const QString vornUnescapedBlockPrefix = QStringLiteral("vorn.unescapedBlockPrefix");
inline const QString vornEmptyListItem = QStringLiteral("vorn.emptyListItem");
inline const QString vornFinalListItem = QStringLiteral("vorn.finalListItem");
inline const QString vornCodeBlock = QStringLiteral("vorn.codeBlock");
inline const QString vornCodeBlockLanguage = QStringLiteral("vorn.codeBlockLanguage");
inline const QString vornCodeBlockFence = QStringLiteral("vorn.codeBlockFence");
inline const QString vornEmptyCodeBlock = QStringLiteral("vorn.emptyCodeBlock");
inline const QString vornTable = QStringLiteral("vorn.table");
inline const QString vornThematicBreak = QStringLiteral("vorn.thematicBreak");
inline const QString vornAnnotationID = QStringLiteral("vorn.annotationID");
inline const QString vornAnnotationIDs = QStringLiteral("vorn.annotationIDs");
// Inline.
inline const QString vornInlineBold = QStringLiteral("vorn.inlineBold");
inline const QString vornInlineItalic = QStringLiteral("vorn.inlineItalic");
inline const QString vornInlineBoldDelimiter = QStringLiteral("vorn.inlineBoldDelimiter");
inline const QString vornInlineItalicDelimiter = QStringLiteral("vorn.inlineItalicDelimiter");
inline const QString vornInlineStrike = QStringLiteral("vorn.inlineStrike");
inline const QString vornInlineHighlight = QStringLiteral("vorn.inlineHighlight");
inline const QString vornInlineCode = QStringLiteral("vorn.inlineCode");
inline const QString vornInlineCodeDelimiterWidth = QStringLiteral("vorn.inlineCodeDelimiterWidth");
inline const QString vornInlineCodePadding = QStringLiteral("vorn.inlineCodePadding");
inline const QString vornLiteralMarker = QStringLiteral("vorn.literalMarker");
inline const QString vornMarkdownLink = QStringLiteral("vorn.markdownLink");
inline const QString vornMarkdownLinkID = QStringLiteral("vorn.markdownLinkID");
inline const QString vornWikiLink = QStringLiteral("vorn.wikiLink");
inline const QString vornWikiLinkSource = QStringLiteral("vorn.wikiLinkSource");
} // namespace AttributeKey

// Typed reads: a value of another type counts as absent.
bool attributeFlag(const AttributeDictionary& a, const QString& key); // true only for a boolean true
std::optional<QString> attributeText(const AttributeDictionary& a, const QString& key);

} // namespace vorn

Q_DECLARE_METATYPE(vorn::ParagraphStyle)
