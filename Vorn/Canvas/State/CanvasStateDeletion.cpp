// User-level deletion of nodes with the links that hang on them, and its undo
// step. Undo and redo touch only the deleted nodes and links, so edits made
// after the deletion (also remote ones) survive them.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "VornCore/Base/UUIDText.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

namespace {

// Identifiers in first-occurrence order, each once.
std::vector<QUuid> uniqueIDs(const std::vector<QUuid>& ids) {
    std::vector<QUuid> unique;
    for (const QUuid& id : ids) {
        if (std::ranges::find(unique, id) == unique.end())
            unique.push_back(id);
    }
    return unique;
}

// The deleted items with their index in the list before the deletion,
// ascending, so that re-inserting them in order puts each back in place.
template <typename T>
std::vector<std::pair<std::size_t, T>> removedWithIndex(const std::vector<T>& before,
                                                        const std::vector<T>& after) {
    std::vector<std::pair<std::size_t, T>> removed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (std::ranges::find(after, before[i].id, &T::id) == after.end())
            removed.emplace_back(i, before[i]);
    }
    return removed;
}

template <typename T>
void reinsert(std::vector<T>& list, const std::vector<std::pair<std::size_t, T>>& removed) {
    for (const auto& [index, item] : removed) {
        if (std::ranges::find(list, item.id, &T::id) != list.end())
            continue; // came back meanwhile (for example from sync): keep that one
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), item);
    }
}

} // namespace

void CanvasState::deleteNodes(const std::vector<QUuid>& nodeIDs, const QString& actionName,
                              bool registerUndo) {
    const std::vector<QUuid> ids = uniqueIDs(nodeIDs);
    if (ids.empty())
        return;
    if (std::ranges::none_of(content_->nodes(),
                             [&](const NoteNode& n) { return std::ranges::find(ids, n.id) != ids.end(); }))
        return;

    const std::vector<NoteNode> nodesBefore = content_->nodes();
    const std::vector<Link> linksBefore = content_->links();
    const std::optional<QUuid> selectedLinkBefore = selection_->selectedLinkID();

    for (const QUuid& id : ids) {
        const auto found = std::ranges::find(content_->nodes(), id, &NoteNode::id);
        std::optional<NoteNode> deleted;
        if (found != content_->nodes().end()) {
            deleted = *found;
            auto nodes = content_->nodes();
            std::erase_if(nodes, [&](const NoteNode& n) { return n.id == id; });
            content_->setNodes(std::move(nodes));
            emitCRDTOperation(CanvasCRDTOperation::nodeDelete(id));
        }
        std::vector<QUuid> collected;
        for (const Link& link : content_->links()) {
            if (link.sourceNodeID == id || (link.targetNodeID == id && link.type != LinkType::annotation))
                collected.push_back(link.id);
        }
        if (!collected.empty()) {
            auto links = content_->links();
            std::erase_if(
                links, [&](const Link& l) { return std::ranges::find(collected, l.id) != collected.end(); });
            content_->setLinks(std::move(links));
        }
        for (const QUuid& linkID : collected)
            emitCRDTOperation(CanvasCRDTOperation::linkDelete(linkID));
        if (selection_->selectedLinkID() &&
            std::ranges::find(collected, *selection_->selectedLinkID()) != collected.end())
            selection_->setSelectedLinkID(std::nullopt);
        if (deleted)
            eraseFromNodeMap(*deleted);
    }

    const std::optional<QUuid> selectedNodeBefore = selection_->selectedNodeID();
    const QSet<QUuid> selectedNodesBefore = selection_->selectedNodeIDs();
    selection_->setSelectedNodeID(std::nullopt);
    auto selection = selection_->selectedNodeIDs();
    for (const QUuid& id : ids)
        selection.remove(id);
    selection_->setSelectedNodeIDs(std::move(selection));
    reattachExcerpts();

    if (!registerUndo)
        return;

    // A creation step still on top for one of these nodes goes with them.
    if (const auto tag = vornUndoManager_->undoActionTag()) {
        for (const QUuid& id : ids) {
            if (*tag == UUIDText::upperCase(id)) {
                vornUndoManager_->discardLatestUndoAction(QStringLiteral("Create Node"), tag);
                break;
            }
        }
    }

    const auto removedNodes = removedWithIndex(nodesBefore, content_->nodes());
    const auto removedLinks = removedWithIndex(linksBefore, content_->links());
    QPointer<CanvasState> weak(this);
    vornUndoManager_->push(VornUndoAction{
        .name = actionName,
        .tag = std::nullopt,
        .canPerformRedo = [] { return true; },
        .undoClosure =
            [weak, removedNodes, removedLinks, selectedNodeBefore, selectedNodesBefore, selectedLinkBefore] {
                if (!weak)
                    return;
                weak->restoreDeletedItems(removedNodes, removedLinks);
                weak->selection().setSelectedNodeID(selectedNodeBefore);
                weak->selection().setSelectedNodeIDs(selectedNodesBefore);
                weak->selection().setSelectedLinkID(selectedLinkBefore);
            },
        .redoClosure =
            [weak, removedNodes, removedLinks] {
                if (!weak)
                    return;
                weak->removeDeletedItems(removedNodes, removedLinks);
            },
    });
}

