#include "Vorn/Canvas/Layers/ZoomHUDView.h"

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/KitPainting.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace vorn {

ZoomHUDView::ZoomHUDView(ViewportState& viewport, ThemeManager& themeManager, QWidget* parent)
    : QWidget(parent), viewport_(viewport), themeManager_(themeManager) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&viewport, &ViewportState::zoomScaleChanged, this, qOverload<>(&QWidget::update));
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
}

QString ZoomHUDView::text(double zoomScale) {
    return QString::asprintf("%.1fx", zoomScale);
}

QFont ZoomHUDView::labelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

QRectF ZoomHUDView::labelRect(const QString& text, const QSizeF& areaSize) {
    const QFontMetricsF metrics(labelFont());
    const QSizeF size(metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
    return {QPointF(edgeInset, areaSize.height() - edgeInset - size.height()), size};
}

void ZoomHUDView::paint(QPainter& painter, const QSizeF& areaSize) const {
    const QString label = text(viewport_.getZoomScale());
    const QRectF rect = labelRect(label, areaSize);
    const bool dark = themeManager_.effectiveColorScheme() == ColorScheme::dark;
    paintRegularGlass(painter, continuousRoundedRect(rect, 4), dark);
    // The platform's secondary label colour.
    painter.setPen(dark ? QColor(0xEB, 0xEB, 0xF5, 153) : QColor(0x3C, 0x3C, 0x43, 153));
    painter.setFont(labelFont());
    painter.drawText(rect.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, label);
}

void ZoomHUDView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QSizeF(size()));
}

} // namespace vorn
