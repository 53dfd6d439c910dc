#include "Vorn/Canvas/Layers/NodePreviewPopover.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"
#include "VornCore/Document/DocumentIdentity.h"
#include "VornCore/Markdown/MarkdownAttributeKeys.h"
#include "VornCore/Markdown/MarkdownSerializer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace vorn {

namespace {

constexpr double previewHorizontalPadding = 14;
constexpr double previewVerticalPadding = 12;
constexpr double previewBodyLineSpacing = 3;

// One laid-out paragraph of at most `maxLines` lines; the last shown line
// is elided when text remains.
struct PreviewTextBlock {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    int lines = 0;
};

PreviewTextBlock layOutPreviewText(const QString& text, const QFont& font,
                                   const QList<QTextLayout::FormatRange>& formats, double width, int maxLines,
                                   double lineSpacing) {
    PreviewTextBlock block;
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    block.layout = std::make_unique<QTextLayout>(shown, font);
    block.layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    block.layout->setTextOption(option);
    block.layout->beginLayout();
    double y = 0;
    while (block.lines < maxLines) {
        QTextLine line = block.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (block.lines > 0)
            y += lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++block.lines;
    }
    block.layout->endLayout();
    block.height = y;
    return block;
}

QList<QTextLayout::FormatRange> previewExcerptFormats(const StyledText& styled, const QFont& base) {
    QList<QTextLayout::FormatRange> formats;
    for (const StyledText::Run& run : styled.runs()) {
        QTextCharFormat format;
        bool styledRun = false;
        const auto& a = run.attributes;
        if (attributeFlag(a, AttributeKey::vornInlineBold)) {
            format.setFontWeight(QFont::Bold);
            styledRun = true;
        }
        if (attributeFlag(a, AttributeKey::vornInlineItalic)) {
            format.setFontItalic(true);
            styledRun = true;
        }
        if (attributeFlag(a, AttributeKey::vornInlineStrike)) {
            format.setFontStrikeOut(true);
            styledRun = true;
        }
        if (attributeFlag(a, AttributeKey::vornInlineCode) || attributeFlag(a, AttributeKey::vornCodeBlock)) {
            format.setFontFamilies({QStringLiteral("monospace")});
            format.setFontFixedPitch(true);
            styledRun = true;
        }
        if (const std::optional<QString> type = attributeText(a, AttributeKey::vornBlockType);
            type && type->startsWith(QStringLiteral("heading"))) {
            format.setFontWeight(QFont::DemiBold);
            format.setFontPointSize(base.pointSizeF() > 0 ? base.pointSizeF() * 1.1 : 14);
            styledRun = true;
        }
        if (styledRun)
            formats.append(
                {static_cast<int>(run.range.location), static_cast<int>(run.range.length), format});
    }
    return formats;
}

QFont previewFont(int size, QFont::Weight weight) {
    return systemFont(size, weight);
}

} // namespace

NodePreviewPopover::NodePreviewPopover(const NoteNode& node, double width, std::optional<double> maxHeight)
    : node_(node), width_(width), maxHeight_(maxHeight), excerpt_(excerptText(node)) {
    double height = contentHeight(width_ - 2 * previewHorizontalPadding) + 2 * previewVerticalPadding;
    if (maxHeight_)
        height = std::min(height, *maxHeight_);
    size_ = QSizeF(width_, height);
}

QString NodePreviewPopover::excerptText(const NoteNode& node) {
    const QString title = node.displayTitle();
    const QStringList lines = DocumentIdentity::body(node.markdownContent).split(QLatin1Char('\n'));
    QStringList kept;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("# ") + title))
            continue;
        kept.append(line);
    }
    QString text = kept.join(QLatin1Char('\n')).trimmed();
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (text.size() <= excerptCharacterLimit)
        return text;
    return text.left(excerptCharacterLimit).trimmed() + QStringLiteral("...");
}

QString NodePreviewPopover::tagChipText(const NoteNode& node) {
    return node.tags.mid(0, 3).join(QStringLiteral(", "));
}

namespace {

// Title row, reference, body and chips, measured or drawn in the content box.
struct PreviewCardContent {
    const NoteNode& node;
    const QString& excerpt;
    double width;

