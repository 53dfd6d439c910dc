#pragma once

// The nodes layer: every node of the open canvas through a NodeView, in
// array order (later nodes over earlier ones), following the viewport.
//
// Nodes are laid out at the layout zoom L and the whole layer is drawn with
// the scale z / max(L, 0.0001) and the pan P, so a node at world p is centred
// at P + z × p and a pinch (L held) lays nothing out again. Only nodes whose
// frame, grown by `cullingMarginViewport`, meets the view are laid out and
// painted. A node that is not being resized is painted from an image of its
// view, kept while the node value, L, its selection, the handle suppression,
// its subcanvas state, the theme and the device pixel ratio stay the same:
// a pan or a drag step only places images. Images of nodes that were not
// painted in a frame are dropped.
//
// A dragged node (in the drag and moved by a non-zero offset) is drawn at
// its position before the drag, moved by the drag's offset; a resized node
// from the resize working copy. Each of the three kinds (static, dragging,
// resizing) is a view identity of its own: changing kind runs the appear
// handler again, which the canvas state's claim set keeps from replaying the
// animation. A new canvas path starts every identity afresh.
//
// Appear: a node shown within 2 s of its creation springs from scale 0 (the
// view that first claims it); selection changes ease out over 0.12 s.
//
// Display only: takes no input. GUI thread only. The canvas state, theme
// manager and subcanvas cache must outlive the layer.

#include "Vorn/Canvas/Layers/NodeView.h"
#include "VornCore/JSON/Date.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>

class QPainter;
class QVariantAnimation;

namespace vorn {

class CanvasState;
class MetalCanvasLayerStack;
class SpringAnimation;
class SubcanvasTargetCache;
class ThemeManager;

class NodesLayerView final : public QObject {
    Q_OBJECT
public:
    // View points around the visible rectangle in which nodes still count as
    // visible: their shadow and handles reach that far past their frame.
    static constexpr double cullingMarginViewport = 32;

    NodesLayerView(CanvasState& canvasState, ThemeManager& themeManager,
                   SubcanvasTargetCache* subcanvasTargets = nullptr, QObject* parent = nullptr);
    ~NodesLayerView() override;

    // Paints the nodes that meet the view of `viewSize` view points.
    void paint(QPainter& painter, const QSizeF& viewSize);

    // Adds the layer to the stack's painter layers and redraws the stack
    // when the layer needs it. The stack must outlive the layer's use.
    void registerOn(MetalCanvasLayerStack& stack);

    struct FrameStats {
        int painted = 0; // nodes drawn this frame
        int laidOut = 0; // node views built (images made or direct draws)
        int culled = 0;  // nodes outside the view
        friend bool operator==(const FrameStats&, const FrameStats&) = default;
    };
    const FrameStats& lastFrame() const { return lastFrame_; }

    // The current time for the appear rule; Date::now by default.
    std::function<Date()> now = &Date::now;

signals:
    // Something the layer draws changed (model, viewport, theme, animation).
    void needsDisplay();

private:
    enum class ItemKind { staticItem, dragging, resizing };
    struct ItemState;
    struct CachedImage;
    struct SizeEntry;

    ItemState& itemState(const NoteNode& node, ItemKind kind);
    void runAppearHandler(const QUuid& nodeID, const NoteNode& node, ItemState& state);
    void followSelection(const QUuid& nodeID, bool selected, ItemState& state);
    Size displaySize(const NoteNode& node);
    bool isSubcanvasMissing(const NoteNode& node);
    void resetIdentities();

    CanvasState& canvasState_;
    ThemeManager& themeManager_;
    SubcanvasTargetCache* subcanvasTargets_;
    QHash<QUuid, std::shared_ptr<ItemState>> items_;
    QHash<QUuid, std::shared_ptr<CachedImage>> images_;
    QHash<QUuid, std::shared_ptr<SizeEntry>> sizes_;
    quint64 themeGeneration_ = 0;
    quint64 frame_ = 0;
    FrameStats lastFrame_;
};

} // namespace vorn
