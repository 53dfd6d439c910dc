#pragma once

// The block handle: follows the pointer over the note's blocks, places the
// handle left of the hovered block's first line, builds its menu (insert a
// paragraph above or below, the table's actions, turn into, duplicate,
// delete) and runs the block drag. A drag shows a translucent snapshot of the
// block and its nested blocks following the pointer, a drop line where the
// block will land, and scrolls the text near its top and bottom edges; the
// release sends one move edit. Escape (endBlockDrag(false)) moves nothing.
//
// Every change goes to the host as one structural edit with undo. Geometry is
// in the text document's coordinates (the text view's content); the handle,
// drop line and ghost are children of the handle's parent (the editor view).
// The host, the text view and the widgets are not owned. GUI thread only.

#include "Vorn/editor/BlockHandleHost.h"
#include "VornCore/Base/Geometry.h"

#include <QColor>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class QMenu;

namespace vorn {

class BlockDropIndicatorView;
class BlockGutterHandleView;
class GutterView;
class MarkdownTable;

class BlockHandleController : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshDelayMs = 120;
    static constexpr double autoscrollBand = 64;
    static constexpr double autoscrollMaximum = 14;

    explicit BlockHandleController(BlockHandleHost& host, QObject* parent = nullptr);
    ~BlockHandleController() override;

    // Wires the widgets (not owned) and follows the pointer over the text view.
    void setViews(BlockGutterHandleView* handle, BlockDropIndicatorView* dropIndicator, GutterView* gutter);

    void refresh();
    void scheduleRefresh();
    bool handleMenuIsStale = true;
    QColor tint = QColor(128, 128, 128);
    QColor accent = QColor(0, 122, 255);

    // The block under a point of the text view's viewport, as an index into the blocks.
    std::optional<qsizetype> blockIndex(QPointF viewportPoint) const;
    const std::optional<qsizetype>& hoveredBlockIndex() const { return hoveredBlockIndex_; }
    void setHoveredBlockIndex(std::optional<qsizetype> index);
    const std::optional<BlockAddress>& handleTarget() const { return handleTarget_; }

    // The block menu of a target; the caller owns it.
    QMenu* blockMenu(const BlockAddress& target, QWidget* parent);
    void openMenu();

    // The drag, with points in the text view's viewport.
    bool isDraggingBlock() const { return isDraggingBlock_; }
    void beginBlockDrag(QPointF viewportPoint);
    void updateBlockDrag(QPointF viewportPoint);
    void endBlockDrag(bool commit);
    qsizetype pendingReorderSteps() const { return pendingReorderSteps_; }
    double autoscrollVelocity() const { return autoscrollVelocity_; }
    QLabel* dragGhost() const { return dragGhost_; }
    void updateAutoscroll(double pointerY, double visibleHeight);
    void stepAutoscroll();

    // One rectangle per block in document coordinates (null for a block without glyphs).
    QList<Rect> blockFrames() const;
    static std::optional<qsizetype> nearestFrameIndex(double y, const QList<Rect>& frames);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextRange blockRange(const DocumentBlock& block) const;
    Rect rangeFrame(TextRange range) const;
    void showHandle();
    void hideHandle();
    void stopAutoscroll();
    void makeDragGhost(qsizetype sourceIndex, const QList<Rect>& frames, double grabY);
    QPointF viewportOrigin() const;

    BlockHandleHost& host_;
    QPointer<BlockGutterHandleView> blockHandle_;
    QPointer<BlockDropIndicatorView> dropIndicator_;
    QPointer<GutterView> gutterView_;
    QPointer<QWidget> watchedViewport_;
    std::optional<BlockAddress> handleTarget_;
    std::optional<qsizetype> hoveredBlockIndex_;
    std::optional<qsizetype> dragSourceIndex_;
    bool isDraggingBlock_ = false;
    QList<Rect> dragFrames_;
    qsizetype pendingReorderSteps_ = 0;
    QPointer<QLabel> dragGhost_;
    double ghostGrabOffset_ = 0;
    QPointF lastDragPoint_;
    QTimer autoscrollTimer_;
    double autoscrollVelocity_ = 0;
    QTimer updateTimer_;
};

} // namespace vorn
