#include "Vorn/Canvas/Layers/LinkLayerView.h"

#include "Vorn/Canvas/Layers/LinkArrowheads.h"
#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/Presentation/LinkDragPresentationState.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/KitPainting.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"
#include "VornCore/Canvas/Presentation/LinkEndpointIndex.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"
#include "VornCore/Canvas/Presentation/MarkDragPresentationState.h"
#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"
#include "VornCore/Document/NodeTitleFont.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

constexpr int glowAnimationMs = 120;
constexpr int revealAnimationMs = 160;

QPointF toView(Point world, double z, Size p) {
    return {world.x * z + p.width, world.y * z + p.height};
}

QColor linkColor(const Link& link, const ThemeProtocol& palette) {
    return link.followsThemeInk() ? palette.canvasLinkColor : link.effectiveColor().ui();
}

// The label face: the medium-weight serif at `size` view points.
QFont labelFont(double size) {
    QFont font;
    font.setFamilies({QStringLiteral("Source Serif 4"), QStringLiteral("New York"), QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    font.setWeight(QFont::Medium);
    font.setPointSizeF(std::max(size, 0.1));
    return font;
}

// Bounds a link's drawing certainly stays in: its ends' bounds (looked up in
// the index), grown by the margin. Nothing when the source is missing.
std::optional<QRectF> linkCullingRect(const Link& link, const LinkEndpointIndex& ends, double margin) {
    const NoteNode* source = ends.node(link.sourceNodeID);
    if (!source)
        return std::nullopt;
    QRectF box(source->bounds.minX(), source->bounds.minY(), source->bounds.width(), source->bounds.height());
    auto unite = [&box](const Rect& r) {
        box = box.united(QRectF(r.minX(), r.minY(), r.width(), r.height()));
    };
    if (const NoteNode* target = ends.node(link.targetNodeID))
        unite(target->bounds);
    else if (const MarkHitTarget* mark = ends.mark(link.targetMarkID))
        unite(mark->boundsWorld);
    else if (const Excerpt* anchor = ends.annotationAnchor(link.targetAnchorID))
        unite(anchor->bounds);
    else if (link.targetPosition)
        box = box.united(QRectF(link.targetPosition->x, link.targetPosition->y, 0, 0));
    return box.adjusted(-margin, -margin, margin, margin);
}

// The parts of a quadratic shaft (a, control c, b; view points) that pass
// through `clip`, as polylines each with the arc length from `a` at which it
// starts, so that a dash pattern can carry on where it left off. A shaft
// inside `clip` is one part, the curve itself. Stroking only what is in
// view keeps a link that runs far beyond the view as cheap as a short one.
struct ShaftPart {
    QPainterPath path;
    double startLength = 0;
};

std::vector<ShaftPart> visibleShaftParts(QPointF a, QPointF c, QPointF b, const QRectF& clip) {
    const QRectF hull = QRectF(a, b).normalized().united(QRectF(c, c));
    if (clip.contains(hull)) {
        QPainterPath whole(a);
        whole.quadTo(c, b);
        return {ShaftPart{std::move(whole), 0}};
    }
    if (!clip.intersects(hull.adjusted(-1, -1, 1, 1)))
        return {};
    // Flattened into chords of about 4 view points (the curve bends gently
    // over a chord that short), then each chord cut to the clip rectangle.
    const double hullLength = QLineF(a, c).length() + QLineF(c, b).length();
    const int steps = std::clamp(static_cast<int>(std::ceil(hullLength / 4)), 8, 1 << 16);
    const auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * a + 2 * u * t * c + t * t * b;
    };
    std::vector<ShaftPart> parts;
    bool open = false;
    double travelled = 0;
    QPointF previous = a;
    for (int i = 1; i <= steps; ++i) {
        const QPointF next = at(static_cast<double>(i) / steps);
        const QPointF d = next - previous;
        const double length = std::hypot(d.x(), d.y());
        // Liang-Barsky: the chord's parameter range inside the rectangle.
        double t0 = 0;
        double t1 = 1;
        const auto edge = [&](double q, double r) {
            if (q == 0)
                return r >= 0;
            const double t = r / q;
            if (q < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            return t0 <= t1;
        };
        const bool inside =
            edge(-d.x(), previous.x() - clip.left()) && edge(d.x(), clip.right() - previous.x()) &&
            edge(-d.y(), previous.y() - clip.top()) && edge(d.y(), clip.bottom() - previous.y());
        if (inside) {
            const QPointF from = previous + t0 * d;
            const QPointF to = previous + t1 * d;
            if (!open || t0 > 0) {
                parts.push_back(ShaftPart{QPainterPath(from), travelled + t0 * length});
                open = true;
            }
            parts.back().path.lineTo(to);
            open = t1 >= 1;
        } else {
            open = false;
        }
        travelled += length;
        previous = next;
    }
    return parts;
}

} // namespace

struct LinkLayerView::LabelLayout {
    QString text;
    double size = 0;
    std::unique_ptr<QTextLayout> layout;
    QSizeF box;
    quint64 frame = 0;
};

LinkLayerView::LinkLayerView(CanvasState& canvasState, ThemeManager& themeManager, QObject* parent)
    : QObject(parent), canvasState_(canvasState), themeManager_(themeManager) {
    auto redraw = [this] { emit needsDisplay(); };
    connect(&canvasState_.content(), &CanvasContent::linksChanged, this, redraw);
    connect(&canvasState_.content(), &CanvasContent::nodesChanged, this, redraw);
    connect(&canvasState_.content(), &CanvasContent::annotationAnchorsChanged, this, redraw);
    connect(&canvasState_.content(), &CanvasContent::marksChanged, this, redraw);
    connect(&canvasState_.editSession(), &CanvasEditSession::linkLabelEditLinkIDChanged, this, redraw);
    connect(&canvasState_.editSession(), &CanvasEditSession::linkLabelEditorHasFocusChanged, this, redraw);
    connect(&canvasState_.editSession(), &CanvasEditSession::activeLinkCurveDragIDChanged, this, redraw);
    connect(&canvasState_.selection(), &CanvasSelection::selectedLinkIDChanged, this, [this] {
        handleSelectionChange();
        emit needsDisplay();
    });
    connect(&canvasState_.selection(), &CanvasSelection::linkSelectionFocusChanged, this, [this] {
        handleFocusChange();
        emit needsDisplay();
    });
    connect(&canvasState_.requests(), &CanvasPresentationRequests::linkLabelRevealProgressByIDChanged, this,
            [this] {
                revealMapChanged();
                emit needsDisplay();
            });
    connect(&canvasState_.nodeDrag(), &NodeDragPresentationState::objectWillChange, this, redraw);
    connect(&canvasState_.viewport(), &ViewportState::objectWillChange, this, redraw);
    LinkDragPresentationState& linkDrag = canvasState_.linkDrag();
    connect(&linkDrag, &LinkDragPresentationState::curveDragChanged, this, redraw);
    connect(&linkDrag, &LinkDragPresentationState::labelDragChanged, this, redraw);
    connect(&linkDrag, &LinkDragPresentationState::endpointDragChanged, this, redraw);
    connect(&canvasState_.markDrag(), &MarkDragPresentationState::translationChanged, this, redraw);
    connect(&themeManager_, &ThemeManager::selectedThemeChanged, this, redraw);
    // Appearing: the glow starts where the selection is, without animation.
    selectionGlow_ = canvasState_.selection().selectedLinkID() ? 1 : 0;
}

LinkLayerView::~LinkLayerView() = default;

void LinkLayerView::registerOn(MetalCanvasLayerStack& stack) {
    stack.addPainterLayer([this, &stack](QPainter& painter) { paint(painter, QSizeF(stack.size())); });
    connect(this, &LinkLayerView::needsDisplay, &stack, qOverload<>(&QWidget::update));
}

std::optional<std::pair<double, double>> LinkLayerView::dashPattern(LineStyle style, double zoomScale) {
    switch (style) {
    case LineStyle::solid:
        return std::nullopt;
    case LineStyle::dashed:
        return std::pair{6 * zoomScale, 5 * zoomScale};
    case LineStyle::dotted:
        return std::pair{zoomScale, 5 * zoomScale};
    }
    return std::nullopt;
}

QList<qreal> LinkLayerView::penDashPattern(LineStyle style, double zoomScale, double lineWidth) {
    const auto pattern = dashPattern(style, zoomScale);
    if (!pattern || !(lineWidth > 0))
        return {};
    return {pattern->first / lineWidth, pattern->second / lineWidth};
}

void LinkLayerView::drawHandle(QPainter& painter, bool filled, QPointF centre, const ThemeProtocol& palette) {
    const double radius = LinkGeometry::handleRadiusViewport;
    QPen rim(filled ? palette.canvasBgColor : palette.brandAccent, 2, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    rim.setMiterLimit(10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(filled ? palette.brandAccent : palette.canvasBgColor);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(rim);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

void LinkLayerView::animateGlow(double target) {
    if (!glowAnimation_) {
        glowAnimation_ = std::make_unique<QVariantAnimation>();
        glowAnimation_->setDuration(glowAnimationMs);
        glowAnimation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(glowAnimation_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            selectionGlow_ = v.toDouble();
            emit needsDisplay();
        });
    }
    glowAnimation_->stop();
    glowAnimation_->setStartValue(selectionGlow_);
    glowAnimation_->setEndValue(target);
    glowAnimation_->start();
}

void LinkLayerView::handleSelectionChange() {
    animateGlow(canvasState_.selection().selectedLinkID() ? 1.0 : 0.0);
}

void LinkLayerView::handleFocusChange() {
    if (canvasState_.selection().selectedLinkID())
        animateGlow(1.0);
}

void LinkLayerView::revealMapChanged() {
    // Start from what is displayed now and ease to the new values.
    std::map<QUuid, double> shown;
    for (const auto& [id, value] : canvasState_.requests().linkLabelRevealProgressByID())
        shown[id] = value;
    std::map<QUuid, double> from;
    for (const auto& [id, value] : shown)
        from[id] = revealFor(id);
    for (const auto& [id, value] : revealFrom_)
        if (!from.contains(id))
            from[id] = revealFor(id);
    revealFrom_ = std::move(from);
    revealProgress_ = 0;
    if (!revealAnimation_) {
        revealAnimation_ = std::make_unique<QVariantAnimation>();
        revealAnimation_->setDuration(revealAnimationMs);
        revealAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
        revealAnimation_->setStartValue(0.0);
        revealAnimation_->setEndValue(1.0);
        connect(revealAnimation_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            revealProgress_ = v.toDouble();
            if (revealProgress_ >= 1)
                revealFrom_.clear();
            emit needsDisplay();
        });
    }
    revealAnimation_->stop();
    revealAnimation_->start();
}

double LinkLayerView::revealFor(const QUuid& linkID) const {
    const auto& model = canvasState_.requests().linkLabelRevealProgressByID();
    const auto entry = model.find(linkID);
    const double target = std::clamp(entry == model.end() ? 1.0 : entry->second, 0.0, 1.0);
    const auto from = revealFrom_.find(linkID);
    if (from == revealFrom_.end() || revealProgress_ >= 1)
        return target;
    return from->second + (target - from->second) * revealProgress_;
}

void LinkLayerView::paint(QPainter& painter, const QSizeF& viewSize) {
    paint(painter, viewSize, canvasState_.viewport().zoomScale(), canvasState_.viewport().panOffset());
}

void LinkLayerView::paint(QPainter& painter, const QSizeF& viewSize, double zoomScale, Size panOffset) {
    ++frame_;
    lastFrame_ = {};
    if (canvasState_.content().links().empty() || viewSize.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(viewSize.width() * dpr)),
                       static_cast<int>(std::ceil(viewSize.height() * dpr)));
    if (linkImage_.size() != pixels || linkImage_.devicePixelRatio() != dpr) {
        linkImage_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        linkImage_.setDevicePixelRatio(dpr);
    }
    linkImage_.fill(Qt::transparent);
    {
        QPainter links(&linkImage_);
        links.setRenderHint(QPainter::Antialiasing);
        links.setRenderHint(QPainter::TextAntialiasing);
        drawLinks(links, viewSize, zoomScale, panOffset);
    }
    painter.drawImage(QPointF(0, 0), linkImage_);
    for (auto it = labels_.begin(); it != labels_.end();)
        it = (*it)->frame == frame_ ? std::next(it) : labels_.erase(it);
}

void LinkLayerView::drawLinks(QPainter& painter, const QSizeF& viewSize, double zoomScale, Size panOffset) {
    const ThemeProtocol& palette = themeManager_.canvasTheme();
    const double z = zoomScale;
    const Size p = panOffset;
    const LinkDragPresentationState& linkDrag = canvasState_.linkDrag();

    // The frame's values, taken once.
    const std::vector<Link>& stored = canvasState_.content().links();
    std::vector<const Link*> ordered;
    ordered.reserve(stored.size());
    for (const Link& link : stored)
        if (link.type != LinkType::annotation)
            ordered.push_back(&link);
    for (const Link& link : stored)
        if (link.type == LinkType::annotation)
            ordered.push_back(&link);
    const std::vector<NoteNode> nodes = canvasState_.presentedNodes();
    const std::vector<Excerpt> anchors = canvasState_.writingRenderItems();
    const std::vector<MarkHitTarget> marks = canvasState_.markHitTargets();
    const LinkEndpointIndex ends(nodes, anchors, marks);
    const std::optional<QUuid> selectedID = canvasState_.selection().selectedLinkID();
    const std::optional<LinkSelectionFocus> focus = canvasState_.selection().linkSelectionFocus();
    const std::optional<QUuid> editedID = canvasState_.editSession().linkLabelEditLinkID();
    const bool editorFocused = canvasState_.editSession().linkLabelEditorHasFocus();
    const std::optional<QUuid> bendID = linkDrag.curveDragLinkID()
                                            ? linkDrag.curveDragLinkID()
                                            : canvasState_.editSession().activeLinkCurveDragID();
    const double glow = selectionGlow_;

    const double zSafe = std::max(z, 0.0001);
    const double viewMargin = cullingMarginViewport;
    const QRectF visibleWorld((-viewMargin - p.width) / zSafe, (-viewMargin - p.height) / zSafe,
                              (viewSize.width() + 2 * viewMargin) / zSafe,
                              (viewSize.height() + 2 * viewMargin) / zSafe);

    for (const Link* entry : ordered) {
        const Link& L = *entry;
        const bool isDragged = linkDrag.curveDragLinkID() == L.id || linkDrag.labelDragLinkID() == L.id ||
                               linkDrag.endpointDragLinkID() == L.id;
        const Link D = isDragged ? linkDrag.linkForDisplay(L) : L;
        const NoteNode* source = ends.node(D.sourceNodeID);
        if (!source)
            continue;
        // A dragged end can be anywhere; only links at rest are culled.
        if (!isDragged) {
            const auto box = linkCullingRect(D, ends, cullingMarginWorld);
            if (box && !box->intersects(visibleWorld)) {
                ++lastFrame_.culled;
                continue;
            }
        }
        const QColor C = linkColor(D, palette);
        if (D.type == LinkType::annotation && D.targetNodeID && !ends.node(D.targetNodeID) &&
            !D.targetPosition) {
            const Rect R = worldRectToScreenRect(source->bounds, z, p);
            const QPointF c(R.maxX() + 16, R.midY());
            QPen cross(withOpacity(palette.errorTextColor, 0.8), 2, Qt::SolidLine, Qt::RoundCap,
                       Qt::MiterJoin);
            cross.setMiterLimit(10);
            painter.setPen(cross);
            painter.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
            painter.drawLine(c + QPointF(8, -8), c + QPointF(-8, 8));
            ++lastFrame_.drawn;
            continue;
        }
        std::optional<Point> override;
        if (linkDrag.endpointDragLinkID() == L.id)
            override = linkDrag.endpointPreviewTailWorld();
        const std::optional<LinkCurve> K = LinkGeometry::worldCurve(D, ends, override, 8);
        if (!K)
            continue;
        ++lastFrame_.drawn;
        const double w = D.style.lineThickness * z;
        const bool selected = selectedID == L.id;

        // The line, stroked where it passes through the view (grown by more
        // than the glow's and the caps' reach).
        const double reach = w + 8;
        const std::vector<ShaftPart> shaft = visibleShaftParts(
            toView(K->source, z, p), toView(K->shaftControl, z, p), toView(K->shaftTarget, z, p),
            QRectF(QPointF(0, 0), viewSize).adjusted(-reach, -reach, reach, reach));
        if (w > 0) {
            QPen line(withOpacity(C, 0.9), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            line.setMiterLimit(10);
            const QList<qreal> dashes = penDashPattern(D.style.lineStyle, z, w);
            if (!dashes.isEmpty())
                line.setDashPattern(dashes);
            for (const ShaftPart& part : shaft) {
                // The pattern carries on from where the line left the view;
                // the offset counts in pen widths, as the pattern does.
                if (!dashes.isEmpty())
                    line.setDashOffset(part.startLength / w);
                painter.strokePath(part.path, line);
            }
        }
        // The glow.
        if (selected && glow > 0.001) {
            QPen halo(withOpacity(palette.brandAccent, 0.28 * glow), w + 6, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin);
            halo.setMiterLimit(10);
            for (const ShaftPart& part : shaft)
                painter.strokePath(part.path, halo);
        }
        // The bend handle and the endpoint dots.
        if ((selected || bendID == L.id) && D.showsBendHandle())
            drawHandle(painter, false, toView(K->midpoint, z, p), palette);
        if (selected) {
            if (D.drawsEndpointDot(LinkGeometry::EndpointRole::source))
                drawHandle(painter, true, toView(K->source, z, p), palette);
            if (D.drawsEndpointDot(LinkGeometry::EndpointRole::target))
                drawHandle(painter, true, toView(K->target, z, p), palette);
        }
        // The arrowheads: target, then source.
        if (D.style.arrowheadStyle != ArrowheadStyle::none) {
            const QColor H = selected ? palette.brandAccent : C;
            const QColor F = withOpacity(H, 0.9);
            auto drawHead = [&](QPointF end, QPointF from, double q) {
                QPainterPath head;
                QColor fill = F;
                double strokeWidth = std::max(0.25 * w, 0.5);
                bool stroke = true;
                switch (D.style.arrowheadStyle) {
                case ArrowheadStyle::none:
                    return;
                case ArrowheadStyle::arrow:
                    head = arrowheadTrianglePath(end, from, q);
                    break;
                case ArrowheadStyle::dot:
                    head.addEllipse(end, 0.35 * q, 0.35 * q);
                    stroke = false;
                    break;
                case ArrowheadStyle::filledDiamond:
                    head = arrowheadDiamondPath(end, from, q);
                    break;
                case ArrowheadStyle::hollowDiamond:
                    head = arrowheadDiamondPath(end, from, q);
                    fill = palette.canvasBgColor;
                    strokeWidth = std::max(w, 1.0);
                    break;
                case ArrowheadStyle::hollowTriangle:
                    head = arrowheadHollowTrianglePath(end, from, q);
                    fill = palette.canvasBgColor;
                    strokeWidth = std::max(w, 1.0);
                    break;
                }
                if (head.isEmpty())
                    return;
                head.setFillRule(Qt::WindingFill);
                painter.fillPath(head, fill);
                if (stroke) {
                    QPen pen(F, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                    pen.setMiterLimit(10);
                    painter.strokePath(head, pen);
                }
            };
            if (D.style.targetArrow)
                drawHead(toView(K->shaftTarget, z, p), toView(K->shaftControl, z, p),
                         K->arrowSizeViewport(LinkGeometry::EndpointRole::target, z));
            if (D.style.sourceArrow)
                drawHead(toView(K->source, z, p), toView(K->shaftControl, z, p),
                         K->arrowSizeViewport(LinkGeometry::EndpointRole::source, z));
        }
        // The label, with its gap.
        const bool editing = editedID == L.id && editorFocused;
        if (!editing && z >= 0.4) {
            const std::optional<QString> text = canvasState_.linkDisplayLabel(D, ends);
            const double r = revealFor(L.id);
            if (text && !text->isEmpty() && r > 0) {
                const double size = D.style.labelFontSize * z;
                auto& label = labels_[L.id];
                if (!label || label->text != *text || label->size != size) {
                    label = std::make_shared<LabelLayout>();
                    label->text = *text;
                    label->size = size;
                    QString shown = *text;
                    shown.replace(u'\n', QChar::LineSeparator);
                    label->layout = std::make_unique<QTextLayout>(
                        shown, labelFont(size),
                        const_cast<QPaintDevice*>(NodeTitleFont::measurementDevice()));
                    QTextOption option(Qt::AlignHCenter);
                    option.setWrapMode(QTextOption::WordWrap);
                    label->layout->setTextOption(option);
                    label->layout->beginLayout();
                    double height = 0, width = 0;
                    for (QTextLine line = label->layout->createLine(); line.isValid();
                         line = label->layout->createLine()) {
                        line.setLineWidth(10000 * z);
                        line.setPosition(QPointF(0, height));
                        height += line.height();
                        width = std::max(width, line.naturalTextWidth());
                    }
                    label->layout->endLayout();
                    // Lines are centred in the wide box; draw from the text's own left edge.
                    label->box = QSizeF(std::ceil(width), std::ceil(height));
                }
                label->frame = frame_;
                const Point O = LinkGeometry::labelOriginScreenPoint(
                    *K, Size(label->box.width(), label->box.height()),
                    linkDrag.styleForDisplay(L).labelPositionOffset, z, p);
                const QRectF rect(O.x, O.y, label->box.width(), label->box.height());
                const QRectF gap = rect.adjusted(-std::max(4 * z, 3.0), -std::max(2 * z, 1.5),
                                                 std::max(4 * z, 3.0), std::max(2 * z, 1.5));
                painter.save();
                painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                painter.fillPath(continuousRoundedRect(gap, std::max(3 * z, 2.0)), withOpacity(Qt::black, r));
                painter.restore();
                painter.save();
                painter.setPen(withOpacity(C, r));
                const double lineLeft =
                    label->layout->lineCount() > 0 ? label->layout->lineAt(0).naturalTextRect().left() : 0;
                double left = lineLeft;
                for (int i = 1; i < label->layout->lineCount(); ++i)
                    left = std::min(left, label->layout->lineAt(i).naturalTextRect().left());
                label->layout->draw(&painter, QPointF(rect.left() - left, rect.top()));
                painter.restore();
            }
        }
        // The focus ring.
        if (selected && focus == LinkSelectionFocus::label && !editing && glow > 0.001) {
            if (const auto frame = LinkGeometry::labelHitZoneScreenFrame(D, K, z, p, std::nullopt,
                                                                         Size(12, 10), Size(72, 32))) {
                QPen ring(withOpacity(palette.brandAccent, 0.95 * glow), std::max(2 * z, 1.5), Qt::SolidLine,
                          Qt::FlatCap, Qt::RoundJoin);
                ring.setMiterLimit(10);
                painter.setPen(ring);
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(continuousRoundedRect(
                    QRectF(frame->origin.x, frame->origin.y, frame->size.width, frame->size.height),
                    std::max(6 * z, 4.0)));
            }
        }
    }
}

} // namespace vorn
