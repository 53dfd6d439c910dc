#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

bool runtimeDrawsLiveInk(DrawingTool tool) {
    switch (tool) {
    case DrawingTool::pen:
    case DrawingTool::marker:
    case DrawingTool::pencil:
    case DrawingTool::highlighter:
    case DrawingTool::text:
        return true;
    default:
        return false;
    }
}

double runtimeClampedZoom(double zoom) {
    return std::clamp(zoom, CanvasMetalRuntime::minimumZoomScale, CanvasMetalRuntime::maximumZoomScale);
}

double runtimeEraserRadiusPoints(EraserSize size) {
    return diameterPoints(size) / 2;
}

} // namespace

std::string_view CanvasMetalRuntimeOutput::caseName() const {
    static constexpr std::array<std::string_view, 10> names{"application",
                                                            "inkChanged",
                                                            "inkCaptureBegan",
                                                            "inkCaptureSampled",
                                                            "eraserPreviewChanged",
                                                            "viewportChanged",
                                                            "viewportZoomGestureChanged",
                                                            "viewportActivityChanged",
                                                            "inkCaptureCancelled",
                                                            "eraserPreviewEnded"};
    return names[value.index()];
}

CanvasMetalRuntime::CanvasMetalRuntime(QObject* parent)
    : QObject(parent), deletedAtMs([] { return QDateTime::currentMSecsSinceEpoch(); }),
      makeStrokeID([] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }) {}

// ---- Outputs ----

template <class T>
void CanvasMetalRuntime::emitOutput(T value) {
    if (outputHandler)
        outputHandler(CanvasMetalRuntimeOutput{std::move(value)});
}

void CanvasMetalRuntime::emitOutput(CanvasMetalRuntimeOutput::Application output) {
    if (outputHandler)
        outputHandler(CanvasMetalRuntimeOutput{std::move(output)});
}

void CanvasMetalRuntime::forward(const CanvasInputRuntimeOutput& output) {
    emitOutput(CanvasMetalRuntimeOutput::Application{output});
}

// ---- Dispatch ----

void CanvasMetalRuntime::handle(const CanvasInputRuntimeOutput& output) {
    if (const auto* effect = output.as<CanvasInputEffect>())
        handleEffect(*effect, output);
    else if (const auto* event = output.as<CanvasInputPresentationEvent>())
        handlePresentation(*event, output);
}

bool CanvasMetalRuntime::commitCapture(const std::string& id) {
    const auto& capture = inkStore_.activeCapture();
    if (!capture || capture->id.toStdString() != id)
        return false;
    ports_.finishLiveInk();
    commitInkChange(inkStore_.commitCapture());
    return true;
}

void CanvasMetalRuntime::handleEffect(const CanvasInputEffect& effect,
                                      const CanvasInputRuntimeOutput& output) {
    if (const auto* commit = effect.as<CanvasInputEffect::CommitInkStroke>()) {
        if (!commitCapture(commit->id))
            forward(output);
        return;
    }
    if (effect.as<CanvasInputEffect::DiscardInkStroke>() != nullptr) {
        (void)inkStore_.cancelCapture();
        ports_.finishLiveInk();
        renderStoredInk();
    }
    forward(output);
}

