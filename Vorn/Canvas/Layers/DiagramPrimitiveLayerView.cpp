#include "Vorn/Canvas/Layers/DiagramPrimitiveLayerView.h"

#include "Vorn/Canvas/Layers/ArrowheadPaths.h"
#include "Vorn/Canvas/Presentation/DiagramPrimitiveDragPresentationState.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Theme/SpringAnimation.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/KitPainting.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/DiagramPrimitiveGeometry.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"
#include "VornCore/Document/Link.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

bool isBlankPrimitiveTitle(const std::optional<QString>& title) {
    return !title || title->trimmed().isEmpty();
}

std::vector<double> primitiveDashPattern(LineStyle style, double z) {
    switch (style) {
    case LineStyle::solid:
        return {};
    case LineStyle::dashed:
        return {8 * z, 6 * z};
    case LineStyle::dotted:
        return {1.5 * z, 6 * z};
    }
    return {};
}

QColor primitiveColor(const std::optional<QString>& text, const QColor& fallback) {
    if (text) {
        if (const std::optional<LinkColor> c = Link::visualUIColor(*text))
            return QColor::fromRgbF(static_cast<float>(c->red), static_cast<float>(c->green),
                                    static_cast<float>(c->blue), static_cast<float>(c->alpha));
    }
    return fallback;
}

QFont primitiveTitleFont(double z, const QPaintDevice* device) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::DemiBold);
    return fontInViewPoints(font, DiagramPrimitiveGeometry::titleFontSizeWorld * z, device);
}

// Scales the painter by k about `centre`.
void popPrimitiveAbout(QPainter& painter, QPointF centre, double k) {
    painter.translate(centre);
    painter.scale(k, k);
    painter.translate(-centre);
}

void paintPrimitiveHandle(QPainter& painter, QPointF centre, const HandleMetrics& m, const QColor& fill,
                          const QColor& border) {
    QPainterPath circle;
    circle.addEllipse(centre, m.diameter / 2, m.diameter / 2);
    painter.fillPath(circle, fill);
    painter.strokePath(circle, QPen(border, m.borderWidth));
}

} // namespace

DiagramPrimitiveLayerView::DiagramPrimitiveLayerView(CanvasContent& content, CanvasSelection& selection,
                                                     DiagramPrimitiveDragPresentationState& drag,
                                                     ViewportState& viewport, ThemeManager& themeManager,
                                                     LayerClock clock, QObject* parent)
    : QObject(parent), content_(content), selection_(selection), drag_(drag), viewport_(viewport),
      themeManager_(themeManager), clock_(std::move(clock)) {
    connect(&content, &CanvasContent::diagramPrimitivesChanged, this, [this] {
        handlePrimitiveIDsChange();
        emit needsDisplay();
    });
    connect(&selection, &CanvasSelection::selectedDiagramPrimitiveIDChanged, this,
            &DiagramPrimitiveLayerView::handleSelectionChange);
    connect(&drag, &DiagramPrimitiveDragPresentationState::translatingIDsChanged, this,
            &DiagramPrimitiveLayerView::needsDisplay);
    connect(&drag, &DiagramPrimitiveDragPresentationState::worldOffsetChanged, this,
            &DiagramPrimitiveLayerView::needsDisplay);
    connect(&drag, &DiagramPrimitiveDragPresentationState::endpointDragChanged, this,
            &DiagramPrimitiveLayerView::needsDisplay);
    connect(&drag, &DiagramPrimitiveDragPresentationState::resizeChanged, this,
            &DiagramPrimitiveLayerView::needsDisplay);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, &DiagramPrimitiveLayerView::needsDisplay);
    connect(&viewport, &ViewportState::panOffsetChanged, this, &DiagramPrimitiveLayerView::needsDisplay);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this,
            &DiagramPrimitiveLayerView::needsDisplay);

    // On appear.
    for (const DiagramPrimitive& p : content.diagramPrimitives())
        primitiveIDs_.push_back(p.id);
    syncAppearBlends(content.diagramPrimitives());
    selectedID_ = selection.selectedDiagramPrimitiveID();
    if (selectedID_)
        selectionBlendByID_[*selectedID_] = 1;
}

DiagramPrimitiveLayerView::~DiagramPrimitiveLayerView() = default;

void DiagramPrimitiveLayerView::syncAppearBlends(const std::vector<DiagramPrimitive>& primitives) {
    const double now = clock_();
    for (const DiagramPrimitive& p : primitives) {
        if (appearBlendByID_.contains(p.id))
            continue;
        if (content_.diagramPrimitiveIDsWithSuppressedAppearAnimation().contains(p.id)) {
            appearBlendByID_[p.id] = 1;
            QSet<QUuid> suppressed = content_.diagramPrimitiveIDsWithSuppressedAppearAnimation();
            if (suppressed.remove(p.id))
                content_.setDiagramPrimitiveIDsWithSuppressedAppearAnimation(std::move(suppressed));
        } else if (now - p.createdAt.unixSeconds() < appearWindowSeconds) {
            appearBlendByID_[p.id] = 0;
            auto spring = std::make_shared<SpringAnimation>(0.28, 0.72);
            const QUuid id = p.id;
            connect(spring.get(), &SpringAnimation::valueChanged, this, [this, id](double value) {
                appearBlendByID_[id] = value;
                emit needsDisplay();
            });
            spring->setValue(0);
            spring->animateTo(1);
            appearAnimations_[id] = std::move(spring);
        } else {
            appearBlendByID_[p.id] = 1;
        }
    }
}

