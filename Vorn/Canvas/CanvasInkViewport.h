#pragma once

// The canvas's ink and viewport runtime: the synced ink (InkSyncContract),
// the live ink store built from it, the viewport the GPU layers draw with,
// and the ports through which the GPU layers take redraw requests. Ports do
// nothing until the layers install theirs.
//
// Owned by the canvas state, one per canvas window. GUI thread only.

#include "Vorn/Canvas/Ink/InkStore.h"
#include "Vorn/Canvas/Ink/InkSyncContract.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Canvas/Presentation/EraserSize.h"
#include "VornCore/Canvas/Presentation/ZoomLimits.h"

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

    // Zoom limited to ZoomLimits; nothing when zoom and pan are unchanged.
    void setViewport(double zoomScale, Point panOffset);
    // Ends a running zoom gesture (reported through zoomGestureEnded).
    void endZoomGesture();
    // Applies a presentation output; a viewport zoom scales about its anchor.
    void handle(const CanvasInputRuntimeOutput& output);

    // Ports of the GPU layers.
    std::function<void(const std::vector<InkStroke>&)> renderInk = [](const std::vector<InkStroke>&) {};
    std::function<void(double, Point)> setViewportPort = [](double, Point) {};
    std::function<void(Point)> setSelectionTranslation = [](Point) {};
    std::function<void()> settleViewport = [] {};
    std::function<void(const InkStroke&)> beginLiveInk = [](const InkStroke&) {};
    std::function<void(const InkStroke&)> appendLiveInk = [](const InkStroke&) {};
    std::function<void()> finishLiveInk = [] {};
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
    InkSyncContract inkSync_;
    InkStore inkStore_;
    double zoomScale_ = 1;
    Point panOffset_;
    bool isZoomGestureActive_ = false;
};

} // namespace vorn
