#pragma once

// The window chrome of the one desktop window: the top bar hands it its
// height, asks it to drag the window and forwards a double click on the bar.
// `sharedWindowChrome()` is the installed instance, or null while none is
// installed (callers then skip the call); `setSharedWindowChrome` takes one
// the caller keeps alive (nullptr uninstalls).
//
// `CatalystChromeState` is the window's full-screen flag, read by the top
// bar, the root view and the Vault sidebar column; it publishes real
// changes only. GUI thread only.

#include <QObject>

namespace vorn {

// The window chrome of the one desktop window (bar drag, title-bar double click, bar height).
class VornWindowChroming {
public:
    virtual ~VornWindowChroming() = default;
    virtual void setBarHeight(double height) = 0;
    virtual void beginWindowDrag() = 0;
    virtual void performTitlebarDoubleClick() = 0;
};

// The one instance; null when no window chrome is installed.
VornWindowChroming* sharedWindowChrome();
void setSharedWindowChrome(VornWindowChroming* chrome);

class CatalystChromeState : public QObject {
    Q_OBJECT

public:
    static CatalystChromeState& shared();
    bool isFullScreen() const { return isFullScreen_; }
    void setIsFullScreen(bool value);

signals:
    void isFullScreenChanged(bool value);

private:
    bool isFullScreen_ = false;
};

} // namespace vorn
