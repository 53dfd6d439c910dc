#include "Vorn/editor/MarkdownTableGridView.h"

#include "Vorn/editor/StyledTextFormatAdapter.h"
#include "VornCore/Markdown/MarkdownStyler.h"
#include "VornCore/Markdown/VornInlineMarkdown.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace vorn {

namespace table_grid_detail {

constexpr double gridMargin = 8;
constexpr double cellPadding = 8;

double gridRowHeight() {
    return std::ceil(QFontMetricsF(MarkdownStyler::shared().bodyFont()).lineSpacing()) + 16;
}

} // namespace table_grid_detail

using namespace table_grid_detail;

MarkdownTableGridView::MarkdownTableGridView(MarkdownTable table, QWidget* parent)
    : QWidget(parent), table_(std::move(table)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void MarkdownTableGridView::update(const MarkdownTable& table, bool keepEditorText) {
    (void)keepEditorText;
    table_ = table;
    QWidget::update();
}

void MarkdownTableGridView::endEditing(bool resignFirstResponder) {
    (void)resignFirstResponder;
}

QRectF MarkdownTableGridView::cellRect(qsizetype row, qsizetype column) const {
    const qsizetype columns = std::max<qsizetype>(1, table_.columnCount());
    const double width = (double(this->width()) - 1) / double(columns);
    return QRectF(0.5 + width * double(column), gridMargin + 0.5 + gridRowHeight() * double(row), width,
                  gridRowHeight());
}

void MarkdownTableGridView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qsizetype rows = std::max<qsizetype>(1, table_.rowCount());
    const qsizetype columns = std::max<qsizetype>(1, table_.columnCount());
    const QRectF frame(0.5, gridMargin + 0.5, width() - 1, gridRowHeight() * double(rows));
    QPainterPath outline;
    outline.addRoundedRect(frame, 6, 6);
    painter.save();
    painter.setClipPath(outline);
    QColor header = mutedColor;
    header.setAlphaF(0.12f);
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), gridRowHeight()), header);
    QColor line = mutedColor;
    line.setAlphaF(0.35f);
    painter.setPen(QPen(line, 1));
    for (qsizetype r = 1; r < rows; ++r) {
        const double y = frame.top() + gridRowHeight() * double(r);
        painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
    for (qsizetype c = 1; c < columns; ++c) {
        const double x = cellRect(0, c).left();
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
    painter.restore();
    QColor border = mutedColor;
    border.setAlphaF(0.5f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(outline);

    MarkdownStyler& styler = MarkdownStyler::shared();
    const QFont body = styler.bodyFont();
    for (qsizetype r = 0; r < rows; ++r) {
        for (qsizetype c = 0; c < columns; ++c) {
            const QRectF cell = cellRect(r, c).adjusted(cellPadding, 0, -cellPadding, 0);
            QFont font = body;
            if (r == 0)
                font.setBold(true);
            const StyledText rendered = VornInlineMarkdown::render(
                table_.cellText({r, c}),
                {{PlatformKey::font, font}, {PlatformKey::foregroundColor, textColor}}, styler);
            QTextLayout layout(rendered.string(), font);
            QList<QTextLayout::FormatRange> formats;
            for (const auto& run : rendered.runs()) {
                QTextLayout::FormatRange f;
                f.start = int(run.range.location);
                f.length = int(run.range.length);
                f.format = StyledTextFormatAdapter::charFormat(run.attributes, EditorMode::source);
                formats.push_back(f);
            }
            layout.setFormats(formats);
            layout.beginLayout();
            QTextLine textLine = layout.createLine();
            if (textLine.isValid())
                textLine.setLineWidth(1e6);
            layout.endLayout();
            const double textWidth = textLine.isValid() ? textLine.naturalTextWidth() : 0;
            double x = cell.left();
            const auto alignment =
                c < table_.alignments.size() ? table_.alignments.at(c) : TableColumnAlignment::none;
            if (alignment == TableColumnAlignment::center)
                x = cell.center().x() - textWidth / 2;
            else if (alignment == TableColumnAlignment::right)
                x = cell.right() - textWidth;
            const double y = cell.center().y() - (textLine.isValid() ? textLine.height() / 2 : 0);
            painter.save();
            painter.setClipRect(cell);
            painter.setPen(textColor);
            layout.draw(&painter, QPointF(x, y));
            painter.restore();
        }
    }
}

} // namespace vorn
