#include "VornCore/Canvas/Presentation/WritingResizePresentationState.h"

#include "VornCore/Canvas/Presentation/MarkTextLayout.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

bool accepts(CanvasInputResizeHandle h) {
    return h != CanvasInputResizeHandle::top && h != CanvasInputResizeHandle::bottom;
}

} // namespace

WritingResizePresentationState::WritingResizePresentationState(QObject* parent) : QObject(parent) {}

void WritingResizePresentationState::storeResize(std::optional<Resize> value) {
    emit objectWillChange();
    resize_ = std::move(value);
    emit resizeChanged();
}

std::optional<QUuid> WritingResizePresentationState::resizingID() const {
    if (!resize_)
        return std::nullopt;
    return resize_->original.id;
}

std::optional<Mark> WritingResizePresentationState::workingMark() const {
    if (!resize_)
        return std::nullopt;
    return resize_->working;
}

bool WritingResizePresentationState::beginResize(const Mark& mark, CanvasInputResizeHandle handle) {
    if (!accepts(handle))
        return false;
    const auto bounds = MarkTextLayout::worldBounds(mark);
    if (!bounds)
        return false;
    storeResize(Resize{mark, *bounds, handle, {}, mark});
    return true;
}

void WritingResizePresentationState::applyWorldDelta(Point d) {
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !resize_)
        return;
    Resize next = *resize_;
    next.delta += d;
    const Rect& b = next.bounds;
    const double w = b.width();
    const double h = b.height();
    const double sx = isLeftSide(next.handle) ? -1 : 1;
    const double sy = isTopSide(next.handle) ? -1 : 1;
    Mark working = next.original;
    double W = 0;
    if (isCorner(next.handle)) {
        const double f0 = next.original.fontSize;
        const double s0 = 1 + (sx * next.delta.x * w + sy * next.delta.y * h) / (w * w + h * h);
        const double smin = std::max(minimumWidthWorld / w, minimumFontSize / f0);
        const double smax = maximumFontSize / f0;
        const double s = smin > smax ? smax : std::min(std::max(s0, smin), smax);
        W = w * s;
        working.width = W;
        working.fontSize = f0 * s;
    } else {
        W = std::max(w + sx * next.delta.x, minimumWidthWorld);
        working.width = W;
    }
    // Measured at the new width and font size, still at the original position.
    const auto measured = MarkTextLayout::worldBounds(working);
    const double H = measured ? measured->height() : h;
    const double x = isLeftSide(next.handle) ? b.maxX() - W : b.minX();
    const double y = isTopSide(next.handle) ? b.maxY() - H : b.minY();
    working.position = Point{x, y};
    next.working = std::move(working);
    storeResize(std::move(next));
}

Mark WritingResizePresentationState::markForDisplay(const Mark& mark) const {
    if (!resize_ || resize_->original.id != mark.id)
        return mark;
    Mark shown = mark;
    shown.position = resize_->working.position;
    shown.width = resize_->working.width;
    shown.fontSize = resize_->working.fontSize;
    if (isTopSide(resize_->handle) && shown.position) {
        // The bottom edge stays on the frame's bottom edge, also when the
        // given mark's text differs from the working copy's.
        if (const auto measured = MarkTextLayout::worldBounds(shown))
            shown.position->y = resize_->bounds.maxY() - measured->height();
    }
    return shown;
}

Rect WritingResizePresentationState::boundsForDisplay(const Rect& rect, const QUuid& id) const {
    if (!resize_ || resize_->original.id != id)
        return rect;
    return MarkTextLayout::worldBounds(resize_->working).value_or(rect);
}

std::optional<Mark> WritingResizePresentationState::takeResizeResult() {
    std::optional<Mark> working;
    if (resize_)
        working = resize_->working;
    storeResize(std::nullopt);
    return working;
}

void WritingResizePresentationState::cancelResize() {
    storeResize(std::nullopt);
}

} // namespace vorn
