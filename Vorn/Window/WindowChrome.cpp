#include "Vorn/Window/WindowChrome.h"

namespace vorn {

namespace {
VornWindowChroming* installedWindowChrome = nullptr;
} // namespace

VornWindowChroming* sharedWindowChrome() {
    return installedWindowChrome;
}

void setSharedWindowChrome(VornWindowChroming* chrome) {
    installedWindowChrome = chrome;
}

CatalystChromeState& CatalystChromeState::shared() {
    static CatalystChromeState state;
    return state;
}

void CatalystChromeState::setIsFullScreen(bool value) {
    if (value == isFullScreen_)
        return;
    isFullScreen_ = value;
    emit isFullScreenChanged(value);
}

} // namespace vorn
