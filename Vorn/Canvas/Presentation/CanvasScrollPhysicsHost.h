#pragma once

// Scroll-view physics for the infinite canvas, without owning the viewport.
// The host models a scroll view over a very large, empty content square:
// user scrolls move its content offset, pinches change its zoom scale, and a
// finished fling decelerates on its own timer. Every change the user makes is
// reported through outputHandler as a relative pan step or a zoom request;
// the canvas runtime applies them to the real viewport and, once the viewport
// is settled, moves the host back into line with syncViewport(). Between the
// two the host keeps the pan it believes the canvas has (logicalPanOffset).
//
// The host recentres its content offset whenever it comes within the margin
// of the content's edge, so scrolling never runs out of room. Every change
// the host makes to itself (resizes, surface rebuilds, recentring, syncs) is
// made with reports suppressed; scroll callbacks still keep lastContentOffset
// current, so the next user scroll reports only its own movement.
//
// The widget draws nothing and lets mouse events through: the input view on
// top of it forwards what belongs to it (beginDragging/dragBy/endDragging,
// handleScroll for trackpad phases, beginZooming/zoomBy/endZooming for
// pinches). Its size is the visible area of the canvas.
//
// Deceleration follows the normal scroll-view rate: the velocity falls by a
// factor of 0.998 per millisecond and stops below 0.02 points per millisecond.
// Time comes from a clock that tests replace; the timer only calls tick().
//
// GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <variant>

namespace vorn {

class CanvasScrollPhysicsHost final : public QWidget {
    Q_OBJECT
public:
    struct Activity {
        bool isDragging = false;
        bool isDecelerating = false;
        bool isZooming = false;
        friend bool operator==(const Activity&, const Activity&) = default;
    };

    struct Output {
        struct Pan {
            Size delta; // view points, to be added to the canvas pan
            friend bool operator==(const Pan&, const Pan&) = default;
        };
        struct Zoom {
            double scale = 1;
            Point anchor; // a view point of the host's visible area
            friend bool operator==(const Zoom&, const Zoom&) = default;
        };
        std::variant<Pan, Zoom, Activity> value;

        template <class T>
        const T* as() const {
            return std::get_if<T>(&value);
        }
        friend bool operator==(const Output&, const Output&) = default;
    };

    static constexpr double minimumZoomScale = 0.4;
    static constexpr double maximumZoomScale = 5;
    static constexpr double zoomChangeThreshold = 0.000001;
    static constexpr double minimumSurfaceSide = 100000;
    static constexpr double recenterMargin = 5000;
    static constexpr double decelerationRatePerMs = 0.998;
    static constexpr double stopSpeedPerMs = 0.02;
    // Only the movement of the last this many milliseconds sets a fling's speed.
    static constexpr std::int64_t velocityWindowMs = 100;
    static constexpr int frameIntervalMs = 16;

    // clock: milliseconds on any monotonic scale; empty uses an elapsed timer.
    explicit CanvasScrollPhysicsHost(QWidget* parent = nullptr, std::function<std::int64_t()> clock = {});

    std::function<void(const Output&)> outputHandler;

    // Moves the content to match a viewport set elsewhere, without reporting;
    // answers the resulting content offset.
    Point syncViewport(double zoomScale, Point panOffset);

    // ---- Scroll-view state ----
    Point contentOffset() const { return contentOffset_; }
    Size contentSize() const { return contentSize_; }
    double zoomScale() const { return zoomScale_; }
    // The side of the (unzoomed) content square.
    double zoomSurfaceSide() const { return surfaceSide_; }
    Size boundsSize() const { return {double(width()), double(height())}; }
    Point lastContentOffset() const { return lastContentOffset_; }
    double lastZoomScale() const { return lastZoomScale_; }
    Point logicalPanOffset() const { return logicalPanOffset_; }
    bool isSynchronizingViewport() const { return isSynchronizingViewport_; }
    Size viewportSize() const { return viewportSize_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isZooming() const { return zooming_; }
    Activity activity() const { return {dragging_, decelerating_, zooming_}; }

    // ---- Input forwarded by the input view ----
    // A scroll drag: the content follows the delta (view points), so the
    // canvas pans by it. Ending with recent movement starts a deceleration.
    void beginDragging();
    void dragBy(Size delta);
    void endDragging();
    // A wheel or trackpad scroll with its phase: begin/update/end drive a
    // drag (a phaseless wheel step is one drag step without deceleration).
    void handleScroll(Size delta, Qt::ScrollPhase phase);
    // A pinch around a view point; factor multiplies the current zoom.
    void beginZooming(Point anchor);
    void zoomBy(double factor, Point anchor);
    void endZooming();
    // Stops a running deceleration (a new touch does this).
    void stopDeceleration();

    // One deceleration step up to the clock's time; the timer calls it.
    void tick();
    // Sizes the content square and recentres when needed (runs on every
    // resize and after every content move, as a scroll view's layout does).
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setContentOffset(Point offset);
    void setZoomScale(double zoom);
    void recenter();
    void ensureLayout();
    void scrollViewDidScroll();
    void scrollViewDidZoom(Point anchor);
    void report(const Output& output);
    void reportActivity();
    void recordVelocitySample(Size delta);
    std::int64_t now() const;

    std::function<std::int64_t()> clock_;
    QElapsedTimer elapsed_;
    QTimer decelerationTimer_;

    Point contentOffset_;
    Size contentSize_;
    double zoomScale_ = 1;
    double surfaceSide_ = 0;
    Point lastContentOffset_;
    double lastZoomScale_ = 1;
    Point logicalPanOffset_;
    bool isSynchronizingViewport_ = false;
    Size viewportSize_;

    bool dragging_ = false;
    bool decelerating_ = false;
    bool zooming_ = false;
    // Recent drag steps (time, delta) for the fling speed.
    std::deque<std::pair<std::int64_t, Size>> dragSamples_;
    Point velocity_; // content offset change per millisecond while decelerating
    std::int64_t lastTickMs_ = 0;
};

} // namespace vorn
