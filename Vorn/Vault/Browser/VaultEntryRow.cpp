#include "Vorn/Vault/Browser/VaultEntryRow.h"

#include "Vorn/Vault/Browser/VaultBrowserFields.h"
#include "Vorn/Vault/Screens/VaultChromeTheme.h"
#include "Vorn/views/SymbolImage.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vorn::VaultEntryRow {

namespace {

constexpr double disclosureWidth = 24;
constexpr double tileSide = 32;
constexpr double spacing = 4;

QString typeSymbol(FileType type) {
    switch (type) {
    case FileType::canvas:
        return QStringLiteral("square.on.square");
    case FileType::note:
        return QStringLiteral("doc.text");
    case FileType::asset:
        return QStringLiteral("photo");
    case FileType::folder:
        return QStringLiteral("folder");
    case FileType::other:
        break;
    }
    return QStringLiteral("doc");
}

QRectF tileRect(const QRectF& row, double indentation) {
    const double x = row.left() + indentation + disclosureWidth;
    return {x, row.center().y() - tileSide / 2, tileSide, tileSide};
}

} // namespace

QRectF chevronRect(const QRectF& row, double indentation) {
    return {row.left() + indentation, row.top(), disclosureWidth, row.height()};
}

QRectF nameRect(const QRectF& row, double indentation) {
    const QRectF tile = tileRect(row, indentation);
    const double x = tile.right() + spacing * 2;
    return {x, row.top() + 8, std::max(0.0, row.right() - x - 8), row.height() - 16};
}

QImage loadThumbnail(const QUrl& url) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QImage::fromData(file.readAll());
}

QColor iconColor(const VaultEntry& entry, const ThemeProtocol& theme) {
    const FileItem* file = entry.file();
    return file && file->type == FileType::canvas ? theme.brandAccent : theme.mutedTextColor;
}

void paint(QPainter& painter, const QRectF& rect, const VaultEntry& entry, const QString& displayName,
           const VaultEntryRowLook& look, const ThemeProtocol& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const FileItem* file = entry.file();
    if (look.isSelected || look.isDropTarget) {
        QPainterPath background;
        background.addRoundedRect(rect.adjusted(look.indentation, 0, 0, 0), 12, 12);
        painter.fillPath(background, look.isSelected ? theme.tagColor : withOpacity(theme.brandAccent, 0.1));
    }
    if (file && file->isOutOfSync)
        painter.setOpacity(0.7);
    if (entry.isFolder())
        paintSymbol(painter, chevronRect(rect, look.indentation).adjusted(6, 14, -6, -14),
                    look.isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                    theme.mutedTextColor);

    const QRectF tile = tileRect(rect, look.indentation);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 12, 12);
    painter.fillPath(tileShape, theme.uiSurface);
    if (look.thumbnail && !look.thumbnail->isNull()) {
        painter.save();
        painter.setClipPath(tileShape);
        const QSizeF image = look.thumbnail->deviceIndependentSize();
        const double scale = std::max(tile.width() / image.width(), tile.height() / image.height());
        const QSizeF drawn = image * scale;
        painter.drawImage(QRectF(tile.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                          *look.thumbnail);
        painter.restore();
    } else if (look.isLoadingThumbnail) {
        // The platform spinner at 0.8 scale: an open arc on the tile.
        painter.save();
        painter.setPen(QPen(theme.mutedTextColor, 2, Qt::SolidLine, Qt::RoundCap));
        const double side = 20 * 0.8;
        painter.drawArc(QRectF(tile.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), 90 * 16,
                        270 * 16);
        painter.restore();
    } else {
        paintSymbol(painter, tile.adjusted(8, 8, -8, -8), entry.iconName(), iconColor(entry, theme));
    }

    QRectF name = nameRect(rect, look.indentation);
    if (!look.isRenaming) {
        painter.setFont(vaultChromeFont());
        painter.setPen(theme.nodeTitleTextColor);
        const QFontMetricsF metrics(painter.font());
        const double reserve = (look.isOpenInTab ? 9 : 0) + (file && file->isOutOfSync ? 18 : 0);
        const QString shown =
            metrics.elidedText(displayName, Qt::ElideRight, std::max(0.0, name.width() - reserve));
        painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft, shown);
        double x = name.left() + metrics.horizontalAdvance(shown) + spacing;
        if (look.isOpenInTab) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.brandAccent);
            painter.drawEllipse(QRectF(x, name.center().y() - 2.5, 5, 5));
            x += 5 + spacing;
        }
        if (file && file->isOutOfSync)
            paintSymbol(painter, QRectF(x, name.center().y() - 6, 12, 12),
                        QStringLiteral("exclamationmark.triangle.fill"), theme.errorTextColor);
    }
    painter.restore();
}

