#include "Vorn/Canvas/Presentation/LinkDragPresentationState.h"

#include "VornCore/Document/LinkEndpointMove.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {

namespace {

constexpr double smallestZoomDivisor = 0.0001;

Size plus(Size a, Point b) {
    return {a.width + b.x, a.height + b.y};
}

} // namespace

LinkDragPresentationState::LinkDragPresentationState(QObject* parent) : QObject(parent) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    mediaClock_ = [clock] { return static_cast<double>(clock->nsecsElapsed()) / 1e9; };
}

LinkDragPresentationState::~LinkDragPresentationState() {
    // The timer and its target are children and go with the state; the
    // completion of a snap still running is dropped, not called.
    displaySnapCompletion_ = nullptr;
}

void LinkDragPresentationState::setMediaClock(MediaClock clock) {
    mediaClock_ = std::move(clock);
}

// MARK: Curve and label drags

void LinkDragPresentationState::beginCurveDrag(const QUuid& linkID, Size startOffset, Point curveSource,
                                               Point curveTarget, Point startWorldPoint) {
    curveDragLinkID_ = linkID;
    curveRawOffset_ = startOffset;
    curveControlPointOffset_ = startOffset;
    curveSession_ =
        DragSession{startOffset, startWorldPoint, LinkGeometry::offsetAxis(curveSource, curveTarget),
                    LinkOffsetBounds::curve(), 1.0};
    emit curveDragChanged();
}

void LinkDragPresentationState::beginLabelDrag(const QUuid& linkID, Size startOffset, Point curveSource,
                                               Point curveTarget, Point startWorldPoint, double zoomScale) {
    labelDragLinkID_ = linkID;
    labelRawOffset_ = startOffset;
    labelPositionOffset_ = startOffset;
    const double chord = curveSource.distance(curveTarget);
    labelSession_ =
        DragSession{startOffset, startWorldPoint, LinkGeometry::offsetAxis(curveSource, curveTarget),
                    LinkOffsetBounds::label(chord), zoomScale};
    emit labelDragChanged();
}

void LinkDragPresentationState::updateCurveDrag(Point location, double zoomScale, Size panOffset) {
    updateOffsetDrag(OffsetDrag::curve, location, zoomScale, panOffset);
}

void LinkDragPresentationState::updateLabelDrag(Point location, double zoomScale, Size panOffset) {
    updateOffsetDrag(OffsetDrag::label, location, zoomScale, panOffset);
}

Size LinkDragPresentationState::displayedOffset(Size raw, const DragSession& session) {
    return LinkGeometry::displayOffset(raw, session.bounds, session.axis);
}

Size LinkDragPresentationState::settledTarget(const DragSession& session, Size raw, OffsetDrag drag) {
    Size target = LinkGeometry::settledOffset(raw, session.bounds, session.axis);
    if (drag == OffsetDrag::label && session.zoomScale * std::hypot(target.width, target.height) <=
                                         LinkOffsetBounds::labelSnapHomeRadiusViewport)
        target = Size{};
    return target;
}

void LinkDragPresentationState::updateOffsetDrag(OffsetDrag drag, Point location, double zoomScale,
                                                 Size panOffset) {
    const bool curve = drag == OffsetDrag::curve;
    const auto& linkID = curve ? curveDragLinkID_ : labelDragLinkID_;
    const auto& session = curve ? curveSession_ : labelSession_;
    if (!linkID || isDisplaySnapRunning() || !session)
        return;
    const double zoom = std::max(zoomScale, smallestZoomDivisor);
    const Point world{(location.x - panOffset.width) / zoom, (location.y - panOffset.height) / zoom};
    const Size raw = plus(session->startOffset, world - session->startWorldPoint);
    const Size shown = displayedOffset(raw, *session);
    if (curve) {
        curveRawOffset_ = raw;
        publishCurveOffset(shown);
    } else {
        labelRawOffset_ = raw;
        publishLabelOffset(shown);
    }
}

void LinkDragPresentationState::finishCurveDrag(std::function<void()> completion) {
    finishOffsetDrag(OffsetDrag::curve, std::move(completion));
}

void LinkDragPresentationState::finishLabelDrag(std::function<void()> completion) {
    finishOffsetDrag(OffsetDrag::label, std::move(completion));
}

