#include "Vorn/Window/CanvasLayers.h"

#include "Vorn/Canvas/Layers/ActiveShapeOverlayLayer.h"
#include "Vorn/Canvas/Layers/CanvasCreationInlineEditorLayer.h"
#include "Vorn/Canvas/Layers/CanvasDotGridBackground.h"
#include "Vorn/Canvas/Layers/CanvasDropGhostLayer.h"
#include "Vorn/Canvas/Layers/CanvasInputOverlayLayer.h"
#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "Vorn/Canvas/Layers/DiagramPrimitiveLayerView.h"
#include "Vorn/Canvas/Layers/DrawnCircleLayer.h"
#include "Vorn/Canvas/Layers/EraserPreviewOverlayLayer.h"
#include "Vorn/Canvas/Layers/InkSelectionOverlayLayer.h"
#include "Vorn/Canvas/Layers/LinkLabelInlineEditorLayer.h"
#include "Vorn/Canvas/Layers/LinkLayerView.h"
#include "Vorn/Canvas/Layers/LiveLassoOverlayLayer.h"
#include "Vorn/Canvas/Layers/MarkLayerView.h"
#include "Vorn/Canvas/Layers/NodeHoverPreview.h"
#include "Vorn/Canvas/Layers/NodesLayerView.h"
#include "Vorn/Canvas/Layers/PoofEffectView.h"
#include "Vorn/Canvas/Layers/SubcanvasTargetCache.h"
#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Window/CanvasLayerInstallation.h"

#include <QEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>
#include <memory>

