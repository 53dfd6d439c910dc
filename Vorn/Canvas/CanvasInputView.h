#pragma once

// The transparent widget that lies over a canvas's GL surface (its sibling in
// the canvas host) and receives all of the canvas's input: the pen
// (QTabletEvent), touch (QTouchEvent), the mouse (QMouseEvent; mouse events
// Qt synthesises from pen or touch are dropped), the wheel and trackpad
// (QWheelEvent, QNativeGestureEvent), hover and keys. It decides nothing
// itself: every contact becomes calls on the gesture coordinator (the input
// machine's driver) and, without waiting for the reducer, live presentation
// events for the owner (ink samples, viewport pan and zoom, drag and resize
// updates). Effects the coordinator reports leave through the same
// `outputHandler`.
//
// Coordinates: a viewport point is in the coordinate space of the view's
// parent (the canvas host); the owner's frame lists are in that space too.
// World points come only from `contentPointToWorld`.
//
// Recognisers (pointer/finger drag, two-finger pan and pinch, trackpad pinch,
// wheel, long press 0.35 s, hover preview 0.4 s, wheel-zoom end 0.15 s, the
// circle hold 0.35 s) are small state machines of this class, driven by the
// events above and by single-shot timers the view owns, so no delayed work
// outlives it.
//
// The pen's eraser end draws with the eraser tool; the pen's barrel button
// plays the part of the pencil's side double tap (`onPencilSideDoubleTap`).
// The middle mouse button is delivered by Qt like the others and pans the
// canvas directly.
//
// Lifetime: the view holds the coordinator strongly and installs itself as its
// effect handler (cleared again when the view goes). The owner sets the
// closures and keeps the frame lists current; every closure is called
// synchronously on the GUI thread. GUI thread only.

#include "Vorn/Canvas/Presentation/CanvasMetalRuntimeViews.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Input/CanvasGestureCoordinator.h"
#include "VornCore/Canvas/Input/CanvasInputGeometry.h"
#include "VornCore/Canvas/Input/CanvasInputPolicy.h"
#include "VornCore/Canvas/Input/CanvasInputRuntimeOutput.h"
#include "VornCore/Canvas/Input/KeyboardUsage.h"
#include "VornCore/Canvas/Input/PencilCircleHoldDetector.h"
#include "VornCore/Canvas/Input/StraightLineGestureHandler.h"
#include "VornCore/Canvas/Input/VornCircleGestureHandler.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMouseEvent;
class QNativeGestureEvent;
class QTabletEvent;
class QTouchEvent;

