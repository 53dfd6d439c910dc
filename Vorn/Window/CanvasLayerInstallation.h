#pragma once

// Which render layers the canvas surface draws, and in which order. The
// canvas is one GL surface (MetalCanvasLayerStack): its dot grid and ink are
// GL programs of the stack itself; every other layer is a painter layer of
// that surface, or a child widget over it for text entry.
//
// The canvas stack's order, from the back:
//   dot grid (GL), active shape overlay, drawn circle, poof effect,
//   diagram primitives, links, drop ghost, nodes, marks,
//   ink (GL; the canvas view's own drawing),
//   writing prompt and controls, ink selection overlay, live lasso,
//   eraser preview, input overlay, link label editor, mark text editor,
//   node hover preview.
// `CanvasLayer` lists the painter slots in exactly that order; the slots
// before `ink` draw below the ink, the others above it.
//
// Layers are plugged in by slot: the render layers register a factory per
// slot (registerCanvasLayer, at start-up), and installCanvasLayers asks each
// registered factory, in slot order, for the painter layer of one canvas
// surface. A slot without a factory draws nothing. Display-only layers take
// no input: the surface itself is transparent to the mouse.
//
// GUI thread only; the factories are called once per surface.

#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "VornCore/Base/Geometry.h"

#include <QUuid>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace vorn {

class CanvasCreationSession;
class CanvasState;
class DrawingToolState;
class ThemeManager;
class ToastManager;
class VaultManager;

enum class CanvasLayer {
    activeShapeOverlay,
    drawnCircle,
    poofEffect,
    diagramPrimitives,
    links,
    dropGhost,
    nodes,
    marks,
    ink, // drawn by the surface itself; no factory is asked for it
    writingControls,
    inkSelectionOverlay,
    liveLasso,
    eraserPreview,
    inputOverlay,
    linkLabelEditor,
    markTextEditor,
    nodeHoverPreview,
};

// Every slot, back to front.
const std::vector<CanvasLayer>& canvasLayerOrder();
const char* canvasLayerName(CanvasLayer layer);

// The node hover preview as the window shows it (the root view's state):
// the node and the pointer, whether it is faded in, the opacity of its fade
// (0 to 1, eased by the window), and the part of the canvas the card must
// stay inside (clear of the top bar, the Vault sidebar and the docked
// editor; the whole surface when empty).
struct CanvasHoverPreview {
    std::optional<QUuid> nodeID;
    std::optional<Point> screenLocation;
    bool isVisible = false;
    double opacity = 1;
    Rect bounds;
};

// What a layer of one canvas surface may observe. Everything outlives the
// surface; `host` is the canvas host widget that child-widget layers (the
// inline editors) are placed in.
struct CanvasLayerEnvironment {
    CanvasState& canvasState;
    ThemeManager& themeManager;
    DrawingToolState& toolState;
    QWidget& host;
    // The Vault the nodes layer resolves subcanvas references in.
    VaultManager& vaultManager;
    // The window's toasts.
    ToastManager& toasts;
    CanvasCreationSession* creationSession = nullptr;
    std::function<CanvasHoverPreview()> hoverPreview = [] { return CanvasHoverPreview{}; };
};

// A factory answers the painter layer of its slot for one surface, or
// nothing (a layer made only of child widgets it placed in `host`).
using CanvasLayerFactory =
    std::function<std::optional<MetalCanvasLayerStack::PainterLayer>(const CanvasLayerEnvironment&)>;
using CanvasLayerFactories = std::map<CanvasLayer, CanvasLayerFactory>;

// The process-wide table the render layers register into.
CanvasLayerFactories& registeredCanvasLayers();
// Replaces the slot's factory; `ink` cannot be replaced.
void registerCanvasLayer(CanvasLayer layer, CanvasLayerFactory factory);

// Adds the painter layers of `factories` to the stack in slot order (after
// clearing the stack's painter layers); answers the slots that drew.
std::vector<CanvasLayer>
installCanvasLayers(MetalCanvasLayerStack& stack, const CanvasLayerEnvironment& environment,
                    const CanvasLayerFactories& factories = registeredCanvasLayers());

} // namespace vorn
