// The emission point of CRDT operations, the queue of operations not yet
// committed and its in-flight batches, remote node changes that enter the
// model without an echo, and the rebuild of the title map.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "VornCore/Base/Log.h"

namespace vorn {

void CanvasState::emitCRDTOperation(const CanvasCRDTOperation& operation) {
    if (operations_->isCRDTEmitSuppressed())
        return;
    // A deleted stroke leaves its mark; the stroke deletion itself carries that.
    if (const auto* strokeDelete = operation.as<CanvasCRDTOperation::StrokeDelete>()) {
        if (content_->markMembership().contains(strokeDelete->id)) {
            auto membership = content_->markMembership();
            membership.erase(strokeDelete->id);
            content_->setMarkMembership(std::move(membership));
        }
    }
    operations_->record(operation);
}

void CanvasState::applyRemoteNodeUpsert(const NoteNode& node) {
    const CanvasOperationQueue::CRDTEmitSuppression suppression(*operations_);
    const std::vector<NoteNode>& listed = content_->nodes();
    const auto existing = std::ranges::find(listed, node.id, &NoteNode::id);
    const bool replaces = existing != listed.end();
    const auto index = static_cast<std::size_t>(existing - listed.begin());
    const std::optional<QString> replacedTitle =
        replaces ? std::optional(existing->title.toLower()) : std::nullopt;
    content_->editNodes([&](std::vector<NoteNode>& nodes) {
        if (replaces)
            nodes[index] = node.keepingNoteContent(nodes[index]);
        else
            nodes.push_back(node);
    });
    // The map takes the node as received, also when the list keeps local content.
    content_->editNodeMap([&](std::map<QString, NoteNode>& map) {
        if (replacedTitle)
            map.erase(*replacedTitle);
        map.insert_or_assign(node.title.toLower(), node);
    });
}

void CanvasState::applyRemoteNodeRemoval(const QUuid& id) {
    const CanvasOperationQueue::CRDTEmitSuppression suppression(*operations_);
    const auto existing = std::ranges::find(content_->nodes(), id, &NoteNode::id);
    if (existing != content_->nodes().end()) {
        eraseFromNodeMap(*existing);
        content_->editNodes([&](std::vector<NoteNode>& nodes) { nodes.erase(existing); });
    }
}

void CanvasState::rebuildNodeMapFromNodes() {
    std::map<QString, NoteNode> map;
    int duplicates = 0;
    for (const NoteNode& node : content_->nodes()) {
        const auto [it, inserted] = map.insert_or_assign(node.title.toLower(), node);
        if (!inserted)
            ++duplicates;
    }
    content_->setNodeMap(std::move(map));
    if (duplicates >= 1)
        Log::print("⚠️ CanvasState.rebuildNodeMapFromNodes: " + std::to_string(duplicates) +
                   " duplicate title(s)");
}

void CanvasState::storeInNodeMap(const NoteNode& node) {
    content_->editNodeMap(
        [&](std::map<QString, NoteNode>& map) { map.insert_or_assign(node.title.toLower(), node); });
}

void CanvasState::replaceNodeAt(std::size_t index, const NoteNode& updated, const QString& previousTitle) {
    content_->editNodes([&](std::vector<NoteNode>& nodes) { nodes[index] = updated; });
    content_->editNodeMap([&](std::map<QString, NoteNode>& map) {
        if (previousTitle.toLower() != updated.title.toLower())
            map.erase(previousTitle.toLower());
        map.insert_or_assign(updated.title.toLower(), updated);
    });
    emitCRDTOperation(CanvasCRDTOperation::nodeUpsert(updated));
}

void CanvasState::eraseFromNodeMap(const NoteNode& node) {
    content_->editNodeMap([&](std::map<QString, NoteNode>& map) { map.erase(node.title.toLower()); });
}

} // namespace vorn
