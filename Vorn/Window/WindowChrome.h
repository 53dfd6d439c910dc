#pragma once

// The window chrome of the one desktop window: the top bar hands it its
// height (so window buttons can sit inside the bar), asks it to drag the
// window and forwards a double click on the bar.
//
// The application makes the built-in `QtWindowChrome` of its main window
// and hands it to the top bar; while the bar has none it skips these calls.
//
// `CatalystChromeState` is the window's full-screen flag, read by the top
// bar; the application makes one for its window. It publishes a change only
// when the value really changes.
//
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <array>

class QAbstractButton;
class QWidget;
class QWindow;

namespace vorn {

class VornWindowChroming {
public:
    virtual ~VornWindowChroming() = default;
    // The custom title bar's height in window points.
    virtual void setBarHeight(double height) = 0;
    // Starts a move of the window by the system, following the pointer.
    virtual void beginWindowDrag() = 0;
    // What a double click on a title bar does: toggles maximise.
    virtual void performTitlebarDoubleClick() = 0;
};

class CatalystChromeState : public QObject {
    Q_OBJECT

public:
    bool isFullScreen() const { return isFullScreen_; }
    // Publishes only a real change.
    void setIsFullScreen(bool value);
    // Reads the flag from a top-level window's own state.
    void update(const QWidget& window);
    // From the first visible top-level window that is not minimised; keeps
    // the value when there is none.
    void updateFromScenes();

signals:
    void isFullScreenChanged(bool value);

private:
    bool isFullScreen_ = false;
};

// The built-in chrome of one top-level window. A frameless window gets the
// close, minimise and zoom buttons of its own, laid out inside the bar: the
// close button's left edge at x = 20, the others at a fixed distance, each
// centred vertically in the bar; hidden in full screen or while no bar
// height is known. A framed window keeps the window manager's decoration
// and gets no buttons. Follows the window's state into `state`. The window
// and the state outlive the chrome.
class QtWindowChrome final : public QObject, public VornWindowChroming {
    Q_OBJECT

public:
    static constexpr int buttonSize = 14;
    static constexpr int buttonSpacing = 8;
    static constexpr int closeButtonX = 20;

    QtWindowChrome(QWidget& window, CatalystChromeState& state);

    void setBarHeight(double height) override;
    void beginWindowDrag() override;
    void performTitlebarDoubleClick() override;

    double barHeight() const { return barHeight_; }
    // close, minimise, zoom; null for a framed window.
    QAbstractButton* windowButton(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isFrameless() const;
    void buildButtons();
    void layoutButtons();

    QPointer<QWidget> window_;
    CatalystChromeState& state_;
    double barHeight_ = 0;
    std::array<QPointer<QAbstractButton>, 3> buttons_{};
};

} // namespace vorn