void CanvasMetalRuntime::handlePresentation(const CanvasInputPresentationEvent& event,
                                            const CanvasInputRuntimeOutput& output) {
    using E = CanvasInputPresentationEvent;
    if (const auto* began = event.as<E::PencilBegan>()) {
        activeInkTool = began->tool;
        if (runtimeDrawsLiveInk(began->tool)) {
            beginLiveInk(began->sampleWorld, began->tool);
        } else if (began->tool == DrawingTool::eraser) {
            inkStore_.beginErase();
            eraseStep(began->sampleWorld);
        } else if (began->tool == DrawingTool::lasso) {
            forward(output);
        }
        // cursor and the creation tools draw nothing and reach nobody.
        return;
    }
    if (const auto* moved = event.as<E::PencilMoved>()) {
        if (activeInkTool == DrawingTool::lasso) {
            forward(output);
        } else if (activeInkTool == DrawingTool::eraser) {
            eraseStep(moved->sampleWorld);
        } else {
            appendLiveInkSample(moved->sampleWorld);
            emitOutput(CanvasMetalRuntimeOutput::InkCaptureSampled{moved->sampleWorld});
        }
        return;
    }
    if (event.as<E::PencilEnded>() != nullptr) {
        if (activeInkTool == DrawingTool::eraser) {
            commitInkChange(inkStore_.endErase());
            emitOutput(CanvasMetalRuntimeOutput::EraserPreviewEnded{});
        } else if (const auto& capture = inkStore_.activeCapture()) {
            handle(CanvasInputRuntimeOutput::effect(
                CanvasInputEffects::commitInkStroke(capture->id.toStdString())));
        } else {
            forward(output);
        }
        return;
    }
    if (event.as<E::PencilCancelled>() != nullptr) {
        if (activeInkTool == DrawingTool::lasso) {
            forward(output);
        } else if (activeInkTool == DrawingTool::eraser) {
            commitInkChange(inkStore_.cancelErase());
            emitOutput(CanvasMetalRuntimeOutput::EraserPreviewEnded{});
        } else {
            (void)inkStore_.cancelCapture();
            ports_.finishLiveInk();
            emitOutput(CanvasMetalRuntimeOutput::InkCaptureCancelled{});
        }
        renderStoredInk();
        return;
    }
    if (const auto* pan = event.as<E::ViewportPan>()) {
        setViewport(zoomScale_, panOffset_ + Point{pan->deltaViewport.width, pan->deltaViewport.height});
        return;
    }
    if (const auto* zoom = event.as<E::ViewportZoom>()) {
        zoomAround(zoom->scale, zoom->anchorViewport);
        return;
    }
    if (const auto* transform = event.as<E::ViewportTransform>()) {
        const double s = runtimeClampedZoom(transform->scale);
        setViewport(s, transform->anchorViewport - transform->anchorWorld * s);
        return;
    }
    if (event.as<E::ViewportZoomBegan>() != nullptr) {
        if (!isZoomGestureActive_) {
            isZoomGestureActive_ = true;
            emitOutput(CanvasMetalRuntimeOutput::ViewportZoomGestureChanged{true});
        }
        return;
    }
    if (event.as<E::ViewportZoomEnded>() != nullptr) {
        if (isZoomGestureActive_) {
            isZoomGestureActive_ = false;
            ports_.settleViewport(zoomScale_, panOffset_);
            emitOutput(CanvasMetalRuntimeOutput::ViewportZoomGestureChanged{false});
        }
        return;
    }
    // Drags and resizes belong to the coordinator.
    forward(output);
}

// ---- Live ink and erasing ----

void CanvasMetalRuntime::beginLiveInk(const StrokeGeometry::Sample& sample, DrawingTool tool) {
    emitOutput(CanvasMetalRuntimeOutput::InkCaptureBegan{sample});
    const QString id = makeStrokeID();
    const InkColor color = inkColor(tool);
    const double width = inkWidth(tool);
    // The stroke's creation time is the wall clock now: a sample's tMs is on
    // the input clock (stroke-relative or uptime), never a date.
    inkStore_.beginCapture(id, color, width, QString::fromLatin1(rawValue(tool)), deletedAtMs());
    ports_.beginLiveInk(color, width);
    appendLiveInkSample(sample);
}

void CanvasMetalRuntime::appendLiveInkSample(const StrokeGeometry::Sample& sample) {
    if (!inkStore_.activeCapture())
        return;
    inkStore_.appendCaptureSample(sample);
    ports_.appendLiveInk(sample);
}

double CanvasMetalRuntime::eraserRadiusWorld() const {
    const double zoom = (zoomScale_ > 0 && std::isfinite(zoomScale_)) ? zoomScale_ : 1;
    return runtimeEraserRadiusPoints(eraserSize) / zoom;
}