namespace vorn {

// Runs `resolve` inside the input log's hit-test interval and answers its result.
CanvasInputHitTarget measuredHitTarget(Point at, const std::function<CanvasInputHitTarget(Point)>& resolve);

// A node drawn as a symbol with a title: its three parts resize separately.
struct SymbolNodeResizeFrame {
    QUuid id;
    Rect block;
    Rect icon;
    Rect title;
};

class CanvasInputView final : public QWidget,
                              public CanvasRuntimeInputView,
                              private StraightLineGestureDelegate {
    Q_OBJECT

public:
    explicit CanvasInputView(std::shared_ptr<CanvasGestureCoordinator> coordinator,
                             QWidget* parent = nullptr);
    ~CanvasInputView() override;

    CanvasGestureCoordinator& coordinator() const { return *coordinator_; }
    const std::shared_ptr<CanvasGestureCoordinator>& sharedCoordinator() const { return coordinator_; }

    // --- Owner contract (set by the canvas host; `outputHandler` by the runtime).
    std::function<CanvasInputHitTarget(Point viewport)> measuredResolveHitTarget;
    std::function<Point(Point viewport)> contentPointToWorld;
    std::function<Rect(Rect viewport)> contentRectToWorld; // not called by the view itself
    std::function<double()> provideZoomScale;
    std::function<bool()> provideIsFlowBActive;
    std::function<void(const CanvasInputRuntimeOutput&)> outputHandler;
    std::function<void(const CanvasKeyCommand&)> onKeyCommand;
    std::function<bool(const QUuid& nodeID)> onCommandClickNode; // true: handled
    std::function<void()> onPencilSideDoubleTap;
    std::function<void(std::optional<QUuid> nodeID, std::optional<Point> viewport)> onNodeHoverChanged;
    // Whether a world point lies inside the current lasso selection.
    std::function<bool(Point world)> isInsideSelectionBag;

    // --- Geometry the owner keeps current (viewport points).
    std::vector<CanvasInputGeometry::FrameEntry> nodeFrames; // drawing order, last is topmost
    std::vector<SymbolNodeResizeFrame> symbolNodeResizeFrames;
    QSet<QUuid> selectedNodeIDsForResize;
    std::vector<CanvasInputGeometry::FrameEntry> diagramPrimitiveFrames;
    std::optional<QUuid> selectedDiagramPrimitiveIDForResize;
    std::vector<CanvasInputGeometry::FrameEntry> writingFrames;
    std::optional<QUuid> selectedWritingIDForResize;
    bool isNoteEditorPresented = false; // kept by the owner; nothing here depends on it

    // Ends the view's own zoom gesture bookkeeping when the runtime ends a zoom
    // from outside; sends no presentation event.
    void finishZoomGesture() override;

    // --- What the canvas runtime drives when it installs the view.
    QObject* runtimeInputObject() override { return this; }
    void setRuntimeOutputHandler(std::function<void(const CanvasInputRuntimeOutput&)> handler) override {
        outputHandler = std::move(handler);
    }
    // A view the runtime has let go of takes no more input.
    void setUserInteractionEnabled(bool enabled) override;
    void writeAtLinkRequested(const QUuid& linkID) override { coordinator_->writeAtLinkRequested(linkID); }
    void setScrollPhysicsHost(CanvasScrollPhysicsHost* host) override;
    CanvasScrollPhysicsHost* scrollPhysicsHost() const;

    // The resize handle under a viewport point: the selected writing item's,
    // then a selected node's, then the selected diagram primitive's.
    std::optional<CanvasInputResizeTarget> resolveResizeTarget(Point at) const;

    // Distance (viewport points) a pressed pointer or finger travels before a
    // drag is recognised; shorter moves stay a click.
    static constexpr double dragRecognitionDistance = 3;
    // A long press fails once the finger moves this far.
    static constexpr double longPressAllowableMovement = 10;
    static constexpr double longPressDuration = 0.35;
    static constexpr double wheelZoomEndDelay = 0.15;
    // Viewport points scrolled by one wheel notch (120 eighths of a degree).
    static constexpr double wheelNotchViewport = 40;

    // --- Read-only bookkeeping (diagnostics and tests).
    bool isCanvasPinchActive() const { return isCanvasPinchActive_; }
    bool isTwoFingerActive() const { return isTwoFingerActive_; }
    bool isMiddleMousePanActive() const { return isMiddleMousePanActive_; }
    bool isPointerPanActive() const { return isPointerPanActive_; }
    bool isWheelZoomPending() const { return wheelZoomEndWork_.isActive(); }
    bool isHoverPreviewPending() const { return macHoverPreviewWorkItem_.isActive(); }
    bool isCircleHoldPending() const { return circleHoldWork_.isActive(); }
    PointerButtonMask lastReportedButtonMask() const { return lastReportedButtonMask_; }
    PointerButtonMask previousPressButtonMask() const { return previousPressButtonMask_; }
    std::optional<Point> lastHoverViewportLocation() const { return lastHoverViewportLocation_; }
    std::optional<Point> twoFingerAnchorWorld() const { return twoFingerAnchorWorld_; }
    const StraightLineGestureHandler& straightLineGesture() const { return straightLineGesture_; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The kind of a contact, as the raw contact paths tell them apart.
    enum class ContactKind { finger, pencil, pointer };

    // One press-drag-release of a pointer or a single finger; begins once the
    // contact has moved `dragRecognitionDistance`.
    struct DragRecognizer {
        bool isTracking = false;
        bool hasBegun = false;
        ContactKind kind = ContactKind::pointer;
        int touchID = -1;
        PointerButtonMask buttonMask;
        Point pressViewport;
    };

    // Two touches: their centroid pans, their spread pinches.
    struct TwoFingerRecognizer {
        bool hasBegun = false;
        double scale = 1;     // spread relative to the spread when it began
        double baseScale = 1; // scale when the current pair of touches went down
        double baseSpread = 0;
        std::vector<int> pairIDs;
    };

    struct LongPressRecognizer {
        int touchID = -1;
        Point pressViewport;
        Point currentViewport;
    };

    // --- Common output path and conversions.
    void send(decltype(CanvasInputPresentationEvent::value) event);
    Point viewportPoint(const QPointF& local) const;
    Point world(Point viewport) const;
    CanvasInputHitTarget hitTarget(Point viewport) const;
    double zoomScale() const;
    StrokeGeometry::Sample makeSample(Point viewport, float pressure, std::optional<std::int64_t> tMs,
                                      std::optional<double> azimuth, std::optional<double> altitude) const;
    std::optional<DragTarget> objectDragTarget() const;
    void becomeFirstResponder();

    // --- Raw contacts (press, move, release of pen, pointer and finger).
    bool isDrawingPointer(Point viewport, PointerButtonMask mask) const;
    void logContactBegan(int typeNumber, int touchCount, std::optional<PointerButtonMask> mask);
    void notePressButtonMask(PointerButtonMask mask);
    void pencilContactBegan(Point viewport, const StrokeGeometry::Sample& sample);
    void pencilContactMoved(Point viewport, const StrokeGeometry::Sample& sample);
    void pencilContactEnded(Point viewport);
    void pencilContactCancelled();
    void resetPencilRecognizers();
    void pointerContactEnded(Point viewport, Qt::KeyboardModifiers modifiers, int tapCount);
    void scheduleCircleHold();
    void circleHoldFired();
    void trackCircleHold(Point world);

    void handleTablet(QTabletEvent* event);
    void handleTouch(QTouchEvent* event);
    void handleNativeGesture(QNativeGestureEvent* event);
    void handleMousePress(QMouseEvent* event, int tapCount);

    // --- Drags and viewport gestures.
    void panBegan(Point location, ContactKind kind, PointerButtonMask recognizerMask);
    void panChanged(Point location, ContactKind kind);
    void panEnded(Point location, ContactKind kind);
    void panCancelled(ContactKind kind);
    void trackDrag(Point location);
    void cancelDrag();
    void twoFingerChanged(int touchCount, Point centroid, double scale);
    void twoFingerEnded();
    void beginCanvasPinch();
    void trackpadPinchBegan(Point location);
    void trackpadPinchChanged(double scale);
    void trackpadPinchEnded();
    void noteWheelZoom();
    void longPressFired();
    std::optional<CanvasInputResizeTarget> nodeResizeTarget(Point at) const;
    std::optional<CanvasInputResizeTarget> diagramPrimitiveResizeTarget(Point at) const;

    // --- Keys, hover, secondary tap.
    void installKeyCommands();
    bool isTextInputFocusedElsewhere() const;
    void handleKeyCommand(const CanvasKeyCommand& command);
    void handleHistoryCommand(const CanvasKeyCommand& command);
    void hoverMoved(Point viewport);
    void hoverEnded();
    void updateHover(Point viewport);
    bool allowsHoverPreview() const;
    void cancelHoverPreview();
    void hoverPreviewFired();
    void publishNodeHover(std::optional<QUuid> nodeID, std::optional<Point> location);
    void requestSecondaryTap(Point viewport);

    void straightLineCandidateChanged(const std::optional<ArmedLine>& line) override;

    std::shared_ptr<CanvasGestureCoordinator> coordinator_;
    // Shared with effect handler closures so they stop once the view is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Contact and gesture bookkeeping.
    Point panLastLocation_;
    bool pencilIsDraggingSelection_ = false;
    NodeHoverPublishGate nodeHoverGate_;
    std::optional<Point> touchDownLocation_;
    std::optional<Point> twoFingerAnchorWorld_;
    double twoFingerStartZoom_ = 1;
    double twoFingerStartPinchScale_ = 1;
    bool isTwoFingerActive_ = false;
    bool isCanvasPinchActive_ = false;
    bool isMiddleMousePanActive_ = false;
    PointerButtonMask lastReportedButtonMask_;
    PointerButtonMask previousPressButtonMask_;
    bool isResolvingSecondaryTap_ = false;
    bool isPointerPanActive_ = false;
    VornCircleGestureHandler circleSamples_;
    PencilCircleHoldDetector circleHoldDetector_;
    QTimer circleHoldWork_;
    StraightLineGestureHandler straightLineGesture_;
    std::optional<Point> lastHoverViewportLocation_;
    std::optional<Point> trackpadPinchAnchorWorld_;
    std::optional<Point> trackpadPinchAnchorViewport_;
    double trackpadPinchStartZoom_ = 1;
    double trackpadPinchScale_ = 1;
    QTimer wheelZoomEndWork_;
    // Held weakly: the canvas host owns it and may drop it first.
    QPointer<CanvasScrollPhysicsHost> scrollHost_;
    bool isHostScrollActive_ = false; // a phased scroll the host is dragging

    // Hover preview.
    QTimer macHoverPreviewWorkItem_;
    std::optional<QUuid> macPendingHoverNodeID_;
    std::optional<Point> macPendingHoverViewportLocation_;

    // Recognisers.
    DragRecognizer drag_;
    TwoFingerRecognizer twoFinger_;
    std::optional<LongPressRecognizer> longPress_;
    QTimer longPressTimer_;
    std::map<int, Point> liveTouches_; // touch id -> viewport point
    int liveTouchCount_ = 0;
    bool isPenDown_ = false;
    bool isEraserContact_ = false;
    int pointerTapCount_ = 1;
    bool contextMenuSincePress_ = false;
    std::vector<QAction*> keyCommands_;
};

} // namespace vorn
