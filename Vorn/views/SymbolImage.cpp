#include "Vorn/views/SymbolImage.h"

#include "Vorn/views/KitPainting.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>
#include <optional>

#ifndef VORN_SYMBOL_ICON_DIR
#define VORN_SYMBOL_ICON_DIR "/usr/share/bootstrap-icons/svg"
#endif

namespace vorn {

namespace {

const QHash<QString, QString>& symbolIcons() {
    static const QHash<QString, QString> table{
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle-fill")},
        {QStringLiteral("scope"), QStringLiteral("bullseye")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("check-square-fill")},
        {QStringLiteral("square"), QStringLiteral("square")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("exclamation-triangle-fill")},
        // Node badges and handles.
        {QStringLiteral("arrow.up.forward.square.fill"), QStringLiteral("arrow-up-right-square-fill")},
        {QStringLiteral("icloud.and.arrow.down"), QStringLiteral("cloud-arrow-down")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("arrows-angle-expand")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("arrows-angle-contract")},
        {QStringLiteral("macwindow"), QStringLiteral("window")},
        // Table menus.
        {QStringLiteral("tablecells"), QStringLiteral("table")},
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("arrow-bar-up")},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("arrow-bar-down")},
        {QStringLiteral("arrow.left.to.line"), QStringLiteral("arrow-bar-left")},
        {QStringLiteral("arrow.right.to.line"), QStringLiteral("arrow-bar-right")},
        {QStringLiteral("text.justify"), QStringLiteral("justify")},
        {QStringLiteral("text.alignleft"), QStringLiteral("text-left")},
        {QStringLiteral("text.aligncenter"), QStringLiteral("text-center")},
        {QStringLiteral("text.alignright"), QStringLiteral("text-right")},
        // Node appearance glyphs.
        {QStringLiteral("person"), QStringLiteral("person")},
        {QStringLiteral("gamecontroller"), QStringLiteral("controller")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("pc-display")},
        {QStringLiteral("iphone"), QStringLiteral("phone")},
        {QStringLiteral("gearshape.2"), QStringLiteral("gear-wide-connected")},
        {QStringLiteral("gearshape"), QStringLiteral("gear")},
        {QStringLiteral("cylinder"), QStringLiteral("database")},
        {QStringLiteral("server.rack"), QStringLiteral("hdd-rack")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("stack")},
        {QStringLiteral("memorychip"), QStringLiteral("memory")},
        {QStringLiteral("cloud"), QStringLiteral("cloud")},
        {QStringLiteral("externaldrive"), QStringLiteral("device-hdd")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("box-arrow-up-right")},
        {QStringLiteral("puzzlepiece.extension"), QStringLiteral("puzzle")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-lock")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("diagram-3")},
        {QStringLiteral("cursorarrow.click.2"), QStringLiteral("cursor")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info-circle-fill")},
        {QStringLiteral("link.badge.plus"), QStringLiteral("link-45deg")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-counterclockwise")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("pencil.tip.crop.circle.fill"), QStringLiteral("pencil-fill")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("link"), QStringLiteral("link-45deg")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("code-slash")},
        // The Vault sidebar and its screens.
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-fill")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-symlink-fill")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder-x")},
        {QStringLiteral("doc"), QStringLiteral("file-earmark")},
        {QStringLiteral("doc.text"), QStringLiteral("file-earmark-text")},
        {QStringLiteral("doc.questionmark"), QStringLiteral("file-earmark-break")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("file-earmark-plus")},
        {QStringLiteral("minus.circle"), QStringLiteral("dash-circle")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("square.on.square"), QStringLiteral("layers")},
        {QStringLiteral("plus.square.on.square"), QStringLiteral("window-plus")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("pencil-square")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("xmark"), QStringLiteral("x-lg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("filter-circle")},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), QStringLiteral("filter-circle-fill")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("chevron-expand")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("checkmark"), QStringLiteral("check-lg")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("exclamation-triangle")},
        {QStringLiteral("icloud.and.arrow.down"), QStringLiteral("cloud-download")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("exclamation-circle-fill")},
        // Inspectors, pickers and the canvas context menus.
        {QStringLiteral("pencil.line"), QStringLiteral("pencil")},
        {QStringLiteral("minus.circle.fill"), QStringLiteral("dash-circle-fill")},
        {QStringLiteral("text.badge.minus"), QStringLiteral("file-earmark-minus")},
        {QStringLiteral("text.badge.plus"), QStringLiteral("file-earmark-plus")},
        {QStringLiteral("square.on.circle"), QStringLiteral("intersect")},
        {QStringLiteral("arrow.up.forward.square"), QStringLiteral("arrow-up-right-square")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("lock.open"), QStringLiteral("unlock")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("files")},
        {QStringLiteral("diamond"), QStringLiteral("diamond")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrowtriangle.up.circle.fill"), QStringLiteral("arrow-up-circle-fill")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("plus"), QStringLiteral("plus-lg")},
        {QStringLiteral("sidebar.left"), QStringLiteral("layout-sidebar")},
        {QStringLiteral("minus.circle"), QStringLiteral("dash-circle")},
        {QStringLiteral("doc.badge.minus"), QStringLiteral("file-earmark-minus")},
        // The tool palette.
        {QStringLiteral("cursorarrow"), QStringLiteral("cursor")},
        {QStringLiteral("pencil.tip"), QStringLiteral("pen")},
        {QStringLiteral("pencil.tip.crop.circle"), QStringLiteral("vector-pen")},
        {QStringLiteral("highlighter"), QStringLiteral("brush")},
        {QStringLiteral("eraser"), QStringLiteral("eraser")},
        {QStringLiteral("textformat"), QStringLiteral("fonts")},
        {QStringLiteral("app"), QStringLiteral("app")},
    };
    return table;
}

// Outlined shapes the icon set has no good match for (its "capsule" is a
// tilted pill, and it has no wide rectangle, dashed rectangle or lasso):
// drawn here with a stroke of the icon set's weight.
enum class OwnSymbol { capsule, rectangle, dashedRectangle, lasso };

std::optional<OwnSymbol> ownSymbol(const QString& symbolName) {
    if (symbolName == QLatin1String("capsule"))
        return OwnSymbol::capsule;
    if (symbolName == QLatin1String("rectangle"))
        return OwnSymbol::rectangle;
    if (symbolName == QLatin1String("rectangle.dashed"))
        return OwnSymbol::dashedRectangle;
    if (symbolName == QLatin1String("lasso"))
        return OwnSymbol::lasso;
    return std::nullopt;
}

// A loop tilted like a thrown rope, with its end trailing below it.
void paintLassoSymbol(QPainter& painter, const QRectF& rect, const QColor& color) {
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const double line = std::max(1.0, side / 13);
    const QRectF loop(box.left() + line, box.top() + side * 0.12, side - 2 * line, side * 0.56);
    QPainterPath rope;
    rope.addEllipse(loop);
    const QPointF knot(loop.left() + loop.width() * 0.3, loop.bottom() - line * 0.4);
    rope.moveTo(knot);
    rope.cubicTo(knot + QPointF(side * 0.02, side * 0.14), knot + QPointF(-side * 0.16, side * 0.16),
                 QPointF(box.left() + side * 0.12, box.bottom() - line));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rope);
    painter.restore();
}

void paintOwnSymbol(QPainter& painter, const QRectF& rect, OwnSymbol symbol, const QColor& color) {
    if (symbol == OwnSymbol::lasso) {
        paintLassoSymbol(painter, rect, color);
        return;
    }
    const double aspect = symbol == OwnSymbol::capsule ? 2.0 : 1.4;
    const QSizeF size = QSizeF(aspect, 1).scaled(rect.size(), Qt::KeepAspectRatio);
    const double line = std::max(1.0, size.width() / 14);
    const QRectF shape = QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size)
                             .adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const double radius = symbol == OwnSymbol::capsule ? shape.height() / 2 : shape.height() * 0.16;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, line);
    if (symbol == OwnSymbol::dashedRectangle) {
        pen.setDashPattern({2.2, 1.6});
        pen.setCapStyle(Qt::FlatCap);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape, radius, radius);
    painter.restore();
}

void paintFallback(QPainter& painter, const QRectF& rect, const QColor& color) {
    const double side = std::min(rect.width(), rect.height()) * 0.7;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, std::max(1.0, side / 8)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(0, 0, side, side).translated(rect.center() - QPointF(side / 2, side / 2)));
    painter.restore();
}

} // namespace

