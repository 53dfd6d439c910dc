#include "VornCore/Canvas/Presentation/MarkDragPresentationState.h"

#include "VornCore/Canvas/Presentation/MarkTextLayout.h"
#include "VornCore/Document/Excerpt.h"

namespace vorn {

namespace {

Rect moved(const Rect& r, Point by) {
    return r.offsetBy(by.x, by.y);
}

} // namespace

MarkDragPresentationState::MarkDragPresentationState(QObject* parent) : QObject(parent) {}

void MarkDragPresentationState::storeTranslation(std::optional<Translation> value) {
    emit objectWillChange();
    translation_ = std::move(value);
    emit translationChanged();
}

std::optional<QUuid> MarkDragPresentationState::translatingID() const {
    if (translation_ && translation_->mark)
        return translation_->mark->id;
    return std::nullopt;
}

std::optional<QUuid> MarkDragPresentationState::translatingExcerptID() const {
    if (translation_ && translation_->excerptBounds)
        return translation_->id;
    return std::nullopt;
}

std::optional<Rect> MarkDragPresentationState::translatingMarkBoundsWorld() const {
    if (!translation_ || !translation_->markBounds)
        return std::nullopt;
    return moved(*translation_->markBounds, translation_->offset);
}

void MarkDragPresentationState::beginTranslate(const Mark& mark, const std::optional<Rect>& boundsWorld) {
    const std::optional<Rect> bounds = boundsWorld ? boundsWorld : MarkTextLayout::worldBounds(mark);
    if (!bounds)
        return;
    storeTranslation(Translation{mark.id, mark, bounds, std::nullopt, {}});
}

void MarkDragPresentationState::beginTranslate(const Excerpt& excerpt) {
    storeTranslation(Translation{excerpt.id, std::nullopt, std::nullopt, excerpt.bounds, {}});
}

void MarkDragPresentationState::applyTranslateWorldDelta(Point delta) {
    if (!translation_)
        return;
    Translation next = *translation_;
    next.offset += delta;
    storeTranslation(std::move(next));
}

std::optional<MarkDragPresentationState::Result> MarkDragPresentationState::takeTranslateResult() {
    if (!translation_)
        return std::nullopt;
    const Translation kept = *translation_;
    storeTranslation(std::nullopt);
    std::optional<Point> position;
    if (kept.mark && kept.mark->position)
        position = *kept.mark->position + kept.offset;
    return Result{kept.id, kept.offset, position};
}

void MarkDragPresentationState::cancelTranslate() {
    storeTranslation(std::nullopt);
}

Mark MarkDragPresentationState::markForDisplay(const Mark& mark) const {
    if (!translation_ || !translation_->mark || translation_->mark->id != mark.id ||
        !translation_->mark->position)
        return mark;
    const Mark& captured = *translation_->mark;
    Mark shown = mark;
    shown.position = *captured.position + translation_->offset;
    shown.width = captured.width;
    shown.fontSize = captured.fontSize;
    return shown;
}

Excerpt MarkDragPresentationState::excerptForDisplay(const Excerpt& excerpt) const {
    if (!translation_ || translation_->id != excerpt.id || !translation_->excerptBounds)
        return excerpt;
    Excerpt shown = excerpt;
    shown.bounds = moved(*translation_->excerptBounds, translation_->offset);
    return shown;
}

Rect MarkDragPresentationState::boundsForDisplay(const Rect& rect, const QUuid& id) const {
    if (!translation_ || translation_->id != id)
        return rect;
    const Rect& base = translation_->excerptBounds ? *translation_->excerptBounds
                       : translation_->markBounds  ? *translation_->markBounds
                                                   : rect;
    return moved(base, translation_->offset);
}

} // namespace vorn
