#pragma once

// Decides which palette the interface is drawn in. `selectedTheme()` is the
// dark palette while the effective colour scheme is dark, else the light one;
// `selectedThemeChanged` fires on every change of the scheme, and views read
// the palette again on their next draw.
//
// Qt has no colour-scheme query, so the scheme is the manager's own setting
// (light until set). `shared()` is the process-wide manager, created on first
// use and never destroyed; views take a pointer to it (or to a test's own
// manager) as their environment object. GUI thread only.

#include "Vorn/ColorScheme.h"
#include "Vorn/settings/Theme.h"

#include <QFont>
#include <QObject>

namespace vorn {

class ThemeManager final : public QObject {
    Q_OBJECT

public:
    explicit ThemeManager(QObject* parent = nullptr);

    const ThemeProtocol& selectedTheme() const { return selectedTheme_; }
    ColorScheme effectiveColorScheme() const { return scheme_; }
    // The palette canvas content draws with.
    const ThemeProtocol& canvasTheme() const { return selectedTheme_; }

    void setColorScheme(ColorScheme scheme);

    static ThemeManager& shared();

signals:
    void selectedThemeChanged();

private:
    ColorScheme scheme_ = ColorScheme::light;
    ThemeProtocol selectedTheme_ = lightTheme();
};

// The interface's shared fonts, as pixel sizes of the platform's UI family.
// Title: headline size, semibold. Body: body size, regular. Caption: caption size.
QFont titleFont();
QFont bodyFont();
QFont captionFont();
// The UI family at `pixelSize` and `weight`.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace vorn
