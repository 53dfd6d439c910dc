#pragma once

// Turns a lasso or a marquee into the canvas's selection of ink, writing
// items (marks and excerpts) and nodes, clears it, and replaces or shifts the
// selection bag (the outline that made the selection and the per-stroke
// boxes the overlay draws). Selecting one stroke of a mark or an excerpt
// selects the whole mark or excerpt.
//
// Stateless: everything it decides goes into the canvas model, its
// modifierGestureState (each field a separate write, in the order below) and
// the ink store's selection. GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

class QPainterPath;

namespace vorn {

class CanvasState;

class InkSelectionHandler {
public:
    explicit InkSelectionHandler(CanvasState& canvasState) : canvasState_(canvasState) {}

    // The strokes completed by whole marks and excerpts, the writing items
    // (given, touched marks, and excerpts sharing a selected stroke), the
    // nodes (single selection cleared) and the outline as the bag.
    void applySelection(const QSet<QString>& strokeIDs, const QSet<QUuid>& nodeIDs,
                        const QSet<QUuid>& writingIDs, const std::vector<Point>& lassoPathWorld);
    // What the rectangle touches: nodes, marks and excerpts by their
    // displayed boxes (with all their strokes) and the strokes the
    // rectangle's outline catches. Narrower or lower than 4 world points
    // clears every selection instead.
    void commitMarqueeSelection(const Rect& rectWorld);
    // Ink and writing selection and the bag; nodes stay selected.
    void clearSelection();
    void setSelectionLassoPath(const std::vector<Point>& points);
    // Moves the bag outline and the stroke boxes; nothing for a zero vector.
    void translateSelection(Point by);

    // The closed path through the points; nothing for no points.
    static std::optional<QPainterPath> lassoBezierPath(const std::vector<Point>& points);

private:
    std::vector<Rect> selectedStrokeBounds(const QSet<QString>& ids) const;
    CanvasState& canvasState_;
};

} // namespace vorn