void LinkDragPresentationState::finishOffsetDrag(OffsetDrag drag, std::function<void()> completion) {
    const bool curve = drag == OffsetDrag::curve;
    const auto& session = curve ? curveSession_ : labelSession_;
    if (!session) {
        if (completion)
            completion();
        return;
    }
    Size& raw = curve ? curveRawOffset_ : labelRawOffset_;
    const Size target = settledTarget(*session, raw, drag);
    raw = target;
    const Size from = curve ? curveControlPointOffset_ : labelPositionOffset_;
    stopDisplaySnap();

    if (std::abs(from.width - target.width) <= displaySnapTolerance &&
        std::abs(from.height - target.height) <= displaySnapTolerance) {
        publisher(drag)(target);
        if (completion)
            completion();
        return;
    }

    displaySnapCompletion_ = std::move(completion);
    SnapData snap{QPointer<LinkDragPresentationState>(this), mediaClock_(), publisher(drag), from, target};
    auto* snapTarget = new DisplaySnapTarget([snap] { advanceDisplaySnap(snap); }, this);
    displaySnapTarget_ = snapTarget;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(displaySnapIntervalMs);
    connect(timer, &QTimer::timeout, snapTarget, &DisplaySnapTarget::tick);
    displaySnapDisplayLink_ = timer;
    timer->start();
}

std::function<void(Size)> LinkDragPresentationState::publisher(OffsetDrag drag) {
    QPointer<LinkDragPresentationState> weak(this);
    if (drag == OffsetDrag::curve)
        return [weak](Size offset) {
            if (weak)
                weak->publishCurveOffset(offset);
        };
    return [weak](Size offset) {
        if (weak)
            weak->publishLabelOffset(offset);
    };
}

void LinkDragPresentationState::publishCurveOffset(Size offset) {
    curveControlPointOffset_ = offset;
    emit curveDragChanged();
}

void LinkDragPresentationState::publishLabelOffset(Size offset) {
    labelPositionOffset_ = offset;
    emit labelDragChanged();
}

void LinkDragPresentationState::advanceDisplaySnap(const SnapData& snap) {
    LinkDragPresentationState* state = snap.state.data();
    if (!state)
        return;
    const double p = (state->mediaClock_() - snap.startTime) / displaySnapDuration;
    const double u = std::min(std::max(p, 0.0), 1.0) - 1;
    // Ease-out-back: overshoots the target slightly before it settles.
    const double e = 1 + 2.70158 * u * u * u + 1.70158 * u * u;
    snap.setter(Size{snap.from.width + (snap.to.width - snap.from.width) * e,
                     snap.from.height + (snap.to.height - snap.from.height) * e});
    if (p < 1)
        return;
    snap.setter(snap.to);
    if (!snap.state)
        return;
    std::function<void()> completion = std::move(state->displaySnapCompletion_);
    state->displaySnapCompletion_ = nullptr;
    state->stopDisplaySnap();
    if (completion)
        completion();
}

void LinkDragPresentationState::stopDisplaySnap() {
    // Deleted later: this may run inside the timer's own tick.
    if (displaySnapDisplayLink_) {
        displaySnapDisplayLink_->stop();
        displaySnapDisplayLink_->deleteLater();
    }
    displaySnapDisplayLink_.clear();
    if (displaySnapTarget_)
        displaySnapTarget_->deleteLater();
    displaySnapTarget_.clear();
    displaySnapCompletion_ = nullptr;
}

std::optional<std::pair<QUuid, Size>> LinkDragPresentationState::takeCurveDragResult() {
    return takeOffsetDragResult(OffsetDrag::curve);
}

std::optional<std::pair<QUuid, Size>> LinkDragPresentationState::takeLabelDragResult() {
    return takeOffsetDragResult(OffsetDrag::label);
}

std::optional<std::pair<QUuid, Size>> LinkDragPresentationState::takeOffsetDragResult(OffsetDrag drag) {
    const bool curve = drag == OffsetDrag::curve;
    const auto& linkID = curve ? curveDragLinkID_ : labelDragLinkID_;
    const auto& session = curve ? curveSession_ : labelSession_;
    if (!linkID || !session)
        return std::nullopt;
    auto result =
        std::make_pair(*linkID, settledTarget(*session, curve ? curveRawOffset_ : labelRawOffset_, drag));
    stopDisplaySnap();
    resetOffsetDrag(drag);
    return result;
}

