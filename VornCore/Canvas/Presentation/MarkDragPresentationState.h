#pragma once

// The one running translation of a writing mark or an excerpt: which item
// moves, how it looked when the drag began (captured once, so nothing is
// measured during the drag) and the accumulated world offset. The canvas
// model is written once, from takeTranslateResult(), at the end.
//
// The translation is the only published property: each store emits
// objectWillChange() first, then translationChanged().
//
// Main thread only.

#include "VornCore/Document/Mark.h"

#include <QObject>
#include <optional>

namespace vorn {

// Complete in the .cpp: Excerpt.h, included first, trips moc's parser.
struct Excerpt;

class MarkDragPresentationState final : public QObject {
    Q_OBJECT

public:
    struct Result {
        QUuid id;
        Point offset;
        std::optional<Point> position; // the captured mark's position plus offset; absent for an excerpt
        friend bool operator==(const Result&, const Result&) = default;
    };

    explicit MarkDragPresentationState(QObject* parent = nullptr);

    // The mark's id while a mark is translated.
    std::optional<QUuid> translatingID() const;
    // The excerpt's id while an excerpt is translated.
    std::optional<QUuid> translatingExcerptID() const;
    Point worldOffset() const { return translation_ ? translation_->offset : Point{}; }
    bool isActive() const { return translation_.has_value(); }
    std::optional<Rect> translatingMarkBoundsWorld() const;

    // Bounds: the given ones, else the mark's measured world bounds; without
    // either nothing changes and a running translation stays.
    void beginTranslate(const Mark& mark, const std::optional<Rect>& boundsWorld);
    void beginTranslate(const Excerpt& excerpt);
    void applyTranslateWorldDelta(Point delta);
    std::optional<Result> takeTranslateResult();
    // Publishes also when nothing runs.
    void cancelTranslate();

    Mark markForDisplay(const Mark& mark) const;
    Excerpt excerptForDisplay(const Excerpt& excerpt) const;
    Rect boundsForDisplay(const Rect& rect, const QUuid& id) const;

signals:
    void objectWillChange();
    void translationChanged();

private:
    struct Translation {
        QUuid id;
        std::optional<Mark> mark;
        std::optional<Rect> markBounds;
        std::optional<Rect> excerptBounds;
        Point offset;
    };

    void storeTranslation(std::optional<Translation> value);

    std::optional<Translation> translation_;
};

} // namespace vorn