std::vector<MenuItem> menuItems(const VaultEntry& entry, bool canCreate, FileType creationType) {
    std::vector<MenuItem> items;
    const MenuItem rename{MenuAction::rename, QStringLiteral("Rename"), QStringLiteral("pencil")};
    const MenuItem remove{MenuAction::remove, QStringLiteral("Delete"), QStringLiteral("trash"), true};
    if (const FolderItem* folder = entry.folder()) {
        if (canCreate) {
            items.push_back({MenuAction::create,
                             QStringLiteral("New %1 Here").arg(fileTypeWord(creationType)),
                             typeSymbol(creationType)});
            items.push_back({MenuAction::newFolder, QStringLiteral("New Folder"),
                             QStringLiteral("folder.badge.plus"), false, true});
        }
        items.push_back({MenuAction::showInFiles, QStringLiteral("Show in Files"), QStringLiteral("folder")});
        if (!folder->isKeyFolder) {
            items.push_back(rename);
            items.push_back(remove);
        }
        return items;
    }
    if (entry.file()->type == FileType::canvas)
        items.push_back({MenuAction::openInNewTab, QStringLiteral("Open in New Tab"),
                         QStringLiteral("plus.square.on.square")});
    items.push_back(rename);
    items.push_back(remove);
    return items;
}

QString deleteMessage(const QString& displayName) {
    return QStringLiteral("Are you sure you want to delete \"%1\"? This cannot be undone.").arg(displayName);
}

DragPreviewGeometry dragPreviewGeometry(QSizeF rowSize, std::optional<QPointF> hoverPoint) {
    const double w = rowSize.width(), h = rowSize.height();
    const QPointF point = hoverPoint.value_or(QPointF(w / 2, h / 2));
    const double fx = w > 0 ? std::clamp(point.x() / w, 0.0, 1.0) : 0.5;
    const double fy = h > 0 ? std::clamp(point.y() / h, 0.0, 1.0) : 0.5;
    const double needW = 1 - fx <= 0.0001 ? 2'470'000.0 : std::max(247.0, 247.0 / (1 - fx));
    const double needH = fy <= 0.0001 ? 470'000.0 : std::max(47.0, 47.0 / fy);
    const double height = std::min(needH, 2'000'000.0 / 247.0);
    const double width = std::min(needW, 2'000'000.0 / height);
    const QPointF grab(fx * width, fy * height);
    return {QSizeF(width, height), grab, grab + QPointF(7, -7)};
}

QImage dragPreviewCard(const VaultEntry& entry, const QString& displayName, const ThemeProtocol& theme,
                       double dpr) {
    QFont font = vaultChromeFont();
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    const double iconSide = metrics.height();
    const double textWidth =
        std::min(metrics.horizontalAdvance(displayName), 240.0 - 32 - iconSide - spacing);
    const QSizeF card(32 + iconSide + spacing + textWidth, metrics.height() + 8);
    const double shadow = 12; // room for the blur below the card
    QImage image((QSizeF(card.width() + shadow * 2, card.height() + shadow * 2) * dpr).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(shadow, shadow), card);
    QPainterPath shape;
    shape.addRoundedRect(frame, 18, 18);
    for (int i = 8; i > 0; --i) { // a soft shadow 4 points down
        QPainterPath blur;
        blur.addRoundedRect(frame.translated(0, 4).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0),
                            18 + i / 2.0, 18 + i / 2.0);
        painter.fillPath(blur, withOpacity(theme.nodeShadowColor, 0.1 / 8));
    }
    painter.fillPath(shape, theme.nodeBgColor);
    painter.setPen(QPen(theme.nodeBorderColor, 1));
    painter.drawPath(shape);
    paintSymbol(painter, QRectF(frame.left() + 16, frame.top() + 4, iconSide, iconSide), entry.iconName(),
                theme.nodeTitleTextColor);
    painter.setFont(font);
    painter.setPen(theme.nodeTitleTextColor);
    painter.drawText(
        QRectF(frame.left() + 16 + iconSide + spacing, frame.top() + 4, textWidth, metrics.height()),
        Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(displayName, Qt::ElideRight, textWidth));
    return image;
}

} // namespace vorn::VaultEntryRow
