#pragma once

// A canvas input view in a host widget, driven by Qt events built here and
// sent into the real widget, over a real gesture coordinator. Records the
// view's outputs, the coordinator's reduced events (the input log's
// transition lines) and the input log's free-form lines.

#include "Vorn/Canvas/CanvasInputView.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Input/CanvasGestureCoordinator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorn::testing {

class CanvasInputViewFixture : public ::testing::Test {
protected:
    CanvasInputViewFixture()
        : capture_([this](const Log::Line& line) {
              if (line.subsystem != "com.vorn.canvas.input")
                  return;
              if (line.category == "transition")
                  events.push_back(line.message.substr(0, line.message.find(" | ")));
              else if (line.category == "hold")
                  holds.push_back(line.message);
          }) {
        Log::setDebugEnabled(true);
        host.resize(800, 600);
        coordinator = std::make_shared<CanvasGestureCoordinator>([this] { return context; });
        view = new CanvasInputView(coordinator, &host);
        view->setGeometry(0, 0, 800, 600);
        view->outputHandler = [this](const CanvasInputRuntimeOutput& o) { outputs.push_back(o); };
    }
    ~CanvasInputViewFixture() override { Log::setDebugEnabled(false); }

    // The canvas shows world points at twice their size, shifted by (100, 50).
    void useZoomedViewport() {
        view->provideZoomScale = [] { return 2.0; };
        view->contentPointToWorld = [](Point p) { return Point{(p.x - 100) / 2, (p.y - 50) / 2}; };
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, modifiers);
        QCoreApplication::sendEvent(view, &e);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) {
        mouse(QEvent::MouseButtonPress, at, button, button, modifiers);
    }
    void doubleClickPress(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonDblClick, at, button, button);
    }
    void drag(QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
        mouse(QEvent::MouseMove, at, Qt::NoButton, buttons);
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) {
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    }
    void hover(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }

    void tablet(QEvent::Type type, QPointF at, double pressure, quint64 timestamp,
                Qt::MouseButton button = Qt::LeftButton, float xTilt = 0, float yTilt = 0,
                const QPointingDevice* device = nullptr) {
        const Qt::MouseButtons buttons =
            type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QTabletEvent e(type, device ? device : &pen, at, view->mapToGlobal(at), pressure, xTilt, yTilt, 0, 0,
                       0, Qt::NoModifier, button, buttons);
        e.setTimestamp(timestamp);
        QCoreApplication::sendEvent(view, &e);
    }

    void wheel(QPointF at, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               QPoint pixelDelta = {}) {
        QWheelEvent e(at, view->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &e);
    }

    template <class T>
    std::vector<T> presented() const {
        std::vector<T> found;
        for (const auto& o : outputs)
            if (auto p = o.as<CanvasInputPresentationEvent>())
                if (auto t = p->as<T>())
                    found.push_back(*t);
        return found;
    }
    template <class T>
    std::vector<T> effects() const {
        std::vector<T> found;
        for (const auto& o : outputs)
            if (auto e = o.as<CanvasInputEffect>())
                if (auto t = std::get_if<T>(&e->value))
                    found.push_back(*t);
        return found;
    }
    // Case names of the presentation events, in order.
    std::vector<std::string> presentationNames() const;
    int count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    void clear() {
        outputs.clear();
        events.clear();
        holds.clear();
    }

    ScopedLogCapture capture_;
    QPointingDevice pen{"test pen",
                        9001,
                        QInputDevice::DeviceType::Stylus,
                        QPointingDevice::PointerType::Pen,
                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                            QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
                        1,
                        3};
    QPointingDevice eraser{"test pen eraser",
                           9002,
                           QInputDevice::DeviceType::Stylus,
                           QPointingDevice::PointerType::Eraser,
                           QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                           1,
                           3};
    CanvasInputContext context;
    QWidget host;
    std::shared_ptr<CanvasGestureCoordinator> coordinator;
    CanvasInputView* view = nullptr;
    std::vector<CanvasInputRuntimeOutput> outputs;
    std::vector<std::string> events;
    std::vector<std::string> holds;
};

inline std::vector<std::string> CanvasInputViewFixture::presentationNames() const {
    static const char* names[] = {"pencilBegan",       "pencilMoved", "viewportPan",     "viewportZoom",
                                  "viewportTransform", "dragBegan",   "dragChanged",     "dragEnded",
                                  "dragCancelled",     "resizeBegan", "resizeChanged",   "resizeEnded",
                                  "resizeCancelled",   "pencilEnded", "pencilCancelled", "viewportZoomBegan",
                                  "viewportZoomEnded"};
    std::vector<std::string> found;
    for (const auto& o : outputs)
        if (auto p = o.as<CanvasInputPresentationEvent>())
            found.emplace_back(names[p->value.index()]);
    return found;
}

} // namespace vorn::testing
