#include "Vorn/editor/GutterView.h"

#include "Vorn/editor/MarkdownTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace vorn {

GutterView::GutterView(EditorMode mode, QWidget* parent) : QWidget(parent), currentMode(mode) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GutterView::setOccludedRect(std::optional<QRectF> rect) {
    if (rect == occludedRect_)
        return;
    occludedRect_ = rect;
    update();
}

QList<LineNumberEntry> GutterView::drawnEntries() const {
    QList<LineNumberEntry> kept;
    if (currentMode != EditorMode::source)
        return kept;
    for (const auto& e : lineNumbers) {
        if (occludedRect_ && occludedRect_->top() < e.y + 16 && occludedRect_->bottom() > e.y)
            continue;
        kept.append(e);
    }
    return kept;
}

void GutterView::paintEvent(QPaintEvent*) {
    const QList<LineNumberEntry> entries = drawnEntries();
    if (entries.isEmpty())
        return;
    QPainter painter(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    painter.setFont(font);
    painter.setPen(numberColor);
    const QFontMetricsF metrics(font);
    for (const auto& e : entries) {
        const QString text = QString::number(e.number);
        const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
        painter.drawText(QRectF(width() - size.width() - 8, e.y + 2, size.width(), size.height()),
                         Qt::AlignRight | Qt::AlignTop, text);
    }
}

const QList<qsizetype>& GutterController::paragraphStartsIn(const QString& text) {
    if (paragraphStarts)
        return *paragraphStarts;
    QList<qsizetype> starts{0};
    const qsizetype length = text.size();
    qsizetype a = 0;
    while (a < length) {
        qsizetype end = length;
        for (qsizetype i = a; i < length; ++i) {
            const QChar c = text.at(i);
            if (c == u'\n' || c == QChar::ParagraphSeparator) {
                end = i + 1;
                break;
            }
            if (c == u'\r') {
                end = i + 1 < length && text.at(i + 1) == u'\n' ? i + 2 : i + 1;
                break;
            }
        }
        if (end <= a)
            break;
        if (end < length)
            starts.append(end);
        a = end;
    }
    paragraphStarts = std::move(starts);
    return *paragraphStarts;
}

void GutterController::update(MarkdownTextView& textView, EditorMode mode) {
    if (!gutterView)
        return;
    gutterView->currentMode = mode;
    QList<LineNumberEntry> entries;
    const QString& text = textView.textStorage().string();
    if (mode == EditorMode::source && !text.isEmpty()) {
        QTextDocument* doc = textView.document();
        QAbstractTextDocumentLayout* layout = doc->documentLayout();
        const double scroll = textView.verticalScrollBar()->value();
        const double viewTop = textView.viewport()->geometry().top();
        const QRectF visible(0, scroll, textView.viewport()->width(), textView.viewport()->height());
        const int firstVisible = layout->hitTest(visible.topLeft() + QPointF(1, 1), Qt::FuzzyHit);
        const qsizetype from = std::max(0, firstVisible);
        const QList<qsizetype>& starts = paragraphStartsIn(text);
        const auto it = std::upper_bound(starts.begin(), starts.end(), from);
        for (qsizetype i = std::max<qsizetype>(0, (it - starts.begin()) - 1); i < starts.size(); ++i) {
            const QTextBlock block = doc->findBlock(int(starts.at(i)));
            if (!block.isValid())
                break;
            const QRectF rect = layout->blockBoundingRect(block);
            if (rect.top() > visible.bottom())
                break;
            entries.append({rect.top() - scroll + viewTop, int(i + 1)});
        }
    }
    gutterView->lineNumbers = entries;
    gutterView->update();
}

} // namespace vorn
