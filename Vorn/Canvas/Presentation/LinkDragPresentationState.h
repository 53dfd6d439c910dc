#pragma once

// Live link drags while they run: the curve (the link's control-point
// offset), the label (its style's label position offset) and one end (head
// or tail) onto a node, an excerpt, a mark or open space. The stored links
// stay as they were until the canvas state commits the drag; the link layers
// draw through linkForDisplay() and styleForDisplay() meanwhile.
//
// Curve and label offsets follow the pointer on a rubber band past their
// limits and, on release, settle to the hard-clamped offset with a short
// ease-out-back animation driven by a precise timer. One animation slot is
// shared by both drags; while it runs, curve and label updates are ignored.
// The endpoint drag keeps a preview link that is drawn in place of the real
// one.
//
// Each drag has a begin, live updates, a take that hands the result to the
// commit and ends the drag, and a cancel. GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Presentation/LinkOffsetGeometry.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>

namespace vorn {

// The receiver of the snap animation's timer: it calls onTick on every tick.
class DisplaySnapTarget final : public QObject {
    Q_OBJECT
public:
    explicit DisplaySnapTarget(std::function<void()> onTick, QObject* parent = nullptr)
        : QObject(parent), onTick_(std::move(onTick)) {}

public slots:
    void tick() {
        if (onTick_)
            onTick_();
    }

private:
    std::function<void()> onTick_;
};

class LinkDragPresentationState final : public QObject {
    Q_OBJECT
public:
    // Seconds on a monotonic clock; the snap animation measures its progress with it.
    using MediaClock = std::function<double()>;

    // Length of the settling animation, in seconds.
    static constexpr double displaySnapDuration = 0.32;
    // A release this close to the settled offset (per component) settles at once.
    static constexpr double displaySnapTolerance = 0.35;
    // Interval of the animation's timer, in milliseconds (about one frame at 60 Hz).
    static constexpr int displaySnapIntervalMs = 16;

    explicit LinkDragPresentationState(QObject* parent = nullptr);
    ~LinkDragPresentationState() override;

    // The clock that the snap animation reads; a QElapsedTimer by default.
    void setMediaClock(MediaClock clock);

    // Curve drag. The source and target are the unbent ends of the link's
    // world curve; startWorldPoint is the pointer's world position.
    const std::optional<QUuid>& curveDragLinkID() const { return curveDragLinkID_; }
    Size curveControlPointOffset() const { return curveControlPointOffset_; }
    Size curveRawOffset() const { return curveRawOffset_; }
    bool isCurveDragActive() const { return curveDragLinkID_.has_value(); }
    void beginCurveDrag(const QUuid& linkID, Size startOffset, Point curveSource, Point curveTarget,
                        Point startWorldPoint);
    // location is the pointer in view points.
    void updateCurveDrag(Point location, double zoomScale, Size panOffset);
    // Settles the offset (animated unless it is already there), then calls the
    // completion. Without a running drag the completion is called at once.
    void finishCurveDrag(std::function<void()> completion);
    // The link and its settled offset; ends the drag. Absent without a drag.
    std::optional<std::pair<QUuid, Size>> takeCurveDragResult();
    void cancelCurveDrag();

    // Label drag; the zoom is the one at the start of the drag.
    const std::optional<QUuid>& labelDragLinkID() const { return labelDragLinkID_; }
    Size labelPositionOffset() const { return labelPositionOffset_; }
    Size labelRawOffset() const { return labelRawOffset_; }
    bool isLabelDragActive() const { return labelDragLinkID_.has_value(); }
    void beginLabelDrag(const QUuid& linkID, Size startOffset, Point curveSource, Point curveTarget,
                        Point startWorldPoint, double zoomScale);
    void updateLabelDrag(Point location, double zoomScale, Size panOffset);
    void finishLabelDrag(std::function<void()> completion);
    // A label settled within 16 view points of its default place returns to it.
    std::optional<std::pair<QUuid, Size>> takeLabelDragResult();
    void cancelLabelDrag();

