#include "Vorn/Window/TopBar/TopBarSettingsControls.h"

#include "Vorn/Window/TopBar/TopBarIconButton.h"

#include <QCoreApplication>

namespace vorn {

namespace {
constexpr double settingsControlFrame = 36;
constexpr double settingsControlGlyph = 19;
} // namespace

TopBarIconButton* makeSyncStatusGlyph(std::function<void()> openSettings, QWidget* parent) {
    auto* glyph = new TopBarIconButton(QStringLiteral("cloud"),
                                       QCoreApplication::translate("SyncStatusGlyph", "Sync status"),
                                       settingsControlFrame, settingsControlGlyph, parent);
    QObject::connect(glyph, &TopBarIconButton::clicked, glyph, [openSettings = std::move(openSettings)] {
        if (openSettings)
            openSettings();
    });
    return glyph;
}

TopBarIconButton* makeAppSettingsToolbarButton(std::function<void()> presentSettings, QWidget* parent) {
    auto* button = new TopBarIconButton(QStringLiteral("gearshape"),
                                        QCoreApplication::translate("AppSettingsToolbarButton", "Settings"),
                                        settingsControlFrame, settingsControlGlyph, parent);
    QObject::connect(button, &TopBarIconButton::clicked, button,
                     [presentSettings = std::move(presentSettings)] {
                         if (presentSettings)
                             presentSettings();
                     });
    return button;
}

} // namespace vorn
