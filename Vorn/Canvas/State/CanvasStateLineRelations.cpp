// Lines and links turn into each other under one identifier: a line dropped
// with an end on a node becomes a link from that node, a detached link
// becomes a line that remembers its relation, and a line drawn from a node
// is a link from the start. Every conversion removes the one and stores the
// other with the same id, so synced peers see one object change its kind.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "VornCore/Canvas/Input/CanvasHitTester.h"
#include "VornCore/Document/LineLinkConversion.h"
#include "VornCore/Document/LinkEndpointMove.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <memory>

namespace vorn {

namespace {

using LineEnd = LineLinkConversion::LineEnd;

std::optional<NoteNode> lineEndNode(Point at, std::span<const NoteNode> nodes) {
    const NoteNode* found = CanvasHitTester::node(at, nodes, CanvasHitTester::lineEndSnapProximityWorld);
    return found ? std::optional<NoteNode>(*found) : std::nullopt;
}

VornUndoAction lineUndoStep(const QString& name, std::function<void()> undo, std::function<void()> redo) {
    return VornUndoAction{name, std::nullopt, [] { return true; }, std::move(undo), std::move(redo)};
}

} // namespace

void CanvasState::attachLine(const QUuid& lineID, LineLinkConversion::LineEnd end, const NoteNode& onto,
                             const std::optional<NoteNode>& otherNode, bool registerUndo) {
    const std::optional<DiagramPrimitive> line = content_->diagramPrimitive(lineID);
    if (!line)
        return;
    const auto [startPoint, endPoint] = line->segmentEndpoints();
    const std::optional<NoteNode> startNode =
        end == LineEnd::start ? std::optional<NoteNode>(onto)
                              : (otherNode ? otherNode : lineEndNode(startPoint, content_->nodes()));
    const std::optional<NoteNode> endNode =
        end == LineEnd::end ? std::optional<NoteNode>(onto)
                            : (otherNode ? otherNode : lineEndNode(endPoint, content_->nodes()));

    LineEnd attachedEnd = end;
    NoteNode attachedNode = onto;
    if (line->savedRelation && startNode && endNode && startNode->id != endNode->id) {
        attachedEnd = LineEnd::start;
        attachedNode = *startNode;
    }
    Link link = LineLinkConversion::link(*line, attachedEnd, attachedNode);
    const std::optional<NoteNode>& farNode = attachedEnd == LineEnd::start ? endNode : startNode;
    if (farNode && farNode->id != attachedNode.id) {
        link.targetNodeID = farNode->id;
        link.targetPosition.reset();
        link.type = LinkType::interfile;
    }
    if (hasDuplicateLink(link)) {
        // A repeated connection stays a loose end at the line's free end, without a warning.
        link.targetNodeID.reset();
        link.targetPosition = attachedEnd == LineEnd::start ? endPoint : startPoint;
        link.type = LinkType::dangling;
    }
    if (link.type == LinkType::interfile && line->savedRelation && link.targetNodeID &&
        link.pairs(line->savedRelation->sourceNodeID, line->savedRelation->targetNodeID))
        link.label = line->savedRelation->label;
    if (!replaceLine(lineID, link))
        return;

    // The link as undo and redo act on it: the one reconciliation left standing.
    const auto holder = std::make_shared<Link>(link);
    std::optional<QString> sentence;
    if (link.type == LinkType::interfile && link.targetNodeID) {
        sentence = writeRelationMention(link.sourceNodeID, *link.targetNodeID, link.label);
        relinkRelations({});
        if (const auto it = std::ranges::find(content_->links(), link.id, &Link::id);
            it != content_->links().end())
            *holder = *it;
    }
    if (!registerUndo)
        return;
    const QPointer<CanvasState> weak(this);
    const std::optional<QString> label = link.label;
    const QUuid mentionSource = link.sourceNodeID;
    const std::optional<QUuid> mentionTarget = link.targetNodeID;
    vornUndoManager_->push(lineUndoStep(
        QStringLiteral("Attach Line"),
        [weak, holder, line = *line, sentence, mentionSource, mentionTarget] {
            if (!weak)
                return;
            weak->convertLinkToLine(holder->id, line);
            // The sentence the attach wrote goes with it.
            if (sentence && mentionTarget)
                weak->removeRelationMention(*sentence, mentionSource, *mentionTarget);
        },
        [weak, holder, lineID, sentence, mentionSource, mentionTarget, label] {
            if (!weak)
                return;
            if (sentence && mentionTarget)
                (void)weak->writeRelationMention(mentionSource, *mentionTarget, label);
            weak->replaceLine(lineID, *holder);
        }));
}

bool CanvasState::replaceLine(const QUuid& lineID, const Link& link) {
    if (hasDuplicateLink(link))
        return false;
    removeDiagramPrimitive(lineID);
    emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveDelete(lineID));
    auto links = content_->links();
    std::erase_if(links, [&](const Link& l) { return l.id == link.id; });
    links.push_back(link);
    content_->setLinks(std::move(links));
    emitCRDTOperation(CanvasCRDTOperation::linkUpsert(link));
    selectLink(link.id);
    return true;
}

