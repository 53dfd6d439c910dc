#include "Vorn/Canvas/Excerpts/AnnotationBlocks.h"

namespace vorn {

namespace {

QString blockStart(const QUuid& id) {
    return QStringLiteral("<!-- annotation:") + id.toString(QUuid::WithoutBraces).toUpper() +
           QStringLiteral(":start -->\n");
}

QString blockEnd(const QUuid& id) {
    return QStringLiteral("\n<!-- annotation:") + id.toString(QUuid::WithoutBraces).toUpper() +
           QStringLiteral(":end -->");
}

struct BlockSpan {
    qsizetype start; // of the start marker
    qsizetype textStart;
    qsizetype textEnd;
    qsizetype end; // past the end marker
};

std::optional<BlockSpan> findBlock(const QString& markdown, const QUuid& id) {
    const QString open = blockStart(id), close = blockEnd(id);
    const qsizetype start = markdown.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype textStart = start + open.size();
    // The text may be empty: then the end marker's line break is the start
    // marker's own, so look for the end marker from just before the text.
    const qsizetype textEnd = markdown.indexOf(close, textStart - 1);
    if (textEnd < 0)
        return std::nullopt;
    if (textEnd < textStart)
        return BlockSpan{start, textStart, textStart, textEnd + close.size()};
    return BlockSpan{start, textStart, textEnd, textEnd + close.size()};
}

} // namespace

QString annotationMarkerText(const QString& text, const QUuid& id) {
    return blockStart(id) + text + blockEnd(id);
}

std::optional<QString> annotationText(const QString& markdown, const QUuid& id) {
    const auto block = findBlock(markdown, id);
    if (!block)
        return std::nullopt;
    return markdown.mid(block->textStart, block->textEnd - block->textStart);
}

QString removingAnnotation(const QUuid& id, const QString& markdown,
                           const std::optional<QString>& expectedText) {
    const auto block = findBlock(markdown, id);
    if (!block)
        return markdown;
    if (expectedText && markdown.mid(block->textStart, block->textEnd - block->textStart) != *expectedText)
        return markdown;
    qsizetype from = block->start;
    if (from >= 2 && markdown.mid(from - 2, 2) == QStringLiteral("\n\n"))
        from -= 2;
    QString out = markdown;
    out.remove(from, block->end - from);
    return out;
}

} // namespace vorn
