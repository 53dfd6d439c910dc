#pragma once

// Rendering the canvas's painter layers into images: an image at a device
// pixel ratio (2 unless asked otherwise) filled with the canvas theme's
// background, the layer painted over it, pixels read at view points.
// Setting VORN_LAYER_PNG_DIR keeps each rendering as a PNG there for review.

#include "Vorn/Theme/ThemeManager.h"

#include "KitTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <functional>

namespace vorn::testing {

inline constexpr ColorScheme bothSchemes[] = {ColorScheme::light, ColorScheme::dark};

inline QString schemeName(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

inline QImage renderLayer(QSize size, const QColor& background, const std::function<void(QPainter&)>& paint,
                          double dpr = 2) {
    QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
    painter.end();
    return image;
}

inline void keepForReview(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("VORN_LAYER_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace vorn::testing
