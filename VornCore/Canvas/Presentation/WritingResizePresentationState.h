#pragma once

// The one running resize of a text mark. A left or right handle changes the
// wrap width (at least 24) and the text rewraps at its font size; a corner
// handle scales width and font size together, projecting the drag onto the
// frame's diagonal, with the font size kept within 8...96 and the width at
// least 24; top and bottom handles do not resize text marks. The opposite
// edge or corner stays where it was. Every working copy is computed from the
// captured mark, bounds and handle and the total delta, never from the last
// working copy.
//
// The resize is the only published property: each store emits
// objectWillChange() first, then resizeChanged().
//
// Main thread only.

#include "VornCore/Document/CanvasInputResizeHandle.h"
#include "VornCore/Document/Mark.h"

#include <QObject>
#include <optional>

namespace vorn {

class WritingResizePresentationState final : public QObject {
    Q_OBJECT

public:
    static constexpr double minimumWidthWorld = 24;
    static constexpr double minimumFontSize = 8;
    static constexpr double maximumFontSize = 96;

    explicit WritingResizePresentationState(QObject* parent = nullptr);

    std::optional<QUuid> resizingID() const;
    bool isActive() const { return resize_.has_value(); }
    // The working copy while a resize runs.
    std::optional<Mark> workingMark() const;

    // False, changing nothing, for a top or bottom handle or a mark without
    // measurable bounds (an ink mark, a text mark without position).
    bool beginResize(const Mark& mark, CanvasInputResizeHandle handle);
    // Ignored without a resize or when a component is not finite.
    void applyWorldDelta(Point delta);
    Mark markForDisplay(const Mark& mark) const;
    Rect boundsForDisplay(const Rect& rect, const QUuid& id) const;
    // Publishes also when nothing runs.
    std::optional<Mark> takeResizeResult();
    void cancelResize();

signals:
    void objectWillChange();
    void resizeChanged();

private:
    struct Resize {
        Mark original;
        Rect bounds;
        CanvasInputResizeHandle handle;
        Point delta;
        Mark working;
    };

    void storeResize(std::optional<Resize> value);

    std::optional<Resize> resize_;
};

} // namespace vorn
