#pragma once

// The live working state of node gestures, so the canvas model is written
// once at the end and not on every pointer move:
//  - a drag: the dragged nodes, the excerpts carried along, the world bounds
//    of carried writing marks (captured once) and one accumulated world offset;
//  - a resize: the node being resized and a working copy the coordinator mutates.
// The two are independent; only clearAll() touches both.
//
// Published properties: every store emits objectWillChange() first, then the
// property's change signal. capturedWritingBoundsWorld is not published.
// Callers pass world deltas (view deltas divided by the zoom scale).
//
// Main thread only.

#include "VornCore/Document/NoteNode.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

namespace vorn {

// Complete in the .cpp: Excerpt.h, included first, trips moc's parser.
struct Excerpt;

class NodeDragPresentationState final : public QObject {
    Q_OBJECT

public:
    explicit NodeDragPresentationState(QObject* parent = nullptr);

    Point worldOffset() const { return worldOffset_; }
    const QSet<QUuid>& draggingNodeIDs() const { return draggingNodeIDs_; }
    const QSet<QUuid>& draggingAnchorIDs() const { return draggingAnchorIDs_; }
    // Readers offset a captured rectangle by worldOffset() to place a carried mark.
    const QHash<QUuid, Rect>& capturedWritingBoundsWorld() const { return capturedWritingBoundsWorld_; }
    bool isActive() const { return isActive_; }
    const std::optional<QUuid>& resizeNodeID() const { return resizeNodeID_; }
    const std::optional<NoteNode>& resizeWorkingNode() const { return resizeWorkingNode_; }

    bool isResizeActive() const { return resizeNodeID_.has_value(); }
    bool isAnyActive() const { return isActive_ || isResizeActive(); }

    // Starts or restarts a drag at offset (0, 0); a running resize stays.
    void begin(const QSet<QUuid>& nodeIDs, const QSet<QUuid>& anchorIDs,
               const QHash<QUuid, Rect>& writingBoundsWorld);
    // Only while a drag runs: x is published, then y.
    void applyWorldDelta(Point delta);
    Size screenOffset(double zoomScale) const;

    // The resize working copy for the resized node; a dragged node moved by a
    // non-zero offset; otherwise the node as given.
    NoteNode nodeForDisplay(const NoteNode& node) const;
    Excerpt anchorForDisplay(const Excerpt& excerpt) const;
    bool isTranslating(const QUuid& nodeID) const;

    void beginResize(const NoteNode& node);
    // Runs the change on a copy of the working node and publishes the copy;
    // without a working node the change is not called.
    void mutateResizingNode(const std::function<void(NoteNode&)>& change);
    // Ends the resize and hands over the working node, once.
    std::optional<NoteNode> takeResizeResult();
    void cancelResize();

    // Ends the drag; a running resize stays.
    void clear();
    void clearAll();

signals:
    void objectWillChange();
    void worldOffsetChanged(vorn::Point value);
    void draggingNodeIDsChanged();
    void draggingAnchorIDsChanged();
    void isActiveChanged(bool value);
    void resizeNodeIDChanged();
    void resizeWorkingNodeChanged();

private:
    void storeWorldOffset(Point value);
    void storeDraggingNodeIDs(QSet<QUuid> value);
    void storeDraggingAnchorIDs(QSet<QUuid> value);
    void storeIsActive(bool value);
    void storeResizeNodeID(std::optional<QUuid> value);
    void storeResizeWorkingNode(std::optional<NoteNode> value);
    // A component that is not a number counts as non-zero.
    bool hasOffset() const { return !(worldOffset_.x == 0 && worldOffset_.y == 0); }

    Point worldOffset_;
    QSet<QUuid> draggingNodeIDs_;
    QSet<QUuid> draggingAnchorIDs_;
    QHash<QUuid, Rect> capturedWritingBoundsWorld_;
    bool isActive_ = false;
    std::optional<QUuid> resizeNodeID_;
    std::optional<NoteNode> resizeWorkingNode_;
};

} // namespace vorn
