#pragma once

// Every diagram primitive of the open canvas (lines and group rectangles),
// in model order, as it looks at this moment of a running drag (the drag
// presentation's primitiveForDisplay), painted by one routine.
//
// Emphasis lives in two blend maps whose entries are never removed:
//  - selection: eased (ease-out, 0.12 s) to 1 for the selected primitive and
//    to 0 for the one that lost the selection; a primitive without an entry
//    counts as 1 when selected, else 0;
//  - appear: on first sight a primitive in the canvas's suppressed set shows
//    at once (and leaves the set), one created less than 2 s ago springs in
//    from 0 (response 0.28 s, damping 0.72), an older one shows at once.
// A primitive is drawn scaled by (1 + 0.03 s) a about its centre at opacity a.
//
// Culling: a primitive is painted only when its outline (grown by its
// stroke, arrowheads and handles) or the region its title can take
// intersects the view.
//
// The layer's only change to the model is removing identifiers from
// CanvasContent::diagramPrimitiveIDsWithSuppressedAppearAnimation. Display
// only. Register with addPainterLayer(stack, layer). GUI thread only.

#include "Vorn/Canvas/Layers/CanvasLayerPainting.h"
#include "VornCore/Document/DiagramPrimitive.h"

#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace vorn {

class CanvasContent;
class CanvasSelection;
class DiagramPrimitiveDragPresentationState;
class SpringAnimation;
class ThemeManager;
class ViewportState;

class DiagramPrimitiveLayerView final : public QObject {
    Q_OBJECT
public:
    static constexpr double appearWindowSeconds = 2;
    static constexpr int selectionEaseMilliseconds = 120;

    // The canvas content (its primitives), selection, drag presentation,
    // viewport and the theme manager must outlive the layer. `clock` gives
    // the current Unix time in seconds (for the age of a primitive).
    DiagramPrimitiveLayerView(CanvasContent& content, CanvasSelection& selection,
                              DiagramPrimitiveDragPresentationState& drag, ViewportState& viewport,
                              ThemeManager& themeManager, LayerClock clock = wallClockSeconds,
                              QObject* parent = nullptr);
    ~DiagramPrimitiveLayerView() override;

    const QHash<QUuid, double>& selectionBlendByID() const { return selectionBlendByID_; }
    const QHash<QUuid, double>& appearBlendByID() const { return appearBlendByID_; }
    // How many primitives the last paint drew (after culling).
    int lastPaintedCount() const { return lastPaintedCount_; }

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    void syncAppearBlends(const std::vector<DiagramPrimitive>& primitives);
    void handlePrimitiveIDsChange();
    void handleSelectionChange();
    void animateSelection(const QUuid& id, double target);
    void paintGroup(QPainter& painter, const DiagramPrimitive& d, const QColor& color, double s, double a,
                    double z, Size pan) const;
    void paintLine(QPainter& painter, const DiagramPrimitive& d, const QColor& color, double s, double a,
                   double z, Size pan) const;
    void paintTitle(QPainter& painter, const DiagramPrimitive& d, const QColor& color, double z,
                    Size pan) const;

    CanvasContent& content_;
    CanvasSelection& selection_;
    DiagramPrimitiveDragPresentationState& drag_;
    ViewportState& viewport_;
    ThemeManager& themeManager_;
    LayerClock clock_;
    QHash<QUuid, double> selectionBlendByID_;
    QHash<QUuid, double> appearBlendByID_;
    QHash<QUuid, std::shared_ptr<QVariantAnimation>> selectionAnimations_;
    QHash<QUuid, std::shared_ptr<SpringAnimation>> appearAnimations_;
    std::vector<QUuid> primitiveIDs_;
    std::optional<QUuid> selectedID_;
    mutable int lastPaintedCount_ = 0;
};

} // namespace vorn
