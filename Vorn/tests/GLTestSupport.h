#pragma once

// Whether this process can render with OpenGL at all, asked of a bare
// context before any GL widget is made: a QOpenGLWidget whose context
// cannot be created keeps that context for good (a Qt leak), so tests
// without a display skip before they show one.

#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace vorn::testing {

inline bool openGLAvailable() {
    static const bool available = [] {
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.create();
        const bool current = context.makeCurrent(&surface);
        if (current)
            context.doneCurrent();
        return current;
    }();
    return available;
}

} // namespace vorn::testing
