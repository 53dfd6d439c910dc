#pragma once

// What lies on the canvas a window shows: its nodes (with the title map),
// links, diagram primitives, excerpts and marks (with their stroke
// memberships, interpretations and recognition states), and the reads that
// need nothing else.
//
// Published properties follow the canvas state's rule: every set first sends
// objectWillChange(), stores the value and then sends the property's own
// signal, also when the new value equals the old one. The canvas state
// forwards objectWillChange() as its own. Replacing the excerpts or the marks
// first announces the incoming list (the canvas state clears what refers to
// items that leave) and ends with a second announcement after the change
// signal (the canvas state brings the writing presentation in step). GUI
// thread only.

#include "Vorn/Canvas/Marks/MarkRecognitionStatus.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Document/NoteNode.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vorn {

class CanvasContent : public QObject {
    Q_OBJECT

public:
    // ---- Published properties ----
    const std::vector<NoteNode>& nodes() const { return nodes_; }
    void setNodes(std::vector<NoteNode> value);
    // The nodes by lower-cased title.
    const std::map<QString, NoteNode>& nodeMap() const { return nodeMap_; }
    void setNodeMap(std::map<QString, NoteNode> value);
    const std::vector<Link>& links() const { return links_; }
    void setLinks(std::vector<Link> value);
    const std::vector<DiagramPrimitive>& diagramPrimitives() const { return diagramPrimitives_; }
    void setDiagramPrimitives(std::vector<DiagramPrimitive> value);
    // The excerpts, in list order.
    const std::vector<Excerpt>& annotationAnchorList() const { return annotationAnchors_; }
    // Announces the incoming list, stores, publishes, then annotationAnchorsReplaced().
    void setAnnotationAnchors(std::vector<Excerpt> value);
    const std::vector<Mark>& marks() const { return marks_; }
    // Announces the incoming list, stores, publishes, then marksReplaced().
    void setMarks(std::vector<Mark> value);
    const std::map<QString, QUuid>& markMembership() const { return markMembership_; }
    void setMarkMembership(std::map<QString, QUuid> value);
    const std::map<QUuid, MarkInterpretation>& markInterpretations() const { return markInterpretations_; }
    void setMarkInterpretations(std::map<QUuid, MarkInterpretation> value);
    const std::map<QUuid, MarkRecognitionStatus>& markRecognitionStatus() const {
        return markRecognitionStatus_;
    }
    void setMarkRecognitionStatus(std::map<QUuid, MarkRecognitionStatus> value);
    const std::optional<NoteNode>& lastCreatedNode() const { return lastCreatedNode_; }
    void setLastCreatedNode(std::optional<NoteNode> value);
    // Nodes and primitives of an installed snapshot, which appear without animation.
    const QSet<QUuid>& nodeIDsWithSuppressedAppearAnimation() const {
        return nodeIDsWithSuppressedAppearAnimation_;
    }
    void setNodeIDsWithSuppressedAppearAnimation(QSet<QUuid> value);
    const QSet<QUuid>& diagramPrimitiveIDsWithSuppressedAppearAnimation() const {
        return diagramPrimitiveIDsWithSuppressedAppearAnimation_;
    }
    void setDiagramPrimitiveIDsWithSuppressedAppearAnimation(QSet<QUuid> value);

    // In-place edits of the node list and the title map, announced as their
    // setters announce a new value (no copy of the whole list per edit).
    template <class Edit>
    void editNodes(Edit&& edit) {
        emit objectWillChange();
        edit(nodes_);
        ++nodesRevision_;
        emit nodesChanged();
    }
    template <class Edit>
    void editNodeMap(Edit&& edit) {
        emit objectWillChange();
        edit(nodeMap_);
        emit nodeMapChanged();
    }

    // ---- Revisions ----
    // Raised by every change of links(); the link index keys on it.
    std::uint64_t linksRevision() const { return linksRevision_; }
    // Raised after every store of the nodes.
    std::uint64_t nodesRevision() const { return nodesRevision_; }
    // Raised after every store of the marks, excerpts or mark membership.
    std::uint64_t writingRevision() const { return writingRevision_; }

    // ---- Reads ----
    std::optional<NoteNode> node(const QUuid& id) const;
    // The first node, in list order, whose bounds contain the point (half-open).
    std::optional<NoteNode> nodeAtPoint(Point worldPoint) const;
    // Case-insensitive through nodeMap; no trimming.
    bool isNodeTitleInUse(const QString& title) const;
    // The sanitised title, else the first free "<title>-<n>", n = 1, 2, ...; not reserved.
    QString uniqueNodeTitle(const QString& baseTitle) const;
    std::optional<DiagramPrimitive> diagramPrimitive(const QUuid& id) const;
    // The union of those nodes' bounds grown by 48 on every side; absent without nodes.
    std::optional<Rect> groupBounds(const QSet<QUuid>& nodeIDs) const;
    // groupBounds: the nodes' union grown by 48, absent without nodes.
    std::optional<Rect> regionBounds(const QSet<QUuid>& nodeIDs) const { return groupBounds(nodeIDs); }
    CanvasMarks canvasMarks() const;
    std::optional<Mark> mark(const QUuid& id) const;
    // The stroke ids whose membership entry is the mark.
    QStringList strokeIDsForMark(const QUuid& markID) const;

    // True once for each node of an installed snapshot.
    bool consumeSuppressedAppearAnimation(const QUuid& nodeID);

signals:
    void objectWillChange();
    void nodesChanged();
    void nodeMapChanged();
    void linksChanged();
    void diagramPrimitivesChanged();
    // Before the excerpts are replaced by `incoming` (nothing is stored yet).
    void annotationAnchorsWillBeReplaced(const std::vector<Excerpt>& incoming);
    void annotationAnchorsChanged();
    // After annotationAnchorsChanged() of a replacement.
    void annotationAnchorsReplaced();
    // Before the marks are replaced by `incoming` (nothing is stored yet).
    void marksWillBeReplaced(const std::vector<Mark>& incoming);
    void marksChanged();
    // After marksChanged() of a replacement.
    void marksReplaced();
    void markMembershipChanged();
    void markInterpretationsChanged();
    void markRecognitionStatusChanged();
    void lastCreatedNodeChanged();
    void nodeIDsWithSuppressedAppearAnimationChanged();
    void diagramPrimitiveIDsWithSuppressedAppearAnimationChanged();

private:
    std::vector<NoteNode> nodes_;
    std::map<QString, NoteNode> nodeMap_;
    std::vector<Link> links_;
    std::vector<DiagramPrimitive> diagramPrimitives_;
    std::vector<Excerpt> annotationAnchors_;
    std::vector<Mark> marks_;
    std::map<QString, QUuid> markMembership_;
    std::map<QUuid, MarkInterpretation> markInterpretations_;
    std::map<QUuid, MarkRecognitionStatus> markRecognitionStatus_;
    std::optional<NoteNode> lastCreatedNode_;
    QSet<QUuid> nodeIDsWithSuppressedAppearAnimation_;
    QSet<QUuid> diagramPrimitiveIDsWithSuppressedAppearAnimation_;
    std::uint64_t linksRevision_ = 0;
    std::uint64_t nodesRevision_ = 0;
    std::uint64_t writingRevision_ = 0;
};

} // namespace vorn
