// The relation side of the links: a relation is an interfile link between
// two notes whose source note mentions the target with a wikilink. Writing
// and removing those mention sentences, the mentions a link stands for, the
// label derived from them, and the hand-off of relation reconciliation to
// the relations service.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "VornCore/Canvas/Presentation/LinkEndpointIndex.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

namespace {

const NoteNode* relationNode(const std::vector<NoteNode>& nodes, const QUuid& id) {
    const auto it = std::ranges::find(nodes, id, &NoteNode::id);
    return it == nodes.end() ? nullptr : &*it;
}

} // namespace

void CanvasState::relinkRelations(const std::map<QUuid, QString>& unsavedNoteText) {
    relationService_->relinkRelations(*this, unsavedNoteText);
}

void CanvasState::upsertLink(const Link& link) {
    auto links = content_->links();
    const auto found = std::ranges::find(links, link.id, &Link::id);
    if (found != links.end())
        *found = link;
    else
        links.push_back(link);
    content_->setLinks(std::move(links));
    emitCRDTOperation(CanvasCRDTOperation::linkUpsert(link));
}

std::vector<Mention> CanvasState::noteMentions(const NoteNode& source, const NoteNode& target) const {
    if (source.kind != CanvasNodeKind::note || target.kind != CanvasNodeKind::note)
        return {};
    return Mentions::mentions(target, source.markdownContent);
}

std::vector<Mention> CanvasState::linkMentions(const Link& link) const {
    if (link.type != LinkType::interfile || !link.targetNodeID)
        return {};
    const NoteNode* source = relationNode(content_->nodes(), link.sourceNodeID);
    const NoteNode* target = relationNode(content_->nodes(), *link.targetNodeID);
    if (!source || !target)
        return {};
    return noteMentions(*source, *target);
}

std::optional<QString> CanvasState::writeRelationMention(const QUuid& sourceNodeID, const QUuid& targetNodeID,
                                                         const std::optional<QString>& label) {
    const NoteNode* source = relationNode(content_->nodes(), sourceNodeID);
    const NoteNode* target = relationNode(content_->nodes(), targetNodeID);
    if (!source || !target || source->kind != CanvasNodeKind::note || target->kind != CanvasNodeKind::note)
        return std::nullopt;
    if (!noteMentions(*source, *target).empty())
        return std::nullopt;
    const QString sentence = Mentions::relationSentence(label, target->title);
    NoteNode changed = *source;
    changed.markdownContent = Mentions::appending(sentence, changed.markdownContent);
    updateNode(changed, true);
    return sentence;
}

void CanvasState::removeRelationMention(const QString& sentence, const QUuid& sourceNodeID,
                                        const QUuid& targetNodeID) {
    const NoteNode* source = relationNode(content_->nodes(), sourceNodeID);
    const NoteNode* target = relationNode(content_->nodes(), targetNodeID);
    if (!source || !target)
        return;
    for (const Mention& mention : noteMentions(*source, *target)) {
        if (mention.sentence != sentence)
            continue;
        NoteNode changed = *source;
        changed.markdownContent = Mentions::removingLine(mention, changed.markdownContent);
        updateNode(changed, true);
        return;
    }
}

void CanvasState::removeMentionFromNote(const Mention& mention, const QUuid& sourceNodeID,
                                        bool registerUndo) {
    const NoteNode* source = relationNode(content_->nodes(), sourceNodeID);
    if (!source)
        return;
    const QString earlierText = source->markdownContent;
    const std::vector<Link> linksBefore = content_->links();
    NoteNode changed = *source;
    changed.markdownContent = Mentions::removingLine(mention, earlierText);
    // Saving the changed Markdown reconciles the relation links with it.
    updateNode(changed, true);
    if (!registerUndo)
        return;
    std::vector<Link> removedLinks;
    for (const Link& link : linksBefore) {
        if (std::ranges::find(content_->links(), link.id, &Link::id) == content_->links().end())
            removedLinks.push_back(link);
    }
    const QPointer<CanvasState> weak(this);
    vornUndoManager_->push(VornUndoAction{
        .name = QStringLiteral("Remove from Note"),
        .tag = std::nullopt,
        .canPerformRedo = [] { return true; },
        .undoClosure =
            [weak, sourceNodeID, earlierText, removedLinks] {
                if (!weak)
                    return;
                if (const auto node = weak->content().node(sourceNodeID)) {
                    NoteNode restored = *node;
                    restored.markdownContent = earlierText;
                    weak->updateNode(restored, true);
                }
                for (const Link& link : removedLinks) {
                    if (std::ranges::find(weak->content().links(), link.id, &Link::id) ==
                        weak->content().links().end())
                        weak->upsertLink(link);
                }
            },
        .redoClosure =
            [weak, mention, sourceNodeID] {
                if (weak)
                    weak->removeMentionFromNote(mention, sourceNodeID, false);
            },
    });
}

std::optional<QString> CanvasState::derivedLinkLabel(const Link& link) {
    if (link.type != LinkType::interfile || !link.targetNodeID)
        return std::nullopt;
    return derivedLinkLabel(link, relationNode(content_->nodes(), link.sourceNodeID),
                            relationNode(content_->nodes(), *link.targetNodeID));
}

std::optional<QString> CanvasState::derivedLinkLabel(const Link& link, const NoteNode* source,
                                                     const NoteNode* target) {
    if (!source || !target)
        return std::nullopt;
    const QString hash = QString::number(qHash(source->markdownContent), 16);
    if (const auto memo = derivedLabelMemo_.find(link.id); memo != derivedLabelMemo_.end() &&
                                                           memo->second.markdownHash == hash &&
                                                           memo->second.targetID == target->id)
        return memo->second.label;
    std::optional<QString> label;
    const std::vector<Mention> mentions = noteMentions(*source, *target);
    if (!mentions.empty())
        label = Mentions::derivedLabel(mentions.front(), source->markdownContent);
    derivedLabelMemo_[link.id] = DerivedLabelMemo{hash, target->id, label};
    return label;
}

std::optional<QString> CanvasState::linkDisplayLabel(const Link& link) {
    if (link.label) {
        const QString own = link.label->trimmed();
        if (!own.isEmpty())
            return own;
    }
    return derivedLinkLabel(link);
}

std::optional<QString> CanvasState::linkDisplayLabel(const Link& link, const LinkEndpointIndex& ends) {
    if (link.label) {
        const QString own = link.label->trimmed();
        if (!own.isEmpty())
            return own;
    }
    if (link.type != LinkType::interfile || !link.targetNodeID)
        return std::nullopt;
    return derivedLinkLabel(link, ends.node(link.sourceNodeID), ends.node(link.targetNodeID));
}

} // namespace vorn
