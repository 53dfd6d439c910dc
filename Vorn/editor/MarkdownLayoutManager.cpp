#include "Vorn/editor/MarkdownLayoutManager.h"

#include "Vorn/views/SymbolImage.h"
#include "VornCore/Markdown/MarkdownBlockType.h"
#include "VornCore/Markdown/MarkdownStyler.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace vorn {

namespace layout_manager_detail {

// Where one character's line lies: the line fragment, the x of the
// character and the line's baseline, in document coordinates.
struct LineGeometry {
    QRectF fragment;
    double glyphX = 0;
    double baseline = 0;
    bool valid = false;
};

LineGeometry lineGeometry(const QTextDocument& document, qsizetype index) {
    const QTextBlock block = document.findBlock(int(index));
    if (!block.isValid() || !block.isVisible())
        return {};
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const int relative = int(index - block.position());
    QTextLine line = layout->lineForTextPosition(relative);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    const QPointF origin = layout->position();
    LineGeometry g;
    g.fragment = QRectF(origin.x() + line.x(), origin.y() + line.y(), line.width(), line.height());
    g.glyphX = origin.x() + line.cursorToX(relative);
    g.baseline = origin.y() + line.y() + line.ascent();
    g.valid = true;
    return g;
}

QFont markerFontOf(const AttributeDictionary& attributes) {
    if (const auto it = attributes.find(PlatformKey::font); it != attributes.end() && it->canConvert<QFont>())
        return it->value<QFont>();
    return MarkdownStyler::shared().bodyFont();
}

AttributeDictionary finalLineAttributes(const StyledText& text) {
    AttributeDictionary a = text.attributes(text.length() - 1);
    if (const auto it = a.find(AttributeKey::vornFinalListItem);
        it != a.end() && it->typeId() == QMetaType::QVariantMap)
        return it->toMap();
    return a;
}

} // namespace layout_manager_detail

using namespace layout_manager_detail;

MarkdownLayoutManager::MarkdownLayoutManager(MarkdownTextStorage& storage, QTextDocument& document)
    : storage_(storage), document_(document) {
    QColor marker = MarkdownStyler::shared().textColor();
    marker.setAlphaF(0.55f);
    listMarkerColor_ = marker;
    checkedTaskColor_ = MarkdownStyler::shared().linkColor();
}

void MarkdownLayoutManager::invalidate() const {
    if (onInvalidateDisplay)
        onInvalidateDisplay();
}

void MarkdownLayoutManager::setListMarkerColor(const QColor& color) {
    if (color == listMarkerColor_)
        return;
    listMarkerColor_ = color;
    invalidate();
}

void MarkdownLayoutManager::setCheckedTaskColor(const QColor& color) {
    if (color == checkedTaskColor_)
        return;
    checkedTaskColor_ = color;
    invalidate();
}

void MarkdownLayoutManager::setBoundRelationLineHighlights(
    const QList<BoundRelationLineHighlight>& highlights) {
    if (highlights == highlights_)
        return;
    highlights_ = highlights;
    invalidate();
}

void MarkdownLayoutManager::adjustBoundRelationLineHighlights(qsizetype editedLocation,
                                                              qsizetype replacedLength, qsizetype newLength) {
    if (highlights_.isEmpty())
        return;
    const qsizetype delta = newLength - replacedLength;
    QList<BoundRelationLineHighlight> adjusted = highlights_;
    for (auto& h : adjusted) {
        if (h.rawRange.location >= editedLocation + replacedLength)
            h.rawRange.location += delta;
        else if (editedLocation < h.rawRange.end())
            h.rawRange.length = std::max<qsizetype>(0, h.rawRange.length + delta);
    }
    setBoundRelationLineHighlights(adjusted);
}

