#include "Vorn/editor/StyledTextFormatAdapter.h"

#include "VornCore/Markdown/MarkdownStyler.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <cmath>

namespace vorn::StyledTextFormatAdapter {

namespace format_adapter_detail {

bool hasValue(const AttributeDictionary& a, const QString& key) {
    const auto it = a.find(key);
    return it != a.end() && it->isValid() && !it->isNull();
}

qsizetype countLineFeeds(QStringView text) {
    return text.count(u'\n');
}

} // namespace format_adapter_detail

using namespace format_adapter_detail;

double tableGridHeight(qsizetype rows) {
    const double rowHeight = std::ceil(QFontMetricsF(MarkdownStyler::shared().bodyFont()).lineSpacing()) + 16;
    return rowHeight * double(std::max<qsizetype>(rows, 1)) + 1 + 16;
}

QTextCharFormat charFormat(const AttributeDictionary& attributes, EditorMode mode) {
    QTextCharFormat format;
    if (const auto it = attributes.find(PlatformKey::font); it != attributes.end() && it->canConvert<QFont>())
        format.setFont(it->value<QFont>(), QTextCharFormat::FontPropertiesAll);
    if (const auto it = attributes.find(PlatformKey::foregroundColor);
        it != attributes.end() && it->canConvert<QColor>())
        format.setForeground(it->value<QColor>());
    if (const auto it = attributes.find(PlatformKey::underlineStyle);
        it != attributes.end() && it->toInt() != 0)
        format.setFontUnderline(true);
    if (const auto it = attributes.find(PlatformKey::strikethroughStyle);
        it != attributes.end() && it->toInt() != 0)
        format.setFontStrikeOut(true);
    if (const auto it = attributes.find(PlatformKey::link); it != attributes.end() && it->isValid()) {
        format.setAnchor(true);
        format.setAnchorHref(it->canConvert<QUrl>() ? it->toUrl().toString() : it->toString());
    }
    // Background fills are painted rounded by the overlay, not by the document.
    if (mode == EditorMode::writer && (hasValue(attributes, AttributeKey::vornTable) ||
                                       hasValue(attributes, AttributeKey::vornThematicBreak)))
        format.setForeground(Qt::transparent);
    return format;
}

QTextBlockFormat blockFormat(const AttributeDictionary& attributes) {
    QTextBlockFormat format;
    if (const auto it = attributes.find(PlatformKey::paragraphStyle);
        it != attributes.end() && it->canConvert<ParagraphStyle>()) {
        const auto style = it->value<ParagraphStyle>();
        format.setLeftMargin(style.headIndent);
        format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
        if (style.tailIndent < 0)
            format.setRightMargin(-style.tailIndent);
        if (style.lineSpacing > 0)
            format.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    }
    return format;
}

void load(QTextDocument& document, const StyledText& text, EditorMode mode, const ColumnMargins& column) {
    document.clear();
    QTextCursor cursor(&document);
    cursor.insertText(text.string());
    applyFormats(document, text, {0, text.length()}, mode, column);
}

void applyFormats(QTextDocument& document, const StyledText& text, TextRange range, EditorMode mode,
                  const ColumnMargins& column) {
    const qsizetype length = text.length();
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype to = std::clamp<qsizetype>(range.end(), from, length);
    QTextBlock block = document.findBlock(int(from));
    const QTextBlock last = document.findBlock(int(to));
    if (!block.isValid())
        return;
    const qsizetype start = block.position();
    const qsizetype end =
        std::min<qsizetype>(length, last.isValid() ? last.position() + last.length() : length);

    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    text.enumerateAttributes({start, end - start}, [&](const AttributeDictionary& attributes, TextRange run) {
        cursor.setPosition(int(run.location));
        cursor.setPosition(int(run.end()), QTextCursor::KeepAnchor);
        cursor.setCharFormat(charFormat(attributes, mode));
    });

    const QString& string = text.string();
    bool visibilityChanged = false;
    for (; block.isValid(); block = block.next()) {
        const qsizetype p = block.position();
        if (p > end || (p == end && p != start && block != last))
            break;
        AttributeDictionary attributes;
        if (length > 0)
            attributes = text.attributes(std::min(p, length - 1));
        if (p == length && length > 0 && string.at(length - 1) != u'\n')
            attributes = text.attributes(length - 1);
        QTextBlockFormat format = blockFormat(attributes);
        if (column.columnWidth > 0) {
            const bool wide = hasValue(attributes, AttributeKey::vornCodeBlock) ||
                              hasValue(attributes, AttributeKey::vornTable);
            const double width = wide ? column.wideWidth : column.proseWidth;
            format.setLeftMargin(format.leftMargin() + column.proseOffset);
            format.setRightMargin(format.rightMargin() +
                                  std::max(0.0, column.columnWidth - column.proseOffset - width));
        }
        bool visible = true;
        if (mode == EditorMode::writer && p < length && hasValue(attributes, AttributeKey::vornTable)) {
            TextRange table;
            text.attribute(AttributeKey::vornTable, p, &table);
            if (table.location == p) {
                const QStringView source = QStringView(string).mid(table.location, table.length);
                const qsizetype trimmedEnd = source.endsWith(u'\n') ? source.size() - 1 : source.size();
                format.setLineHeight(tableGridHeight(countLineFeeds(source.first(trimmedEnd)) + 1),
                                     QTextBlockFormat::FixedHeight);
                format.setNonBreakableLines(true);
            } else {
                visible = false;
            }
        }
        cursor.setPosition(int(p));
        cursor.setBlockFormat(format);
        if (block.isVisible() != visible) {
            block.setVisible(visible);
            visibilityChanged = true;
        }
        if (block == last)
            break;
    }
    cursor.endEditBlock();
    if (visibilityChanged)
        document.markContentsDirty(int(start), int(end - start));
}

} // namespace vorn::StyledTextFormatAdapter
