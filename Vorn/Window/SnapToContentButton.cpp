#include "Vorn/Window/SnapToContentButton.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Window/WindowLayerStack.h"
#include "Vorn/Window/WindowRootView.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"

#include <QPainter>
#include <QPointer>

namespace vorn {

namespace {

constexpr int snapButtonEdgeInset = 24;

// Lays the button out in its bottom-trailing corner and shows it only while
// a canvas is open; the layer itself lets every press through.
class SnapToContentLayer final : public QWidget {
public:
    SnapToContentLayer(CanvasState& canvasState, SnapToContentButton* button)
        : canvasState_(canvasState), button_(button) {
        setAttribute(Qt::WA_NoSystemBackground);
        button_->setParent(this);
        // The change signal comes before the change: look once it is made.
        connect(&canvasState, &CanvasState::objectWillChange, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { refresh(); }, Qt::QueuedConnection);
        });
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void refresh() {
        button_->setVisible(canvasState_.hasOpenCanvas());
        place();
    }
    void place() {
        const QSize size = button_->sizeHint();
        const int margin = SnapToContentButton::shadowMargin;
        button_->setGeometry(width() - snapButtonEdgeInset - SnapToContentButton::tileSize - margin,
                             height() - snapButtonEdgeInset - SnapToContentButton::tileSize - margin,
                             size.width(), size.height());
        // Presses outside the button reach the layers below.
        setMask(button_->isVisible() ? QRegion(button_->geometry()) : QRegion(-1, -1, 1, 1));
    }

    CanvasState& canvasState_;
    SnapToContentButton* button_;
};

} // namespace

SnapToContentButton::SnapToContentButton(CanvasState& canvasState, ThemeManager& themeManager,
                                         QWidget* parent)
    : QAbstractButton(parent), themeManager_(themeManager) {
    setAccessibleName(tr("Snap to content"));
    setToolTip(tr("Snap to content"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QPointer<CanvasState> state(&canvasState);
    connect(this, &QAbstractButton::clicked, this, [state] {
        if (state)
            state->snapToMainContentArea();
    });
    connect(&themeManager_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

QSize SnapToContentButton::sizeHint() const {
    return {tileSize + 2 * shadowMargin, tileSize + 2 * shadowMargin};
}

QRectF SnapToContentButton::tileRect() const {
    return QRectF(shadowMargin, shadowMargin, tileSize, tileSize);
}

bool SnapToContentButton::hitButton(const QPoint& position) const {
    return continuousRoundedRect(tileRect(), cornerRadius).contains(QPointF(position));
}

void SnapToContentButton::paintEvent(QPaintEvent*) {
    const ThemeProtocol& palette = themeManager_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath tile = continuousRoundedRect(tileRect(), cornerRadius);
    paintShadow(painter, tile, QColor(0, 0, 0, int(0.18 * 255)), 7, 0, 3);
    // The glass panel: the surface colour, nearly opaque, with a hairline edge.
    QColor glass = palette.uiSurface;
    glass.setAlphaF(isDown() ? 0.98 : 0.88);
    painter.fillPath(tile, glass);
    strokeInside(painter, tileRect(), cornerRadius, withOpacity(palette.nodeBorderColor, 0.5), 1);
    const double icon = 22;
    paintSymbol(painter, QRectF(tileRect().center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                QStringLiteral("scope"), palette.brandAccent);
}

SnapToContentButton* installSnapToContentButton(WindowRootView& root, ThemeManager& themeManager) {
    auto* button = new SnapToContentButton(root.canvasState(), themeManager);
    auto* layer = new SnapToContentLayer(root.canvasState(), button);
    root.addLayer(layer, WindowZ::toolPalette);
    return button;
}

} // namespace vorn
