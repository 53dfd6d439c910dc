#include "Vorn/Canvas/MetalCanvasLayerStack.h"

#include "VornCore/Canvas/Presentation/CoordinateConversion.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QTimer>

#include <cmath>

namespace vorn {

namespace {

QPoint roundedViewPoint(Point p) {
    return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

} // namespace

MetalCanvasLayerStack::MetalCanvasLayerStack(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(surfaceFormat());
    setAutoFillBackground(false);
    worldContainer_ = new QWidget(this);
    worldContainer_->setObjectName(QStringLiteral("worldContainer"));
    worldContainer_->setAttribute(Qt::WA_NoSystemBackground);
    worldContainer_->setAutoFillBackground(false);
    inkLayer_.requestRedraw = [this] { update(); };
    refreshDotGrid();
    layoutContainer();
}

MetalCanvasLayerStack::~MetalCanvasLayerStack() {
    releaseGL();
    // The base class destroys the context after this object is gone.
    if (context() != nullptr)
        disconnect(context(), nullptr, this, nullptr);
}

QSurfaceFormat MetalCanvasLayerStack::surfaceFormat() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGLES) {
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(3, 0);
    } else {
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
    }
    format.setSamples(4);
    return format;
}

void MetalCanvasLayerStack::releaseGL() {
    if (context() == nullptr)
        return;
    makeCurrent();
    inkLayer_.releaseGL();
    dotGridLayer_.releaseGL();
    doneCurrent();
}

void MetalCanvasLayerStack::releaseLayersOfDyingContext() {
    // The widget is mid-reset here: binding it (makeCurrent) would build a
    // new framebuffer for a context about to go. Its own surface suffices.
    QOpenGLContext* gl = context();
    if (gl != nullptr && gl->surface() != nullptr)
        gl->makeCurrent(gl->surface());
    inkLayer_.releaseGL();
    dotGridLayer_.releaseGL();
}

void MetalCanvasLayerStack::initializeGL() {
    QOpenGLContext* gl = context();
    // The context goes when the widget moves to another window; the layers
    // are rebuilt in the next one.
    connect(gl, &QOpenGLContext::aboutToBeDestroyed, this,
            &MetalCanvasLayerStack::releaseLayersOfDyingContext, Qt::UniqueConnection);
    connect(this, &QOpenGLWidget::frameSwapped, this, &MetalCanvasLayerStack::pollFrames,
            Qt::UniqueConnection);
    dotGridLayer_.configurePipeline(gl);
    inkLayer_.configurePipeline(gl);
}

void MetalCanvasLayerStack::paintGL() {
    QOpenGLExtraFunctions* gl = context()->extraFunctions();
    const double ratio = devicePixelRatioF();
    const QSizeF pixels(width() * ratio, height() * ratio);
    gl->glViewport(0, 0, static_cast<int>(std::lround(pixels.width())),
                   static_cast<int>(std::lround(pixels.height())));
    const MetalDotGridView::Color& background = dotGridLayer_.uniforms.backgroundColor;
    gl->glClearColor(background[0], background[1], background[2], background[3]);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    dotGridLayer_.draw(pixels, ratio);
    if (belowInkPainterLayers_.empty()) {
        inkLayer_.draw(QSizeF(width(), height()));
        if (painterLayers_.empty())
            return;
    }
    // The painter draws into the frame buffer bound for this pass, not on
    // the widget: while the window is rendered elsewhere (QWidget::grab), a
    // painter opened on the widget would be redirected to that target and
    // then covered by the frame buffer's picture.
    QOpenGLPaintDevice device(
        QSize(static_cast<int>(std::lround(pixels.width())), static_cast<int>(std::lround(pixels.height()))));
    device.setDevicePixelRatio(ratio);
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!belowInkPainterLayers_.empty()) {
        for (const PainterLayer& layer : belowInkPainterLayers_) {
            painter.save();
            layer(painter);
            painter.restore();
        }
        // The ink is GL drawing inside the painter's pass.
        painter.beginNativePainting();
        gl->glViewport(0, 0, static_cast<int>(std::lround(pixels.width())),
                       static_cast<int>(std::lround(pixels.height())));
        inkLayer_.draw(QSizeF(width(), height()));
        painter.endNativePainting();
    }
    for (const PainterLayer& layer : painterLayers_) {
        painter.save();
        layer(painter);
        painter.restore();
    }
}

void MetalCanvasLayerStack::pollFrames() {
    if (context() == nullptr)
        return;
    makeCurrent();
    const bool pending = inkLayer_.completeFrames();
    doneCurrent();
    // Frames still on the GPU hold ring slots; look again shortly.
    if (pending && !pollScheduled_) {
        pollScheduled_ = true;
        QTimer::singleShot(1, this, [this] {
            pollScheduled_ = false;
            pollFrames();
        });
    }
}

