#pragma once

// Live link drags while they run: the curve (control point), the label and
// an endpoint. The stored links stay as they were until the canvas state
// commits the drag; views draw from this state meanwhile.
//
// Each drag has a begin, live updates and one take...() that hands the
// result to the commit and ends the drag. GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/Link.h"

#include <QObject>
#include <QUuid>
#include <optional>
#include <utility>

namespace vorn {

// The record of one running curve or label drag.
struct LinkDragSession {
    QUuid linkID;
    Size startOffset;

    friend bool operator==(const LinkDragSession&, const LinkDragSession&) = default;
};

class LinkDragPresentationState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Curve drag.
    const std::optional<QUuid>& curveDragLinkID() const { return curveDragLinkID_; }
    Size curveControlPointOffset() const { return curveControlPointOffset_; }
    Size curveRawOffset() const { return curveRawOffset_; }
    const std::optional<LinkDragSession>& curveSession() const { return curveSession_; }
    void beginCurveDrag(const QUuid& linkID, Size startOffset);
    void updateCurveDrag(Size rawOffset, Size displayedOffset);
    // The link and its final control-point offset; ends the curve drag.
    // Absent when no curve drag runs.
    std::optional<std::pair<QUuid, Size>> takeCurveCommit();
    void resetCurveDrag();

    // Label drag.
    const std::optional<QUuid>& labelDragLinkID() const { return labelDragLinkID_; }
    Size labelPositionOffset() const { return labelPositionOffset_; }
    Size labelRawOffset() const { return labelRawOffset_; }
    const std::optional<LinkDragSession>& labelSession() const { return labelSession_; }
    void beginLabelDrag(const QUuid& linkID, Size startOffset);
    void updateLabelDrag(Size rawOffset, Size displayedOffset);
    std::optional<std::pair<QUuid, Size>> takeLabelCommit();
    void resetLabelDrag();

    // Endpoint drag.
    const std::optional<QUuid>& endpointDragLinkID() const { return endpointDragLinkID_; }
    const std::optional<Link>& endpointPreviewLink() const { return endpointPreviewLink_; }
    const std::optional<Point>& endpointPreviewTailWorld() const { return endpointPreviewTailWorld_; }
    const std::optional<QUuid>& endpointDropNodeID() const { return endpointDropNodeID_; }
    const std::optional<Link>& endpointDragOriginal() const { return endpointDragOriginal_; }
    bool endpointDragWillDemote() const { return endpointDragWillDemote_; }
    bool endpointDragIsHead() const { return endpointDragIsHead_; }
    void beginEndpointDrag(const Link& original, bool isHead);
    void updateEndpointPreview(const Link& preview, std::optional<QUuid> dropNodeID,
                               std::optional<Point> tailWorld, bool willDemote);
    // The previewed link; always ends the endpoint drag first.
    std::optional<Link> takeEndpointPreview();
    void endEndpointDrag();

    // A snap animation of the displayed offset toward its rest position.
    bool isDisplaySnapRunning() const { return isDisplaySnapRunning_; }
    void startDisplaySnap() { isDisplaySnapRunning_ = true; }
    void cancelDisplaySnap() { isDisplaySnapRunning_ = false; }

signals:
    void curveDragChanged();
    void labelDragChanged();
    void endpointDragChanged();

private:
    std::optional<QUuid> curveDragLinkID_;
    Size curveControlPointOffset_;
    Size curveRawOffset_;
    std::optional<LinkDragSession> curveSession_;

    std::optional<QUuid> labelDragLinkID_;
    Size labelPositionOffset_;
    Size labelRawOffset_;
    std::optional<LinkDragSession> labelSession_;

    std::optional<QUuid> endpointDragLinkID_;
    std::optional<Link> endpointPreviewLink_;
    std::optional<Point> endpointPreviewTailWorld_;
    std::optional<QUuid> endpointDropNodeID_;
    std::optional<Link> endpointDragOriginal_;
    bool endpointDragWillDemote_ = false;
    bool endpointDragIsHead_ = true;

    bool isDisplaySnapRunning_ = false;
};

} // namespace vorn
