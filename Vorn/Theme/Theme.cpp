#include "Vorn/Theme/Theme.h"

#include <algorithm>

namespace vorn {

namespace {

struct DesignTokens {
    QColor paperLight = colorFromHex(QStringLiteral("#F5F2EB"));
    QColor paperDark = colorFromHex(QStringLiteral("#161412"));
    QColor surfaceLight = colorFromHex(QStringLiteral("#ECE8DF"));
    QColor surfaceDark = colorFromHex(QStringLiteral("#2B2926"));
    QColor cardLight = colorFromHex(QStringLiteral("#FDFBF7"));
    QColor cardDark = colorFromHex(QStringLiteral("#211E1A"));
    QColor sheetLight = colorFromHex(QStringLiteral("#FAF6EE"));
    QColor sheetDark = colorFromHex(QStringLiteral("#1C1915"));
    QColor chromeLight = colorFromHex(QStringLiteral("#3A2F28"));
    QColor chromeDark = colorFromHex(QStringLiteral("#1C1713"));
    QColor chromeTextLight = colorFromHex(QStringLiteral("#D8CFC2"));
    QColor chromeTextDark = colorFromHex(QStringLiteral("#A89C8E"));
    QColor inkLight = colorFromHex(QStringLiteral("#1F1D1A"));
    QColor inkDark = colorFromHex(QStringLiteral("#F2EEE6"));
    QColor mutedLight = colorFromHex(QStringLiteral("#706D67"));
    QColor mutedDark = colorFromHex(QStringLiteral("#AAA59D"));
    QColor accentLight = colorFromHex(QStringLiteral("#C8452C"));
    QColor accentDark = colorFromHex(QStringLiteral("#E65A42"));
    QColor successLight = colorFromHex(QStringLiteral("#5F7161"));
    QColor successDark = colorFromHex(QStringLiteral("#8FBC8F"));
    QColor errorLight = colorFromHex(QStringLiteral("#7F1D1D"));
    QColor errorDark = colorFromHex(QStringLiteral("#B0463C"));
};

const DesignTokens& tokens() {
    static const DesignTokens shared;
    return shared;
}

} // namespace

QColor colorFromHex(const QString& hex) {
    qsizetype begin = 0;
    qsizetype end = hex.size();
    while (begin < end && !hex[begin].isLetterOrNumber())
        ++begin;
    while (end > begin && !hex[end - 1].isLetterOrNumber())
        --end;
    const QString digits = hex.mid(begin, end - begin);
    bool ok = false;
    quint64 value = digits.toULongLong(&ok, 16);
    if (!ok)
        value = 0;
    auto byte = [&](int shift) { return static_cast<int>((value >> shift) & 0xFF); };
    switch (digits.size()) {
    case 8:
        return QColor(byte(16), byte(8), byte(0), static_cast<int>(std::min<quint64>(value >> 24, 255)));
    case 6:
        return QColor(static_cast<int>(std::min<quint64>(value >> 16, 255)), byte(8), byte(0));
    case 3:
        return QColor(static_cast<int>((value >> 8) & 0xF) * 17, static_cast<int>((value >> 4) & 0xF) * 17,
                      static_cast<int>(value & 0xF) * 17);
    default:
        return QColor(0, 0, 0);
    }
}

QColor withOpacity(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

ThemeProtocol lightTheme() {
    const auto& t = tokens();
    ThemeProtocol p;
    p.canvasColor = Qt::transparent;
    p.canvasBgColor = t.paperLight;
    p.gridColor = withOpacity(t.mutedLight, 0.3);
    p.nodeBgColor = t.cardLight;
    p.nodeBorderColor = withOpacity(t.inkLight, 0.22);
    p.nodeShadowColor = withOpacity(t.inkLight, 0.1);
    p.markdownEditorColor = t.sheetLight;
    p.windowBarColor = t.chromeLight;
    p.windowBarTextColor = t.chromeTextLight;
    p.nodeSelectedBgColor = t.cardLight;
    p.nodeSelectedBorderColor = t.accentLight;
    p.nodeSelectedShadowColor = withOpacity(t.accentLight, 0.3);
    p.selectionStrokeColor = withOpacity(t.accentLight, 0.9);
    p.selectionFillColor = withOpacity(t.accentLight, 0.08);
    p.nodeTitleTextColor = t.inkLight;
    p.nodeContentTextColor = t.inkLight;
    p.markdownQuoteBgColor = withOpacity(t.inkLight, 0.05);
    p.markdownTextColor = t.inkLight;
    p.markdownLinkColor = t.accentLight;
    p.buttonColor = t.accentLight;
    p.tagColor = withOpacity(t.inkLight, 0.07);
    p.errorTextColor = t.errorLight;
    p.errorSurfaceColor = withOpacity(t.errorLight, 0.1);
    p.errorBorderColor = t.errorLight;
    p.mutedTextColor = t.mutedLight;
    p.successColor = t.successLight;
    p.brandAccent = t.accentLight;
    p.actionAccent = t.accentLight;
    p.appBackground = t.paperLight;
    p.uiSurface = t.surfaceLight;
    p.canvasLinkColor = t.inkLight;
    return p;
}

ThemeProtocol darkTheme() {
    const auto& t = tokens();
    ThemeProtocol p;
    p.canvasColor = Qt::transparent;
    p.canvasBgColor = t.paperDark;
    p.gridColor = withOpacity(t.mutedDark, 0.15);
    p.nodeBgColor = t.cardDark;
    p.nodeBorderColor = withOpacity(t.inkDark, 0.2);
    p.nodeShadowColor = withOpacity(QColor(0, 0, 0), 0.4);
    p.markdownEditorColor = t.sheetDark;
    p.windowBarColor = t.chromeDark;
    p.windowBarTextColor = t.chromeTextDark;
    p.nodeSelectedBgColor = t.cardDark;
    p.nodeSelectedBorderColor = t.accentDark;
    p.nodeSelectedShadowColor = withOpacity(t.accentDark, 0.3);
    p.selectionStrokeColor = withOpacity(t.accentDark, 0.9);
    p.selectionFillColor = withOpacity(t.accentDark, 0.08);
    p.nodeTitleTextColor = t.inkDark;
    p.nodeContentTextColor = t.inkDark;
    p.markdownQuoteBgColor = withOpacity(t.inkDark, 0.06);
    p.markdownTextColor = t.inkDark;
    p.markdownLinkColor = t.accentDark;
    p.buttonColor = t.accentDark;
    p.tagColor = withOpacity(t.inkDark, 0.08);
    p.errorTextColor = t.errorDark;
    p.errorSurfaceColor = withOpacity(t.errorDark, 0.2);
    p.errorBorderColor = withOpacity(t.errorDark, 0.65);
    p.mutedTextColor = t.mutedDark;
    p.successColor = t.successDark;
    p.brandAccent = t.accentDark;
    p.actionAccent = t.accentDark;
    p.appBackground = t.paperDark;
    p.uiSurface = t.surfaceDark;
    p.canvasLinkColor = t.inkDark;
    return p;
}

const std::array<QColor, 9>& namedPaletteColors() {
    static const std::array<QColor, 9> colors{
        colorFromHex(QStringLiteral("#1F1D1A")), colorFromHex(QStringLiteral("#F5F2EB")),
        colorFromHex(QStringLiteral("#C8452C")), colorFromHex(QStringLiteral("#E65A42")),
        colorFromHex(QStringLiteral("#5F7161")), colorFromHex(QStringLiteral("#8FBC8F")),
        colorFromHex(QStringLiteral("#3A2F28")), colorFromHex(QStringLiteral("#8E8E93")),
        colorFromHex(QStringLiteral("#F2EEE6"))};
    return colors;
}

} // namespace vorn
