#include "Vorn/Canvas/Layers/InkSelectionOverlayLayer.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Presentation/MarkDragPresentationState.h"
#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

namespace vorn {

void InkSelectionOverlayGeometry::update(const InkStore& store, const QSet<QString>& haloIDs,
                                         const std::optional<std::vector<Point>>& lassoWorld, double z,
                                         Size pan) {
    Key next{&store, store.presentationRevision(), haloIDs, store.selectionDragStrokeIDs(), lassoWorld, z,
             pan};
    if (key == next)
        return;
    key = std::move(next);
    ++rebuildCount;
    auto toView = [z, pan](Point p) { return QPointF(p.x * z + pan.width, p.y * z + pan.height); };
    lassoPath.reset();
    if (lassoWorld && lassoWorld->size() >= 2) {
        QPolygonF polygon;
        for (Point p : *lassoWorld)
            polygon << toView(p);
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        lassoPath = std::move(path);
    }
    stationaryHaloPaths.clear();
    translatedHaloPaths.clear();
    if (lassoPath || haloIDs.isEmpty())
        return;
    const QSet<QString>& dragIDs = key->dragIDs;
    const SharedInkStrokeList strokes = store.presentationBaseStrokes();
    if (!strokes)
        return;
    for (const SharedInkStroke& shared : *strokes) {
        const InkStroke& stroke = shared.stroke();
        if (!haloIDs.contains(stroke.id) || stroke.samples.empty())
            continue;
        QPainterPath path(toView(stroke.samples.front().point));
        // A single point shows as a dot: QPainter strokes nothing for a
        // zero-length segment, so it gets a hair-long one.
        if (stroke.samples.size() == 1)
            path.lineTo(toView(stroke.samples.front().point) + QPointF(0.001, 0));
        for (std::size_t i = 1; i < stroke.samples.size(); ++i)
            path.lineTo(toView(stroke.samples[i].point));
        Halo halo{std::move(path), stroke.width * z + 5};
        (dragIDs.contains(stroke.id) ? translatedHaloPaths : stationaryHaloPaths).push_back(std::move(halo));
    }
}

InkSelectionOverlayLayer::InkSelectionOverlayLayer(const CanvasContent& content, CanvasSelection& selection,
                                                   CanvasMetalRuntime& runtime,
                                                   NodeDragPresentationState& nodeDrag,
                                                   MarkDragPresentationState& markDrag,
                                                   ViewportState& viewport, ThemeManager& themeManager,
                                                   QObject* parent)
    : QObject(parent), content_(content), selection_(selection), runtime_(runtime), nodeDrag_(nodeDrag),
      markDrag_(markDrag), viewport_(viewport), themeManager_(themeManager) {
    ants_.setStartValue(0.0);
    ants_.setEndValue(bagDashCycle);
    ants_.setDuration(bagDashMilliseconds);
    ants_.setLoopCount(-1);
    connect(&ants_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dashPhase_ = value.toDouble();
        emit needsDisplay();
    });
    auto refresh = [this] { update(); };
    connect(&selection, &CanvasSelection::modifierGestureStateChanged, this, refresh);
    connect(&selection, &CanvasSelection::selectedMarkIDChanged, this, refresh);
    connect(&selection, &CanvasSelection::selectedExcerptIDChanged, this, refresh);
    connect(&content, &CanvasContent::markMembershipChanged, this, refresh);
    connect(&content, &CanvasContent::annotationAnchorsChanged, this, refresh);
    connect(&runtime, &CanvasMetalRuntime::inkDidChange, this, refresh);
    connect(&nodeDrag, &NodeDragPresentationState::worldOffsetChanged, this, refresh);
    connect(&nodeDrag, &NodeDragPresentationState::isActiveChanged, this, refresh);
    connect(&markDrag, &MarkDragPresentationState::translationChanged, this, refresh);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, refresh);
    connect(&viewport, &ViewportState::panOffsetChanged, this, refresh);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, refresh);
    update();
}

void InkSelectionOverlayLayer::update() {
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    const ModifierGestureState& m = selection_.modifierGestureState();
    strokeColor_ = theme.selectionStrokeColor;
    fillColor_ = theme.selectionFillColor;

    QSet<QUuid> writingIDs = m.selectedWritingIDs;
    if (const std::optional<QUuid> selected = selection_.selectedWritingID())
        writingIDs.insert(*selected);
    QSet<QString> writingStrokes;
    for (const QUuid& id : std::as_const(writingIDs)) {
        for (const QString& strokeID : content_.strokeIDsForMark(id))
            writingStrokes.insert(strokeID);
        for (const Excerpt& excerpt : content_.annotationAnchorList())
            if (excerpt.id == id)
                writingStrokes.unite(excerpt.strokeIDs);
    }
    if (!writingStrokes.isEmpty()) {
        strokeColor_ = theme.canvasLinkColor;
        strokeColor_.setAlphaF(0.65f);
        fillColor_ = theme.canvasLinkColor;
        fillColor_.setAlphaF(0.04f);
    }
    const QSet<QString> haloIDs = QSet<QString>(m.selectedStrokeIDs).subtract(writingStrokes);
    const NodeDragPresentationState& nodeDrag = nodeDrag_;
    const Point bagWorld = nodeDrag.isActive() ? nodeDrag.worldOffset() : markDrag_.worldOffset();

    const ViewportState& viewport = viewport_;
    const double z = viewport.getZoomScale();
    const Size pan = viewport.getPanOffset();
    const InkStore& store = runtime_.inkStore();
    std::optional<std::vector<Point>> lasso;
    if (!m.selectedLassoPathWorld.empty())
        lasso = m.selectedLassoPathWorld;
    geometry_.update(store, haloIDs, lasso, z, pan);
    const Point inkOffset = store.selectionDragOffsetWorld();
    inkTranslation_ = QPointF(inkOffset.x * z, inkOffset.y * z);
    bagTranslation_ = QPointF(bagWorld.x * z, bagWorld.y * z);

    if (geometry_.lassoPath) {
        if (ants_.state() != QAbstractAnimation::Running)
            ants_.start();
    } else if (ants_.state() == QAbstractAnimation::Running) {
        ants_.stop();
        dashPhase_ = 0;
    }
    emit needsDisplay();
}

void InkSelectionOverlayLayer::paint(QPainter& painter, const QSizeF&) const {
    if (!geometry_.stationaryHaloPaths.empty() || !geometry_.translatedHaloPaths.empty()) {
        auto halo = [&](const InkSelectionOverlayGeometry::Halo& h) {
            painter.strokePath(h.path,
                               QPen(strokeColor_, h.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        };
        for (const auto& h : geometry_.stationaryHaloPaths)
            halo(h);
        painter.save();
        painter.translate(inkTranslation_);
        for (const auto& h : geometry_.translatedHaloPaths)
            halo(h);
        painter.restore();
    }
    if (geometry_.lassoPath) {
        painter.save();
        painter.translate(bagTranslation_);
        painter.fillPath(*geometry_.lassoPath, fillColor_);
        painter.strokePath(*geometry_.lassoPath, dashedPen(strokeColor_, 2, {8, 4}, dashPhase_));
        painter.restore();
    }
}

} // namespace vorn
