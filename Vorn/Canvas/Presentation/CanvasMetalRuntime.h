#pragma once

// The hub between the input pipeline of one open canvas and the GPU views
// that draw it. It owns the canvas's ink (the live InkStore and the synced
// InkSyncContract), the viewport (zoom scale, pan offset, whether a zoom
// gesture runs) and the tool settings live ink needs.
//
// Every output of the input pipeline arrives at handle(): live pen strokes,
// erasing, pan, zoom and zoom-gesture start and end are applied here, as are
// the two effects that commit or discard the stroke being drawn; everything
// else is passed on unchanged as Output::Application, together with the
// runtime's own reports (ink changed, capture began, eraser preview, viewport
// changes). Outputs are delivered synchronously inside the call that caused
// them; without an outputHandler nothing is reported.
//
// The runtime draws nothing itself: it drives the layers only through its
// ports, which do nothing until views are installed, so ink and viewport
// work without any view. Ports built by install() hold the views weakly and
// do nothing once a view is gone.
//
// Every ink change goes through here so that the store, the contract and the
// screen change together: mutation lists (undo, redo, other flows) through
// applyInkMutations, published store changes through commitInkChange, and
// strokes a gesture consumed through discardUnpublishedStroke. None of them
// emits a CRDT operation; the canvas's handlers do that.
//
// A stroke's createdAtMs is the wall clock (the deletedAtMs clock) when its
// capture starts; its samples keep their own stroke-relative times.
//
// One per canvas state, owned by it. GUI thread only.

#include "Vorn/Canvas/Presentation/CanvasMetalRuntimeViews.h"
#include "Vorn/Canvas/Presentation/CanvasScrollPhysicsHost.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Input/CanvasInputRuntimeOutput.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Canvas/Presentation/EraserSize.h"
#include "VornCore/Canvas/Presentation/ZoomLimits.h"
#include "VornCore/Ink/InkSyncContract.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <variant>

namespace vorn {

struct CanvasMetalRuntimeOutput {
    struct Application {
        CanvasInputRuntimeOutput output;
        friend bool operator==(const Application&, const Application&) = default;
    };
    struct InkChanged {
        InkStoreChange change;
        InkSyncContract inkSync; // after the change
        friend bool operator==(const InkChanged&, const InkChanged&) = default;
    };
    struct InkCaptureBegan {
        StrokeGeometry::Sample sample;
        friend bool operator==(const InkCaptureBegan&, const InkCaptureBegan&) = default;
    };
    struct InkCaptureSampled {
        StrokeGeometry::Sample sample;
        friend bool operator==(const InkCaptureSampled&, const InkCaptureSampled&) = default;
    };
    struct EraserPreviewChanged {
        Point centerWorld;
        double radiusWorld = 0;
        friend bool operator==(const EraserPreviewChanged&, const EraserPreviewChanged&) = default;
    };
    struct ViewportChanged {
        double zoomScale = 1;
        Point panOffset;
        friend bool operator==(const ViewportChanged&, const ViewportChanged&) = default;
    };
    struct ViewportZoomGestureChanged {
        bool isActive = false;
        friend bool operator==(const ViewportZoomGestureChanged&,
                               const ViewportZoomGestureChanged&) = default;
    };
    struct ViewportActivityChanged {
        CanvasScrollPhysicsHost::Activity activity;
        friend bool operator==(const ViewportActivityChanged&, const ViewportActivityChanged&) = default;
    };
    struct InkCaptureCancelled {
        friend bool operator==(const InkCaptureCancelled&, const InkCaptureCancelled&) = default;
    };
    struct EraserPreviewEnded {
        friend bool operator==(const EraserPreviewEnded&, const EraserPreviewEnded&) = default;
    };

    std::variant<Application, InkChanged, InkCaptureBegan, InkCaptureSampled, EraserPreviewChanged,
                 ViewportChanged, ViewportZoomGestureChanged, ViewportActivityChanged, InkCaptureCancelled,
                 EraserPreviewEnded>
        value;

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    // "application", "inkChanged", ... as the cases are named.
    std::string_view caseName() const;
    friend bool operator==(const CanvasMetalRuntimeOutput&, const CanvasMetalRuntimeOutput&) = default;
};

// The seven drawing targets of the runtime, each doing nothing by default.
struct CanvasMetalRuntimePorts {
    // The stored strokes changed.
    std::function<void(const SharedInkStrokeList&)> renderInk = [](const SharedInkStrokeList&) {};
    // Every viewport change, also during a zoom gesture.
    std::function<void(double, Point)> setViewport = [](double, Point) {};
    // The selection drag's strokes are drawn shifted by the offset (world
    // points); an empty set and a zero offset remove the shift.
    std::function<void(const QSet<QString>&, Point)> setSelectionTranslation = [](const QSet<QString>&,
                                                                                  Point) {};
    // The viewport is final: every change outside a zoom gesture, and the
    // end of a zoom gesture.
    std::function<void(double, Point)> settleViewport = [](double, Point) {};
    std::function<void(InkColor, double)> beginLiveInk = [](InkColor, double) {};
    std::function<void(const StrokeGeometry::Sample&)> appendLiveInk = [](const StrokeGeometry::Sample&) {};
    // The stroke being drawn ends (committed or cancelled).
    std::function<void()> finishLiveInk = [] {};
};

class CanvasMetalRuntime final : public QObject {
    Q_OBJECT
public:
    static constexpr double minimumZoomScale = ZoomLimits::minimumScale;
    static constexpr double maximumZoomScale = ZoomLimits::maximumScale;
    // The smallest zoom scale used as a divisor.
    static constexpr double smallestDivisorZoomScale = 0.0001;

