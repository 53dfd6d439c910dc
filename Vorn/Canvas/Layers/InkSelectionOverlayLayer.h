#pragma once

// The ink selection: a halo along each selected stroke, or, for a lasso
// selection, the lasso outline (the bag) filled lightly with a crawling
// dashed edge.
//
// Colours: the canvas theme's selectionStrokeColor and selectionFillColor;
// while a selected mark or excerpt (the modifier state's selectedWritingIDs
// and CanvasSelection::selectedWritingID) owns strokes, canvasLinkColor at alpha
// 0.65 and 0.04, and those strokes get no halo.
//
// Halos: for each selected stroke with samples, the polyline through its
// points (one point: a line to itself, a dot) stroked width × z + 5 wide
// with round caps and joins. Halos of strokes a running ink drag carries
// are drawn at the drag offset × z. The bag: the closed polygon of the
// lasso (none for fewer than 2 points) stroked 2 wide, dashes [8, 4] whose
// phase runs 0 → 12 every 0.8 s while there is a bag, filled with the fill
// colour and moved by the node drag's offset (while it is active) or the
// mark drag's offset, × z. With a bag no halos are built.
//
// InkSelectionOverlayGeometry caches the view paths under a key of the ink
// store's identity and presentation revision, the halo and drag sets, the
// lasso, zoom and pan: drag steps change none of them, so a drag frame only
// translates cached paths. Display only.
// Register with addPainterLayer(stack, layer). GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>
#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace vorn {

class CanvasContent;
class CanvasMetalRuntime;
class CanvasSelection;
class InkStore;
class MarkDragPresentationState;
class NodeDragPresentationState;
class ThemeManager;
class ViewportState;

struct InkSelectionOverlayGeometry {
    struct Key {
        const InkStore* storeID = nullptr;
        std::uint64_t revision = 0;
        QSet<QString> selectedIDs;
        QSet<QString> dragIDs;
        std::optional<std::vector<Point>> selectionBagWorld;
        double zoomScale = 0;
        Size panOffset;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Halo {
        QPainterPath path;
        double width = 0;
    };
    std::optional<Key> key;
    std::vector<Halo> stationaryHaloPaths;
    std::vector<Halo> translatedHaloPaths;
    std::optional<QPainterPath> lassoPath;
    // How often the paths were rebuilt (a drag frame must not rebuild).
    int rebuildCount = 0;

    // Rebuilds the paths when the key differs from the stored one.
    void update(const InkStore& store, const QSet<QString>& haloIDs,
                const std::optional<std::vector<Point>>& lassoWorld, double zoomScale, Size panOffset);
};

class InkSelectionOverlayLayer final : public QObject {
    Q_OBJECT
public:
    static constexpr double bagDashCycle = 12;
    static constexpr int bagDashMilliseconds = 800;

    // The canvas content (its marks and excerpts), the selection (with the
    // modifier state), the runtime (its ink store), the node and mark drags,
    // the viewport and the theme manager must outlive the layer.
    InkSelectionOverlayLayer(const CanvasContent& content, CanvasSelection& selection,
                             CanvasMetalRuntime& runtime, NodeDragPresentationState& nodeDrag,
                             MarkDragPresentationState& markDrag, ViewportState& viewport,
                             ThemeManager& themeManager, QObject* parent = nullptr);

    const InkSelectionOverlayGeometry& geometry() const { return geometry_; }
    QColor strokeColor() const { return strokeColor_; }
    QColor fillColor() const { return fillColor_; }
    QPointF inkTranslationViewport() const { return inkTranslation_; }
    QPointF bagTranslationViewport() const { return bagTranslation_; }
    bool isMarchingAnts() const { return ants_.state() == QAbstractAnimation::Running; }
    double dashPhase() const { return dashPhase_; }

    // Reads the model again (the leaf update); paint() uses what it stored.
    void update();

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    const CanvasContent& content_;
    CanvasSelection& selection_;
    CanvasMetalRuntime& runtime_;
    NodeDragPresentationState& nodeDrag_;
    MarkDragPresentationState& markDrag_;
    ViewportState& viewport_;
    ThemeManager& themeManager_;
    InkSelectionOverlayGeometry geometry_;
    QColor strokeColor_;
    QColor fillColor_;
    QPointF inkTranslation_;
    QPointF bagTranslation_;
    double dashPhase_ = 0;
    QVariantAnimation ants_;
};

} // namespace vorn
