// What the node store and the drag commits need of links and relations:
// storing a changed link, its label, the duplicate check, and the hand-off
// of relation reconciliation to the relations service.

#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Links/CanvasRelationService.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

bool CanvasState::updateLink(const Link& link) {
    const auto found = std::ranges::find(links_, link.id, &Link::id);
    if (found == links_.end())
        return false;
    auto links = links_;
    links[static_cast<std::size_t>(found - links_.begin())] = link;
    setLinks(std::move(links));
    emitCRDTOperation(CanvasCRDTOperation::linkUpsert(link));
    return true;
}

bool CanvasState::updateLinkLabel(const QUuid& linkID, const QString& label, bool registerUndo) {
    const auto found = std::ranges::find(links_, linkID, &Link::id);
    if (found == links_.end())
        return false;
    const Link previous = *found;
    const QString trimmed = label.trimmed();
    Link edited = previous;
    edited.label = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (edited.label == previous.label)
        return false;
    updateLink(edited);
    if (registerUndo) {
        QPointer<CanvasState> weak(this);
        vornUndoManager_->push(VornUndoAction{
            .name = QStringLiteral("Update Link Label"),
            .tag = std::nullopt,
            .canPerformRedo = [] { return true; },
            .undoClosure =
                [weak, previous] {
                    if (weak)
                        weak->updateLink(previous);
                },
            .redoClosure =
                [weak, edited] {
                    if (weak)
                        weak->updateLink(edited);
                },
        });
    }
    return true;
}

bool CanvasState::hasDuplicateLink(const Link& link) const {
    return std::ranges::any_of(links_, [&](const Link& other) {
        if (other.id == link.id || other.sourceNodeID != link.sourceNodeID)
            return false;
        if (link.targetNodeID)
            return other.targetNodeID == link.targetNodeID;
        if (link.targetAnchorID)
            return other.targetAnchorID == link.targetAnchorID;
        if (link.targetMarkID)
            return other.targetMarkID == link.targetMarkID;
        return false; // a link to a free point joins nothing
    });
}

void CanvasState::relinkRelations(const std::map<QUuid, QString>& unsavedNoteText) {
    relationService_->relinkRelations(*this, unsavedNoteText);
}

} // namespace vorn
