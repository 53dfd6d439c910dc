#pragma once

// The widget that carries the live canvas inside the window. It stacks, to
// fill itself and bottom to top, the GL layer stack (world, dot grid, ink and
// the painter layers), the scroll-physics host (pan and zoom from scrolling
// and pinching) and the canvas input view, which receives all input; it also
// takes drops through the canvas drop target.
//
// On its own the host reports its size to the canvas's ViewportState and
// keeps the world point at the centre fixed when that size changes, applies
// a pending viewport restore as soon as it has a size, leaves presses on the
// handwriting controls to them, and animates pans with a follower that
// stops as soon as anything else moves the viewport.
//
// The viewport it reads and writes is always the canvas state's runtime
// (CanvasMetalRuntime), whose changes the canvas coordinator copies into the
// ViewportState. The host owns its three children, the drop target and the
// scroll animator; it holds the canvas state weakly and does nothing once
// that is gone. GUI thread only.

#include "Vorn/Canvas/CanvasDropTarget.h"
#include "Vorn/Canvas/Presentation/PresentationFollowState.h"
#include "VornCore/Base/Geometry.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class CanvasGestureCoordinator;
class CanvasInputView;
class CanvasScrollPhysicsHost;
class CanvasState;
class MetalCanvasLayerStack;
class PostHogAnalyticsService;

class CanvasHostView final : public QWidget {
    Q_OBJECT

public:
    // The animator's steps per second.
    static constexpr double scrollAnimatorStepsPerSecond = 50;

    // `analytics` counts the nodes dropped files make; it outlives the view.
    CanvasHostView(std::shared_ptr<CanvasGestureCoordinator> gestureCoordinator,
                   PostHogAnalyticsService& analytics, QWidget* parent = nullptr);
    ~CanvasHostView() override;

    MetalCanvasLayerStack& layerStack() const { return *layerStack_; }
    CanvasScrollPhysicsHost& physicsHost() const { return *physicsHost_; }
    CanvasInputView& interactionView() const { return *interactionView_; }
    CanvasDropTarget& dropTarget() { return dropTarget_; }
    PresentationFollowState& scrollAnimator() { return scrollAnimator_; }

    QPointer<CanvasState> canvasState;

    // The rectangles (window coordinates) of the handwriting controls that
    // lie over the canvas; presses inside them are left to those controls.
    // None until the writing layer provides them.
    std::function<std::vector<Rect>()> writingControlRects = [] { return std::vector<Rect>{}; };
    // Whether a press at this window point goes to the canvas.
    bool takesPress(Point windowPoint) const;

    Size viewportSize() const { return viewportSize_; }
    // Reports a changed, non-empty size (see the header comment).
    void syncViewportSize();
    // Animates the pan to `target`; the zoom jumps to `zoomScale` at once.
    void animatePan(Size target, double zoomScale);
    void stopScrollAnimator() { scrollAnimator_.stopTicking(); }
    // One published step of the animator.
    void applyAnimatedPan(Point displayed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct WrittenViewport {
        double zoomScale = 1;
        Point panOffset;
    };

    MetalCanvasLayerStack* layerStack_ = nullptr;
    CanvasScrollPhysicsHost* physicsHost_ = nullptr;
    CanvasInputView* interactionView_ = nullptr;
    CanvasDropTarget dropTarget_;
    Size viewportSize_;
    PresentationFollowState scrollAnimator_{scrollAnimatorStepsPerSecond};
    QMetaObject::Connection scrollAnimatorSubscription_;
    double scrollAnimatorZoomScale_ = 1;
    std::optional<WrittenViewport> scrollAnimatorLastWritten_;
};

} // namespace vorn