    // Endpoint drag.
    const std::optional<QUuid>& endpointDragLinkID() const { return endpointDragLinkID_; }
    const std::optional<Link>& endpointPreviewLink() const { return endpointPreviewLink_; }
    bool endpointDragIsHead() const { return endpointDragIsHead_; }
    // Where the tail is drawn while it hangs over open space.
    const std::optional<Point>& endpointPreviewTailWorld() const { return endpointPreviewTailWorld_; }
    const std::optional<QUuid>& endpointDropNodeID() const { return endpointDropNodeID_; }
    // The tail is over open space: releasing it turns the link into a line.
    bool endpointDragWillDemote() const { return endpointDragWillDemote_; }
    const std::optional<Link>& endpointDragOriginal() const { return endpointDragOriginal_; }
    bool isEndpointDragActive() const { return endpointDragLinkID_.has_value(); }
    void beginEndpointDrag(const Link& link, bool isHead);
    // Recomputes the preview for the pointer at worldPoint over the node, mark
    // and excerpt found there (each optional). Without a node an excerpt wins
    // over a mark; only the head attaches to either.
    void updateEndpointDrag(const std::optional<NoteNode>& hoverNode, const std::optional<QUuid>& markID,
                            const std::optional<QUuid>& anchorID, Point worldPoint);
    // The previewed link; ends the drag.
    std::optional<Link> takeEndpointPreview();
    void cancelEndpointDrag();

    // The link as it must be drawn now, and its style.
    Link linkForDisplay(const Link& link) const;
    LinkStyle styleForDisplay(const Link& link) const;

    bool isDisplaySnapRunning() const { return !displaySnapDisplayLink_.isNull(); }

signals:
    void curveDragChanged();
    void labelDragChanged();
    void endpointDragChanged();

private:
    struct DragSession {
        Size startOffset;
        Point startWorldPoint;
        std::optional<LinkOffsetAxis> axis;
        LinkOffsetBounds bounds;
        double zoomScale = 1;
    };
    // What a running snap animation needs; kept in the tick closure.
    struct SnapData {
        QPointer<LinkDragPresentationState> state;
        double startTime = 0;
        std::function<void(Size)> setter;
        Size from;
        Size to;
    };
    enum class OffsetDrag { curve, label };

    static Size displayedOffset(Size raw, const DragSession& session);
    static Size settledTarget(const DragSession& session, Size raw, OffsetDrag drag);
    void updateOffsetDrag(OffsetDrag drag, Point location, double zoomScale, Size panOffset);
    void finishOffsetDrag(OffsetDrag drag, std::function<void()> completion);
    std::optional<std::pair<QUuid, Size>> takeOffsetDragResult(OffsetDrag drag);
    void resetOffsetDrag(OffsetDrag drag);
    std::function<void(Size)> publisher(OffsetDrag drag);
    void publishCurveOffset(Size offset);
    void publishLabelOffset(Size offset);
    void stopDisplaySnap();
    static void advanceDisplaySnap(const SnapData& snap);

    std::optional<QUuid> curveDragLinkID_;
    Size curveControlPointOffset_;
    std::optional<QUuid> labelDragLinkID_;
    Size labelPositionOffset_;
    std::optional<QUuid> endpointDragLinkID_;
    std::optional<Link> endpointPreviewLink_;
    bool endpointDragIsHead_ = true;
    std::optional<Point> endpointPreviewTailWorld_;
    std::optional<QUuid> endpointDropNodeID_;
    bool endpointDragWillDemote_ = false;
    std::optional<Link> endpointDragOriginal_;
    Size curveRawOffset_;
    std::optional<DragSession> curveSession_;
    Size labelRawOffset_;
    std::optional<DragSession> labelSession_;
    QPointer<QTimer> displaySnapDisplayLink_;
    QPointer<DisplaySnapTarget> displaySnapTarget_;
    std::function<void()> displaySnapCompletion_;

    MediaClock mediaClock_;
};

} // namespace vorn
