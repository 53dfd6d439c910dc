#pragma once

// Rendering helpers for the canvas layer tests: an image of the view at a
// device pixel ratio, pixel reads in view points, colour closeness, and a
// place to leave the rendered PNGs for a look.

#include "Vorn/Theme/Theme.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <cmath>
#include <functional>

namespace vorn::testing::layers {

// An image of `viewSize` view points at `dpr`, filled with `background`,
// handed to `paint` with the view size.
inline QImage renderView(const QSizeF& viewSize, const QColor& background,
                         const std::function<void(QPainter&, const QSizeF&)>& paint, double dpr = 2) {
    QImage image(QSize(static_cast<int>(viewSize.width() * dpr), static_cast<int>(viewSize.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    QPainter painter(&image);
    paint(painter, viewSize);
    return image;
}

// The pixel under the view point (x, y).
inline QColor pixelAt(const QImage& image, double x, double y) {
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(std::floor(x * dpr)), static_cast<int>(std::floor(y * dpr)));
}

// Per-channel distance at most `tolerance` (0 to 255), alpha included.
inline bool isClose(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// `over` composited on an opaque `under`.
inline QColor blended(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(over.redF() * a + under.redF() * (1 - a)),
                            static_cast<float>(over.greenF() * a + under.greenF() * (1 - a)),
                            static_cast<float>(over.blueF() * a + under.blueF() * (1 - a)), 1);
}

// Rendered images go to $TMPDIR/vorn-layer-renders for inspection.
inline void keepRender(const QImage& image, const QString& name) {
    const QString dir = QDir::temp().filePath(QStringLiteral("vorn-layer-renders"));
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace vorn::testing::layers