void CanvasMetalRuntime::eraseStep(const StrokeGeometry::Sample& sample) {
    const double radius = eraserRadiusWorld();
    commitInkChange(inkStore_.eraseStep(sample.point, radius));
    emitOutput(CanvasMetalRuntimeOutput::EraserPreviewChanged{sample.point, radius});
}

// ---- Viewport ----

void CanvasMetalRuntime::zoomAround(double scale, Point anchor) {
    const double s = runtimeClampedZoom(scale);
    const double z = std::max(zoomScale_, smallestDivisorZoomScale);
    setViewport(s, anchor - (anchor - panOffset_) * (s / z));
}

void CanvasMetalRuntime::setViewport(double zoomScale, Point panOffset) {
    const double zoom = runtimeClampedZoom(zoomScale);
    if (zoom == zoomScale_ && panOffset.x == panOffset_.x && panOffset.y == panOffset_.y)
        return;
    zoomScale_ = zoom;
    panOffset_ = panOffset;
    ports_.setViewport(zoomScale_, panOffset_);
    if (!isZoomGestureActive_)
        ports_.settleViewport(zoomScale_, panOffset_);
    emitOutput(CanvasMetalRuntimeOutput::ViewportChanged{zoomScale_, panOffset_});
}

void CanvasMetalRuntime::endZoomGesture() {
    if (CanvasRuntimeInputView* view = installedInputView())
        view->finishZoomGesture();
    if (!isZoomGestureActive_)
        return;
    isZoomGestureActive_ = false;
    emitOutput(CanvasMetalRuntimeOutput::ViewportZoomGestureChanged{false});
}

void CanvasMetalRuntime::handleScrollHostOutput(const CanvasScrollPhysicsHost::Output& output) {
    using O = CanvasScrollPhysicsHost::Output;
    if (const auto* pan = output.as<O::Pan>()) {
        setViewport(zoomScale_, panOffset_ + Point{pan->delta.width, pan->delta.height});
    } else if (const auto* zoom = output.as<O::Zoom>()) {
        zoomAround(zoom->scale, zoom->anchor);
    } else if (const auto* activity = output.as<CanvasScrollPhysicsHost::Activity>()) {
        emitOutput(CanvasMetalRuntimeOutput::ViewportActivityChanged{*activity});
    }
}

// ---- Views ----

CanvasRuntimeInputView* CanvasMetalRuntime::installedInputView() const {
    return installedInputObject_ ? installedInputView_ : nullptr;
}

void CanvasMetalRuntime::install(CanvasRuntimeLayerStack* layerStack, CanvasRuntimeInputView* inputView,
                                 CanvasScrollPhysicsHost* scrollHost) {
    if (CanvasRuntimeInputView* previous = installedInputView();
        previous != nullptr && previous != inputView) {
        previous->setRuntimeOutputHandler({});
        previous->setUserInteractionEnabled(false);
    }
    installedInputView_ = inputView;
    installedInputObject_ = inputView != nullptr ? inputView->runtimeInputObject() : nullptr;
    installPorts(portsFor(layerStack, scrollHost));
    const QPointer<CanvasMetalRuntime> self(this);
    if (inputView != nullptr) {
        inputView->setRuntimeOutputHandler([self](const CanvasInputRuntimeOutput& output) {
            if (self)
                self->handle(output);
        });
        inputView->setScrollPhysicsHost(scrollHost);
    }
    if (scrollHost != nullptr)
        scrollHost->outputHandler = [self](const CanvasScrollPhysicsHost::Output& output) {
            if (self)
                self->handleScrollHostOutput(output);
        };
}