std::optional<ListMarker> MarkdownLayoutManager::listMarker(const AttributeDictionary& attributes) {
    const auto it = attributes.find(AttributeKey::vornBlockType);
    if (it == attributes.end() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    const QString type = it->toString();
    if (type == u"bulletList") {
        const auto depth = attributes.find(AttributeKey::vornListDepth);
        const bool isInteger = depth != attributes.end() &&
                               (depth->typeId() == QMetaType::Int || depth->typeId() == QMetaType::LongLong);
        return ListMarker::bullet(isInteger ? std::max(0, depth->toInt()) : 0);
    }
    if (type == u"orderedList") {
        const auto prefix = attributes.find(AttributeKey::vornListPrefix);
        QString text = prefix != attributes.end() && prefix->typeId() == QMetaType::QString
                           ? prefix->toString()
                           : u"1. "_qs;
        qsizetype s = 0, e = text.size();
        while (s < e && (text.at(s) == u' ' || text.at(s) == u'\t'))
            ++s;
        while (e > s && (text.at(e - 1) == u' ' || text.at(e - 1) == u'\t'))
            --e;
        return ListMarker::number(text.mid(s, e - s));
    }
    if (type == u"taskList")
        return ListMarker::task(false);
    if (type == u"taskListChecked")
        return ListMarker::task(true);
    return std::nullopt;
}

bool MarkdownLayoutManager::followsSoftBreak(qsizetype index, const StyledText& text) {
    if (index < 1 || index > text.length())
        return false;
    return text.attributes(index - 1).contains(AttributeKey::vornSoftBreak);
}

TextRange MarkdownLayoutManager::characterRange(const QRectF& area) const {
    auto* layout = document_.documentLayout();
    const int length = int(storage_.length());
    int from = layout->hitTest(QPointF(0, area.top()), Qt::FuzzyHit);
    int to = layout->hitTest(QPointF(area.right(), area.bottom()), Qt::FuzzyHit);
    from = std::clamp(from < 0 ? 0 : from, 0, length);
    to = std::clamp(to < 0 ? length : to, from, length);
    const QTextBlock first = document_.findBlock(from);
    const QTextBlock last = document_.findBlock(to);
    const qsizetype start = first.isValid() ? first.position() : 0;
    const qsizetype end =
        last.isValid() ? std::min<qsizetype>(length, last.position() + last.length()) : length;
    return {start, std::max<qsizetype>(0, end - start)};
}

QList<ListMarkerPlacement> MarkdownLayoutManager::listMarkerPlacements(const QRectF& area) const {
    QList<ListMarkerPlacement> out;
    const StyledText& text = storage_.styledText();
    const QString& string = storage_.string();
    const qsizetype length = string.size();
    if (length == 0 || storage_.currentMode() == EditorMode::source)
        return out;
    const TextRange range = characterRange(area);
    for (QTextBlock block = document_.findBlock(int(range.location)); block.isValid(); block = block.next()) {
        const qsizetype c = block.position();
        if (c >= length || c > range.end())
            break;
        if (!block.isVisible())
            continue;
        // One marker per item: the block's first line only, never after a soft break.
        if (c > 0 && string.at(c - 1) != u'\n')
            continue;
        if (followsSoftBreak(c, text))
            continue;
        const AttributeDictionary a = text.attributes(c);
        const auto marker = listMarker(a);
        if (!marker)
            continue;
        const LineGeometry g = lineGeometry(document_, c);
        if (!g.valid)
            continue;
        double baseline = g.baseline;
        if (string.at(c) == u'\n')
            baseline = g.fragment.top() + std::round(QFontMetricsF(markerFontOf(a)).ascent());
        out.push_back({c, *marker, a, g.glyphX, baseline});
    }
    // The empty line after a final line feed: a new item the user just began.
    if (range.end() >= length && string.at(length - 1) == u'\n' &&
        !text.attributes(length - 1).contains(AttributeKey::vornSoftBreak)) {
        const QTextBlock extra = document_.lastBlock();
        const QTextLayout* layout = extra.layout();
        if (extra.isValid() && extra.position() == length && layout && layout->lineCount() > 0) {
            const AttributeDictionary a = finalLineAttributes(text);
            if (const auto marker = listMarker(a)) {
                double indent = MarkdownStyler::listMarkerWidth;
                if (const auto it = a.find(PlatformKey::paragraphStyle);
                    it != a.end() && it->canConvert<ParagraphStyle>())
                    indent = it->value<ParagraphStyle>().firstLineHeadIndent;
                const QTextLine line = layout->lineAt(0);
                const QPointF origin = layout->position();
                const double left = origin.x() + line.x() - extra.blockFormat().leftMargin() -
                                    extra.blockFormat().textIndent();
                out.push_back({length, *marker, a, left + indent, origin.y() + line.y() + line.ascent()});
            }
        }
    }
    return out;
}

void MarkdownLayoutManager::drawBackground(QPainter& painter, const QRectF& area) const {
    if (storage_.length() == 0)
        return;
    const TextRange characters = characterRange(area);
    if (drawsWriterDecorations())
        drawCodeBlockBackgrounds(painter, characters);
    drawBackgroundFills(painter, characters);
}

void MarkdownLayoutManager::drawCodeBlockBackgrounds(QPainter& painter, TextRange characters) const {
    const StyledText& text = storage_.styledText();
    QSet<qsizetype> starts;
    const QColor fill = MarkdownStyler::shared().codeBlockFill();
    text.enumerateAttribute(
        AttributeKey::vornBlockType, characters, [&](const QVariant& value, TextRange run) {
            if (value.typeId() != QMetaType::QString || value.toString() != u"codeBlock")
                return;
            const TextRange block =
                text.effectiveRange(AttributeKey::vornBlockType, run.location, {0, text.length()});
            if (block.length == 0 || starts.contains(block.location))
                return;
            starts.insert(block.location);
            const LineGeometry first = lineGeometry(document_, block.location);
            qsizetype lastIndex = block.end() - 1;
            if (lastIndex > block.location && storage_.string().at(lastIndex) == u'\n')
                --lastIndex;
            const LineGeometry last = lineGeometry(document_, lastIndex);
            if (!first.valid || !last.valid)
                return;
            const QTextBlock firstBlock = document_.findBlock(int(block.location));
            const double left = firstBlock.layout()->position().x() + wideLeft_;
            const double width = wideWidth_ > 0 ? wideWidth_ : firstBlock.layout()->boundingRect().width();
            const QRectF rect(left, first.fragment.top() - 6, width,
                              last.fragment.bottom() - first.fragment.top() + 12);
            QPainterPath path;
            path.addRoundedRect(rect, 12, 12);
            painter.fillPath(path, fill);
        });
}

void MarkdownLayoutManager::drawBackgroundFills(QPainter& painter, TextRange characters) const {
    const StyledText& text = storage_.styledText();
    text.enumerateAttribute(
        PlatformKey::backgroundColor, characters, [&](const QVariant& value, TextRange run) {
            if (!value.canConvert<QColor>() || run.length == 0)
                return;
            const QColor color = value.value<QColor>();
            for (QTextBlock block = document_.findBlock(int(run.location));
                 block.isValid() && block.position() < run.end(); block = block.next()) {
                const QTextLayout* layout = block.layout();
                if (!block.isVisible() || !layout)
                    continue;
                const QPointF origin = layout->position();
                const int from = int(std::max<qsizetype>(run.location, block.position()) - block.position());
                const int to = int(std::min<qsizetype>(run.end(), block.position() + block.length() - 1) -
                                   block.position());
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const int a = std::max(from, line.textStart());
                    const int b = std::min(to, line.textStart() + line.textLength());
                    if (a >= b)
                        continue;
                    const double x0 = line.cursorToX(a), x1 = line.cursorToX(b);
                    QRectF rect(origin.x() + std::min(x0, x1), origin.y() + line.y(), std::abs(x1 - x0),
                                line.height());
                    rect.adjust(-2, 1, 2, -1);
                    QPainterPath path;
                    path.addRoundedRect(rect, 4, 4);
                    painter.fillPath(path, color);
                }
            }
        });
}

