#include "Vorn/Window/TopBar/SettingsPresentation.h"

namespace vorn {

void SettingsPresentation::setIsPresented(bool value) {
    if (value == isPresented_)
        return;
    isPresented_ = value;
    emit isPresentedChanged(value);
}

} // namespace vorn
