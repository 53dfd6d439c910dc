#include "Vorn/Window/CanvasLayerInstallation.h"

#include <algorithm>

namespace vorn {

const std::vector<CanvasLayer>& canvasLayerOrder() {
    static const std::vector<CanvasLayer> order{
        CanvasLayer::activeShapeOverlay,
        CanvasLayer::drawnCircle,
        CanvasLayer::poofEffect,
        CanvasLayer::diagramPrimitives,
        CanvasLayer::links,
        CanvasLayer::dropGhost,
        CanvasLayer::nodes,
        CanvasLayer::marks,
        CanvasLayer::ink,
        CanvasLayer::writingControls,
        CanvasLayer::inkSelectionOverlay,
        CanvasLayer::liveLasso,
        CanvasLayer::eraserPreview,
        CanvasLayer::inputOverlay,
        CanvasLayer::linkLabelEditor,
        CanvasLayer::markTextEditor,
        CanvasLayer::nodeHoverPreview,
    };
    return order;
}

const char* canvasLayerName(CanvasLayer layer) {
    switch (layer) {
    case CanvasLayer::activeShapeOverlay:
        return "activeShapeOverlay";
    case CanvasLayer::drawnCircle:
        return "drawnCircle";
    case CanvasLayer::poofEffect:
        return "poofEffect";
    case CanvasLayer::diagramPrimitives:
        return "diagramPrimitives";
    case CanvasLayer::links:
        return "links";
    case CanvasLayer::dropGhost:
        return "dropGhost";
    case CanvasLayer::nodes:
        return "nodes";
    case CanvasLayer::marks:
        return "marks";
    case CanvasLayer::ink:
        return "ink";
    case CanvasLayer::writingControls:
        return "writingControls";
    case CanvasLayer::inkSelectionOverlay:
        return "inkSelectionOverlay";
    case CanvasLayer::liveLasso:
        return "liveLasso";
    case CanvasLayer::eraserPreview:
        return "eraserPreview";
    case CanvasLayer::inputOverlay:
        return "inputOverlay";
    case CanvasLayer::linkLabelEditor:
        return "linkLabelEditor";
    case CanvasLayer::markTextEditor:
        return "markTextEditor";
    case CanvasLayer::nodeHoverPreview:
        return "nodeHoverPreview";
    }
    return "unknown";
}

CanvasLayerFactories& registeredCanvasLayers() {
    static CanvasLayerFactories factories;
    return factories;
}

void registerCanvasLayer(CanvasLayer layer, CanvasLayerFactory factory) {
    if (layer == CanvasLayer::ink)
        return;
    registeredCanvasLayers()[layer] = std::move(factory);
}

std::vector<CanvasLayer> installCanvasLayers(MetalCanvasLayerStack& stack,
                                             const CanvasLayerEnvironment& environment,
                                             const CanvasLayerFactories& factories) {
    stack.clearPainterLayers();
    std::vector<CanvasLayer> drawn;
    bool belowInk = true;
    for (const CanvasLayer layer : canvasLayerOrder()) {
        if (layer == CanvasLayer::ink) {
            belowInk = false;
            continue;
        }
        const auto found = factories.find(layer);
        if (found == factories.end() || !found->second)
            continue;
        std::optional<MetalCanvasLayerStack::PainterLayer> painter = found->second(environment);
        if (!painter || !*painter)
            continue;
        stack.addPainterLayer(std::move(*painter), belowInk ? MetalCanvasLayerStack::PainterPass::belowInk
                                                            : MetalCanvasLayerStack::PainterPass::aboveInk);
        drawn.push_back(layer);
    }
    return drawn;
}

} // namespace vorn
