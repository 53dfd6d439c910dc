#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "VornCore/Canvas/Input/InkSampleSelection.h"

#include <QPainterPath>
#include <cmath>

namespace vorn {

namespace {

// One field of the record written and published.
template <class Change>
void writeGestureState(CanvasState& state, Change&& change) {
    ModifierGestureState record = state.selection().modifierGestureState();
    change(record);
    state.selection().setModifierGestureState(std::move(record));
}

} // namespace

std::optional<QPainterPath> InkSelectionHandler::lassoBezierPath(const std::vector<Point>& points) {
    if (points.empty())
        return std::nullopt;
    QPainterPath path(QPointF(points.front().x, points.front().y));
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x, points[i].y);
    path.closeSubpath();
    return path;
}

std::vector<Rect> InkSelectionHandler::selectedStrokeBounds(const QSet<QString>& ids) const {
    std::vector<Rect> boxes;
    for (const SharedInkStroke& stroke : canvasState_.metalRuntime().inkStore().strokes())
        if (ids.contains(stroke.id()))
            boxes.push_back(stroke.sampleBounds());
    return boxes;
}

void InkSelectionHandler::applySelection(const QSet<QString>& strokeIDs, const QSet<QUuid>& nodeIDs,
                                         const QSet<QUuid>& writingIDs,
                                         const std::vector<Point>& lassoPathWorld) {
    CanvasState& s = canvasState_;
    const auto& membership = s.content().markMembership();
    QSet<QUuid> marks;
    for (const QString& id : strokeIDs)
        if (const auto found = membership.find(id); found != membership.end())
            marks.insert(found->second);
    QSet<QString> selected = strokeIDs;
    for (const Excerpt& anchor : s.content().annotationAnchorList())
        if (anchor.strokeIDs.intersects(strokeIDs))
            selected.unite(anchor.strokeIDs);
    for (const auto& [strokeID, markID] : membership)
        if (marks.contains(markID))
            selected.insert(strokeID);

    s.metalRuntime().inkStore().setSelection(selected);
    writeGestureState(s, [&](ModifierGestureState& r) { r.selectedStrokeIDs = selected; });

    QSet<QUuid> writing = writingIDs;
    writing.unite(marks);
    // Against the completed strokes: an excerpt that shares a stroke only
    // with a touched mark is selected too.
    for (const Excerpt& anchor : s.content().annotationAnchorList())
        if (anchor.strokeIDs.intersects(selected))
            writing.insert(anchor.id);
    writeGestureState(s, [&](ModifierGestureState& r) { r.selectedWritingIDs = writing; });
    writeGestureState(
        s, [&](ModifierGestureState& r) { r.selectedStrokeBounds = selectedStrokeBounds(selected); });
    setSelectionLassoPath(lassoPathWorld);
    s.selection().setSelectedNodeIDs(nodeIDs);
    s.selection().setSelectedNodeID(std::nullopt);
}

void InkSelectionHandler::commitMarqueeSelection(const Rect& rectWorld) {
    CanvasState& s = canvasState_;
    s.selectMark(std::nullopt);
    s.selectLink(std::nullopt);
    s.selection().setSelectedDiagramPrimitiveID(std::nullopt);
    const Rect r = rectWorld.standardized();
    // NaN compares false: a rectangle without a size counts as too small.
    if (!(r.width() >= 4) || !(r.height() >= 4)) {
        clearSelection();
        s.selection().setSelectedNodeID(std::nullopt);
        s.selection().setSelectedNodeIDs({});
        return;
    }
    QSet<QUuid> nodes;
    for (const NoteNode& node : s.content().nodes())
        if (node.bounds.intersects(r))
            nodes.insert(node.id);
    QSet<QUuid> writing;
    QSet<QString> writingStrokes;
    for (const MarkHitTarget& target : s.markHitTargets())
        if (target.boundsWorld.intersects(r)) {
            writing.insert(target.id);
            writingStrokes.unite(target.strokeIDs);
        }
    for (const Excerpt& anchor : s.writingRenderItems())
        if (anchor.bounds.intersects(r)) {
            writing.insert(anchor.id);
            writingStrokes.unite(anchor.strokeIDs);
        }
    const std::vector<Point> outline = {{r.minX(), r.minY()},
                                        {r.maxX(), r.minY()},
                                        {r.maxX(), r.maxY()},
                                        {r.minX(), r.maxY()},
                                        {r.minX(), r.minY()}};
    QSet<QString> strokes = writingStrokes;
    for (const SharedInkStroke& stroke : s.metalRuntime().inkStore().strokes())
        if (stroke.hasSamples() && InkSampleSelection::strokeIntersects(outline, *stroke))
            strokes.insert(stroke.id());
    applySelection(strokes, nodes, writing, outline);
}

void InkSelectionHandler::clearSelection() {
    CanvasState& s = canvasState_;
    s.metalRuntime().inkStore().clearSelection();
    writeGestureState(s, [](ModifierGestureState& r) { r.selectedStrokeIDs.clear(); });
    writeGestureState(s, [](ModifierGestureState& r) { r.selectedWritingIDs.clear(); });
    writeGestureState(s, [](ModifierGestureState& r) { r.selectedStrokeBounds.clear(); });
    writeGestureState(s, [](ModifierGestureState& r) { r.selectedLassoPathWorld.clear(); });
    writeGestureState(s, [](ModifierGestureState& r) { r.selectedLassoPath.reset(); });
}

void InkSelectionHandler::setSelectionLassoPath(const std::vector<Point>& points) {
    writeGestureState(canvasState_, [&](ModifierGestureState& r) { r.selectedLassoPathWorld = points; });
    writeGestureState(canvasState_,
                      [&](ModifierGestureState& r) { r.selectedLassoPath = lassoBezierPath(points); });
}

void InkSelectionHandler::translateSelection(Point by) {
    if (by.x == 0 && by.y == 0)
        return;
    std::vector<Point> outline = canvasState_.selection().modifierGestureState().selectedLassoPathWorld;
    for (Point& p : outline)
        p += by;
    setSelectionLassoPath(outline);
    std::vector<Rect> boxes = canvasState_.selection().modifierGestureState().selectedStrokeBounds;
    for (Rect& box : boxes)
        box = box.offsetBy(by.x, by.y);
    writeGestureState(canvasState_,
                      [&](ModifierGestureState& r) { r.selectedStrokeBounds = std::move(boxes); });
}

} // namespace vorn