void DiagramPrimitiveLayerView::handlePrimitiveIDsChange() {
    std::vector<QUuid> ids;
    ids.reserve(content_.diagramPrimitives().size());
    for (const DiagramPrimitive& p : content_.diagramPrimitives())
        ids.push_back(p.id);
    if (ids == primitiveIDs_)
        return;
    primitiveIDs_ = std::move(ids);
    syncAppearBlends(content_.diagramPrimitives());
}

void DiagramPrimitiveLayerView::handleSelectionChange() {
    const std::optional<QUuid> next = selection_.selectedDiagramPrimitiveID();
    const std::optional<QUuid> old = selectedID_;
    if (old == next)
        return;
    selectedID_ = next;
    if (old)
        animateSelection(*old, 0);
    if (next) {
        if (!selectionBlendByID_.contains(*next))
            selectionBlendByID_[*next] = 0;
        animateSelection(*next, 1);
    }
    emit needsDisplay();
}

void DiagramPrimitiveLayerView::animateSelection(const QUuid& id, double target) {
    std::shared_ptr<QVariantAnimation>& animation = selectionAnimations_[id];
    if (!animation) {
        animation = std::make_shared<QVariantAnimation>();
        animation->setDuration(selectionEaseMilliseconds);
        animation->setEasingCurve(QEasingCurve::OutQuad);
        connect(animation.get(), &QVariantAnimation::valueChanged, this, [this, id](const QVariant& value) {
            selectionBlendByID_[id] = value.toDouble();
            emit needsDisplay();
        });
    }
    animation->stop();
    animation->setStartValue(selectionBlendByID_.value(id, 0));
    animation->setEndValue(target);
    animation->start();
}

void DiagramPrimitiveLayerView::paint(QPainter& painter, const QSizeF& viewSize) const {
    const ViewportState& viewport = viewport_;
    const double z = viewport.getZoomScale();
    const Size pan = viewport.getPanOffset();
    const QRectF view(QPointF(), viewSize);
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    const DiagramPrimitiveDragPresentationState& drag = drag_;
    const std::optional<QUuid>& selected = selection_.selectedDiagramPrimitiveID();
    int painted = 0;
    for (const DiagramPrimitive& primitive : content_.diagramPrimitives()) {
        const DiagramPrimitive d = drag.primitiveForDisplay(primitive);
        // The outline grown by the widest of stroke, arrowhead and handle, and
        // the 3% pop; a title can reach its wrap width from its anchor.
        const QRectF shape =
            toQRectF(worldRectToScreenRect(DiagramPrimitiveGeometry::cullingWorldRect(d, 0), z, pan));
        const double reach = std::max({(d.strokeWidth + 1.4) * z, 1.2 * std::max(8 * z, 6.0), 13.0}) +
                             0.03 * std::max(shape.width(), shape.height());
        bool visible = shape.adjusted(-reach, -reach, reach, reach).intersects(view);
        if (!visible && !isBlankPrimitiveTitle(d.title)) {
            const Point anchor = worldToView(DiagramPrimitiveGeometry::titleAnchorWorld(d), z, pan);
            const double wrap = DiagramPrimitiveGeometry::titleWrapWidthWorld * z;
            visible = QRectF(anchor.x - wrap, anchor.y - wrap, 2 * wrap, 2 * wrap).intersects(view);
        }
        if (!visible)
            continue;
        ++painted;
        const QColor color = primitiveColor(d.color, theme.brandAccent);
        const auto sel = selectionBlendByID_.constFind(d.id);
        const double s = sel != selectionBlendByID_.constEnd() ? sel.value() : (selected == d.id ? 1.0 : 0.0);
        const double a = appearBlendByID_.value(d.id, 1.0);
        if (d.kind == DiagramPrimitiveKind::group)
            paintGroup(painter, d, color, s, a, z, pan);
        else
            paintLine(painter, d, color, s, a, z, pan);
    }
    lastPaintedCount_ = painted;
}