void CanvasState::restoreDeletedItems(const std::vector<std::pair<std::size_t, NoteNode>>& removedNodes,
                                      const std::vector<std::pair<std::size_t, Link>>& removedLinks) {
    auto nodes = content_->nodes();
    reinsert(nodes, removedNodes);
    content_->setNodes(std::move(nodes));
    auto links = content_->links();
    reinsert(links, removedLinks);
    content_->setLinks(std::move(links));
    for (const auto& [index, node] : removedNodes) {
        (void)index;
        if (const auto present = content_->node(node.id))
            storeInNodeMap(*present);
    }
    for (const auto& [index, node] : removedNodes) {
        (void)index;
        emitCRDTOperation(CanvasCRDTOperation::nodeUpsert(node));
    }
    for (const auto& [index, link] : removedLinks) {
        (void)index;
        emitCRDTOperation(CanvasCRDTOperation::linkUpsert(link));
    }
    reattachExcerpts();
}

void CanvasState::removeDeletedItems(const std::vector<std::pair<std::size_t, NoteNode>>& removedNodes,
                                     const std::vector<std::pair<std::size_t, Link>>& removedLinks) {
    auto isRemovedNode = [&](const QUuid& id) {
        return std::ranges::any_of(removedNodes, [&](const auto& entry) { return entry.second.id == id; });
    };
    auto isRemovedLink = [&](const QUuid& id) {
        return std::ranges::any_of(removedLinks, [&](const auto& entry) { return entry.second.id == id; });
    };
    for (const NoteNode& node : content_->nodes()) {
        if (isRemovedNode(node.id))
            eraseFromNodeMap(node);
    }
    auto nodes = content_->nodes();
    std::erase_if(nodes, [&](const NoteNode& n) { return isRemovedNode(n.id); });
    content_->setNodes(std::move(nodes));
    auto links = content_->links();
    std::erase_if(links, [&](const Link& l) { return isRemovedLink(l.id); });
    content_->setLinks(std::move(links));

    selection_->setSelectedNodeID(std::nullopt);
    auto selection = selection_->selectedNodeIDs();
    for (const auto& [index, node] : removedNodes) {
        (void)index;
        selection.remove(node.id);
    }
    selection_->setSelectedNodeIDs(std::move(selection));
    if (selection_->selectedLinkID() && isRemovedLink(*selection_->selectedLinkID()))
        selection_->setSelectedLinkID(std::nullopt);

    for (const auto& [index, link] : removedLinks) {
        (void)index;
        emitCRDTOperation(CanvasCRDTOperation::linkDelete(link.id));
    }
    for (const auto& [index, node] : removedNodes) {
        (void)index;
        emitCRDTOperation(CanvasCRDTOperation::nodeDelete(node.id));
    }
    reattachExcerpts();
}

} // namespace vorn
