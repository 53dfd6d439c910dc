#pragma once

// Draws one node: the card (a rounded box with the title inside, a portal
// with its glyph above the title), the glyph with the title below it, or the
// figure (NodeShape) with the title inside; then the border, the state
// overlay (broken reference wins over awaiting sync), the subcanvas indicator
// and, when selected, the selection handles (NodeSelectionHandles).
//
// A plain value of the node and the zoom it is laid out at. Coordinates are
// the node's frame: (0, 0) is its top-left corner, one unit is one view point
// at `zoomScale`, and the frame is displaySizeFittingTitle() × zoomScale. The
// shadow and the handles reach `overhang` beyond the frame. The nodes layer
// places, scales and animates the drawn frame; NodeView holds no state and
// changes nothing. GUI thread only (text and icon rendering).
//
// A card's title never runs under the subcanvas indicator: where their rows
// meet, the title is laid out in the part of the card left of it, and the
// lines that then no longer fit in the card are left out, the last elided.

#include "Vorn/Theme/Theme.h"
#include "VornCore/Document/NoteNode.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace vorn {

class CanvasSelection;

// What the environment supplies to one draw of a node view.
struct NodeViewContext {
    const ThemeProtocol* palette = nullptr;
    bool isSelected = false;
    bool suppressResizeHandles = false;
    bool isSubcanvasTargetMissing = false;
    // Progress of the selection change, 0 (not selected) to 1 (selected);
    // colours, widths and the handles follow it while it eases.
    double selectionBlend = 0;
};

class NodeView {
public:
    NodeView(NoteNode node, double zoomScale);

    const NoteNode& node() const { return node_; }
    double zoomScale() const { return zoomScale_; }
    NodeAppearance appearance() const { return appearance_; }
    NodeAppearanceFamily family() const { return family_; }
    // display size × zoom.
    QSizeF frameSize() const { return frameSize_; }
    // The scale of the whole node once it has appeared and is selected:
    // 1.03 for cards (and appearances that name no case), 1 otherwise.
    double selectedScale() const;
    // How far beyond the frame the drawing may reach (shadow, handles), in view points.
    double overhang() const;

    // Whether the node's id is the selected node or one of the selected nodes.
    static bool isSelected(const QUuid& nodeID, const CanvasSelection& selection);

    // The rounded rectangle of the background and the border.
    QPainterPath backgroundPath() const;

    void paint(QPainter& painter, const NodeViewContext& context) const;

    // World rectangle of the glyph (icon) and the title, moved to the frame
    // and scaled: the handles and their outlines are placed with them.
    QRectF iconRect() const;
    QRectF titleRect() const;

    // The shadow for the zoom and the broken flag; a clear colour means none.
    struct Shadow {
        QColor color;
        double radius = 0;
        double dy = 0;
    };
    Shadow shadow(const ThemeProtocol& palette) const;

    // Symbol sizes and placement of the subcanvas indicator, in view points.
    struct IndicatorMetrics {
        double symbolSize = 0;
        double circleDiameter = 0;
        double inset = 0;
    };
    IndicatorMetrics indicatorMetrics() const;

    // Where a card's title is laid out for the card's content stack (the
    // frame inset by 16/17 × fs): the whole stack width, centred vertically,
    // or only the part left of the subcanvas indicator where its text would
    // run under it.
    QRectF cardTitleRect(const QRectF& stack) const;

    // Line width of the border and of the figure's stroke.
    double borderWidth(bool selected) const;
    double cornerRadius() const;

private:
    void paintCardContent(QPainter& painter, const NodeViewContext& context) const;
    void paintSymbolContent(QPainter& painter, const NodeViewContext& context) const;
    void paintShapeContent(QPainter& painter, const NodeViewContext& context) const;
    void paintStateOverlay(QPainter& painter, const ThemeProtocol& palette) const;
    void paintSubcanvasIndicator(QPainter& painter, const NodeViewContext& context) const;

    NoteNode node_;
    double zoomScale_;
    NodeAppearance appearance_;
    NodeAppearanceFamily family_;
    Size displaySize_;
    QSizeF frameSize_;
};

// Draws `text` centred in lines wrapped to `rect`'s width, from its top, in
// the node title font at `size` view points (`opticalSize` world points).
// Answers the height the lines took.
// With `maxHeight`, lines past it are left out and the last kept line ends
// in an ellipsis.
double paintNodeTitle(QPainter& painter, const QRectF& rect, const QString& text, double size,
                      double opticalSize, const QColor& color, bool centreVertically,
                      std::optional<double> maxHeight = std::nullopt);
// The height the wrapped title needs at that width.
double nodeTitleHeight(const QString& text, double width, double size, double opticalSize);

} // namespace vorn