    double run(QPainter* painter, QPointF origin, const ThemeProtocol* theme) const {
        double y = 0;
        // Title row.
        const QFont titleFont = previewFont(15, QFont::DemiBold);
        const double symbolSide = QFontMetricsF(previewFont(12, QFont::DemiBold)).height();
        const double titleWidth = std::max(width - (node.isBrokenRef ? 8 + symbolSide : 0), 1.0);
        PreviewTextBlock title = layOutPreviewText(node.displayTitle(), titleFont, {}, titleWidth, 2, 0);
        if (painter) {
            painter->setPen(theme->nodeTitleTextColor);
            title.layout->draw(painter, origin + QPointF(0, y));
            if (node.isBrokenRef && title.lines > 0) {
                const QTextLine first = title.layout->lineAt(0);
                const double baseline = y + first.ascent();
                const QRectF symbol(first.naturalTextWidth() + 8, baseline - symbolSide * 0.85, symbolSide,
                                    symbolSide);
                paintSymbol(*painter, symbol.translated(origin),
                            QStringLiteral("exclamationmark.triangle.fill"), Qt::red);
            }
        }
        y += title.height;
        // Reference.
        if (node.ref && !node.ref->isEmpty()) {
            y += 4;
            const QFont refFont = previewFont(11, QFont::Medium);
            const QFontMetricsF metrics(refFont);
            if (painter) {
                painter->setFont(refFont);
                painter->setPen(withOpacity(theme->nodeContentTextColor, 0.58));
                painter->drawText(QPointF(origin.x(), origin.y() + y + metrics.ascent()),
                                  metrics.elidedText(*node.ref, Qt::ElideMiddle, width));
            }
            y += metrics.height();
        }
        // Body.
        y += 10;
        const QFont bodyFontValue = previewFont(13, QFont::Normal);
        const bool empty = excerpt.isEmpty();
        const StyledText styled =
            empty ? StyledText(QStringLiteral("Empty note")) : MarkdownSerializer::parse(excerpt);
        PreviewTextBlock body = layOutPreviewText(
            styled.string(), bodyFontValue,
            empty ? QList<QTextLayout::FormatRange>{} : previewExcerptFormats(styled, bodyFontValue), width,
            NodePreviewPopover::bodyLineLimit, previewBodyLineSpacing);
        if (painter) {
            painter->setPen(withOpacity(theme->nodeContentTextColor, 0.86));
            body.layout->draw(painter, origin + QPointF(0, y));
        }
        y += body.height;
        // Chips.
        if (!node.tags.isEmpty() || !node.links.isEmpty()) {
            y += 10;
            const QFont chipFont = previewFont(11, QFont::Medium);
            const QFontMetricsF metrics(chipFont);
            const double iconSide = QFontMetricsF(previewFont(10, QFont::DemiBold)).height() * 0.8;
            const double chipHeight = metrics.height() + 8;
            double x = 0;
            auto chip = [&](const QString& symbol, const QString& text) {
                const double textWidth =
                    std::min(metrics.horizontalAdvance(text), std::max(width - x - 22 - iconSide, 0.0));
                const double chipWidth = 7 + iconSide + 4 + textWidth + 7;
                if (painter) {
                    const QRectF box(origin.x() + x, origin.y() + y, chipWidth, chipHeight);
                    QPainterPath capsule;
                    capsule.addRoundedRect(box, chipHeight / 2, chipHeight / 2);
                    painter->fillPath(capsule, withOpacity(theme->nodeBorderColor, 0.14));
                    const QColor fg = withOpacity(theme->nodeContentTextColor, 0.68);
                    paintSymbol(*painter,
                                QRectF(box.x() + 7, box.center().y() - iconSide / 2, iconSide, iconSide),
                                symbol, fg);
                    painter->setFont(chipFont);
                    painter->setPen(fg);
                    painter->drawText(QPointF(box.x() + 7 + iconSide + 4, box.y() + 4 + metrics.ascent()),
                                      metrics.elidedText(text, Qt::ElideRight, textWidth + 0.5));
                }
                x += chipWidth + 8;
            };
            if (!node.tags.isEmpty())
                chip(QStringLiteral("tag"), NodePreviewPopover::tagChipText(node));
            if (!node.links.isEmpty())
                chip(QStringLiteral("link"), QString::number(node.links.size()));
            y += chipHeight;
        }
        return y;
    }
};

} // namespace

double NodePreviewPopover::contentHeight(double width) const {
    return PreviewCardContent{node_, excerpt_, std::max(width, 1.0)}.run(nullptr, {}, nullptr);
}

void NodePreviewPopover::paint(QPainter& painter, QPointF origin, const ThemeProtocol& theme) const {
    const QRectF card(origin, size_);
    const QPainterPath shape = continuousRoundedRect(card, 12);
    painter.save();
    paintShadow(painter, shape, QColor(0, 0, 0, static_cast<int>(0.18 * 255)), 14, 0, 8);
    painter.fillPath(shape, withOpacity(theme.nodeBgColor, 0.96));
    painter.save();
    painter.setClipPath(shape);
    PreviewCardContent{node_, excerpt_, std::max(width_ - 2 * previewHorizontalPadding, 1.0)}.run(
        &painter, origin + QPointF(previewHorizontalPadding, previewVerticalPadding), &theme);
    painter.restore();
    painter.strokePath(shape, QPen(withOpacity(theme.nodeBorderColor, 0.55), 1));
    painter.restore();
}

} // namespace vorn