void MarkdownLayoutManager::drawForeground(QPainter& painter, const QRectF& area) const {
    if (storage_.length() == 0)
        return;
    for (const auto& p : listMarkerPlacements(area))
        drawListMarker(painter, p.marker, p.attributes, p.textX, p.baselineY);
    if (drawsWriterDecorations())
        drawThematicRules(painter, characterRange(area));
}

void MarkdownLayoutManager::drawListMarker(QPainter& painter, const ListMarker& marker,
                                           const AttributeDictionary& attributes, double textX,
                                           double baselineY) const {
    const QFont font = markerFontOf(attributes);
    const QFontMetricsF metrics(font);
    if (marker.kind == ListMarker::Kind::task) {
        const double side = font.pointSizeF() > 0 ? font.pointSizeF() * 0.95 : metrics.height() * 0.7;
        const double cy = baselineY - metrics.capHeight() * 0.5;
        const QRectF box(textX - 8 - side, cy - side * 0.5, side, side);
        paintSymbol(painter, box, marker.checked ? u"checkmark.square.fill"_qs : u"square"_qs,
                    marker.checked ? checkedTaskColor_ : listMarkerColor_);
        return;
    }
    static const QString bullets[] = {QString(QChar(0x2022)), QString(QChar(0x25E6)), QString(QChar(0x25AA))};
    const QString glyph = marker.kind == ListMarker::Kind::bullet ? bullets[marker.depth % 3] : marker.text;
    const double w = metrics.horizontalAdvance(glyph);
    painter.save();
    painter.setFont(font);
    painter.setPen(listMarkerColor_);
    painter.drawText(QPointF(textX - 8 - w, baselineY), glyph);
    painter.restore();
}

