// The link operations of the canvas state: the one duplicate rule, adding,
// relabelling, re-pointing, flipping and deleting links with their undo
// steps, remote link changes, and link selection with inline label editing.
// A label edit runs exactly while linkLabelEditLinkID is present; its screen
// anchor and original label are set and cleared with it. At most one runs at
// a time.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "VornCore/Base/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <charconv>
#include <sstream>

namespace vorn {

namespace {

// The annotation link from a node that a connection re-points: the given
// link, or a new one, with no target yet.
Link annotationLinkFrom(const QUuid& nodeID, const std::optional<Link>& link) {
    Link pointed =
        link ? *link
             : Link::make(QUuid::createUuid(), nodeID, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          LinkType::annotation, Size{}, std::nullopt, LinkStrokeColorRole::fixed);
    pointed.type = LinkType::annotation;
    pointed.targetNodeID.reset();
    pointed.targetAnchorID.reset();
    pointed.targetMarkID.reset();
    pointed.targetPosition.reset();
    return pointed;
}

VornUndoAction linkUndoStep(const QString& name, std::function<void()> undo, std::function<void()> redo) {
    return VornUndoAction{name, std::nullopt, [] { return true; }, std::move(undo), std::move(redo)};
}

// Absent stays absent; a blank label becomes the empty text.
std::optional<QString> trimmedLabel(const std::optional<QString>& label) {
    if (!label)
        return std::nullopt;
    return label->trimmed();
}

// A coordinate as points print it: shortest round-trip digits, at least one decimal.
std::string pointComponent(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

const NoteNode* findNode(const std::vector<NoteNode>& nodes, const QUuid& id) {
    const auto it = std::ranges::find(nodes, id, &NoteNode::id);
    return it == nodes.end() ? nullptr : &*it;
}

} // namespace

bool CanvasState::hasDuplicateLink(const Link& link) const {
    return duplicateLinkID(link).has_value();
}

std::optional<QUuid> CanvasState::duplicateLinkID(const Link& link) const {
    const auto found = std::ranges::find_if(content_->links(), [&](const Link& other) {
        if (other.id == link.id)
            return false;
        if (link.targetMarkID)
            return other.sourceNodeID == link.sourceNodeID && other.targetMarkID == link.targetMarkID;
        if (link.targetAnchorID)
            return other.sourceNodeID == link.sourceNodeID && other.targetAnchorID == link.targetAnchorID;
        if (link.type == LinkType::interfile && link.targetNodeID)
            return other.type == LinkType::interfile && other.targetNodeID &&
                   other.pairs(link.sourceNodeID, *link.targetNodeID);
        return false; // a loose end joins nothing
    });
    return found == content_->links().end() ? std::nullopt : std::optional<QUuid>(found->id);
}

void CanvasState::sendLinkOnboardingEvents(const Link& link) {
    if (!onOnboardingEvent)
        return;
    if (link.type == LinkType::interfile && link.targetNodeID)
        onOnboardingEvent(
            OnboardingEvent{OnboardingEvent::NodeLinkCreated{link.sourceNodeID, *link.targetNodeID}},
            currentCanvasPath_);
    if (link.targetMarkID)
        onOnboardingEvent(
            OnboardingEvent{OnboardingEvent::MarkConnected{*link.targetMarkID, link.sourceNodeID, link.id}},
            currentCanvasPath_);
}

bool CanvasState::addLink(const Link& link, bool registerUndo) {
    const NoteNode* source = findNode(content_->nodes(), link.sourceNodeID);
    const NoteNode* target = link.targetNodeID ? findNode(content_->nodes(), *link.targetNodeID) : nullptr;
    const bool relation = link.type == LinkType::interfile && source && target &&
                          source->kind == CanvasNodeKind::note && target->kind == CanvasNodeKind::note;
    const bool added = relation ? addRelationLink(link, registerUndo) : addPlainLink(link, registerUndo);
    if (added)
        sendLinkOnboardingEvents(link);
    return added;
}

bool CanvasState::addPlainLink(const Link& link, bool registerUndo) {
    if (hasDuplicateLink(link)) {
        requests_->showDuplicateLinkWarning();
        return false;
    }
    auto links = content_->links();
    links.push_back(link);
    content_->setLinks(std::move(links));
    emitCRDTOperation(CanvasCRDTOperation::linkUpsert(link));
    if (registerUndo) {
        const QPointer<CanvasState> weak(this);
        vornUndoManager_->push(linkUndoStep(
            QStringLiteral("Create Link"),
            [weak, id = link.id] {
                if (weak)
                    weak->deleteLink(id, false);
            },
            [weak, link] {
                if (weak)
                    weak->addLink(link, false);
            }));
    }
    return true;
}

bool CanvasState::addRelationLink(const Link& given, bool registerUndo) {
    const QUuid sourceID = given.sourceNodeID;
    const QUuid targetID = *given.targetNodeID;
    const std::optional<QString> label = trimmedLabel(given.label);

    const auto existing = std::ranges::find_if(content_->links(), [&](const Link& other) {
        return other.type == LinkType::interfile && other.pairs(sourceID, targetID);
    });
    if (existing != content_->links().end()) {
        if (!label || existing->label == label) {
            requests_->showDuplicateLinkWarning();
            return false;
        }
        const Link before = *existing;
        Link relabelled = before;
        relabelled.label = label;
        updateLink(relabelled);
        if (registerUndo) {
            const QPointer<CanvasState> weak(this);
            vornUndoManager_->push(linkUndoStep(
                QStringLiteral("Create Link"),
                [weak, before] {
                    if (weak)
                        weak->updateLink(before);
                },
                [weak, relabelled] {
                    if (weak)
                        weak->updateLink(relabelled);
                }));
        }
        return true;
    }

    const std::optional<QString> sentence = writeRelationMention(sourceID, targetID, label);
    Link stored = given;
    if (label)
        stored.label = label;
    else if (sentence)
        stored.label = QString(); // the shown label comes from the sentence
    else
        stored.label = std::nullopt;
    stored.style.ensureVisibleEndpointHasMarker(ArrowheadStyle::arrow);
    auto links = content_->links();
    links.push_back(stored);
    content_->setLinks(std::move(links));
    emitCRDTOperation(CanvasCRDTOperation::linkUpsert(stored));
    if (registerUndo) {
        const QPointer<CanvasState> weak(this);
        vornUndoManager_->push(linkUndoStep(
            QStringLiteral("Create Link"),
            [weak, stored, sentence, sourceID, targetID] {
                if (!weak)
                    return;
                auto remaining = weak->content().links();
                std::erase_if(remaining, [&](const Link& l) { return l.id == stored.id; });
                weak->content().setLinks(std::move(remaining));
                weak->emitCRDTOperation(CanvasCRDTOperation::linkDelete(stored.id));
                if (sentence)
                    weak->removeRelationMention(*sentence, sourceID, targetID);
            },
            [weak, stored, sentence, sourceID, targetID, label] {
                if (!weak)
                    return;
                if (sentence)
                    (void)weak->writeRelationMention(sourceID, targetID, label);
                weak->upsertLink(stored);
            }));
    }
    return true;
}

bool CanvasState::connectExcerpt(const QUuid& excerptID, const QUuid& nodeID, const std::optional<Link>& link,
                                 bool registerUndo) {
    if (std::ranges::find(content_->annotationAnchorList(), excerptID, &Excerpt::id) ==
            content_->annotationAnchorList().end() ||
        !findNode(content_->nodes(), nodeID))
        return false;
    Link pointed = annotationLinkFrom(nodeID, link);
    pointed.targetAnchorID = excerptID;
    return connectAnnotationLink(pointed, QStringLiteral("Connect Excerpt"), registerUndo);
}

// An annotation link from a node to an excerpt or a mark: added when new,
// otherwise re-pointed with an undo step of its own.
bool CanvasState::connectAnnotationLink(const Link& pointed, const QString& actionName, bool registerUndo) {
    if (hasDuplicateLink(pointed)) {
        requests_->showDuplicateLinkWarning();
        return false;
    }
    const auto existing = std::ranges::find(content_->links(), pointed.id, &Link::id);
    if (existing == content_->links().end())
        return addLink(pointed, registerUndo);
    const Link before = *existing;
    updateLink(pointed);
    if (registerUndo) {
        const QPointer<CanvasState> weak(this);
        vornUndoManager_->push(linkUndoStep(
            actionName,
            [weak, before] {
                if (weak)
                    weak->updateLink(before);
            },
            [weak, pointed] {
                if (weak)
                    weak->updateLink(pointed);
            }));
    }
    return true;
}

bool CanvasState::connectMark(const QUuid& markID, const QUuid& nodeID, const std::optional<Link>& link,
                              bool registerUndo) {
    if (!content_->mark(markID) || !findNode(content_->nodes(), nodeID))
        return false;
    Link pointed = annotationLinkFrom(nodeID, link);
    pointed.targetMarkID = markID;
    return connectAnnotationLink(pointed, QStringLiteral("Connect Comment"), registerUndo);
}

bool CanvasState::updateLink(const Link& link) {
    const auto found = std::ranges::find(content_->links(), link.id, &Link::id);
    if (found == content_->links().end())
        return false;
    auto links = content_->links();
    links[static_cast<std::size_t>(found - content_->links().begin())] = link;
    content_->setLinks(std::move(links));
    emitCRDTOperation(CanvasCRDTOperation::linkUpsert(link));
    return true;
}

void CanvasState::updateLink(const Link& link, bool registerUndo) {
    if (hasDuplicateLink(link)) {
        requests_->showDuplicateLinkWarning();
        return;
    }
    const auto found = std::ranges::find(content_->links(), link.id, &Link::id);
    if (found == content_->links().end())
        return;
    const Link before = *found;
    Link stored = link;
    stored.style.ensureVisibleEndpointHasMarker(ArrowheadStyle::arrow);
    updateLink(stored);
    if (registerUndo && stored != before) {
        const QPointer<CanvasState> weak(this);
        vornUndoManager_->push(linkUndoStep(
            QStringLiteral("Update Link"),
            [weak, before] {
                if (weak)
                    weak->updateLink(before);
            },
            [weak, stored] {
                if (weak)
                    weak->updateLink(stored, false);
            }));
    }
}

void CanvasState::registerLinkChangeUndo(const Link& earlier, const QString& actionName) {
    const auto found = std::ranges::find(content_->links(), earlier.id, &Link::id);
    if (found == content_->links().end() || *found == earlier)
        return;
    const QPointer<CanvasState> weak(this);
    vornUndoManager_->push(linkUndoStep(
        actionName,
        [weak, earlier] {
            if (weak)
                weak->updateLink(earlier);
        },
        [weak, current = *found] {
            if (weak)
                weak->updateLink(current);
        }));
}

bool CanvasState::updateLinkLabel(const std::optional<QString>& label, const QUuid& linkID,
                                  bool registerUndo) {
    const auto found = std::ranges::find(content_->links(), linkID, &Link::id);
    if (found == content_->links().end())
        return false;
    const std::optional<QString> earlier = found->label;
    const std::optional<QString> next = trimmedLabel(label);
    Link edited = *found;
    edited.label = next;
    updateLink(edited); // announced also when unchanged
    if (registerUndo && earlier != next) {
        const QPointer<CanvasState> weak(this);
        vornUndoManager_->push(linkUndoStep(
            QStringLiteral("Update Link Label"),
            [weak, earlier, linkID] {
                if (weak)
                    weak->updateLinkLabel(earlier, linkID, false);
            },
            [weak, next, linkID] {
                if (weak)
                    weak->updateLinkLabel(next, linkID, false);
            }));
    }
    return true;
}

void CanvasState::flipLink(const QUuid& linkID, bool registerUndo) {
    const auto found = std::ranges::find(content_->links(), linkID, &Link::id);
    if (found == content_->links().end() || !found->targetNodeID)
        return;
    const Link before = *found;
    const QUuid oldSource = before.sourceNodeID;
    const QUuid oldTarget = *before.targetNodeID;
    const std::optional<QString> shownLabel = linkDisplayLabel(before);
    std::optional<QString> sentence;
    if (before.type == LinkType::interfile)
        sentence = writeRelationMention(oldTarget, oldSource, shownLabel);
    Link flipped = before;
    flipped.turnAround();
    updateLink(flipped, false);
    if (registerUndo) {
        const QPointer<CanvasState> weak(this);
        vornUndoManager_->push(linkUndoStep(
            QStringLiteral("Flip Link"),
            [weak, before, sentence, oldSource, oldTarget] {
                if (!weak)
                    return;
                weak->updateLink(before);
                if (sentence)
                    weak->removeRelationMention(*sentence, oldTarget, oldSource);
            },
            [weak, flipped, sentence, shownLabel, oldSource, oldTarget] {
                if (!weak)
                    return;
                if (sentence)
                    (void)weak->writeRelationMention(oldTarget, oldSource, shownLabel);
                weak->updateLink(flipped, false);
            }));
    }
}

void CanvasState::deleteLink(const QUuid& linkID, bool registerUndo) {
    const auto found = std::ranges::find(content_->links(), linkID, &Link::id);
    if (found == content_->links().end())
        return;
    const Link kept = *found;
    if (selection_->selectedLinkID() == linkID)
        selection_->setSelectedLinkID(std::nullopt);
    std::vector<Excerpt> excerpts;
    for (const Excerpt& excerpt : content_->annotationAnchorList()) {
        if (excerpt.linkID == linkID)
            excerpts.push_back(excerpt);
    }
    for (const Excerpt& excerpt : excerpts) {
        auto anchors = content_->annotationAnchorList();
        std::erase_if(anchors, [&](const Excerpt& e) { return e.id == excerpt.id; });
        content_->setAnnotationAnchors(std::move(anchors));
        writingPresentation_->synchronize(content_->marks(), content_->annotationAnchorList());
        emitCRDTOperation(CanvasCRDTOperation::excerptDelete(excerpt.id));
    }
    auto links = content_->links();
    std::erase_if(links, [&](const Link& l) { return l.id == linkID; });
    content_->setLinks(std::move(links));
    emitCRDTOperation(CanvasCRDTOperation::linkDelete(linkID));
    if (!registerUndo)
        return;
    const QPointer<CanvasState> weak(this);
    vornUndoManager_->push(linkUndoStep(
        QStringLiteral("Delete Link"),
        [weak, kept, excerpts] {
            if (weak)
                weak->restoreDeletedLink(kept, excerpts);
        },
        [weak, linkID] {
            if (weak)
                weak->deleteLink(linkID, false);
        }));
}

void CanvasState::restoreDeletedLink(const Link& link, const std::vector<Excerpt>& excerpts) {
    // When another link has meanwhile made the same connection, that link
    // stays and the excerpts come back on it instead of being lost.
    const std::optional<QUuid> survivor = duplicateLinkID(link);
    if (!survivor) {
        auto links = content_->links();
        links.push_back(link);
        content_->setLinks(std::move(links));
    }
    for (Excerpt excerpt : excerpts) {
        if (std::ranges::find(content_->annotationAnchorList(), excerpt.id, &Excerpt::id) !=
            content_->annotationAnchorList().end())
            continue;
        if (survivor)
            excerpt.linkID = survivor;
        addExcerpt(excerpt);
    }
    if (!survivor)
        emitCRDTOperation(CanvasCRDTOperation::linkUpsert(link));
}

void CanvasState::removeLinkFromNote(const QUuid& linkID, const std::optional<Mention>& mention,
                                     bool registerUndo) {
    const auto found = std::ranges::find(content_->links(), linkID, &Link::id);
    if (found == content_->links().end())
        return;
    if (found->type != LinkType::interfile) {
        deleteLink(linkID, registerUndo);
        return;
    }
    std::optional<Mention> toRemove = mention;
    if (!toRemove) {
        const std::vector<Mention> mentions = linkMentions(*found);
        if (!mentions.empty())
            toRemove = mentions.front();
    }
    if (!toRemove) {
        deleteLink(linkID, registerUndo);
        return;
    }
    removeMentionFromNote(*toRemove, found->sourceNodeID, registerUndo);
}

void CanvasState::applyRemoteLinkUpsert(const Link& link) {
    const CanvasOperationQueue::CRDTEmitSuppression suppression(*operations_);
    if (updateLink(link))
        return;
    if (hasDuplicateLink(link))
        return; // dropped without a warning
    auto links = content_->links();
    links.push_back(link);
    content_->setLinks(std::move(links));
}

void CanvasState::applyRemoteLinkRemoval(const QUuid& linkID) {
    const CanvasOperationQueue::CRDTEmitSuppression suppression(*operations_);
    auto links = content_->links();
    std::erase_if(links, [&](const Link& l) { return l.id == linkID; });
    content_->setLinks(std::move(links));
    if (selection_->selectedLinkID() == linkID)
        selection_->setSelectedLinkID(std::nullopt);
}

void CanvasState::applyNoteMarkdown(const std::map<QUuid, QString>& markdownByNodeID) {
    for (const auto& [nodeID, markdown] : markdownByNodeID) {
        const auto found = std::ranges::find(content_->nodes(), nodeID, &NoteNode::id);
        if (found == content_->nodes().end())
            continue;
        const std::size_t index = static_cast<std::size_t>(found - content_->nodes().begin());
        content_->editNodes([&](std::vector<NoteNode>& nodes) { nodes[index].markdownContent = markdown; });
        const NoteNode node = content_->nodes()[index];
        storeInNodeMap(node);
        emitCRDTOperation(CanvasCRDTOperation::nodeUpsert(node));
        excerptFollowUp(node);
    }
}

void CanvasState::panToNode(const QUuid& nodeID) {
    const NoteNode* node = findNode(content_->nodes(), nodeID);
    if (!node) {
        Log::print("⚠️ CanvasState.panToNode: Node not found");
        return;
    }
    const Point center{node->bounds.midX(), node->bounds.midY()};
    requests_->setPendingScrollTargetAnimated(true);
    requests_->setPendingScrollTarget(center);
    std::ostringstream line;
    line << "✅ CanvasState: Requested scroll to node '" << node->title.toStdString() << "' at world center ("
         << pointComponent(center.x) << ", " << pointComponent(center.y) << ")";
    Log::print(line.str());
}

void CanvasState::selectLink(const std::optional<QUuid>& linkID) {
    if (editSession_->linkLabelEditLinkID() && editSession_->linkLabelEditLinkID() != linkID)
        commitLinkLabelEdit();
    if (requests_->linkStyleInspectorLinkID() != linkID)
        requests_->setLinkStyleInspectorLinkID(std::nullopt);
    selection_->setLinkSelectionFocus(std::nullopt);
    // Selecting the edited link keeps its edit but takes the focus from the field.
    if (editSession_->linkLabelEditLinkID() == linkID)
        editSession_->setLinkLabelEditorHasFocus(false);
    selection_->setSelectedLinkID(linkID);
}

void CanvasState::beginLinkLabelEdit(const QUuid& linkID, Point screenPoint) {
    const auto it = std::ranges::find(content_->links(), linkID, &Link::id);
    if (it == content_->links().end())
        return;
    const std::optional<QString> originalLabel = it->label;
    selectLink(linkID);
    editSession_->setLinkLabelEditOriginalLabel(originalLabel);
    editSession_->setLinkLabelEditLinkID(linkID);
    editSession_->setLinkLabelEditScreenAnchor(screenPoint);
    // The text field reports the focus once it has it.
    editSession_->setLinkLabelEditorHasFocus(false);
    selection_->setLinkSelectionFocus(LinkSelectionFocus::label);
}

void CanvasState::updateEditedLinkLabel(const QString& text, const QUuid& linkID) {
    if (editSession_->linkLabelEditLinkID() != linkID)
        return; // a stale editor
    updateLinkLabel(text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text.trimmed()), linkID,
                    false);
}

void CanvasState::resignLinkLabelEditorFocus(bool focused) {
    editSession_->setLinkLabelEditorHasFocus(editSession_->linkLabelEditLinkID() ? focused : false);
}

void CanvasState::commitLinkLabelEdit() {
    editSession_->setLinkLabelEditLinkID(std::nullopt);
    editSession_->setLinkLabelEditScreenAnchor(std::nullopt);
    editSession_->setLinkLabelEditOriginalLabel(std::nullopt);
    editSession_->setLinkLabelEditorHasFocus(false);
}

} // namespace vorn
