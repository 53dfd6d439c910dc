#include "Vorn/editor/EditorModeManager.h"

#include <QSettings>

namespace vorn {

EditorModeManager::EditorModeManager(QSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    const QVariant stored = settings_.value(userDefaultsKey);
    currentMode_ = stored.typeId() == QMetaType::QString && stored.toString() == u"source"
                       ? EditorMode::source
                       : EditorMode::writer;
}

void EditorModeManager::setCurrentMode(EditorMode mode) {
    currentMode_ = mode;
    emit currentModeChanged(mode);
    saveCurrentMode();
}

void EditorModeManager::toggleMode() {
    setCurrentMode(currentMode_ == EditorMode::writer ? EditorMode::source : EditorMode::writer);
}

void EditorModeManager::saveCurrentMode() {
    settings_.setValue(userDefaultsKey, currentMode_ == EditorMode::source ? u"source"_qs : u"writer"_qs);
}

} // namespace vorn
