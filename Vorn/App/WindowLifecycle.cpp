#include "Vorn/App/WindowLifecycle.h"

#include "Vorn/App/VornApp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <memory>
#include <qcoro/qcorotask.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn {

namespace {

// The signal handler may only write to a descriptor; the GUI thread reads it.
int lifecycleSignalPipe[2] = {-1, -1};

void lifecycleSignalHandler(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(lifecycleSignalPipe[0], &byte, 1);
}

} // namespace

void WindowLifecycle::closeOnTerminationSignals() {
    if (lifecycleSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, lifecycleSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(lifecycleSignalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(lifecycleSignalPipe[1], &byte, 1);
        if (window_)
            window_->close();
        else
            QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = lifecycleSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

WindowLifecycle::WindowLifecycle(QWidget& window, VornApp& app) : window_(&window), app_(app) {
    window.installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (minimised_ || closing_)
            return;
        if (state == Qt::ApplicationActive)
            app_.handleScenePhaseChange(VornApp::ScenePhase::active);
        else if (state == Qt::ApplicationInactive)
            app_.handleScenePhaseChange(VornApp::ScenePhase::inactive);
        else
            app_.handleScenePhaseChange(VornApp::ScenePhase::background);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { saveAndWait(); });
}

void WindowLifecycle::saveAndWait(int timeoutMs) {
    // The save may outlive a timed-out wait: it reaches the loop only while it runs.
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    [](VornApp& app, std::shared_ptr<bool> done, QPointer<QEventLoop> waiting) -> QCoro::Task<> {
        co_await app.saveAndCommit();
        *done = true;
        if (waiting)
            waiting->quit();
    }(app_, done, waiting);
    if (*done)
        return;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WindowLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::WindowStateChange) {
        const bool minimised = window_->isMinimized();
        if (minimised != minimised_) {
            minimised_ = minimised;
            app_.handleScenePhaseChange(minimised ? VornApp::ScenePhase::background
                                                  : VornApp::ScenePhase::active);
        }
    } else if (event->type() == QEvent::Close && !closeSaved_) {
        // The window stays until the save is done, then closes for good.
        event->ignore();
        if (closing_)
            return true;
        closing_ = true;
        QPointer<QWidget> window = window_;
        [](WindowLifecycle* self, QPointer<QWidget> window) -> QCoro::Task<> {
            QPointer<WindowLifecycle> guard(self);
            co_await self->app_.saveAndCommit();
            if (!guard || !window)
                co_return;
            self->closeSaved_ = true;
            // Queued: a save that needed no wait ends inside this close
            // event, where the window ignores a second close.
            QTimer::singleShot(0, window.data(), &QWidget::close);
        }(this, window);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorn
