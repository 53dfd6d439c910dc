#pragma once

// The colour palettes of the interface. `ThemeProtocol` holds the 31 colour
// roles every view reads; `lightTheme()` and `darkTheme()` fill them from the
// design tokens (some roles are a token at reduced opacity). A plain value:
// views read the current palette from the theme manager on every draw.

#include <QColor>
#include <QString>
#include <array>

namespace vorn {

struct ThemeProtocol {
    QColor canvasColor;
    QColor canvasBgColor;
    QColor gridColor;
    QColor nodeBgColor;
    QColor nodeBorderColor;
    QColor nodeShadowColor;
    QColor markdownEditorColor;
    QColor windowBarColor;
    QColor windowBarTextColor;
    QColor nodeSelectedBgColor;
    QColor nodeSelectedBorderColor;
    QColor nodeSelectedShadowColor;
    QColor selectionStrokeColor;
    QColor selectionFillColor;
    QColor nodeTitleTextColor;
    QColor nodeContentTextColor;
    QColor markdownQuoteBgColor;
    QColor markdownTextColor;
    QColor markdownLinkColor;
    QColor buttonColor;
    QColor tagColor;
    QColor errorTextColor;
    QColor errorSurfaceColor;
    QColor errorBorderColor;
    QColor mutedTextColor;
    QColor successColor;
    QColor brandAccent;
    QColor actionAccent;
    QColor appBackground;
    QColor uiSurface;
    QColor canvasLinkColor;

    friend bool operator==(const ThemeProtocol&, const ThemeProtocol&) = default;
};

ThemeProtocol lightTheme();
ThemeProtocol darkTheme();

// A colour from hex text: non-alphanumeric characters are stripped from both
// ends, then "RRGGBB", "AARRGGBB" or "RGB" is read; anything else (or text
// that does not scan) is opaque black. Never fails.
QColor colorFromHex(const QString& hex);

// `color` with its opacity multiplied by `factor`.
QColor withOpacity(QColor color, double factor);

// The application's nine named palette colours, in their fixed order.
const std::array<QColor, 9>& namedPaletteColors();

} // namespace vorn