CanvasMetalRuntimePorts CanvasMetalRuntime::portsFor(CanvasRuntimeLayerStack* layerStack,
                                                     CanvasScrollPhysicsHost* scrollHost) {
    // Each port checks that its view still lives before it touches it.
    const QPointer<QObject> stackObject(layerStack != nullptr ? layerStack->runtimeLayerObject() : nullptr);
    const QPointer<CanvasScrollPhysicsHost> host(scrollHost);
    const auto stack = [stackObject, layerStack]() -> CanvasRuntimeLayerStack* {
        return stackObject ? layerStack : nullptr;
    };
    CanvasMetalRuntimePorts ports;
    ports.renderInk = [stack](const SharedInkStrokeList& strokes) {
        if (auto* s = stack())
            s->setStrokes(strokes);
    };
    ports.setViewport = [stack](double zoom, Point pan) {
        if (auto* s = stack())
            s->setViewport(zoom, pan);
    };
    ports.setSelectionTranslation = [stack](const QSet<QString>& ids, Point offset) {
        if (auto* s = stack())
            s->setSelectionTranslation(ids, offset);
    };
    ports.settleViewport = [stack, host](double zoom, Point pan) {
        if (auto* s = stack()) {
            s->setViewport(zoom, pan);
            s->settleInkGeometry();
        }
        if (host)
            (void)host->syncViewport(zoom, pan);
    };
    ports.beginLiveInk = [stack](InkColor color, double width) {
        if (auto* s = stack())
            s->beginLiveStroke(color, width);
    };
    ports.appendLiveInk = [stack](const StrokeGeometry::Sample& sample) {
        if (auto* s = stack())
            s->appendLiveSample(sample);
    };
    ports.finishLiveInk = [stack] {
        if (auto* s = stack())
            s->finishLiveStroke();
    };
    return ports;
}

void CanvasMetalRuntime::installPorts(CanvasMetalRuntimePorts ports) {
    ports_ = std::move(ports);
    renderStoredInk();
    pushSelectionTranslation();
    ports_.setViewport(zoomScale_, panOffset_);
    ports_.settleViewport(zoomScale_, panOffset_);
}

// ---- Ink changes ----

void CanvasMetalRuntime::renderStoredInk() {
    // During a selection drag the dragged strokes are drawn where the drag
    // began, shifted by the selection translation.
    ports_.renderInk(inkStore_.presentationBaseStrokes());
}

void CanvasMetalRuntime::pushSelectionTranslation() {
    ports_.setSelectionTranslation(inkStore_.selectionDragStrokeIDs(), inkStore_.selectionDragOffsetWorld());
}

void CanvasMetalRuntime::mirror(const std::vector<InkMutation>& mutations) {
    for (const InkMutation& m : mutations) {
        if (const auto* upsert = m.asUpsert())
            inkSync_.apply(InkSyncContract::Upsert{upsert->stroke, upsert->orderIndex});
        else
            inkSync_.apply(InkSyncContract::Delete{m.asDelete()->id, deletedAtMs()});
    }
}

void CanvasMetalRuntime::commitInkChange(const InkStoreChange& change) {
    if (change == InkStoreChange::none())
        return;
    mirror(change.mutations);
    renderStoredInk();
    emitOutput(CanvasMetalRuntimeOutput::InkChanged{change, inkSync_});
    emit inkDidChange();
}

void CanvasMetalRuntime::applyInkMutations(const std::vector<InkMutation>& mutations) {
    inkStore_.apply(mutations);
    mirror(mutations);
    renderStoredInk();
    emit inkDidChange();
}

void CanvasMetalRuntime::discardUnpublishedStroke(const QString& id) {
    inkStore_.discardUnpublishedStroke(id);
    inkSync_.discardUnpublishedStroke(id);
    renderStoredInk();
}

void CanvasMetalRuntime::reloadInk(bool fromSync) {
    if (fromSync)
        inkStore_.install(inkSync_.inkStrokes());
    else
        inkStore_ = InkStore(inkSync_.inkStrokes());
    renderStoredInk();
    pushSelectionTranslation();
    emit inkDidChange();
}

// ---- Tool settings ----

InkColor CanvasMetalRuntime::inkColor(DrawingTool tool) const {
    InkColor color{0, 0, 0, 1};
    if (auto it = inkColors.find(tool); it != inkColors.end())
        color = it->second;
    color.a = inkAlpha(tool);
    return color;
}

double CanvasMetalRuntime::inkWidth(DrawingTool tool) const {
    if (auto it = inkWidths.find(tool); it != inkWidths.end())
        return it->second;
    return std::max(2.0, defaultWidth(tool));
}

} // namespace vorn
