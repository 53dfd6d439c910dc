#include "Vorn/Vault/Browser/VaultChromeTheme.h"

#include "Vorn/settings/ThemeManager.h"
#include "Vorn/views/SymbolImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace vorn {

ThemeProtocol makeVaultChromeTheme(const ThemeProtocol& selected) {
    ThemeProtocol chrome = darkTheme();
    chrome.canvasBgColor = QColor(0, 0, 0, qRound(0.22 * 255));
    chrome.nodeBgColor = QColor(255, 255, 255, qRound(0.08 * 255));
    chrome.nodeBorderColor = withOpacity(selected.windowBarTextColor, 0.18);
    chrome.nodeTitleTextColor = selected.windowBarTextColor;
    chrome.mutedTextColor = withOpacity(selected.windowBarTextColor, 0.7);
    chrome.uiSurface = selected.windowBarColor;
    return chrome;
}

QFont vaultChromeFont() {
    return bodyFont();
}

QFont vaultCaptionFont() {
    return captionFont();
}

QIcon vaultSymbolIcon(const QString& symbol, const QColor& color, int side) {
    QIcon icon;
    for (const double dpr : {1.0, 2.0}) {
        QPixmap pixmap(QSize(side, side) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, QRectF(0, 0, side, side), symbol, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace vorn