namespace vorn {

namespace {

// The canvas surface of the host the layers are installed in.
MetalCanvasLayerStack* surfaceOf(const CanvasLayerEnvironment& environment) {
    if (auto* stack = qobject_cast<MetalCanvasLayerStack*>(&environment.host))
        return stack;
    return environment.host.findChild<MetalCanvasLayerStack*>();
}

// Keeps a child-widget layer covering its host.
class CoverHostFilter final : public QObject {
public:
    CoverHostFilter(QWidget& host, QWidget& layer) : QObject(&layer), layer_(&layer) {
        host.installEventFilter(this);
        layer.setGeometry(host.rect());
        layer.raise();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && layer_)
            layer_->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> layer_;
};

template <class Layer>
void coverHost(QWidget& host, Layer* layer) {
    new CoverHostFilter(host, *layer);
    layer->show();
}

// The painter layer that draws `layer` (held by it) and repaints the surface
// on the layer's needsDisplay.
template <class Layer>
std::optional<MetalCanvasLayerStack::PainterLayer> drawing(MetalCanvasLayerStack* surface,
                                                           std::shared_ptr<Layer> layer) {
    if (!surface)
        return std::nullopt;
    QObject::connect(layer.get(), &Layer::needsDisplay, surface, [surface] { surface->update(); });
    return [surface, layer](QPainter& painter) { layer->paint(painter, QSizeF(surface->size())); };
}

// A slot whose painter layer is one object made from the environment.
template <class Make>
void registerSlot(CanvasLayer slot, Make make) {
    registerCanvasLayer(slot, [make](const CanvasLayerEnvironment& environment) {
        return drawing(surfaceOf(environment), make(environment));
    });
}

// The nodes layer with the cache of missing subcanvas targets it reads.
struct NodesLayerWithTargets {
    std::unique_ptr<SubcanvasTargetCache> targets;
    std::unique_ptr<NodesLayerView> nodes;
};

} // namespace

void registerStandardCanvasLayers() {
    registerCanvasLayer(
        CanvasLayer::activeShapeOverlay,
        [](const CanvasLayerEnvironment& environment) -> std::optional<MetalCanvasLayerStack::PainterLayer> {
            MetalCanvasLayerStack* surface = surfaceOf(environment);
            if (!surface)
                return std::nullopt;
            // The dot grid is a GL program of the surface; its background object
            // follows the theme for as long as the surface lives.
            new CanvasDotGridBackground(*surface, environment.themeManager, surface);
            return drawing(surface,
                           std::make_shared<ActiveShapeOverlayLayer>(environment.canvasState.requests(),
                                                                     environment.canvasState.viewport()));
        });
    registerSlot(CanvasLayer::drawnCircle, [](const CanvasLayerEnvironment& environment) {
        return std::make_shared<DrawnCircleLayer>(environment.canvasState.requests(),
                                                  environment.canvasState.viewport());
    });
    registerSlot(CanvasLayer::poofEffect, [](const CanvasLayerEnvironment& environment) {
        return std::make_shared<PoofEffectLayer>(environment.canvasState.requests(),
                                                 environment.canvasState.viewport());
    });
    registerSlot(CanvasLayer::diagramPrimitives, [](const CanvasLayerEnvironment& environment) {
        CanvasState& state = environment.canvasState;
        return std::make_shared<DiagramPrimitiveLayerView>(state.content(), state.selection(),
                                                           state.primitiveDrag(), state.viewport(),
                                                           environment.themeManager);
    });
    registerSlot(CanvasLayer::links, [](const CanvasLayerEnvironment& environment) {
        return std::make_shared<LinkLayerView>(environment.canvasState, environment.themeManager);
    });
    registerSlot(CanvasLayer::dropGhost, [](const CanvasLayerEnvironment& environment) {
        CanvasState& state = environment.canvasState;
        return std::make_shared<CanvasDropGhostLayer>(state.dropGhost(), state.viewport(),
                                                      environment.themeManager);
    });
    registerCanvasLayer(
        CanvasLayer::nodes,
        [](const CanvasLayerEnvironment& environment) -> std::optional<MetalCanvasLayerStack::PainterLayer> {
            MetalCanvasLayerStack* surface = surfaceOf(environment);
            if (!surface)
                return std::nullopt;
            auto layer = std::make_shared<NodesLayerWithTargets>();
            layer->targets = SubcanvasTargetCache::forVaultManager(environment.vaultManager);
            layer->nodes = std::make_unique<NodesLayerView>(environment.canvasState, environment.themeManager,
                                                            layer->targets.get());
            QObject::connect(layer->nodes.get(), &NodesLayerView::needsDisplay, surface,
                             [surface] { surface->update(); });
            return [surface, layer](QPainter& painter) {
                layer->nodes->paint(painter, QSizeF(surface->size()));
            };
        });
    registerSlot(CanvasLayer::marks, [](const CanvasLayerEnvironment& environment) {
        return std::make_shared<MarkLayerView>(environment.canvasState, environment.themeManager);
    });
    registerSlot(CanvasLayer::inkSelectionOverlay, [](const CanvasLayerEnvironment& environment) {
        CanvasState& state = environment.canvasState;
        return std::make_shared<InkSelectionOverlayLayer>(
            state.content(), state.selection(), state.metalRuntime(), state.nodeDrag(), state.markDrag(),
            state.viewport(), environment.themeManager);
    });
    registerSlot(CanvasLayer::liveLasso, [](const CanvasLayerEnvironment& environment) {
        return std::make_shared<LiveLassoOverlayLayer>(environment.canvasState.selection(),
                                                       environment.canvasState.viewport(),
                                                       environment.themeManager);
    });
    registerSlot(CanvasLayer::eraserPreview, [](const CanvasLayerEnvironment& environment) {
        CanvasState& state = environment.canvasState;
        return std::make_shared<EraserPreviewOverlayLayer>(state.overlayState(), state.viewport(),
                                                           environment.themeManager);
    });
    registerSlot(CanvasLayer::inputOverlay, [](const CanvasLayerEnvironment& environment) {
        return std::make_shared<CanvasInputOverlayLayer>(
            environment.canvasState.overlayState(), environment.canvasState.requests(),
            environment.canvasState.viewport(), environment.themeManager);
    });
    registerCanvasLayer(
        CanvasLayer::linkLabelEditor,
        [](const CanvasLayerEnvironment& environment) -> std::optional<MetalCanvasLayerStack::PainterLayer> {
            new LinkLabelInlineEditorLayer(environment.canvasState, environment.themeManager,
                                           &environment.host, &environment.host);
            return std::nullopt;
        });
    // The creation editor over the surface, then the hover card,
    // which follows the window's hover state and draws over everything.
    registerCanvasLayer(
        CanvasLayer::nodeHoverPreview,
        [](const CanvasLayerEnvironment& environment) -> std::optional<MetalCanvasLayerStack::PainterLayer> {
            QWidget& host = environment.host;
            CanvasState& state = environment.canvasState;
            if (environment.creationSession)
                coverHost(host, new CanvasCreationInlineEditorLayer(*environment.creationSession, state,
                                                                    environment.themeManager,
                                                                    environment.toasts, &host));

            MetalCanvasLayerStack* surface = surfaceOf(environment);
            if (!surface)
                return std::nullopt;
            auto preview = std::make_shared<NodeHoverPreview>(environment.themeManager);
            QObject::connect(preview.get(), &NodeHoverPreview::needsDisplay, surface,
                             [surface] { surface->update(); });
            CanvasState* canvas = &state;
            return [surface, preview, canvas, provider = environment.hoverPreview](QPainter& painter) {
                // The preview shows while a displayed node is set and the canvas
                // still has it: a node deleted under the pointer goes at once.
                const QSignalBlocker quiet(preview.get()); // this frame draws it already
                const CanvasHoverPreview wanted = provider();
                std::optional<NoteNode> node;
                if (wanted.nodeID && wanted.screenLocation)
                    node = canvas->content().node(*wanted.nodeID);
                if (!node) {
                    preview->hide();
                    return;
                }
                const QRectF bounds =
                    wanted.bounds.isEmpty() ? QRectF(surface->rect()) : toQRectF(wanted.bounds);
                preview->show(*node, toQPointF(*wanted.screenLocation), bounds);
                preview->setOpacity(wanted.opacity);
                preview->paint(painter, QSizeF(surface->size()));
            };
        });
}

} // namespace vorn
