#pragma once

// The input runtime of one canvas view: owns the current input state, turns
// each input call into one event, reduces it against a fresh context, logs the
// transition and reports through callbacks, in this order: creation kind (on
// change), overlay (on change), each effect in list order, then the modifier
// arm/disarm notification. The new state is stored before any callback runs,
// so a callback may send further events (they reduce against the stored
// state). Main thread only; not safe for concurrent use. Draws nothing and
// holds no view.

#include "VornCore/Canvas/Input/CanvasInputContext.h"
#include "VornCore/Canvas/Input/CanvasInputEffect.h"
#include "VornCore/Canvas/Input/CanvasInputEvent.h"
#include "VornCore/Canvas/Input/CanvasInputOverlay.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"

#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vorn {

class CanvasGestureCoordinator final {
public:
    using ContextProvider = std::function<CanvasInputContext()>;

    explicit CanvasGestureCoordinator(ContextProvider contextProvider);
    explicit CanvasGestureCoordinator(const CanvasInputContext& context);

    const CanvasInputState& state() const { return state_; }

    bool isSpaceHeld = false;
    // While set, events see this tool instead of the context's (the pen's
    // eraser end erases whichever tool is chosen).
    std::optional<DrawingTool> activeToolOverride;
    std::function<void(const CanvasInputEffect&)> effectHandler;
    std::function<void(std::optional<RectangleCreationKind>)> onCreationKindChanged;
    std::function<void(Point)> onModifierArmed;
    std::function<void()> onModifierDisarmed;
    std::function<void(const CanvasInputOverlay&)> onOverlayChanged;

    // The context the next event would get (space bar from either side).
    CanvasInputContext context() const;
    CanvasInputOverlay overlay() const;
    // The lasso being drawn (pencil lasso of the modifier or lasso tool), else empty.
    std::vector<Point> lassoPath() const;

    void pencilBegan(Point at, float pressure, bool isInsideSelectionBag,
                     const CanvasInputHitTarget& hitTarget);
    void pencilMoved(Point to, float pressure);
    void pencilCircleHoldDetected(const ArmedCircle& circle);
    void pencilCircleHoldReleased();
    void pencilLineCandidateChanged(const std::optional<ArmedLine>& line);
    void pencilEnded(const GestureResult& gesture);
    void pencilCancelled();
    void fingerBegan(Point at, const CanvasInputHitTarget& hitTarget, int count);
    void fingerDragThresholdCrossed(Point at, int count);
    void resizeDragThresholdCrossed(const CanvasInputResizeTarget& target);
    void fingerMoved(Point at, int count);
    void fingerEnded(Point at, const CanvasInputHitTarget& hitTarget, bool exceedsTapThreshold);
    void fingerCancelled();
    void fingerDoubleTapped(const CanvasInputHitTarget& hitTarget);
    void holdTimerFired(Point at, double zoomScale);
    void pinchBegan();
    void pinchEnded();
    void pointerBegan(Point at, const CanvasInputHitTarget& hitTarget);
    void pointerDragThresholdCrossed(Point at);
    void pointerMoved(Point to);
    void pointerEnded(Point at, const CanvasInputHitTarget& hitTarget, bool exceedsTapThreshold);
    void pointerDoubleClicked(const CanvasInputHitTarget& hitTarget);
    void secondaryTapped(const CanvasInputHitTarget& hitTarget, Point at);
    void contextMenuRequested(const CanvasInputHitTarget& hitTarget, Point at);
    void middlePointerBegan(Point at);
    void middlePointerEnded();
    // During rectangle creation the creation is cancelled first.
    void keyDown(MarqueeKeyAction action);
    void dropSessionEntered(Point at);
    void dropSessionMoved(Point to);
    void dropSessionEnded(const QUrl& fileURL, Point at);
    void dropSessionCancelled();
    void writeAtLinkRequested(const QUuid& linkID);
    void gestureCancelled();
    void gestureCommitCompleted();

private:
    void send(const CanvasInputEvent& event);
    void handle(const CanvasInputEvent& event);

    CanvasInputState state_ = CanvasInputState::idle();
    ContextProvider contextProvider_;
};

} // namespace vorn
