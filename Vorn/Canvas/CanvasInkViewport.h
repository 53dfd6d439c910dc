#pragma once

// The canvas's ink and viewport runtime: the synced ink (InkSyncContract),
// the live ink store built from it, the viewport the GPU layers draw with,
// and the ports through which the GPU layers take redraw requests. Ports do
// nothing until the layers install theirs.
//
// Every ink change goes through here so that the store, the contract and the
// screen change together: mutation lists (undo, redo, other flows) through
// applyInkMutations, published store changes through commitInkChange, and
// strokes a gesture consumed through discardUnpublishedStroke. None of them
// emits a CRDT operation; the canvas's handlers do that.
//
// Owned by the canvas state, one per canvas window. GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Canvas/Presentation/EraserSize.h"
#include "VornCore/Canvas/Presentation/ZoomLimits.h"
#include "VornCore/Ink/InkSyncContract.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vorn {

struct CanvasInputRuntimeOutput;

class CanvasInkViewport final : public QObject {
    Q_OBJECT
public:
    static constexpr double minimumZoomScale = ZoomLimits::minimumScale;
    static constexpr double maximumZoomScale = ZoomLimits::maximumScale;

    explicit CanvasInkViewport(QObject* parent = nullptr);

    const InkSyncContract& inkSync() const { return inkSync_; }
    InkSyncContract& inkSync() { return inkSync_; }
    void setInkSync(InkSyncContract contract) { inkSync_ = std::move(contract); }

    const InkStore& inkStore() const { return inkStore_; }
    InkStore& inkStore() { return inkStore_; }

    double zoomScale() const { return zoomScale_; }
    Point panOffset() const { return panOffset_; }
    bool isZoomGestureActive() const { return isZoomGestureActive_; }
    void beginZoomGesture() { isZoomGestureActive_ = true; }

    // With fromSync false a fresh store of the contract's live strokes with
    // no selection; with true the existing store's strokes are replaced and
    // its selection kept. Then the ink is handed to the ports and
    // inkDidChange fires.
    void reloadInk(bool fromSync);

    // Applies the mutations to the store, mirrors each into the contract in
    // order (a delete stamped with deletedAtMs), redraws and reports the change.
    void applyInkMutations(const std::vector<InkMutation>& mutations);
    // Mirrors an already applied store change into the contract and reports
    // it with its undo intent through onInkChanged; nothing for none().
    void commitInkChange(const InkStoreChange& change);
    // Removes a just-drawn stroke from the store and the contract (no
    // tombstone), redraws and reports the ink change.
    void discardUnpublishedStroke(const QString& id);

    // Zoom limited to ZoomLimits; nothing when zoom and pan are unchanged.
    void setViewport(double zoomScale, Point panOffset);
    // Ends a running zoom gesture (reported through zoomGestureEnded).
    void endZoomGesture();
    // Applies a presentation output; a viewport zoom scales about its anchor.
    void handle(const CanvasInputRuntimeOutput& output);

    // Ports of the GPU layers.
    std::function<void(const SharedInkStrokeList&)> renderInk = [](const SharedInkStrokeList&) {};
    std::function<void(double, Point)> setViewportPort = [](double, Point) {};
    // Draws the strokes shifted by the vector (world points) until the next
    // call; an empty set and a zero vector remove the shift.
    std::function<void(const QSet<QString>&, Point)> setSelectionTranslation = [](const QSet<QString>&,
                                                                                  Point) {};
    std::function<void()> settleViewport = [] {};
    std::function<void(const InkStroke&)> beginLiveInk = [](const InkStroke&) {};
    std::function<void(const InkStroke&)> appendLiveInk = [](const InkStroke&) {};
    std::function<void()> finishLiveInk = [] {};
    // Told of every committed store change with the contract after it.
    std::function<void(const InkStoreChange&, const InkSyncContract&)> onInkChanged;
    // Source of deletion timestamps: milliseconds since 1970.
    std::function<std::int64_t()> deletedAtMs;

    DrawingTool activeInkTool = DrawingTool::pen;
    std::map<DrawingTool, InkColor> inkColors;
    std::map<DrawingTool, double> inkWidths;
    EraserSize eraserSize = EraserSize::regular;

signals:
    void inkDidChange();
    void viewportDidChange(double zoomScale, vorn::Point panOffset);
    void zoomGestureEnded();

private:
    void mirror(const std::vector<InkMutation>& mutations);
    void redraw();

    InkSyncContract inkSync_;
    InkStore inkStore_;
    double zoomScale_ = 1;
    Point panOffset_;
    bool isZoomGestureActive_ = false;
};

} // namespace vorn
