// The emission point of CRDT operations, the queue of operations not yet
// committed and its in-flight batches, remote node changes that enter the
// model without an echo, and the rebuild of the title map.

#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "VornCore/Base/Log.h"

namespace vorn {

void CanvasState::emitCRDTOperation(const CanvasCRDTOperation& operation) {
    if (operations_->isCRDTEmitSuppressed())
        return;
    // A deleted stroke leaves its mark; the stroke deletion itself carries that.
    if (const auto* strokeDelete = operation.as<CanvasCRDTOperation::StrokeDelete>()) {
        if (markMembership_.contains(strokeDelete->id)) {
            auto membership = markMembership_;
            membership.erase(strokeDelete->id);
            setMarkMembership(std::move(membership));
        }
    }
    operations_->record(operation);
}

void CanvasState::applyRemoteNodeUpsert(const NoteNode& node) {
    const CanvasOperationQueue::CRDTEmitSuppression suppression(*operations_);
    const auto existing = std::ranges::find(nodes_, node.id, &NoteNode::id);
    const std::optional<QString> replacedTitle =
        existing != nodes_.end() ? std::optional(existing->title.toLower()) : std::nullopt;
    editNodes([&](std::vector<NoteNode>& nodes) {
        if (existing != nodes.end())
            *existing = node.keepingNoteContent(*existing);
        else
            nodes.push_back(node);
    });
    // The map takes the node as received, also when the list keeps local content.
    editNodeMap([&](std::map<QString, NoteNode>& map) {
        if (replacedTitle)
            map.erase(*replacedTitle);
        map.insert_or_assign(node.title.toLower(), node);
    });
}

void CanvasState::applyRemoteNodeRemoval(const QUuid& id) {
    const CanvasOperationQueue::CRDTEmitSuppression suppression(*operations_);
    const auto existing = std::ranges::find(nodes_, id, &NoteNode::id);
    if (existing != nodes_.end()) {
        eraseFromNodeMap(*existing);
        editNodes([&](std::vector<NoteNode>& nodes) { nodes.erase(existing); });
    }
}

void CanvasState::rebuildNodeMapFromNodes() {
    std::map<QString, NoteNode> map;
    int duplicates = 0;
    for (const NoteNode& node : nodes_) {
        const auto [it, inserted] = map.insert_or_assign(node.title.toLower(), node);
        if (!inserted)
            ++duplicates;
    }
    setNodeMap(std::move(map));
    if (duplicates >= 1)
        Log::print("⚠️ CanvasState.rebuildNodeMapFromNodes: " + std::to_string(duplicates) +
                   " duplicate title(s)");
}

void CanvasState::storeInNodeMap(const NoteNode& node) {
    editNodeMap([&](std::map<QString, NoteNode>& map) { map.insert_or_assign(node.title.toLower(), node); });
}

void CanvasState::replaceNodeAt(std::size_t index, const NoteNode& updated, const QString& previousTitle) {
    editNodes([&](std::vector<NoteNode>& nodes) { nodes[index] = updated; });
    editNodeMap([&](std::map<QString, NoteNode>& map) {
        if (previousTitle.toLower() != updated.title.toLower())
            map.erase(previousTitle.toLower());
        map.insert_or_assign(updated.title.toLower(), updated);
    });
    emitCRDTOperation(CanvasCRDTOperation::nodeUpsert(updated));
}

void CanvasState::eraseFromNodeMap(const NoteNode& node) {
    editNodeMap([&](std::map<QString, NoteNode>& map) { map.erase(node.title.toLower()); });
}

} // namespace vorn