void MarkdownLayoutManager::drawThematicRules(QPainter& painter, TextRange characters) const {
    const StyledText& text = storage_.styledText();
    text.enumerateAttribute(
        AttributeKey::vornThematicBreak, characters, [&](const QVariant& value, TextRange run) {
            if (value.typeId() != QMetaType::Bool || !value.toBool())
                return;
            const LineGeometry g = lineGeometry(document_, run.location);
            if (!g.valid)
                return;
            const QFont font = markerFontOf(text.attributes(run.location));
            const double y = g.baseline - QFontMetricsF(font).capHeight() * 0.5;
            painter.save();
            painter.setPen(QPen(listMarkerColor_, 1));
            painter.drawLine(QPointF(g.fragment.left(), y), QPointF(g.fragment.right(), y));
            painter.restore();
        });
}

void MarkdownLayoutManager::resetWikiLinkColors(EditorMode mode) {
    if (storage_.length() == 0)
        return;
    QList<TextRange> runs;
    storage_.styledText().enumerateAttribute(PlatformKey::link, {0, storage_.length()},
                                             [&](const QVariant& value, TextRange run) {
                                                 if (value.isValid())
                                                     runs.push_back(run);
                                             });
    if (runs.isEmpty())
        return;
    MarkdownStyler& styler = MarkdownStyler::shared();
    storage_.beginEditing();
    for (const TextRange run : runs) {
        const qsizetype n = run.length;
        if (mode == EditorMode::source && n >= 4 &&
            QStringView(storage_.string()).mid(run.location).startsWith(u"[[")) {
            const AttributeDictionary bracket{{PlatformKey::foregroundColor, styler.vermillionColor()}};
            storage_.addAttributes(bracket, {run.location, 2});
            storage_.addAttributes(bracket, {run.location + n - 2, 2});
            storage_.addAttributes({{PlatformKey::foregroundColor, styler.linkColor()}},
                                   {run.location + 2, n - 4});
        } else {
            storage_.addAttributes({{PlatformKey::foregroundColor, styler.linkColor()}}, run);
        }
    }
    storage_.endEditing();
}

void MarkdownLayoutManager::applyBoundRelationLineHighlights(
    const QList<BoundRelationLineHighlight>& highlights) {
    if (storage_.length() == 0 || highlights.isEmpty())
        return;
    storage_.beginEditing();
    for (const auto& h : highlights)
        storage_.addAttributes({{PlatformKey::foregroundColor, h.color}}, h.rawRange);
    storage_.endEditing();
}

} // namespace vorn
