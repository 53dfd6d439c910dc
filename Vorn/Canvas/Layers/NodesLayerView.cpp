#include "Vorn/Canvas/Layers/NodesLayerView.h"

#include "Vorn/Canvas/Layers/SubcanvasTargetCache.h"
#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/SpringAnimation.h"
#include "Vorn/Theme/ThemeManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Base/UUIDText.h"
#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn {

namespace {

// A node shown this soon after its creation plays its appear animation.
constexpr double appearAnimationWindowSeconds = 2;
// The delay before the spring starts, so the first frame shows scale 0.
constexpr int appearDelayMs = 10;
constexpr int selectionAnimationMs = 120;
// Images past this many device pixels on a side are not kept; such nodes
// (a few at high zoom) are drawn directly.
constexpr int maximumImageSide = 4096;

} // namespace

struct NodesLayerView::ItemState {
    ItemKind kind = ItemKind::staticItem;
    bool hasAppeared = false;
    bool playsAppearAnimation = false;
    bool handlerRan = false;
    std::unique_ptr<SpringAnimation> spring;
    std::optional<bool> wasSelected;
    double selectionBlend = 0;
    std::unique_ptr<QVariantAnimation> selection;
};

struct NodesLayerView::CachedImage {
    NoteNode node;
    double zoom = 0;
    bool selected = false;
    bool handles = false;
    bool missing = false;
    quint64 theme = 0;
    double dpr = 0;
    QImage image;
    quint64 frame = 0;
};

struct NodesLayerView::SizeEntry {
    QString title;
    std::optional<QString> ref;
    QString appearance;
    CanvasNodeKind kind = CanvasNodeKind::note;
    double fontSize = 0;
    double titleGap = 0;
    std::optional<double> glyphSize;
    Rect bounds;
    Size size;

    bool matches(const NoteNode& n) const {
        return kind == n.kind && fontSize == n.fontSize && titleGap == n.titleGap &&
               glyphSize == n.glyphSize && bounds == n.bounds && title == n.title && ref == n.ref &&
               appearance == n.appearanceRawValue;
    }
};

NodesLayerView::NodesLayerView(CanvasState& canvasState, ThemeManager& themeManager,
                               SubcanvasTargetCache* subcanvasTargets, QObject* parent)
    : QObject(parent), canvasState_(canvasState), themeManager_(themeManager),
      subcanvasTargets_(subcanvasTargets) {
    auto redraw = [this] { emit needsDisplay(); };
    connect(&canvasState_.content(), &CanvasContent::nodesChanged, this, redraw);
    connect(&canvasState_.selection(), &CanvasSelection::selectedNodeIDChanged, this, redraw);
    connect(&canvasState_.selection(), &CanvasSelection::selectedNodeIDsChanged, this, redraw);
    connect(&canvasState_.selection(), &CanvasSelection::suppressResizeHandlesChanged, this, redraw);
    connect(&canvasState_.content(), &CanvasContent::nodeIDsWithSuppressedAppearAnimationChanged, this,
            redraw);
    connect(&canvasState_, &CanvasState::currentCanvasPathChanged, this, [this] {
        resetIdentities();
        emit needsDisplay();
    });
    connect(&canvasState_.viewport(), &ViewportState::objectWillChange, this, redraw);
    NodeDragPresentationState& drag = canvasState_.nodeDrag();
    connect(&drag, &NodeDragPresentationState::objectWillChange, this, redraw);
    connect(&themeManager_, &ThemeManager::selectedThemeChanged, this, [this] {
        ++themeGeneration_;
        emit needsDisplay();
    });
    if (subcanvasTargets_)
        connect(subcanvasTargets_, &SubcanvasTargetCache::invalidated, this, [this] {
            images_.clear();
            emit needsDisplay();
        });
}

NodesLayerView::~NodesLayerView() = default;

void NodesLayerView::registerOn(MetalCanvasLayerStack& stack) {
    stack.addPainterLayer([this, &stack](QPainter& painter) { paint(painter, QSizeF(stack.size())); });
    connect(this, &NodesLayerView::needsDisplay, &stack, qOverload<>(&QWidget::update));
}

void NodesLayerView::resetIdentities() {
    items_.clear();
    images_.clear();
}