void MetalCanvasLayerStack::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    layoutContainer();
    replaceRenderWindowIfNeeded(!renderWindow_.has_value());
}

void MetalCanvasLayerStack::layoutContainer() {
    // The container moves by the pan only; its extent covers the render
    // window at the current zoom so that hosted widgets are not clipped.
    const Point windowOrigin = renderWindow_ ? renderWindow_->origin * zoomScale_ : Point{};
    const Point origin = panOnlyWorldHostTransform(Size{panOffset_.x, panOffset_.y}).apply(windowOrigin);
    const QSize extent = renderWindow_
                             ? QSize(static_cast<int>(std::ceil(renderWindow_->size.width * zoomScale_)),
                                     static_cast<int>(std::ceil(renderWindow_->size.height * zoomScale_)))
                             : size();
    worldContainer_->setGeometry(QRect(roundedViewPoint(origin), extent));
}

std::optional<Rect> MetalCanvasLayerStack::replaceRenderWindowIfNeeded(bool force) {
    const std::optional<Rect> replacement =
        renderWindowPolicy.replacementWindow(renderWindow_, zoomScale_, Size{panOffset_.x, panOffset_.y},
                                             Size{double(width()), double(height())}, force);
    if (!replacement)
        return std::nullopt;
    renderWindow_ = replacement;
    layoutContainer();
    layoutHostedSubviews();
    return replacement;
}

void MetalCanvasLayerStack::layoutHostedSubviews() {
    if (!renderWindow_)
        return;
    const QSize extent = worldContainer_->size();
    for (QObject* child : worldContainer_->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow())
            widget->setGeometry(QRect(QPoint(0, 0), extent));
    }
}

Point MetalCanvasLayerStack::worldToHostedPoint(Point world) const {
    const Point origin = renderWindow_ ? renderWindow_->origin : Point{};
    return (world - origin) * zoomScale_;
}

std::optional<Rect> MetalCanvasLayerStack::setViewport(double zoom, Point pan) {
    if (!(zoom > 0))
        return std::nullopt;
    const bool force = zoom != zoomScale_;
    zoomScale_ = zoom;
    panOffset_ = pan;
    inkLayer_.zoomScale = zoom;
    inkLayer_.panOffset = pan;
    refreshDotGrid();
    const std::optional<Rect> replacement = replaceRenderWindowIfNeeded(force);
    if (!replacement)
        layoutContainer();
    update();
    return replacement;
}

void MetalCanvasLayerStack::setCanvasColors(const CanvasColors& colors) {
    canvasColors_ = colors;
    refreshDotGrid();
    update();
}

void MetalCanvasLayerStack::refreshDotGrid() {
    dotGridLayer_.uniforms = MetalDotGridView::uniformsFor(
        zoomScale_, Size{panOffset_.x, panOffset_.y}, canvasColors_.gridColor, canvasColors_.canvasBgColor);
}

void MetalCanvasLayerStack::addPainterLayer(PainterLayer layer, PainterPass pass) {
    (pass == PainterPass::belowInk ? belowInkPainterLayers_ : painterLayers_).push_back(std::move(layer));
    update();
}

void MetalCanvasLayerStack::clearPainterLayers() {
    painterLayers_.clear();
    belowInkPainterLayers_.clear();
    update();
}

// --- runtime ports --------------------------------------------------------

void MetalCanvasLayerStack::RuntimeLayers::setViewport(double zoomScale, Point panOffset) {
    (void)stack_.setViewport(zoomScale, panOffset);
}

void MetalCanvasLayerStack::RuntimeLayers::setStrokes(const SharedInkStrokeList& strokes) {
    stack_.inkLayer_.setStrokes(strokes ? *strokes : InkStrokeList{});
}

void MetalCanvasLayerStack::RuntimeLayers::setSelectionTranslation(const QSet<QString>& strokeIDs,
                                                                   Point offsetWorld) {
    stack_.inkLayer_.setSelectionTranslation(strokeIDs, offsetWorld);
}

void MetalCanvasLayerStack::RuntimeLayers::settleInkGeometry() {
    stack_.inkLayer_.setGeometryZoomScale(stack_.inkLayer_.zoomScale);
}

void MetalCanvasLayerStack::RuntimeLayers::beginLiveStroke(InkColor color, double width) {
    stack_.inkLayer_.beginLiveStroke(color, width);
}

void MetalCanvasLayerStack::RuntimeLayers::appendLiveSample(const StrokeGeometry::Sample& sample) {
    stack_.inkLayer_.appendLiveSample(sample);
}

void MetalCanvasLayerStack::RuntimeLayers::finishLiveStroke() {
    stack_.inkLayer_.finishLiveStroke();
}

} // namespace vorn
