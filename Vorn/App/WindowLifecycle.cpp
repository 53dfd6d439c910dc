#include "Vorn/App/WindowLifecycle.h"

#include "Vorn/App/VornApp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vorn {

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
            window->close();
        }(this, window);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorn
