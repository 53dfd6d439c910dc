#include "Vorn/Canvas/State/CanvasContent.h"

#include <QThread>
#include <algorithm>

namespace vorn {

namespace {

constexpr double groupPadding = 48;

} // namespace

// ---- Published property setters ----

void CanvasContent::setNodes(std::vector<NoteNode> value) {
    emit objectWillChange();
    nodes_ = std::move(value);
    ++nodesRevision_;
    emit nodesChanged();
}

void CanvasContent::setNodeMap(std::map<QString, NoteNode> value) {
    emit objectWillChange();
    nodeMap_ = std::move(value);
    emit nodeMapChanged();
}

void CanvasContent::setLinks(std::vector<Link> value) {
    emit objectWillChange();
    links_ = std::move(value);
    ++linksRevision_;
    emit linksChanged();
}

void CanvasContent::setDiagramPrimitives(std::vector<DiagramPrimitive> value) {
    emit objectWillChange();
    diagramPrimitives_ = std::move(value);
    emit diagramPrimitivesChanged();
}

void CanvasContent::setAnnotationAnchors(std::vector<Excerpt> value) {
    Q_ASSERT(thread() == QThread::currentThread());
    emit annotationAnchorsWillBeReplaced(value);
    emit objectWillChange();
    annotationAnchors_ = std::move(value);
    ++writingRevision_;
    emit annotationAnchorsChanged();
    emit annotationAnchorsReplaced();
}

void CanvasContent::setMarks(std::vector<Mark> value) {
    Q_ASSERT(thread() == QThread::currentThread());
    emit marksWillBeReplaced(value);
    emit objectWillChange();
    marks_ = std::move(value);
    ++writingRevision_;
    emit marksChanged();
    emit marksReplaced();
}

void CanvasContent::setMarkMembership(std::map<QString, QUuid> value) {
    emit objectWillChange();
    markMembership_ = std::move(value);
    ++writingRevision_;
    emit markMembershipChanged();
}

void CanvasContent::setMarkInterpretations(std::map<QUuid, MarkInterpretation> value) {
    emit objectWillChange();
    markInterpretations_ = std::move(value);
    emit markInterpretationsChanged();
}

void CanvasContent::setMarkRecognitionStatus(std::map<QUuid, MarkRecognitionStatus> value) {
    emit objectWillChange();
    markRecognitionStatus_ = std::move(value);
    emit markRecognitionStatusChanged();
}

void CanvasContent::setLastCreatedNode(std::optional<NoteNode> value) {
    emit objectWillChange();
    lastCreatedNode_ = std::move(value);
    emit lastCreatedNodeChanged();
}

void CanvasContent::setNodeIDsWithSuppressedAppearAnimation(QSet<QUuid> value) {
    emit objectWillChange();
    nodeIDsWithSuppressedAppearAnimation_ = std::move(value);
    emit nodeIDsWithSuppressedAppearAnimationChanged();
}

void CanvasContent::setDiagramPrimitiveIDsWithSuppressedAppearAnimation(QSet<QUuid> value) {
    emit objectWillChange();
    diagramPrimitiveIDsWithSuppressedAppearAnimation_ = std::move(value);
    emit diagramPrimitiveIDsWithSuppressedAppearAnimationChanged();
}

// ---- Reads ----

std::optional<NoteNode> CanvasContent::node(const QUuid& id) const {
    const auto found = std::ranges::find(nodes_, id, &NoteNode::id);
    if (found == nodes_.end())
        return std::nullopt;
    return *found;
}

std::optional<NoteNode> CanvasContent::nodeAtPoint(Point worldPoint) const {
    for (const NoteNode& node : nodes_)
        if (node.bounds.contains(worldPoint))
            return node;
    return std::nullopt;
}

bool CanvasContent::isNodeTitleInUse(const QString& title) const {
    return nodeMap_.contains(title.toLower());
}

QString CanvasContent::uniqueNodeTitle(const QString& baseTitle) const {
    const QString base = NoteNode::sanitizeTitle(baseTitle);
    if (!isNodeTitleInUse(base))
        return base;
    for (quint64 n = 1;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n);
        if (!isNodeTitleInUse(candidate))
            return candidate;
    }
}

std::optional<DiagramPrimitive> CanvasContent::diagramPrimitive(const QUuid& id) const {
    const auto it = std::ranges::find(diagramPrimitives_, id, &DiagramPrimitive::id);
    if (it == diagramPrimitives_.end())
        return std::nullopt;
    return *it;
}

std::optional<Rect> CanvasContent::groupBounds(const QSet<QUuid>& nodeIDs) const {
    std::optional<Rect> united;
    for (const NoteNode& node : nodes_) {
        if (!nodeIDs.contains(node.id))
            continue;
        united = united ? united->united(node.bounds) : Rect::null().united(node.bounds);
    }
    if (!united)
        return std::nullopt;
    return united->insetBy(-groupPadding, -groupPadding);
}

CanvasMarks CanvasContent::canvasMarks() const {
    return CanvasMarks{marks_, markMembership_, markInterpretations_};
}

std::optional<Mark> CanvasContent::mark(const QUuid& id) const {
    const auto found = std::ranges::find(marks_, id, &Mark::id);
    if (found == marks_.end())
        return std::nullopt;
    return *found;
}

QStringList CanvasContent::strokeIDsForMark(const QUuid& markID) const {
    QStringList ids;
    for (const auto& [strokeID, member] : markMembership_)
        if (member == markID)
            ids.push_back(strokeID);
    return ids;
}

bool CanvasContent::consumeSuppressedAppearAnimation(const QUuid& nodeID) {
    if (!nodeIDsWithSuppressedAppearAnimation_.contains(nodeID))
        return false;
    QSet<QUuid> remaining = nodeIDsWithSuppressedAppearAnimation_;
    remaining.remove(nodeID);
    setNodeIDsWithSuppressedAppearAnimation(std::move(remaining));
    return true;
}

} // namespace vorn
