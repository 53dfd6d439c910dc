#include "Vorn/Theme/ThemeManager.h"

#include <QGuiApplication>

namespace vorn {

ThemeManager::ThemeManager(QObject* parent) : QObject(parent) {}

void ThemeManager::apply(ColorScheme scheme) {
    scheme_ = scheme;
    // Assigned even when unchanged, so observers always redraw.
    selectedTheme_ = scheme == ColorScheme::dark ? darkTheme() : lightTheme();
    emit selectedThemeChanged();
}

void ThemeManager::setColorScheme(ColorScheme scheme) {
    followsSystem_ = false;
    apply(scheme);
}

void ThemeManager::followSystemColorScheme() {
    followsSystem_ = true;
    apply(systemScheme_.value_or(ColorScheme::light));
}

void ThemeManager::syncSystemColorScheme(ColorScheme scheme) {
    const bool changed = systemScheme_ != scheme;
    systemScheme_ = scheme;
    if (followsSystem_ && (changed || scheme_ != scheme))
        apply(scheme);
}

void ThemeManager::setCanvasContentMatchesTheme(bool matches) {
    if (canvasContentMatchesTheme_ == matches)
        return;
    canvasContentMatchesTheme_ = matches;
    emit canvasContentMatchesThemeChanged(matches);
    emit selectedThemeChanged();
}

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont titleFont() {
    return systemFont(17, QFont::DemiBold);
}

QFont bodyFont() {
    return systemFont(17);
}

QFont captionFont() {
    return systemFont(12);
}

} // namespace vorn
