#include "Vorn/editor/WritingTextView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QVariant>
#include <cmath>

namespace vorn {

namespace {
constexpr const char* contentScaleProperty = "vornContentScale";
}

WritingTextView::WritingTextView(QWidget* parent) : QTextEdit(parent) {}

void WritingTextView::setRasterizationZoom(double zoom) {
    const bool same = zoom == rasterizationZoom_;
    rasterizationZoom_ = zoom;
    if (!same)
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

double WritingTextView::contentScale() const {
    return contentScaleOf(viewport());
}

double WritingTextView::contentScaleOf(const QWidget* view) {
    const QVariant v = view->property(contentScaleProperty);
    return v.isValid() ? v.toDouble() : view->devicePixelRatioF();
}

void WritingTextView::applyContentScale(double scale, QWidget* view) {
    const double current = contentScaleOf(view);
    if (current != scale || std::isnan(current) || std::isnan(scale)) {
        view->setProperty(contentScaleProperty, scale);
        view->update();
    }
    for (QObject* child : view->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            applyContentScale(scale, w);
}

bool WritingTextView::event(QEvent* event) {
    const bool handled = QTextEdit::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
        event->type() == QEvent::ScreenChangeInternal)
        layoutSubviews();
    return handled;
}

void WritingTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    layoutSubviews();
}

void WritingTextView::layoutSubviews() {
    const double zoom = std::isnan(rasterizationZoom_) ? 1 : rasterizationZoom_;
    applyContentScale(std::max(zoom, 1.0) * devicePixelRatioF(), viewport());
}

QImage WritingTextView::renderedImage() {
    const double scale = contentScale();
    QImage image((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    render(&image);
    return image;
}

} // namespace vorn
