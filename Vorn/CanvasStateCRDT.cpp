// The emission point of CRDT operations, the queue of operations not yet
// committed, remote node changes that enter the model without an echo, and
// the rebuild of the title map.

#include "Vorn/CanvasState.h"

#include "VornCore/Log.h"

namespace vorn {

void CanvasState::emitCRDTOperation(const CanvasCRDTOperation& operation) {
    if (suppressCRDTEmit)
        return;
    // A deleted stroke leaves its mark; the stroke deletion itself carries that.
    if (const auto* strokeDelete = operation.as<CanvasCRDTOperation::StrokeDelete>()) {
        if (markMembership_.contains(strokeDelete->id)) {
            auto membership = markMembership_;
            membership.erase(strokeDelete->id);
            setMarkMembership(std::move(membership));
        }
    }
    pendingCRDTOperations.push_back(operation);
    if (onCRDTOperation)
        onCRDTOperation(operation);
}

std::vector<CanvasCRDTOperation> CanvasState::unacknowledgedCRDTOperations() const {
    std::vector<CanvasCRDTOperation> operations;
    for (const CRDTBatch& batch : inFlightCRDTBatches)
        operations.insert(operations.end(), batch.operations.begin(), batch.operations.end());
    operations.insert(operations.end(), pendingCRDTOperations.begin(), pendingCRDTOperations.end());
    return operations;
}

void CanvasState::applyRemoteNodeUpsert(const NoteNode& node) {
    suppressCRDTEmit = true;
    auto nodes = nodes_;
    auto nodeMap = nodeMap_;
    const auto existing = std::ranges::find(nodes, node.id, &NoteNode::id);
    if (existing != nodes.end()) {
        nodeMap.erase(existing->title.toLower());
        *existing = node.keepingNoteContent(*existing);
    } else {
        nodes.push_back(node);
    }
    // The map takes the node as received, also when the list keeps local content.
    nodeMap.insert_or_assign(node.title.toLower(), node);
    setNodes(std::move(nodes));
    setNodeMap(std::move(nodeMap));
    suppressCRDTEmit = false;
}

void CanvasState::applyRemoteNodeRemoval(const QUuid& id) {
    suppressCRDTEmit = true;
    const auto existing = std::ranges::find(nodes_, id, &NoteNode::id);
    if (existing != nodes_.end()) {
        auto nodeMap = nodeMap_;
        nodeMap.erase(existing->title.toLower());
        auto nodes = nodes_;
        nodes.erase(nodes.begin() + (existing - nodes_.begin()));
        setNodeMap(std::move(nodeMap));
        setNodes(std::move(nodes));
    }
    suppressCRDTEmit = false;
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
    auto map = nodeMap_;
    map.insert_or_assign(node.title.toLower(), node);
    setNodeMap(std::move(map));
}

void CanvasState::eraseFromNodeMap(const NoteNode& node) {
    auto map = nodeMap_;
    map.erase(node.title.toLower());
    setNodeMap(std::move(map));
}

} // namespace vorn
