#pragma once

// Decides which palette the interface is drawn in. `selectedTheme()` is the
// dark palette while the effective colour scheme is dark, else the light one;
// `selectedThemeChanged` fires on every change of the scheme, and views read
// the palette again on their next draw.
//
// Qt 6.4 has no colour-scheme query: the scheme is the manager's preference,
// either a fixed scheme (setColorScheme) or the system's, which the window
// hands in with syncSystemColorScheme (read from the desktop's settings
// portal, else inferred from the palette; Vorn/Platform/SystemColorScheme.h).
// Until a system scheme is synced, following the system means light.
// `canvasTheme()` is the selected palette while canvas content matches the
// theme (the default), else the light palette. The application makes one
// manager and hands it to the views it draws (a test hands its own); it
// outlives them. GUI thread only.

#include "Vorn/Platform/ColorScheme.h"
#include "Vorn/Theme/Theme.h"

#include <QFont>
#include <QObject>
#include <optional>

namespace vorn {

class ThemeManager final : public QObject {
    Q_OBJECT

public:
    explicit ThemeManager(QObject* parent = nullptr);

    const ThemeProtocol& selectedTheme() const { return selectedTheme_; }
    ColorScheme effectiveColorScheme() const { return scheme_; }
    // The palette canvas content draws with.
    const ThemeProtocol& canvasTheme() const { return canvasContentMatchesTheme_ ? selectedTheme_ : light_; }
    // The scheme canvas content draws in: the effective one while it matches the theme, else light.
    ColorScheme canvasColorScheme() const {
        return canvasContentMatchesTheme_ ? scheme_ : ColorScheme::light;
    }

    // A fixed scheme, whatever the system's.
    void setColorScheme(ColorScheme scheme);
    // Follow the system's scheme again.
    void followSystemColorScheme();
    bool followsSystemColorScheme() const { return followsSystem_; }
    // Records the system's scheme; it becomes the effective one while the
    // manager follows the system.
    void syncSystemColorScheme(ColorScheme scheme);
    std::optional<ColorScheme> systemColorScheme() const { return systemScheme_; }

    bool canvasContentMatchesTheme() const { return canvasContentMatchesTheme_; }
    void setCanvasContentMatchesTheme(bool matches);

signals:
    // Also when canvas content stops or starts matching the theme.
    void selectedThemeChanged();
    void canvasContentMatchesThemeChanged(bool matches);

private:
    void apply(ColorScheme scheme);

    ColorScheme scheme_ = ColorScheme::light;
    ThemeProtocol selectedTheme_ = lightTheme();
    ThemeProtocol light_ = lightTheme();
    bool followsSystem_ = true;
    std::optional<ColorScheme> systemScheme_;
    bool canvasContentMatchesTheme_ = true;
};

// The interface's shared fonts, as pixel sizes of the platform's UI family.
// Title: headline size, semibold. Body: body size, regular. Caption: caption size.
QFont titleFont();
QFont bodyFont();
QFont captionFont();
// The UI family at `pixelSize` and `weight`.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace vorn