QString symbolIconPath(const QString& symbolName) {
    auto it = symbolIcons().constFind(symbolName);
    if (it == symbolIcons().constEnd())
        return {};
    return QStringLiteral(VORN_SYMBOL_ICON_DIR "/") + *it + QStringLiteral(".svg");
}

bool hasSymbolIcon(const QString& symbolName) {
    if (ownSymbol(symbolName))
        return true;
    const QString path = symbolIconPath(symbolName);
    return !path.isEmpty() && QFile::exists(path);
}

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    if (auto own = ownSymbol(symbolName)) {
        paintOwnSymbol(painter, rect, *own, color);
        return;
    }
    const QString path = symbolIconPath(symbolName);
    QSvgRenderer renderer;
    if (path.isEmpty() || !QFile::exists(path) || !renderer.load(path) || !renderer.isValid()) {
        paintFallback(painter, rect, color);
        return;
    }
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty())
        natural = QSizeF(16, 16);
    const QSizeF fitted = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);

    // Rendered into an image at device resolution and tinted there, so the
    // icon is sharp on high-density screens and takes exactly `color`.
    const double scale = deviceScale(painter);
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(fitted.width() * scale))),
                       std::max(1, static_cast<int>(std::ceil(fitted.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter icon(&image);
        icon.setRenderHint(QPainter::Antialiasing);
        renderer.render(&icon, QRectF(QPointF(0, 0), QSizeF(pixels)));
        icon.setCompositionMode(QPainter::CompositionMode_SourceIn);
        icon.fillRect(image.rect(), color);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

QIcon symbolIcon(const QString& symbolName, const QColor& color, int side) {
    QIcon icon;
    for (const double dpr : {1.0, 2.0}) {
        QPixmap pixmap(QSize(side, side) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, QRectF(0, 0, side, side), symbolName, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace vorn
