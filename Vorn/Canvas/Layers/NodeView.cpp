#include "Vorn/Canvas/Layers/NodeView.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/Layers/NodeSelectionHandles.h"
#include "Vorn/Canvas/Layers/NodeShape.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"
#include "VornCore/Document/NodeTitleFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>

namespace vorn {

namespace {

// The platform's standard red, for a portal whose canvas is missing.
const QColor systemRed(0xFF, 0x3B, 0x30);

double lerp(double a, double b, double t) {
    return a + (b - a) * std::clamp(t, 0.0, 1.0);
}

// Lays the title out on the 72-dpi measurement device, where one point of
// the font is one view point, wrapped and centred at `width`.
struct TitleLines {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
};

// With `maxHeight`, only the lines that fit in it are kept, the last one
// ending in an ellipsis when text is left over (at least one line is kept).
TitleLines layOutTitle(const QString& text, double width, double size, double opticalSize,
                       std::optional<double> maxHeight = std::nullopt) {
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    const QFont font = NodeTitleFont::font(std::max(size, 0.1), opticalSize);
    QPaintDevice* device = const_cast<QPaintDevice*>(NodeTitleFont::measurementDevice());
    const auto layOut = [&](const QString& string, std::optional<int>* cutAt) {
        TitleLines lines{std::make_unique<QTextLayout>(string, font, device), 0};
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        lines.layout->setTextOption(option);
        lines.layout->beginLayout();
        int kept = 0;
        for (QTextLine line = lines.layout->createLine(); line.isValid(); line = lines.layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(std::max(width, 1.0));
            if (cutAt && maxHeight && kept > 0 && lines.height + line.height() > *maxHeight + 0.5) {
                // This line no longer fits: the previous one takes the rest.
                *cutAt = lines.layout->lineAt(kept - 1).textStart();
                break;
            }
            line.setPosition(QPointF(0, lines.height));
            lines.height += line.height();
            ++kept;
        }
        lines.layout->endLayout();
        return lines;
    };
    std::optional<int> cutAt;
    TitleLines lines = layOut(shown, maxHeight ? &cutAt : nullptr);
    if (!cutAt)
        return lines;
    // Lay out again with the rest of the text elided into the last kept line.
    const QFontMetricsF metrics(font, device);
    const QString rest = shown.mid(*cutAt).replace(QChar::LineSeparator, u' ');
    const QString elided = metrics.elidedText(rest, Qt::ElideRight, std::max(width, 1.0));
    QString fitted = shown.left(*cutAt) + elided;
    // The elided line must not wrap again: keep it as one line.
    std::optional<int> again;
    return layOut(fitted, &again);
}

} // namespace

double nodeTitleHeight(const QString& text, double width, double size, double opticalSize) {
    return layOutTitle(text, width, size, opticalSize).height;
}

double paintNodeTitle(QPainter& painter, const QRectF& rect, const QString& text, double size,
                      double opticalSize, const QColor& color, bool centreVertically,
                      std::optional<double> maxHeight) {
    if (rect.width() <= 0 || size <= 0)
        return 0;
    const TitleLines lines = layOutTitle(text, rect.width(), size, opticalSize, maxHeight);
    const double top = centreVertically ? rect.top() + (rect.height() - lines.height) / 2 : rect.top();
    painter.save();
    painter.setPen(color);
    lines.layout->draw(&painter, QPointF(rect.left(), top));
    painter.restore();
    return lines.height;
}

NodeView::NodeView(NoteNode node, double zoomScale)
    : node_(std::move(node)), zoomScale_(zoomScale), appearance_(node_.appearance()),
      family_(vorn::family(appearance_)), displaySize_(node_.displaySizeFittingTitle()),
      frameSize_(displaySize_.width * zoomScale, displaySize_.height * zoomScale) {}

bool NodeView::isSelected(const QUuid& nodeID, const CanvasSelection& selection) {
    return selection.selectedNodeID() == nodeID || selection.selectedNodeIDs().contains(nodeID);
}

double NodeView::selectedScale() const {
    return family_ == NodeAppearanceFamily::card ? 1.03 : 1.0;
}

double NodeView::overhang() const {
    // The shadow's blur (8) and offset (4); the glyph's expand handle sits
    // 14 beyond the corner with a radius of 9.
    return family_ == NodeAppearanceFamily::symbol ? 28 : 16;
}

double NodeView::cornerRadius() const {
    return std::max(zoomScale_, 0.6) * 18;
}

double NodeView::borderWidth(bool selected) const {
    return selected ? std::max(2 * zoomScale_, 2.0) : std::max(zoomScale_, 1.0);
}

QPainterPath NodeView::backgroundPath() const {
    return continuousRoundedRect(QRectF(QPointF(0, 0), frameSize_), cornerRadius());
}

NodeView::Shadow NodeView::shadow(const ThemeProtocol& palette) const {
    const bool near = zoomScale_ >= 0.6;
    Shadow s;
    s.radius = near ? 8 : 0;
    s.dy = near ? 4 : 0;
    if (node_.isBrokenRef)
        s.color = withOpacity(palette.errorTextColor, 0.4);
    else
        s.color = near ? withOpacity(palette.nodeShadowColor, 0.1) : QColor(Qt::transparent);
    return s;
}

NodeView::IndicatorMetrics NodeView::indicatorMetrics() const {
    if (zoomScale_ <= 0.75)
        return {12.75, 18, 5.25};
    return {std::max(17 * zoomScale_, 12.0), std::max(24 * zoomScale_, 18.0), std::max(7 * zoomScale_, 4.0)};
}

QRectF NodeView::iconRect() const {
    const Point origin{node_.position.x - displaySize_.width / 2, node_.position.y - displaySize_.height / 2};
    const Rect r = node_.appearanceVisualBoundsWorld();
    return QRectF((r.minX() - origin.x) * zoomScale_, (r.minY() - origin.y) * zoomScale_,
                  r.width() * zoomScale_, r.height() * zoomScale_);
}

QRectF NodeView::titleRect() const {
    const Point origin{node_.position.x - displaySize_.width / 2, node_.position.y - displaySize_.height / 2};
    const Rect r = node_.appearanceTitleBoundsWorld();
    return QRectF((r.minX() - origin.x) * zoomScale_, (r.minY() - origin.y) * zoomScale_,
                  r.width() * zoomScale_, r.height() * zoomScale_);
}

void NodeView::paint(QPainter& painter, const NodeViewContext& context) const {
    assert(context.palette);
    const ThemeProtocol& palette = *context.palette;
    const double t = std::clamp(context.selectionBlend, 0.0, 1.0);
    const QPainterPath background = backgroundPath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Shadow of the body (cards: the box; figures: the outline).
    const Shadow s = shadow(palette);
    if (s.color.alpha() > 0 && s.radius > 0 && family_ != NodeAppearanceFamily::symbol) {
        const QPainterPath body =
            family_ == NodeAppearanceFamily::card ? background : NodeShape{appearance_}.path(iconRect());
        paintShadow(painter, body, s.color, s.radius, 0, s.dy);
    }

    // 1. Background.
    QColor fill;
    switch (family_) {
    case NodeAppearanceFamily::card:
        fill = mixColor(node_.kind == CanvasNodeKind::portal ? withOpacity(palette.brandAccent, 0.1)
                                                             : palette.nodeBgColor,
                        palette.nodeSelectedBgColor, t);
        break;
    case NodeAppearanceFamily::symbol:
        fill = withOpacity(palette.nodeSelectedBgColor, 0.12 * t);
        break;
    case NodeAppearanceFamily::shape:
        fill = Qt::transparent;
        break;
    }
    if (fill.alpha() > 0)
        painter.fillPath(background, fill);

    // 2. Content.
    switch (family_) {
    case NodeAppearanceFamily::card:
        paintCardContent(painter, context);
        break;
    case NodeAppearanceFamily::symbol:
        paintSymbolContent(painter, context);
        break;
    case NodeAppearanceFamily::shape:
        paintShapeContent(painter, context);
        break;
    }

    // 3. Border (cards only).
    if (family_ == NodeAppearanceFamily::card) {
        QColor idle = palette.nodeBorderColor;
        if (node_.isBrokenRef)
            idle = withOpacity(palette.errorTextColor, 0.8);
        else if (node_.kind == CanvasNodeKind::portal)
            idle = withOpacity(palette.brandAccent, 0.85);
        QPen pen(mixColor(idle, palette.nodeSelectedBorderColor, t),
                 lerp(borderWidth(false), borderWidth(true), t));
        pen.setMiterLimit(10);
        painter.strokePath(background, pen);
    }

    // 4. State overlay, 5. subcanvas indicator, 6. handles.
    paintStateOverlay(painter, palette);
    paintSubcanvasIndicator(painter, context);
    if (t > 0 && !context.suppressResizeHandles) {
        painter.save();
        painter.setOpacity(painter.opacity() * t);
        NodeSelectionHandles::paint(painter, *this, palette);
        painter.restore();
    }
    painter.restore();
}

void NodeView::paintCardContent(QPainter& painter, const NodeViewContext& context) const {
    const double fs = node_.fontSize * zoomScale_;
    const double inset = 16.0 / 17.0 * fs;
    const QRectF stack = QRectF(QPointF(0, 0), frameSize_).adjusted(inset, inset, -inset, -inset);
    const QString title = node_.displayTitle();
    if (node_.kind != CanvasNodeKind::portal) {
        const QRectF titleRect = cardTitleRect(stack);
        if (titleRect.width() == stack.width()) {
            paintNodeTitle(painter, titleRect, title, fs, node_.fontSize, context.palette->nodeTitleTextColor,
                           false);
            return;
        }
        // Narrowed beside the subcanvas indicator, centred vertically again;
        // the lines that no longer fit in the card are elided.
        const double height =
            std::min(nodeTitleHeight(title, titleRect.width(), fs, node_.fontSize), stack.height());
        paintNodeTitle(painter,
                       QRectF(titleRect.left(), stack.center().y() - height / 2, titleRect.width(), height),
                       title, fs, node_.fontSize, context.palette->nodeTitleTextColor, false, stack.height());
        return;
    }
    // Portal: glyph, spacing, title, centred together.
    const double titleHeight = nodeTitleHeight(title, stack.width(), fs, node_.fontSize);
    const double glyph = 1.05 * fs;
    const double spacing = 7 * zoomScale_;
    // The flexible spacers take the spacing on both sides too.
    const double total = glyph + spacing + titleHeight;
    const double top = stack.center().y() - total / 2;
    const bool missing = context.isSubcanvasTargetMissing;
    paintSymbol(painter, QRectF(stack.center().x() - glyph / 2, top, glyph, glyph),
                missing ? QStringLiteral("exclamationmark.triangle.fill")
                        : QStringLiteral("arrow.up.forward.square.fill"),
                missing ? systemRed : context.palette->brandAccent);
    paintNodeTitle(painter, QRectF(stack.left(), top + glyph + spacing, stack.width(), titleHeight), title,
                   fs, node_.fontSize, context.palette->nodeTitleTextColor, false);
}

QRectF NodeView::cardTitleRect(const QRectF& stack) const {
    const double fs = node_.fontSize * zoomScale_;
    const QString title = node_.displayTitle();
    const TitleLines lines = layOutTitle(title, stack.width(), fs, node_.fontSize);
    const QRectF full(stack.left(), stack.center().y() - lines.height / 2, stack.width(), lines.height);
    if (!node_.subcanvasRef || node_.kind == CanvasNodeKind::portal)
        return full;
    // The lines are centred: how far the widest one reaches to the right.
    double widest = 0;
    for (int i = 0; i < lines.layout->lineCount(); ++i)
        widest = std::max(widest, lines.layout->lineAt(i).naturalTextWidth());
    const double textRight = full.center().x() + widest / 2;
    // The indicator's circle in the top-right corner: where the centred
    // text would reach under it in its rows, the title takes the part of the
    // stack left of the circle instead (centred there).
    const IndicatorMetrics m = indicatorMetrics();
    const double circleLeft = frameSize_.width() - m.inset - m.circleDiameter;
    const double circleBottom = m.inset + m.circleDiameter;
    const double gap = std::max(4 * zoomScale_, 2.0);
    if (full.top() >= circleBottom + gap || textRight <= circleLeft - gap)
        return full;
    // The part of the stack left of the circle.
    const double width = std::max(circleLeft - gap - full.left(), 0.0);
    return QRectF(full.left(), full.top(), std::min(width, full.width()), full.height());
}

void NodeView::paintSymbolContent(QPainter& painter, const NodeViewContext& context) const {
    // The glyph over the title, the title gap between them: the rectangles
    // the geometry gives, which the handles and the hit tests use as well.
    if (const auto name = symbolName(appearance_))
        paintSymbol(painter, iconRect(), *name, context.palette->nodeTitleTextColor);
    paintNodeTitle(painter, titleRect(), node_.displayTitle(), zoomScale_ * node_.fontSize, node_.fontSize,
                   context.palette->nodeTitleTextColor, false);
}

void NodeView::paintShapeContent(QPainter& painter, const NodeViewContext& context) const {
    const ThemeProtocol& palette = *context.palette;
    const double t = std::clamp(context.selectionBlend, 0.0, 1.0);
    const QRectF visual = iconRect();
    // The figure sits at the frame's top-left; its frame is the visual size.
    const QPainterPath figure = NodeShape{appearance_}.path(QRectF(QPointF(0, 0), visual.size()));
    painter.fillPath(figure, mixColor(palette.nodeBgColor, palette.nodeSelectedBgColor, t));
    QPen pen(mixColor(palette.nodeBorderColor, palette.nodeSelectedBorderColor, t),
             lerp(borderWidth(false), borderWidth(true), t));
    pen.setMiterLimit(10);
    painter.strokePath(figure, pen);
    paintNodeTitle(painter, titleRect(), node_.displayTitle(), zoomScale_ * node_.fontSize, node_.fontSize,
                   palette.nodeTitleTextColor, true);
}

void NodeView::paintStateOverlay(QPainter& painter, const ThemeProtocol& palette) const {
    if (!node_.isBrokenRef && !node_.isAwaitingSync)
        return;
    const QRectF frame(QPointF(0, 0), frameSize_);
    const QPainterPath cover = continuousRoundedRect(frame, 18 * zoomScale_);
    if (node_.isBrokenRef) {
        painter.fillPath(cover, withOpacity(palette.errorTextColor, 0.15));
        const double glyph = 20 * zoomScale_;
        const double disc = glyph + 2 * 10 * zoomScale_;
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.nodeBgColor);
        painter.drawEllipse(QRectF(frame.center().x() - disc / 2, frame.center().y() - disc / 2, disc, disc));
        paintSymbol(painter,
                    QRectF(frame.center().x() - glyph / 2, frame.center().y() - glyph / 2, glyph, glyph),
                    QStringLiteral("exclamationmark.triangle.fill"), palette.errorTextColor);
        return;
    }
    painter.fillPath(cover, withOpacity(palette.mutedTextColor, 0.08));
    const double glyph = 18 * zoomScale_;
    paintSymbol(painter, QRectF(frame.center().x() - glyph / 2, frame.center().y() - glyph / 2, glyph, glyph),
                QStringLiteral("icloud.and.arrow.down"), palette.mutedTextColor);
}

void NodeView::paintSubcanvasIndicator(QPainter& painter, const NodeViewContext& context) const {
    if (!node_.subcanvasRef || node_.kind == CanvasNodeKind::portal)
        return;
    const IndicatorMetrics m = indicatorMetrics();
    const QRectF circle(frameSize_.width() - m.inset - m.circleDiameter, m.inset, m.circleDiameter,
                        m.circleDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(context.palette->nodeBgColor, 0.92));
    painter.drawEllipse(circle);
    const bool missing = context.isSubcanvasTargetMissing;
    paintSymbol(painter,
                QRectF(circle.center().x() - m.symbolSize / 2, circle.center().y() - m.symbolSize / 2,
                       m.symbolSize, m.symbolSize),
                missing ? QStringLiteral("exclamationmark.triangle.fill")
                        : QStringLiteral("arrow.up.forward.square.fill"),
                missing ? systemRed : context.palette->brandAccent);
}

} // namespace vorn
