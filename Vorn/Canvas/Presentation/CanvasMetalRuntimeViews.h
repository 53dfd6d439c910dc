#pragma once

// What the canvas runtime needs of the views it is installed into. The layer
// stack and the input view implement these; the runtime keeps them weakly
// (through the QObject each names) and stops calling a view once it is gone.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Ink/InkStroke.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>

class QObject;

namespace vorn {

class CanvasScrollPhysicsHost;

struct CanvasInputRuntimeOutput;

// The layer stack and its stroke layer, as the runtime's ports drive them.
class CanvasRuntimeLayerStack {
public:
    // The object whose lifetime is the stack's.
    virtual QObject* runtimeLayerObject() = 0;
    // The stack follows the viewport (every step, also during a zoom gesture).
    virtual void setViewport(double zoomScale, Point panOffset) = 0;
    // The stroke layer draws these strokes.
    virtual void setStrokes(const SharedInkStrokeList& strokes) = 0;
    // The stroke layer draws these strokes shifted by the offset (world points).
    virtual void setSelectionTranslation(const QSet<QString>& strokeIDs, Point offsetWorld) = 0;
    // The viewport is final: when the stroke layer's geometry was built for
    // another zoom, rebuild its committed and live geometry and redraw.
    virtual void settleInkGeometry() = 0;
    virtual void beginLiveStroke(InkColor color, double width) = 0;
    virtual void appendLiveSample(const StrokeGeometry::Sample& sample) = 0;
    virtual void finishLiveStroke() = 0;

protected:
    ~CanvasRuntimeLayerStack() = default;
};

// The input view that feeds the runtime.
class CanvasRuntimeInputView {
public:
    // The object whose lifetime is the view's.
    virtual QObject* runtimeInputObject() = 0;
    // Where the view sends every output of its input pipeline; empty detaches.
    virtual void setRuntimeOutputHandler(std::function<void(const CanvasInputRuntimeOutput&)> handler) = 0;
    virtual void setUserInteractionEnabled(bool enabled) = 0;
    // Ends the view's own zoom-gesture state without sending a zoom-end event.
    virtual void finishZoomGesture() = 0;
    // The canvas asks to write at the link's open end: handed to the view's
    // gesture coordinator (CanvasGestureCoordinator::writeAtLinkRequested).
    virtual void writeAtLinkRequested(const QUuid& linkID) = 0;
    // The scroll host installed with the view (none: the view pans itself).
    // Panning wheel and trackpad scrolls go to it, so they get its physics.
    virtual void setScrollPhysicsHost(CanvasScrollPhysicsHost* host) { (void)host; }

protected:
    ~CanvasRuntimeInputView() = default;
};

} // namespace vorn
