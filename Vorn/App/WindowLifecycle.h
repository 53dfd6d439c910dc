#pragma once

// The phases of the one window as the application entry sees them, and the
// saves that must not be lost on the way out:
//   the application gains focus      -> active
//   it loses focus                   -> inactive
//   the window is minimised          -> background (save and commit, not awaited)
//   the window comes back            -> active
//   the window is closed             -> save and commit, waited for, then it closes
//   the application is about to quit -> save and commit, waited for
//   SIGTERM, SIGINT, SIGHUP          -> the window is closed as by the user
// So quitting while a save still waits for its debounce loses nothing.
//
// The window and the application object outlive this object. GUI thread only.

#include <QObject>
#include <QPointer>

class QWidget;

namespace vorn {

class VornApp;

class WindowLifecycle final : public QObject {
    Q_OBJECT

public:
    // The longest wait for the last save when the application quits.
    static constexpr int quitSaveTimeoutMs = 15000;

    WindowLifecycle(QWidget& window, VornApp& app);

    // Saves and commits, running the event loop until done or timed out.
    void saveAndWait(int timeoutMs = quitSaveTimeoutMs);
    bool isClosing() const { return closing_; }
    // Turns the termination signals into a close of the window (at most one
    // object per process listens).
    void closeOnTerminationSignals();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    VornApp& app_;
    bool closing_ = false;
    bool closeSaved_ = false;
    bool minimised_ = false;
};

} // namespace vorn
