#pragma once

// The link layer: every link of the open canvas in view coordinates, under
// the nodes. Per link, in order: the quadratic shaft in its line style, the
// glow of the selected link, the bend handle, the endpoint dots of the
// selected link, the target and source arrowheads, the label with a gap cut
// into what the layer drew beneath it, and the focus ring of a focused label.
// Non-annotation links are drawn first, annotation links over them. An
// annotation link whose target node is gone and that has no position shows
// only a small cross in the error colour beside its source.
//
// The links are painted into an image of their own (the view's size at the
// device pixel ratio) which is then composited, so a label's gap erases only
// link pixels, never the grid or ink beneath the layer.
//
// Culling: each link's ends are looked up by id in a LinkEndpointIndex built
// once per frame (no scan per link); a link whose end bounds, grown by
// `cullingMarginWorld` (the largest bend and label offset) and by
// `cullingMarginViewport` (label text, handles, glow), miss the view is not
// laid out.
//
// `selectionGlow` scales the selected link's glow and focus ring: it eases to
// 1 (ease-out 0.12 s) when a link is selected or its focus changes, and to 0
// on deselection. Label reveal values ease (in-out 0.16 s) when the canvas
// state's reveal map changes. Display only. GUI thread only; the canvas
// state and theme manager must outlive the layer.

#include "Vorn/Theme/Theme.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/LinkStyle.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QUuid>
#include <map>
#include <memory>
#include <optional>

class QPainter;
class QVariantAnimation;

namespace vorn {

class CanvasState;
class MetalCanvasLayerStack;
class ThemeManager;

class LinkLayerView final : public QObject {
    Q_OBJECT
public:
    static constexpr double cullingMarginWorld = 240 + 112;
    static constexpr double cullingMarginViewport = 200;

    LinkLayerView(CanvasState& canvasState, ThemeManager& themeManager, QObject* parent = nullptr);
    ~LinkLayerView() override;

    // Draws the links over a view of `viewSize` view points.
    void paint(QPainter& painter, const QSizeF& viewSize);
    // The same at a given zoom and pan instead of the viewport's (which
    // keeps its zoom within the zoom limits).
    void paint(QPainter& painter, const QSizeF& viewSize, double zoomScale, Size panOffset);
    void registerOn(MetalCanvasLayerStack& stack);

    // On and off lengths in view points for the style at zoom z; none for solid.
    static std::optional<std::pair<double, double>> dashPattern(LineStyle style, double zoomScale);
    // The same as a QPen pattern, which counts in pen widths.
    static QList<qreal> penDashPattern(LineStyle style, double zoomScale, double lineWidth);
    // A 14-point handle: filled (accent, background rim) or hollow (background, accent rim).
    static void drawHandle(QPainter& painter, bool filled, QPointF centre, const ThemeProtocol& palette);

    double selectionGlow() const { return selectionGlow_; }

    struct FrameStats {
        int drawn = 0;  // links laid out and drawn
        int culled = 0; // links skipped as outside the view
    };
    const FrameStats& lastFrame() const { return lastFrame_; }

signals:
    void needsDisplay();

private:
    struct LabelLayout;
    void handleSelectionChange();
    void handleFocusChange();
    void animateGlow(double target);
    void revealMapChanged();
    double revealFor(const QUuid& linkID) const;
    void drawLinks(QPainter& painter, const QSizeF& viewSize, double zoomScale, Size panOffset);

    CanvasState& canvasState_;
    ThemeManager& themeManager_;
    double selectionGlow_ = 0;
    std::unique_ptr<QVariantAnimation> glowAnimation_;
    // The reveal values as displayed while they ease towards the model's.
    std::map<QUuid, double> revealFrom_;
    double revealProgress_ = 1;
    std::unique_ptr<QVariantAnimation> revealAnimation_;
    QImage linkImage_;
    QHash<QUuid, std::shared_ptr<LabelLayout>> labels_;
    quint64 frame_ = 0;
    FrameStats lastFrame_;
};

} // namespace vorn
