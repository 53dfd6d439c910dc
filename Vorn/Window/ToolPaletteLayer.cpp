#include "Vorn/Window/ToolPaletteLayer.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Palette/ToolbarView.h"
#include "Vorn/Window/CanvasCreationActions.h"

#include <QGraphicsOpacityEffect>
#include <QResizeEvent>
#include <cmath>

namespace vorn {

namespace {
constexpr double paletteSlideResponse = 0.3;
constexpr double paletteSlideDamping = 0.7;
} // namespace

ToolPaletteLayer::ToolPaletteLayer(CanvasState& canvasState, DrawingToolState& toolState, ThemeManager& theme,
                                   OnboardingManager& onboarding,
                                   std::unique_ptr<CanvasCreationActions> creation, QWidget* parent)
    : QWidget(parent), canvasState_(canvasState), creation_(std::move(creation)),
      presence_(paletteSlideResponse, paletteSlideDamping) {
    setObjectName(QStringLiteral("ToolPaletteLayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    palette_ = new ToolbarView(toolState, theme, onboarding, canvasState_.currentCanvasPath(),
                               canvasState_.isInstallingLoadedCanvas(), this);
    connect(palette_, &ToolbarView::tapped, this, [this] { creation_->commitCreationFromPalette(); });
    connect(palette_, &ToolbarView::geometryNeedsUpdate, this, &ToolPaletteLayer::relayout);
    connect(&presence_, &SpringAnimation::valueChanged, this, &ToolPaletteLayer::relayout);

    modelSync_.setSingleShot(true);
    modelSync_.setInterval(0);
    connect(&modelSync_, &QTimer::timeout, this, &ToolPaletteLayer::syncFromModel);
    connect(&canvasState_, &CanvasState::objectWillChange, &modelSync_, qOverload<>(&QTimer::start));
    shown_ = canvasState_.hasOpenCanvas();
    presence_.setValue(shown_ ? 1 : 0);
    syncFromModel();
}

ToolPaletteLayer::~ToolPaletteLayer() = default;

void ToolPaletteLayer::syncFromModel() {
    palette_->setCurrentCanvasPath(canvasState_.currentCanvasPath());
    palette_->setIsInstallingLoadedCanvas(canvasState_.isInstallingLoadedCanvas());
    const bool open = canvasState_.hasOpenCanvas();
    if (open != shown_) {
        shown_ = open;
        presence_.animateTo(open ? 1 : 0);
    }
    relayout();
}

void ToolPaletteLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ToolPaletteLayer::relayout() {
    const double leading = leadingInset();
    const double trailing = trailingInset();
    const double areaLeft = leading + sidePadding;
    const double areaWidth = std::max(0.0, width() - leading - trailing - 2 * sidePadding);
    // Beside a docked editor the canvas can be narrower than the bar: the bar
    // wraps rather than slide under the editor or the sidebar.
    palette_->setMaximumBarWidth(static_cast<int>(areaWidth));
    const QSize size = palette_->size();
    const double p = std::clamp(presence_.value(), 0.0, 1.5);
    const double restingTop = height() - bottomPadding - bottomSafeAreaInset - size.height();
    // Out of view, the palette sits just below the bottom edge.
    const double hiddenTop = height();
    const double top = hiddenTop + (restingTop - hiddenTop) * p;
    const int x = static_cast<int>(std::lround(areaLeft + (areaWidth - size.width()) / 2));
    palette_->move(x, static_cast<int>(std::lround(top)));

    const double opacity = std::clamp(p, 0.0, 1.0);
    if (opacity < 0.999) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(palette_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(palette_);
            palette_->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    } else if (palette_->graphicsEffect()) {
        palette_->setGraphicsEffect(nullptr);
    }
    palette_->setVisible(opacity > 0.001);

    // Only the palette takes presses; an empty mask would mean none at all.
    QRegion region =
        palette_->isVisible() && shown_ ? palette_->inputRegion().translated(palette_->pos()) : QRegion();
    region &= rect();
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

} // namespace vorn