void DiagramPrimitiveLayerView::paintGroup(QPainter& painter, const DiagramPrimitive& d, const QColor& c,
                                           double s, double a, double z, Size pan) const {
    const QRectF r = toQRectF(worldRectToScreenRect(d.bounds, z, pan));
    if (r.width() <= 1 || r.height() <= 1)
        return;
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    const double k = (1 + 0.03 * s) * a;
    painter.save();
    popPrimitiveAbout(painter, r.center(), k);
    painter.setOpacity(painter.opacity() * a);
    const QPainterPath path = continuousRoundedRect(r, std::max(12 * z, 8.0));
    const double base = std::clamp(d.fillOpacity, 0.0, 0.18);
    const double target = std::min(d.fillOpacity + 0.06, 0.22);
    painter.fillPath(path, withOpacity(c, base + (target - base) * s));
    const QColor stroke = s > 0 ? mixColor(c, theme.nodeSelectedBorderColor, s) : c;
    painter.strokePath(path, dashedPen(withOpacity(stroke, 0.38 + 0.52 * s),
                                       std::max((d.strokeWidth + 1.4 * s) * z, 1.0),
                                       primitiveDashPattern(d.lineStyle, z)));
    painter.restore();

    paintTitle(painter, d, c, z, pan);
    if (s > 0.001) {
        painter.save();
        painter.setOpacity(painter.opacity() * s);
        const HandleMetrics m = HandleMetrics::forZoom(z);
        const QPointF points[] = {
            r.topLeft(),     {r.center().x(), r.top()},    r.topRight(),   {r.right(), r.center().y()},
            r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
        for (QPointF p : points)
            paintPrimitiveHandle(painter, p, m, theme.canvasColor, theme.nodeSelectedBorderColor);
        painter.restore();
    }
}

void DiagramPrimitiveLayerView::paintLine(QPainter& painter, const DiagramPrimitive& d, const QColor& c,
                                          double s, double a, double z, Size pan) const {
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    const auto [startWorld, endWorld] = DiagramPrimitiveGeometry::segmentEndpoints(d);
    const QPointF start = toQPointF(worldToView(startWorld, z, pan));
    const QPointF end = toQPointF(worldToView(endWorld, z, pan));
    const QPointF mid = (start + end) / 2;
    const double k = (1 + 0.03 * s) * a;
    const double o = (0.62 + 0.28 * s) * a;
    const double w = std::max((d.strokeWidth + 1.4 * s) * z, 1.0);
    const QColor lineColor = withOpacity(c, o);
    painter.save();
    popPrimitiveAbout(painter, mid, k);
    painter.setOpacity(painter.opacity() * a);
    QPainterPath path(start);
    path.lineTo(end);
    painter.strokePath(path, dashedPen(lineColor, w, primitiveDashPattern(d.lineStyle, z)));
    if (d.arrowheadStyle != ArrowheadStyle::none) {
        const double q = std::max(8 * z, 6.0);
        const QColor head = withOpacity(lineColor, 0.9);
        if (d.targetArrow)
            paintArrowhead(painter, d.arrowheadStyle, end, start, q, head, w, theme.canvasBgColor);
        if (d.sourceArrow)
            paintArrowhead(painter, d.arrowheadStyle, start, end, q, head, w, theme.canvasBgColor);
    }
    painter.restore();

    paintTitle(painter, d, c, z, pan);
    if (s > 0.001) {
        painter.save();
        painter.setOpacity(painter.opacity() * s);
        const HandleMetrics m = HandleMetrics::forZoom(z);
        const auto [ringStart, ringEnd] = DiagramPrimitiveGeometry::endpointRingCenters(d, z, pan);
        if (d.drawsEndpointRing(DiagramPrimitiveEndpointRole::start))
            paintPrimitiveHandle(painter, toQPointF(ringStart), m, theme.canvasBgColor,
                                 theme.nodeSelectedBorderColor);
        if (d.drawsEndpointRing(DiagramPrimitiveEndpointRole::end))
            paintPrimitiveHandle(painter, toQPointF(ringEnd), m, theme.canvasBgColor,
                                 theme.nodeSelectedBorderColor);
        painter.restore();
    }
}

void DiagramPrimitiveLayerView::paintTitle(QPainter& painter, const DiagramPrimitive& d, const QColor& c,
                                           double z, Size pan) const {
    if (isBlankPrimitiveTitle(d.title))
        return;
    const QFont font = primitiveTitleFont(z, painter.device());
    const QFontMetricsF metrics(font, painter.device());
    const double wrap = std::max(DiagramPrimitiveGeometry::titleWrapWidthWorld * z, 0.0);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, wrap, 1e9), Qt::TextWordWrap, *d.title);
    const double w = box.width();
    const double h = box.height();
    const QPointF anchor = toQPointF(worldToView(DiagramPrimitiveGeometry::titleAnchorWorld(d), z, pan));
    painter.save();
    painter.setFont(font);
    painter.setPen(withOpacity(c, 0.72));
    if (d.kind == DiagramPrimitiveKind::group) {
        painter.drawText(QRectF(anchor.x(), anchor.y() - h / 2, w, h), Qt::TextWordWrap, *d.title);
    } else {
        painter.translate(anchor);
        painter.rotate(DiagramPrimitiveGeometry::titleAngle(d) * 180 / std::numbers::pi);
        painter.drawText(QRectF(-w / 2, -h / 2, w, h), Qt::TextWordWrap | Qt::AlignHCenter, *d.title);
    }
    painter.restore();
}

} // namespace vorn