void CanvasState::convertLinkToLine(const QUuid& linkID, const DiagramPrimitive& line) {
    if (selection_->selectedLinkID() == linkID)
        selectLink(std::nullopt);
    editSession_->setActiveLinkCurveDragID(std::nullopt);
    editSession_->setActiveLinkEndpointDragID(std::nullopt);
    auto links = content_->links();
    std::erase_if(links, [&](const Link& l) { return l.id == linkID; });
    content_->setLinks(std::move(links));
    emitCRDTOperation(CanvasCRDTOperation::linkDelete(linkID));
    insertDiagramPrimitive(line);
    emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveUpsert(line));
    selection_->setSelectedDiagramPrimitiveID(line.id);
}

void CanvasState::createLine(Point from, Point to, const std::optional<QString>& colorHex) {
    const DiagramPrimitive line =
        DiagramPrimitive::line(QUuid::createUuid(), from.x, from.y, to.x, to.y, std::nullopt, colorHex,
                               LineStyle::solid, 1.5, ArrowheadStyle::none, false, false, std::nullopt);
    const std::optional<NoteNode> endNode = lineEndNode(to, content_->nodes());
    const std::optional<NoteNode> startNode = lineEndNode(from, content_->nodes());
    if (!endNode && !startNode) {
        addDiagramPrimitive(line, QStringLiteral("Create Line"));
        return;
    }
    const NoteNode& anchor = endNode ? *endNode : *startNode;
    Link link = LineLinkConversion::link(line, endNode ? LineEnd::end : LineEnd::start, anchor);
    if (endNode && startNode) {
        if (const std::optional<Link> moved = LinkEndpointMove::head(link, *startNode);
            moved && !hasDuplicateLink(*moved))
            link = *moved;
    }
    if (addLink(link, true))
        selectLink(link.id);
}

void CanvasState::promptRemoveRelationFromNote(const DiagramPrimitive& line) {
    if (!line.savedRelation || !relationMention(*line.savedRelation))
        return;
    CanvasNotice notice{QStringLiteral("Remove relation from note?"), CanvasNotice::Style::info, 6.0};
    notice.actionLabel = QStringLiteral("Remove");
    notice.action = [weak = QPointer<CanvasState>(this), lineID = line.id] {
        if (weak)
            weak->removeRelationFromNote(lineID, true);
    };
    requests_->reportNoticeLater(notice);
}

void CanvasState::removeRelationFromNote(const QUuid& lineID, bool registerUndo) {
    std::optional<DiagramPrimitive> line = content_->diagramPrimitive(lineID);
    if (!line || !line->savedRelation)
        return;
    const std::optional<Mention> mention = relationMention(*line->savedRelation);
    if (!mention)
        return;
    removeMentionFromNote(*mention, line->savedRelation->sourceNodeID, registerUndo);
    line->savedRelation.reset();
    updateDiagramPrimitive(*line);
}

std::optional<QString> CanvasState::relationSourceTitle(const QUuid& lineID) const {
    const std::optional<DiagramPrimitive> line = content_->diagramPrimitive(lineID);
    if (!line || !line->savedRelation)
        return std::nullopt;
    const std::optional<NoteNode> source = content_->node(line->savedRelation->sourceNodeID);
    return source ? std::optional<QString>(source->title) : std::nullopt;
}

std::optional<Mention> CanvasState::relationMention(const SavedLineRelation& relation) const {
    const std::optional<NoteNode> source = content_->node(relation.sourceNodeID);
    const std::optional<NoteNode> target = content_->node(relation.targetNodeID);
    if (!source || !target)
        return std::nullopt;
    const std::vector<Mention> mentions = noteMentions(*source, *target);
    return mentions.empty() ? std::nullopt : std::optional<Mention>(mentions.front());
}

void CanvasState::clearLinkSelection() {
    selectLink(std::nullopt);
    editSession_->setActiveLinkCurveDragID(std::nullopt);
    editSession_->setActiveLinkEndpointDragID(std::nullopt);
}

void CanvasState::closePrimitiveInspector() {
    requests_->setPrimitiveInspectorID(std::nullopt);
}

} // namespace vorn
