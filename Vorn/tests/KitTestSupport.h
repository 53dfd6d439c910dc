#pragma once

// Rendering the shared UI kit's widgets into images and reading their pixels.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace vorn::testing {

// The widget (and its children) drawn at `dpr` over an opaque background.
inline QImage renderWidget(QWidget& widget, double dpr = 1.0, QColor background = Qt::white) {
    widget.ensurePolished();
    QImage image((QSizeF(widget.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Colour of the pixel at a logical point of an image drawn at its device pixel ratio.
inline QColor pixelAt(const QImage& image, QPointF logical) {
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(logical.x() * dpr), static_cast<int>(logical.y() * dpr));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many device pixels inside a logical rectangle are near `color`.
inline int countNear(const QImage& image, QRectF logical, const QColor& color, int tolerance = 24) {
    const double dpr = image.devicePixelRatio();
    const QRect pixels = QRectF(logical.topLeft() * dpr, logical.size() * dpr).toRect() & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    return count;
}

// `color` drawn at its alpha over an opaque background.
inline QColor over(const QColor& color, const QColor& background) {
    const double a = color.alphaF();
    return QColor::fromRgbF(static_cast<float>(color.redF() * a + background.redF() * (1 - a)),
                            static_cast<float>(color.greenF() * a + background.greenF() * (1 - a)),
                            static_cast<float>(color.blueF() * a + background.blueF() * (1 - a)));
}

inline bool savePng(const QImage& image, const QString& path) {
    return image.save(path);
}

} // namespace vorn::testing