    explicit CanvasMetalRuntime(QObject* parent = nullptr);

    // ---- Ink ----
    const InkSyncContract& inkSync() const { return inkSync_; }
    InkSyncContract& inkSync() { return inkSync_; }
    void setInkSync(InkSyncContract contract) { inkSync_ = std::move(contract); }
    const InkStore& inkStore() const { return inkStore_; }
    InkStore& inkStore() { return inkStore_; }

    // ---- Viewport ----
    double zoomScale() const { return zoomScale_; }
    Point panOffset() const { return panOffset_; }
    bool isZoomGestureActive() const { return isZoomGestureActive_; }
    // Zoom limited to 0.4...5; nothing when zoom and pan are unchanged. The
    // layers follow every change; outside a zoom gesture it is also settled.
    void setViewport(double zoomScale, Point panOffset);
    // Ends the installed input view's zoom gesture, then a zoom gesture still
    // marked active here, without settling the viewport.
    void endZoomGesture();
    // Marks a zoom gesture as running, without any report (canvas loading
    // restores this state).
    void beginZoomGesture() { isZoomGestureActive_ = true; }

    // ---- Input ----
    void handle(const CanvasInputRuntimeOutput& output);
    void handleScrollHostOutput(const CanvasScrollPhysicsHost::Output& output);

    // ---- Views ----
    // Detaches a previously installed input view, keeps the new one weakly,
    // builds ports over the layer stack and the scroll host, and makes the
    // input view and the scroll host report here (holding the runtime weakly).
    void install(CanvasRuntimeLayerStack* layerStack, CanvasRuntimeInputView* inputView,
                 CanvasScrollPhysicsHost* scrollHost);
    // Replaces the ports, then pushes strokes, selection translation and the
    // viewport (set and settled) into them.
    void installPorts(CanvasMetalRuntimePorts ports);
    const CanvasMetalRuntimePorts& ports() const { return ports_; }
    // The ports over a layer stack and a scroll host, holding both weakly;
    // either may be null.
    static CanvasMetalRuntimePorts portsFor(CanvasRuntimeLayerStack* layerStack,
                                            CanvasScrollPhysicsHost* scrollHost);

    // ---- Ink changes ----
    // Publishes a change the store already holds: mirrors it into the
    // contract (deletes stamped with deletedAtMs), redraws, reports inkChanged
    // and fires inkDidChange; nothing for InkStoreChange::none().
    void commitInkChange(const InkStoreChange& change);
    // Applies the mutations to store and contract, redraws and fires
    // inkDidChange, without an inkChanged report.
    void applyInkMutations(const std::vector<InkMutation>& mutations);
    // Removes a never-published stroke from store and contract (no
    // tombstone) and redraws; reports nothing.
    void discardUnpublishedStroke(const QString& id);
    // Reinstalls the contract's strokes: with fromSync true into the existing
    // store (keeping its selection and drag), else into a new store with no
    // selection. Then redraws, pushes the selection translation and fires
    // inkDidChange.
    void reloadInk(bool fromSync);

    // ---- Tool settings ----
    // r, g, b of the tool's colour (black when absent) and the tool's alpha.
    InkColor inkColor(DrawingTool tool) const;
    // The tool's width when set, else the larger of 2 and the tool's default.
    double inkWidth(DrawingTool tool) const;
    // World radius of the eraser at the current zoom (a zoom that is not
    // positive or not finite counts as 1).
    double eraserRadiusWorld() const;

    std::function<void(const CanvasMetalRuntimeOutput&)> outputHandler;
    // Milliseconds since 1970: tombstones and the start of a capture.
    std::function<std::int64_t()> deletedAtMs;
    // Stroke identifiers (a random UUID's 36-character text by default).
    std::function<QString()> makeStrokeID;

    DrawingTool activeInkTool = DrawingTool::pen;
    std::map<DrawingTool, InkColor> inkColors;
    std::map<DrawingTool, double> inkWidths;
    EraserSize eraserSize = EraserSize::regular;

    // The installed input view, while it lives.
    CanvasRuntimeInputView* installedInputView() const;

signals:
    // After every change of the stored ink.
    void inkDidChange();

private:
    void emitOutput(CanvasMetalRuntimeOutput::Application output);
    template <class T>
    void emitOutput(T value);
    void forward(const CanvasInputRuntimeOutput& output);
    void handleEffect(const CanvasInputEffect& effect, const CanvasInputRuntimeOutput& output);
    void handlePresentation(const CanvasInputPresentationEvent& event,
                            const CanvasInputRuntimeOutput& output);
    void beginLiveInk(const StrokeGeometry::Sample& sample, DrawingTool tool);
    void appendLiveInkSample(const StrokeGeometry::Sample& sample);
    void eraseStep(const StrokeGeometry::Sample& sample);
    // Commits the open capture when its id is `id`; false when there is none or it differs.
    bool commitCapture(const std::string& id);
    void zoomAround(double scale, Point anchor);
    void mirror(const std::vector<InkMutation>& mutations);
    void renderStoredInk();
    void pushSelectionTranslation();

    InkStore inkStore_; // built from the (empty) contract: no strokes, no selection
    InkSyncContract inkSync_;
    double zoomScale_ = 1;
    Point panOffset_;
    bool isZoomGestureActive_ = false;
    CanvasMetalRuntimePorts ports_;
    QPointer<QObject> installedInputObject_;
    CanvasRuntimeInputView* installedInputView_ = nullptr;
};

} // namespace vorn