void LinkDragPresentationState::cancelCurveDrag() {
    stopDisplaySnap();
    resetOffsetDrag(OffsetDrag::curve);
}

void LinkDragPresentationState::cancelLabelDrag() {
    stopDisplaySnap();
    resetOffsetDrag(OffsetDrag::label);
}

void LinkDragPresentationState::resetOffsetDrag(OffsetDrag drag) {
    if (drag == OffsetDrag::curve) {
        curveDragLinkID_.reset();
        curveControlPointOffset_ = Size{};
        curveRawOffset_ = Size{};
        curveSession_.reset();
        emit curveDragChanged();
    } else {
        labelDragLinkID_.reset();
        labelPositionOffset_ = Size{};
        labelRawOffset_ = Size{};
        labelSession_.reset();
        emit labelDragChanged();
    }
}

// MARK: Endpoint drag

void LinkDragPresentationState::beginEndpointDrag(const Link& link, bool isHead) {
    endpointDragLinkID_ = link.id;
    endpointDragIsHead_ = isHead;
    endpointDragOriginal_ = link;
    endpointPreviewLink_ = link;
    endpointPreviewTailWorld_.reset();
    endpointDropNodeID_.reset();
    endpointDragWillDemote_ = false;
    emit endpointDragChanged();
}

void LinkDragPresentationState::updateEndpointDrag(const std::optional<NoteNode>& hoverNode,
                                                   const std::optional<QUuid>& markID,
                                                   const std::optional<QUuid>& anchorID, Point worldPoint) {
    if (!endpointDragOriginal_)
        return;
    const Link& start = *endpointDragOriginal_;
    const bool head = endpointDragIsHead_;
    if (!hoverNode && head && anchorID) {
        endpointPreviewLink_ = LinkEndpointMove::headOntoExcerpt(start, *anchorID);
        endpointDropNodeID_.reset();
        endpointDragWillDemote_ = false;
        endpointPreviewTailWorld_.reset();
    } else if (!hoverNode && head && markID) {
        endpointPreviewLink_ = LinkEndpointMove::headOntoMark(start, *markID);
        endpointDropNodeID_.reset();
        endpointDragWillDemote_ = false;
        endpointPreviewTailWorld_.reset();
    } else if (!hoverNode) {
        endpointDropNodeID_.reset();
        endpointDragWillDemote_ = !head;
        endpointPreviewTailWorld_ = head ? std::nullopt : std::optional<Point>(worldPoint);
        endpointPreviewLink_ = head ? LinkEndpointMove::headToOpenSpace(start, worldPoint) : start;
    } else {
        const std::optional<Link> moved =
            head ? LinkEndpointMove::head(start, *hoverNode) : LinkEndpointMove::tail(start, *hoverNode);
        endpointDropNodeID_ = moved ? std::optional<QUuid>(hoverNode->id) : std::nullopt;
        endpointDragWillDemote_ = false;
        endpointPreviewTailWorld_.reset();
        endpointPreviewLink_ = moved ? *moved : start;
    }
    emit endpointDragChanged();
}

void LinkDragPresentationState::cancelEndpointDrag() {
    endpointDragLinkID_.reset();
    endpointPreviewLink_.reset();
    endpointPreviewTailWorld_.reset();
    endpointDropNodeID_.reset();
    endpointDragOriginal_.reset();
    endpointDragWillDemote_ = false;
    endpointDragIsHead_ = true;
    emit endpointDragChanged();
}

std::optional<Link> LinkDragPresentationState::takeEndpointPreview() {
    std::optional<Link> preview = endpointPreviewLink_;
    cancelEndpointDrag();
    return preview;
}

// MARK: Display

Link LinkDragPresentationState::linkForDisplay(const Link& link) const {
    if (endpointDragLinkID_ == link.id && endpointPreviewLink_)
        return *endpointPreviewLink_;
    Link shown = link;
    if (curveDragLinkID_ == link.id)
        shown.controlPointOffset = curveControlPointOffset_;
    if (labelDragLinkID_ == link.id)
        shown.style = styleForDisplay(link);
    return shown;
}

LinkStyle LinkDragPresentationState::styleForDisplay(const Link& link) const {
    LinkStyle style = link.style;
    if (labelDragLinkID_ == link.id)
        style.labelPositionOffset = labelPositionOffset_;
    return style;
}

} // namespace vorn
