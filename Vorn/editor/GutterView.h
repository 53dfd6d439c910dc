#pragma once

// The line-number gutter of source mode: one number beside the first visual
// line of every paragraph (a logical line; empty lines count, a final line
// feed opens none). `GutterController` finds the paragraphs that intersect
// the text view's visible area from a cached list of paragraph starts (kept
// until the owner clears it on a text change) and hands their places to the
// `GutterView`, which draws them right-aligned. The gutter shares the text
// view's top edge: a number's y is measured from it. Writer mode draws
// nothing. GUI thread only.

#include "VornCore/Markdown/EditorMode.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace vorn {

class MarkdownTextView;

struct LineNumberEntry {
    double y = 0;
    int number = 0;
    friend bool operator==(const LineNumberEntry&, const LineNumberEntry&) = default;
};

class GutterView : public QWidget {
    Q_OBJECT
public:
    explicit GutterView(EditorMode mode, QWidget* parent = nullptr);

    QList<LineNumberEntry> lineNumbers;
    EditorMode currentMode;
    QColor numberColor = QColor(128, 128, 128, 180);

    const std::optional<QRectF>& occludedRect() const { return occludedRect_; }
    // Redraws only when the rectangle changes.
    void setOccludedRect(std::optional<QRectF> rect);
    // The entries that are drawn: in source mode, those clear of the occluded rectangle.
    QList<LineNumberEntry> drawnEntries() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QRectF> occludedRect_;
};

class GutterController {
public:
    QPointer<GutterView> gutterView;
    std::optional<QList<qsizetype>> paragraphStarts;

    const QList<qsizetype>& paragraphStartsIn(const QString& text);
    void update(MarkdownTextView& textView, EditorMode mode);
};

} // namespace vorn
