#pragma once

// Places the preview card of the node under the pointer: the card is
// min(max(bounds width − 36, 0), 320) wide and at most bounds height − 36
// high (none when either is not above 0); it opens 18 points right of the
// pointer when there is room (else 18 points left of it), its bottom 10
// points above the pointer, and keeps 18 points inside the bounds (the left
// and top margins win).
//
// The window sets what is hovered with show() and hide() (it decides when,
// from CanvasSelection::hoveredNodeID and its own delays) and fades the card with
// setOpacity(). The card is laid out once per show() (its Markdown excerpt
// is parsed then, not per frame), so it shows on the first frame. Display only: it never takes
// input and never changes the model. Register with
// addPainterLayer(stack, layer). GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>

class QPainter;

namespace vorn {

class NodePreviewPopover;
class ThemeManager;

class NodeHoverPreview final : public QObject {
    Q_OBJECT
public:
    // The theme manager must outlive the layer.
    explicit NodeHoverPreview(ThemeManager& themeManager, QObject* parent = nullptr);
    ~NodeHoverPreview() override;

    // The node, the pointer and the rectangle the card must stay inside, in view points.
    void show(const NoteNode& node, QPointF pointer, QRectF bounds);
    void hide();
    bool isShown() const { return node_.has_value(); }
    // 0 (faded out) to 1; the card draws at this opacity.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    // Where the card is drawn, or none.
    std::optional<QRectF> cardRect() const;

    // The card's centre for a pointer, a measured size and bounds.
    static QRectF cardFrame(QPointF pointer, QSizeF size, QRectF bounds);
    static double cardWidth(QRectF bounds);

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    ThemeManager& themeManager_;
    std::optional<NoteNode> node_;
    QPointF pointer_;
    QRectF bounds_;
    double opacity_ = 1;
    // The card laid out for node_ at the bounds' width; none when it has no room.
    std::unique_ptr<NodePreviewPopover> card_;
};

} // namespace vorn
