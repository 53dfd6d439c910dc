// The colour scheme the window draws in: the desktop's preference (settings
// portal, else the palette), the manager's fixed or followed scheme, and the
// canvas palette while canvas content does not match the theme.

#include "Vorn/Platform/SystemColorScheme.h"
#include "Vorn/Theme/ThemeManager.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(SystemColorSchemeTests, ThePortalValueAndThePaletteDecide) {
    const std::vector<std::pair<unsigned, std::optional<ColorScheme>>> portal{
        {0, std::nullopt}, {1, ColorScheme::dark}, {2, ColorScheme::light}, {3, std::nullopt}};
    for (const auto& [value, expected] : portal)
        EXPECT_EQ(SystemColorScheme::fromPortalValue(value), expected) << value;

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(SystemColorScheme::fromPalette(dark), ColorScheme::dark);
    EXPECT_EQ(SystemColorScheme::fromPalette(light), ColorScheme::light);
}

TEST(ThemeManagerSchemeTests, TheSystemSchemeAppliesOnlyWhileFollowedAndTheCanvasCanStayLight) {
    ThemeManager theme;
    EXPECT_TRUE(theme.followsSystemColorScheme());
    EXPECT_EQ(theme.effectiveColorScheme(), ColorScheme::light);
    theme.syncSystemColorScheme(ColorScheme::dark);
    EXPECT_EQ(theme.effectiveColorScheme(), ColorScheme::dark);
    EXPECT_EQ(theme.selectedTheme(), darkTheme());

    // A fixed scheme wins over later system changes until the system is followed again.
    theme.setColorScheme(ColorScheme::light);
    theme.syncSystemColorScheme(ColorScheme::dark);
    EXPECT_EQ(theme.effectiveColorScheme(), ColorScheme::light);
    theme.followSystemColorScheme();
    EXPECT_EQ(theme.effectiveColorScheme(), ColorScheme::dark);

    // Canvas content that does not follow the theme draws light while the app is dark.
    int changes = 0;
    QObject::connect(&theme, &ThemeManager::selectedThemeChanged, [&] { ++changes; });
    EXPECT_EQ(theme.canvasTheme(), darkTheme());
    EXPECT_EQ(theme.canvasColorScheme(), ColorScheme::dark);
    theme.setCanvasContentMatchesTheme(false);
    EXPECT_EQ(theme.canvasTheme(), lightTheme());
    EXPECT_EQ(theme.canvasColorScheme(), ColorScheme::light);
    EXPECT_EQ(theme.selectedTheme(), darkTheme()) << "the window furniture stays dark";
    EXPECT_EQ(changes, 1) << "canvas layers redraw";
    theme.setCanvasContentMatchesTheme(false);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace vorn
