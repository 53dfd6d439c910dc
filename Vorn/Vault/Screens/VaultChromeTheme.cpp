#include "Vorn/Vault/Screens/VaultChromeTheme.h"

#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/views/SymbolImage.h"

#include <QGuiApplication>
#include <QMenu>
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

void styleVaultMenu(QMenu& menu, const ThemeProtocol& theme) {
    const auto hex = [](const QColor& color) { return color.name(QColor::HexArgb); };
    menu.setFont(vaultChromeFont());
    menu.setStyleSheet(
        QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                       "QMenu::item { padding: 6px 16px 6px 8px; border-radius: 6px; }"
                       "QMenu::item:selected { background: %4; }"
                       "QMenu::item:disabled { color: %5; }"
                       "QMenu::icon { padding-left: 8px; }"
                       "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
            .arg(hex(theme.uiSurface), hex(theme.nodeTitleTextColor), hex(theme.nodeBorderColor),
                 hex(theme.nodeBgColor), hex(theme.mutedTextColor)));
}

QIcon vaultSymbolIcon(const QString& symbol, const QColor& color, int side) {
    return symbolIcon(symbol, color, side);
}

} // namespace vorn
