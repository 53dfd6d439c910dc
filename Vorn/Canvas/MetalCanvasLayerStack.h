#pragma once

// The canvas surface: one QOpenGLWidget whose paint pass draws, bottom to
// top, the dot grid (MetalDotGridView), the ink (MetalStrokeView, its
// `inkLayer`) and then the painter layers (nodes, links, overlays) with
// QPainter on the same surface. The surface is multisampled (4 samples) and
// follows the device pixel ratio, so it stays sharp on dense screens.
//
// World-anchored child widgets (text editors and the like) live in
// `worldContainer`, a plain child widget that moves with the pan and never
// scales. The zoom reaches them by sizing: each hosted widget is laid out
// over the current render window W at zoom z, so that a hosted widget's
// local point (0, 0) is world point W.origin and a world point p lies at
// local point (p − W.origin) × z (worldToHostedPoint). The render window is
// a world rectangle somewhat larger than the visible area; it is replaced
// only on the first layout, on a zoom change, or when the visible area comes
// within `refreshMargin` of its edge, so small pans move the container
// without relayout.
//
// The canvas view host creates one stack per canvas view, below its input
// view; the runtime's ports call setViewport on every viewport change.
// GUI thread only.

#include "Vorn/Canvas/MetalDotGridView.h"
#include "Vorn/Canvas/MetalStrokeView.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntimeViews.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Presentation/VisibleCanvas.h"

#include <QColor>
#include <QOpenGLWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QSurfaceFormat;

namespace vorn {

class MetalCanvasLayerStack : public QOpenGLWidget {
    Q_OBJECT
public:
    // The two canvas-theme roles the background draws with. The defaults
    // are the light theme's (the canvas theme when the canvas does not
    // follow the application theme).
    struct CanvasColors {
        QColor gridColor = QColor::fromRgbF(0x70 / 255.0f, 0x6D / 255.0f, 0x67 / 255.0f, 0.3f);
        QColor canvasBgColor = QColor(0xF5, 0xF2, 0xEB);
    };

    // Draws in view points over the GL layers; the painter is restored
    // between layers.
    using PainterLayer = std::function<void(QPainter&)>;

    explicit MetalCanvasLayerStack(QWidget* parent = nullptr);
    ~MetalCanvasLayerStack() override;

    // OpenGL 3.3 core (ES 3.0 where only that exists), 4 samples.
    static QSurfaceFormat surfaceFormat();

    QWidget* worldContainer() const { return worldContainer_; }
    MetalStrokeView& inkLayer() { return inkLayer_; }
    const MetalStrokeView& inkLayer() const { return inkLayer_; }
    MetalDotGridView& dotGridLayer() { return dotGridLayer_; }
    const MetalDotGridView& dotGridLayer() const { return dotGridLayer_; }

    double zoomScale() const { return zoomScale_; }
    Point panOffset() const { return panOffset_; }
    const std::optional<Rect>& renderWindow() const { return renderWindow_; }
    WorldRenderWindowPolicy renderWindowPolicy{400, 200};

    // Moves the container by the pan, hands zoom and pan to the ink layer
    // and asks for a frame; a zoom change always replaces the render window.
    // Answers the replacement window when there was one.
    std::optional<Rect> setViewport(double zoomScale, Point panOffset);

    const CanvasColors& canvasColors() const { return canvasColors_; }
    void setCanvasColors(const CanvasColors& colors);

    // Where a painter layer is drawn: between the dot grid and the ink, or
    // after the ink (the default).
    enum class PainterPass { belowInk, aboveInk };

    // Layers drawn over the GL layers, in order within their pass.
    void addPainterLayer(PainterLayer layer, PainterPass pass = PainterPass::aboveInk);
    void clearPainterLayers();

    // Where a world point lies inside a hosted widget of the world container.
    Point worldToHostedPoint(Point world) const;

    // The stack as the canvas runtime drives it: install(runtimeLayers(), ...).
    CanvasRuntimeLayerStack* runtimeLayers() { return &runtimeLayers_; }

    // Whether the GL programs were built (false without a usable context).
    bool hasPipelines() const { return inkLayer_.hasPipeline() && dotGridLayer_.hasPipeline(); }

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The runtime's ports, forwarded to the stack and its ink layer.
    class RuntimeLayers final : public CanvasRuntimeLayerStack {
    public:
        explicit RuntimeLayers(MetalCanvasLayerStack& stack) : stack_(stack) {}
        QObject* runtimeLayerObject() override { return &stack_; }
        void setViewport(double zoomScale, Point panOffset) override;
        void setStrokes(const SharedInkStrokeList& strokes) override;
        void setSelectionTranslation(const QSet<QString>& strokeIDs, Point offsetWorld) override;
        void settleInkGeometry() override;
        void beginLiveStroke(InkColor color, double width) override;
        void appendLiveSample(const StrokeGeometry::Sample& sample) override;
        void finishLiveStroke() override;

    private:
        MetalCanvasLayerStack& stack_;
    };

    void layoutContainer();
    std::optional<Rect> replaceRenderWindowIfNeeded(bool force);
    void layoutHostedSubviews();
    void refreshDotGrid();
    void releaseGL();
    void releaseLayersOfDyingContext();
    void pollFrames();

    QWidget* worldContainer_ = nullptr;
    MetalStrokeView inkLayer_;
    MetalDotGridView dotGridLayer_;
    double zoomScale_ = 1;
    Point panOffset_;
    std::optional<Rect> renderWindow_;
    CanvasColors canvasColors_;
    std::vector<PainterLayer> painterLayers_;
    std::vector<PainterLayer> belowInkPainterLayers_;
    bool pollScheduled_ = false;
    RuntimeLayers runtimeLayers_{*this};
};

} // namespace vorn
