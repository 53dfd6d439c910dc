#pragma once

// The drawing of the note editor that styled text alone cannot give, painted
// around the platform document's own text drawing: in writer mode a rounded
// background behind each code block, a list marker left of each list item
// (bullet, number or task box), a thin rule for each thematic break; in both
// modes rounded background fills. Also the two wiki-link colourings the
// editor runs after a relation refresh.
//
// It reads the storage (the attributes) and the document (where lines lie);
// both are owned by the text view and outlive this object. All coordinates
// are document coordinates. GUI thread only.

#include "VornCore/Markdown/MarkdownTextStorage.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <optional>

class QPainter;
class QTextDocument;

namespace vorn {

struct ListMarker {
    enum class Kind { bullet, number, task };
    Kind kind = Kind::bullet;
    int depth = 0;        // bullet: nesting depth, 0 at the top level
    QString text;         // number: the marker text, such as "1."
    bool checked = false; // task

    static ListMarker bullet(int depth) { return {Kind::bullet, depth, {}, false}; }
    static ListMarker number(QString text) { return {Kind::number, 0, std::move(text), false}; }
    static ListMarker task(bool checked) { return {Kind::task, 0, {}, checked}; }
    friend bool operator==(const ListMarker&, const ListMarker&) = default;
};

struct ListMarkerPlacement {
    qsizetype characterIndex = 0; // the item's first character; the text length for the extra final line
    ListMarker marker;
    AttributeDictionary attributes;
    double textX = 0;
    double baselineY = 0;
};

struct BoundRelationLineHighlight {
    TextRange rawRange;
    QColor color;
    friend bool operator==(const BoundRelationLineHighlight&, const BoundRelationLineHighlight&) = default;
};

class MarkdownLayoutManager {
public:
    MarkdownLayoutManager(MarkdownTextStorage& storage, QTextDocument& document);

    // Told when the whole text must be drawn again.
    std::function<void()> onInvalidateDisplay;

    const QColor& listMarkerColor() const { return listMarkerColor_; }
    const QColor& checkedTaskColor() const { return checkedTaskColor_; }
    void setListMarkerColor(const QColor& color);
    void setCheckedTaskColor(const QColor& color);

    const QList<BoundRelationLineHighlight>& boundRelationLineHighlights() const { return highlights_; }
    void setBoundRelationLineHighlights(const QList<BoundRelationLineHighlight>& highlights);
    void adjustBoundRelationLineHighlights(qsizetype editedLocation, qsizetype replacedLength,
                                           qsizetype newLength);

    static std::optional<ListMarker> listMarker(const AttributeDictionary& attributes);
    static bool followsSoftBreak(qsizetype index, const StyledText& text);

    // Markers of the lines meeting the document rectangle, in text order.
    QList<ListMarkerPlacement> listMarkerPlacements(const QRectF& area) const;

    // Beneath the text: code-block backgrounds, then rounded background fills.
    void drawBackground(QPainter& painter, const QRectF& area) const;
    // Over the text: list markers and thematic rules.
    void drawForeground(QPainter& painter, const QRectF& area) const;
    void drawListMarker(QPainter& painter, const ListMarker& marker, const AttributeDictionary& attributes,
                        double textX, double baselineY) const;

    void resetWikiLinkColors(EditorMode mode);
    void applyBoundRelationLineHighlights(const QList<BoundRelationLineHighlight>& highlights);

    // Where wide blocks (code) lie across the text frame: their left edge and
    // width; a width of 0 spans the laid-out block.
    void setWideBlockColumn(double left, double width) {
        wideLeft_ = left;
        wideWidth_ = width;
    }

    // The character range of the visible blocks meeting the rectangle.
    TextRange characterRange(const QRectF& area) const;

private:
    bool drawsWriterDecorations() const { return storage_.currentMode() == EditorMode::writer; }
    void drawCodeBlockBackgrounds(QPainter& painter, TextRange characters) const;
    void drawBackgroundFills(QPainter& painter, TextRange characters) const;
    void drawThematicRules(QPainter& painter, TextRange characters) const;
    void invalidate() const;

    MarkdownTextStorage& storage_;
    QTextDocument& document_;
    QList<BoundRelationLineHighlight> highlights_;
    QColor listMarkerColor_;
    QColor checkedTaskColor_;
    double wideLeft_ = 0;
    double wideWidth_ = 0;
};

} // namespace vorn