NodesLayerView::ItemState& NodesLayerView::itemState(const NoteNode& node, ItemKind kind) {
    auto& slot = items_[node.id];
    if (!slot || slot->kind != kind) {
        slot = std::make_shared<ItemState>();
        slot->kind = kind;
    }
    return *slot;
}

void NodesLayerView::runAppearHandler(const QUuid& nodeID, const NoteNode& node, ItemState& state) {
    state.handlerRan = true;
    if (canvasState_.content().consumeSuppressedAppearAnimation(nodeID)) {
        state.hasAppeared = true;
        return;
    }
    const double age = now().secondsSinceReferenceDate - node.createdAt.secondsSinceReferenceDate;
    auto& claimed = canvasState_.nodeIDsThatClaimedAppearAnimation;
    if (age < appearAnimationWindowSeconds && !claimed.contains(nodeID)) {
        claimed.insert(nodeID);
        state.playsAppearAnimation = true;
        const bool fromDrop = node.createdFromFileDrop;
        state.spring = std::make_unique<SpringAnimation>(fromDrop ? 0.4 : 0.35, fromDrop ? 0.5 : 0.6);
        state.spring->setValue(0);
        connect(state.spring.get(), &SpringAnimation::valueChanged, this, [this] { emit needsDisplay(); });
        std::weak_ptr<ItemState> weak = items_.value(nodeID);
        QTimer::singleShot(appearDelayMs, this, [this, weak] {
            const auto item = weak.lock();
            if (!item)
                return;
            item->hasAppeared = true;
            if (item->spring)
                item->spring->animateTo(1);
            emit needsDisplay();
        });
        return;
    }
    state.hasAppeared = true;
}

void NodesLayerView::followSelection(const QUuid& nodeID, bool selected, ItemState& state) {
    if (!state.wasSelected) {
        state.wasSelected = selected;
        state.selectionBlend = selected ? 1 : 0;
        return;
    }
    if (*state.wasSelected == selected)
        return;
    state.wasSelected = selected;
    if (selected)
        Log::print(QStringLiteral("[NodeClickPerf] node render selected=") +
                   UUIDText::upperCase(nodeID).left(8));
    if (!state.selection) {
        state.selection = std::make_unique<QVariantAnimation>();
        state.selection->setDuration(selectionAnimationMs);
        state.selection->setEasingCurve(QEasingCurve::OutCubic);
        std::weak_ptr<ItemState> weak = items_.value(nodeID);
        connect(state.selection.get(), &QVariantAnimation::valueChanged, this,
                [this, weak](const QVariant& v) {
                    if (const auto item = weak.lock())
                        item->selectionBlend = v.toDouble();
                    emit needsDisplay();
                });
    }
    state.selection->stop();
    state.selection->setStartValue(state.selectionBlend);
    state.selection->setEndValue(selected ? 1.0 : 0.0);
    state.selection->start();
}

Size NodesLayerView::displaySize(const NoteNode& node) {
    auto& entry = sizes_[node.id];
    if (entry && entry->matches(node))
        return entry->size;
    entry = std::make_shared<SizeEntry>(SizeEntry{node.title, node.ref, node.appearanceRawValue, node.kind,
                                                  node.fontSize, node.titleGap, node.glyphSize, node.bounds,
                                                  node.displaySizeFittingTitle()});
    return entry->size;
}

bool NodesLayerView::isSubcanvasMissing(const NoteNode& node) {
    if (!subcanvasTargets_ || !node.subcanvasRef)
        return false;
    return subcanvasTargets_->isTargetMissing(node.subcanvasRef);
}

