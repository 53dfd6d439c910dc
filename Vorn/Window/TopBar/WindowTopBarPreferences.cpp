#include "Vorn/Window/TopBar/WindowTopBarPreferences.h"

#include "Vorn/Platform/AppSupportRoot.h"

#include <QSettings>

namespace vorn {

WindowTopBarPreferences::WindowTopBarPreferences(QSettings& defaults, const QString& deviceKey,
                                                 QObject* parent)
    : QObject(parent), defaults_(defaults), key_(keyPrefix + deviceKey) {
    isCompact_ = defaults_.value(key_, false).toBool();
}

WindowTopBarPreferences& WindowTopBarPreferences::shared() {
    static WindowTopBarPreferences preferences(AppSupportRoot::defaults(), QStringLiteral("mac"));
    return preferences;
}

void WindowTopBarPreferences::setIsCompact(bool compact) {
    isCompact_ = compact;
    emit isCompactChanged(compact);
    defaults_.setValue(key_, compact);
}

} // namespace vorn
