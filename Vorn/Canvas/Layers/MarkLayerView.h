#pragma once

// The writing layer: the text of the canvas's typed-text marks and of the
// excerpts that carry text, drawn over the nodes at their presented world
// bounds (with running mark drags and resizes applied) × zoom + pan, in the
// mark font at the layout zoom scaled to the live zoom, in the app palette's
// nodeTitleTextColor with highlighted runs in actionAccent at alpha 0.25.
//
// Only the items whose bounds meet the view grown by 80 points are laid out,
// plus the selected and edited ones; the item being edited inline is left to
// its editor. Ink is the GL surface's; selection outlines, source indicators
// and the writing-drop flight are not drawn here. Laid-out text is cached per
// item and layout zoom, so a pan lays nothing out again.
//
// Display only. Register with addPainterLayer(stack, layer). GUI thread only.

#include "VornCore/Canvas/Presentation/WritingRenderItem.h"

#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QUuid>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace vorn {

class CanvasState;
class ThemeManager;

class MarkLayerView final : public QObject {
    Q_OBJECT
public:
    // Both must outlive the layer.
    MarkLayerView(CanvasState& canvasState, ThemeManager& themeManager, QObject* parent = nullptr);
    ~MarkLayerView() override;

    // The items drawn by the last paint, in drawing order.
    const std::vector<QUuid>& lastDrawnIDs() const { return lastDrawn_; }

    void paint(QPainter& painter, const QSizeF& viewSize);

signals:
    void needsDisplay();

private:
    struct LaidOut {
        WritingRenderItem item;
        double layoutZoom = 0;
        QRgb textColor = 0;
        std::shared_ptr<QTextLayout> layout;
    };
    const LaidOut& layOut(const WritingRenderItem& item, double layoutZoom);

    CanvasState& canvasState_;
    ThemeManager& themeManager_;
    QHash<QUuid, LaidOut> cache_;
    std::vector<QUuid> lastDrawn_;
};

} // namespace vorn
