#pragma once

// The sidebar's chrome: the dark palette with its background, text and four
// other colours following the window bar of the user's selected theme, so
// the sidebar matches the window chrome in either scheme while its controls
// keep the dark palette's look and accent. Rebuilt from the selected theme on
// every draw; never stored.
//
//   canvasBgColor       black at 0.22        nodeTitleTextColor  bar text
//   nodeBgColor         white at 0.08        mutedTextColor      bar text at 0.7
//   nodeBorderColor     bar text at 0.18     uiSurface           bar colour
//
// Also the chrome's fonts and the icons of tool buttons. GUI thread only.

#include "Vorn/Theme/Theme.h"

#include <QFont>
#include <QIcon>
#include <QString>

class QMenu;

namespace vorn {

ThemeProtocol makeVaultChromeTheme(const ThemeProtocol& selected);

// The chrome font (body size) and the caption font of secondary lines.
QFont vaultChromeFont();
QFont vaultCaptionFont();

// A context or pull-down menu of the sidebar drawn on the chrome palette
// (surface, text, hover fill, dividers) rather than the platform's colours.
void styleVaultMenu(QMenu& menu, const ThemeProtocol& theme);

// A platform symbol drawn in `color` as an icon of `side` points.
QIcon vaultSymbolIcon(const QString& symbol, const QColor& color, int side = 18);

} // namespace vorn