void NodesLayerView::paint(QPainter& painter, const QSizeF& viewSize) {
    ++frame_;
    lastFrame_ = {};
    const ViewportState& viewport = canvasState_.viewport();
    const double z = viewport.zoomScale();
    const double L = viewport.layoutZoomScale();
    const Size P = viewport.panOffset();
    const double k = z / std::max(L, 0.0001);
    const NodeDragPresentationState& drag = canvasState_.nodeDrag();
    const ThemeProtocol& palette = themeManager_.canvasTheme();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool suppressHandles = canvasState_.selection().suppressResizeHandles();

    // The visible world rectangle, grown by the margin.
    const double margin = cullingMarginViewport;
    const double zSafe = std::max(z, 0.0001);
    const QRectF visibleWorld((-margin - P.width) / zSafe, (-margin - P.height) / zSafe,
                              (viewSize.width() + 2 * margin) / zSafe,
                              (viewSize.height() + 2 * margin) / zSafe);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(P.width, P.height);
    painter.scale(k, k);

    for (const NoteNode& stored : canvasState_.content().nodes()) {
        ItemKind kind = ItemKind::staticItem;
        const NoteNode* shown = &stored;
        Point offset;
        if (drag.resizeNodeID() == stored.id) {
            kind = ItemKind::resizing;
            if (drag.resizeWorkingNode())
                shown = &*drag.resizeWorkingNode();
        } else if (drag.isTranslating(stored.id)) {
            kind = ItemKind::dragging;
            offset = drag.worldOffset();
        }
        const Size size = displaySize(*shown);
        const Point centre{shown->position.x + offset.x, shown->position.y + offset.y};
        if (!visibleWorld.intersects(
                QRectF(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height))) {
            ++lastFrame_.culled;
            continue;
        }

        ItemState& state = itemState(stored, kind);
        if (!state.handlerRan)
            runAppearHandler(stored.id, stored, state);
        const bool selected = NodeView::isSelected(stored.id, canvasState_.selection());
        followSelection(stored.id, selected, state);

        const bool suppressed =
            canvasState_.content().nodeIDsWithSuppressedAppearAnimation().contains(stored.id);
        double appear = 0;
        if (state.hasAppeared || suppressed)
            appear = state.spring ? state.spring->value() : 1;
        const double blend = state.selectionBlend;
        NodeView view(*shown, L);
        const double scale = appear * (1 + (view.selectedScale() - 1) * blend);
        if (scale <= 0)
            continue;
        ++lastFrame_.painted;

        const QPointF layerCentre(centre.x * L, centre.y * L);
        const double over = view.overhang();
        const QSizeF frame = view.frameSize();
        const NodeViewContext context{&palette, selected, suppressHandles, isSubcanvasMissing(*shown), blend};

        painter.save();
        painter.translate(layerCentre);
        if (scale != 1)
            painter.scale(scale, scale);
        painter.translate(-frame.width() / 2, -frame.height() / 2);

        const bool settled = blend == 0 || blend == 1;
        const QSize pixels(static_cast<int>(std::ceil((frame.width() + 2 * over) * dpr)),
                           static_cast<int>(std::ceil((frame.height() + 2 * over) * dpr)));
        const bool cacheable = kind != ItemKind::resizing && settled && pixels.width() <= maximumImageSide &&
                               pixels.height() <= maximumImageSide && pixels.width() > 0 &&
                               pixels.height() > 0;
        if (!cacheable) {
            ++lastFrame_.laidOut;
            view.paint(painter, context);
            painter.restore();
            continue;
        }
        auto& cached = images_[stored.id];
        if (!cached || cached->zoom != L || cached->selected != selected ||
            cached->handles != suppressHandles || cached->missing != context.isSubcanvasTargetMissing ||
            cached->theme != themeGeneration_ || cached->dpr != dpr || !(cached->node == *shown)) {
            ++lastFrame_.laidOut;
            cached = std::make_shared<CachedImage>();
            cached->node = *shown;
            cached->zoom = L;
            cached->selected = selected;
            cached->handles = suppressHandles;
            cached->missing = context.isSubcanvasTargetMissing;
            cached->theme = themeGeneration_;
            cached->dpr = dpr;
            cached->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            cached->image.setDevicePixelRatio(dpr);
            cached->image.fill(Qt::transparent);
            QPainter into(&cached->image);
            into.translate(over, over);
            view.paint(into, context);
        }
        cached->frame = frame_;
        painter.drawImage(QPointF(-over, -over), cached->image);
        painter.restore();
    }
    painter.restore();

    // Images not drawn this frame go; their nodes are off screen or gone.
    for (auto it = images_.begin(); it != images_.end();)
        it = (*it)->frame == frame_ ? std::next(it) : images_.erase(it);
    if (sizes_.size() > 2 * static_cast<qsizetype>(canvasState_.content().nodes().size()) + 64)
        sizes_.clear();
}

} // namespace vorn
