#pragma once

// Moves one annotation anchor (an excerpt) while the user drags it: the
// drag remembers the excerpt as it was and the selection before the drag,
// accumulates the world delta and moves the excerpt's presentation; at the
// end a non-zero move is committed to the canvas, the previous selection
// comes back and the drag is cleared. A cancelled drag restores the
// selection and the presentation and changes nothing.
//
// Created on a canvas state with no anchor, an empty previous selection and
// a zero delta. The canvas is held weakly. GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/Excerpt.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <optional>

namespace vorn {

class CanvasState;

class ExcerptDragHandler {
public:
    explicit ExcerptDragHandler(CanvasState& canvasState);

    // Remembers the excerpt with the identifier and zeroes the delta.
    void beginDrag(const QUuid& anchorID);
    // Accumulates the world delta and moves the excerpt's presentation.
    void drag(Point by);
    // Commits a non-zero move, restores the previous selection, clears the drag.
    void endDrag();
    // Abandons the drag: selection and presentation as before.
    void cancelDrag();

    const std::optional<Excerpt>& originalAnchor() const { return originalAnchor_; }
    const QSet<QUuid>& previousSelection() const { return previousSelection_; }
    Point accumulatedWorldDelta() const { return accumulatedWorldDelta_; }

private:
    QPointer<CanvasState> canvasState_;
    std::optional<Excerpt> originalAnchor_;
    QSet<QUuid> previousSelection_;
    Point accumulatedWorldDelta_;
};

} // namespace vorn
