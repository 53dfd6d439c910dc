// The node store: putting nodes into the open canvas, replacing and taking
// them out, and the undo steps of node edits. Keeps `nodes` and `nodeMap` in
// step, refuses a second node for one note file and announces every stored
// node to the CRDT side.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "Vorn/Vault/Services/Manager/DiscardedNote.h"
#include "Vorn/Vault/Services/Manager/NoteFileLocation.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Base/UUIDText.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace vorn {

namespace {

// The note file's bytes as UTF-8 (lenient, unlike the strict reads of file
// nodes); nothing when it cannot be opened.
std::optional<QString> readCapturedNoteText(const QUrl& url) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool noteContentDiffers(const NoteNode& a, const NoteNode& b) {
    return a.markdownContent != b.markdownContent || a.noteId != b.noteId ||
           a.isAwaitingSync != b.isAwaitingSync || a.isBrokenRef != b.isBrokenRef;
}

} // namespace

void CanvasState::excerptFollowUp(const NoteNode& node) {
    if (node.kind != CanvasNodeKind::note || node.isAwaitingSync)
        return;
    const QUuid nodeID = node.id;
    const std::optional<QUuid> noteID = node.noteId;
    refreshExcerpts(
        [nodeID, noteID](const Excerpt& excerpt) {
            if (excerpt.noteID)
                return excerpt.noteID == noteID;
            return excerpt.linkedNodeID == nodeID;
        },
        std::optional<QString>(node.isBrokenRef ? QString() : node.markdownContent));
}

bool CanvasState::addNode(const NoteNode& node) {
    NoteNode copy = node;
    copy.normalizePortalInvariants();

    const std::vector<NoteNode>& listed = content_->nodes();
    const auto existing = std::ranges::find(listed, copy.id, &NoteNode::id);
    const bool replaces = existing != listed.end();
    const auto index = static_cast<std::size_t>(existing - listed.begin());
    const bool contentChanged = !replaces || noteContentDiffers(*existing, copy);

    if (copy.ref && !copy.ref->isEmpty()) {
        const auto duplicate = std::ranges::find_if(content_->nodes(), [&](const NoteNode& other) {
            return other.ref == copy.ref && other.id != copy.id;
        });
        if (duplicate != content_->nodes().end()) {
            Log::print(
                QStringLiteral(
                    "⚠️ CanvasState.addNode: Duplicate ref '%1' detected for node %2. Existing node: "
                    "%3. Rejecting add.")
                    .arg(*copy.ref, UUIDText::upperCase(copy.id), UUIDText::upperCase(duplicate->id))
                    .toStdString());
            return false;
        }
    }

    if (replaces)
        eraseFromNodeMap(*existing);
    content_->editNodes([&](std::vector<NoteNode>& nodes) {
        if (replaces)
            nodes[index] = copy;
        else
            nodes.push_back(copy);
    });
    storeInNodeMap(copy);
    emitCRDTOperation(CanvasCRDTOperation::nodeUpsert(copy));
    relinkRelations({});
    reattachExcerpts();
    if (contentChanged)
        excerptFollowUp(copy);
    return true;
}

bool CanvasState::addNodeWithUndo(const NoteNode& node, const QString& actionName, bool captureNoteFile) {
    // A refused duplicate gets no step: its undo would discard the note file
    // of the node that holds the ref.
    if (!addNode(node))
        return false;

    std::optional<QUrl> fileURL;
    if (captureNoteFile) {
        if (const auto url = nodeFileURL(node); url && vaultRoot) {
            fileURL = resolvedNoteFile(*url, *vaultRoot);
            if (!fileURL)
                Log::print(QStringLiteral(
                               "⚠️ CanvasState.addNodeWithUndo: note file %1 is not a note inside the "
                               "Vault; undo leaves it alone")
                               .arg(url->toLocalFile())
                               .toStdString());
        }
    }
    const std::optional<QString> capturedText = fileURL ? readCapturedNoteText(*fileURL) : std::nullopt;
    auto holder = std::make_shared<DiscardedNoteHolder>();

    QPointer<CanvasState> weak(this);
    QPointer<VaultManager> vault(noteFileVault);
    const NoteNode added = node;
    vornUndoManager_->push(VornUndoAction{
        .name = actionName,
        .tag = UUIDText::upperCase(node.id),
        .canPerformRedo = [] { return true; },
        .undoClosure =
            [weak, vault, added, fileURL, holder] {
                if (!weak)
                    return;
                if (fileURL && vault)
                    holder->identity = vault->discardNoteFile(*fileURL);
                const bool present = weak->content().node(added.id).has_value();
                weak->removeNode(added.id);
                // Without the deletion the node would come back from sync.
                if (present)
                    weak->emitCRDTOperation(CanvasCRDTOperation::nodeDelete(added.id));
            },
        .redoClosure =
            [weak, vault, added, fileURL, holder, capturedText] {
                if (!weak)
                    return;
                if (fileURL &&
                    (!vault || !vault->restoreNoteFile(capturedText.value_or(added.markdownContent), *fileURL,
                                                       holder->identity)))
                    return;
                weak->addNode(added);
            },
    });
    return true;
}

void CanvasState::removeNode(const QUuid& id) {
    const auto found = std::ranges::find(content_->nodes(), id, &NoteNode::id);
    if (found == content_->nodes().end())
        return;
    const NoteNode removed = *found;
    auto nodes = content_->nodes();
    std::erase_if(nodes, [&](const NoteNode& n) { return n.id == id; });
    content_->setNodes(std::move(nodes));
    eraseFromNodeMap(removed);
    if (selection_->selectedNodeID() == id)
        selection_->setSelectedNodeID(std::nullopt);
    if (selection_->selectedNodeIDs().contains(id)) {
        auto selection = selection_->selectedNodeIDs();
        selection.remove(id);
        selection_->setSelectedNodeIDs(std::move(selection));
    }
    relinkRelations({});
    reattachExcerpts();
}

void CanvasState::updateNode(const NoteNode& node, bool writeNoteFile) {
    Log::print(QStringLiteral("🔄 CanvasState.updateNode: Called for node %1 - title: '%2'")
                   .arg(UUIDText::upperCase(node.id), node.title)
                   .toStdString());
    const auto found = std::ranges::find(content_->nodes(), node.id, &NoteNode::id);
    if (found == content_->nodes().end()) {
        Log::print(QStringLiteral("⚠️ CanvasState.updateNode: Node %1 not found in nodes array")
                       .arg(UUIDText::upperCase(node.id))
                       .toStdString());
        return;
    }
    const std::size_t index = static_cast<std::size_t>(found - content_->nodes().begin());
    const NoteNode old = *found;
    eraseFromNodeMap(old);

    NoteNode updated = node;
    updated.normalizePortalInvariants();
    updated.modifiedAt = Date::now();
    const bool markdownChanged = old.markdownContent != updated.markdownContent;

    auto nodes = content_->nodes();
    nodes[index] = updated;
    content_->setNodes(std::move(nodes));
    storeInNodeMap(updated);
    emitCRDTOperation(CanvasCRDTOperation::nodeUpsert(updated));

    if (markdownChanged) {
        relinkRelations({});
        excerptFollowUp(updated);
    }
    if (!writeNoteFile)
        return;
    if (updated.kind == CanvasNodeKind::note && updated.ref && !updated.ref->isEmpty() &&
        currentCanvasPath_) {
        Log::print(QStringLiteral("💾 CanvasState.updateNode: Node has ref '%1', triggering save to disk")
                       .arg(*updated.ref)
                       .toStdString());
        noteWrites_->enqueueNoteWrite(updated, *currentCanvasPath_);
        return;
    }
    Log::print("⚠️ CanvasState.updateNode: Node has no ref or no canvas path - NOT saving to disk");
    Log::print(QStringLiteral("   ref: %1, canvasPath: %2")
                   .arg(updated.ref.value_or(QStringLiteral("nil")),
                        currentCanvasPath_ ? QFileInfo(currentCanvasPath_->path()).fileName()
                                           : QStringLiteral("nil"))
                   .toStdString());
}

std::optional<VornUndoAction>
CanvasState::registerNodeChangeUndo(const std::map<QUuid, NoteNode>& previousNodes, const QString& actionName,
                                    const std::optional<std::vector<Point>>& lassoPathBefore, bool pushStep) {
    std::map<QUuid, NoteNode> current;
    for (const auto& [id, previous] : previousNodes) {
        if (auto present = content_->node(id))
            current.emplace(id, std::move(*present));
    }
    const bool anyChanged = std::ranges::any_of(
        current, [&](const auto& entry) { return !(entry.second == previousNodes.at(entry.first)); });
    if (!anyChanged)
        return std::nullopt;

    const std::optional<std::vector<Point>> lassoPathAfter =
        lassoPathBefore ? std::optional(selection_->modifierGestureState().selectedLassoPathWorld)
                        : std::nullopt;

    QPointer<CanvasState> weak(this);
    auto apply = [weak](const std::map<QUuid, NoteNode>& nodes,
                        const std::optional<std::vector<Point>>& lasso) {
        if (!weak)
            return;
        for (const auto& [id, stored] : nodes)
            weak->addNode(stored);
        if (lasso)
            weak->selection().setSelectionLassoPath(*lasso);
    };
    VornUndoAction step{
        .name = actionName,
        .tag = std::nullopt,
        .canPerformRedo = [] { return true; },
        .undoClosure = [apply, previousNodes, lassoPathBefore] { apply(previousNodes, lassoPathBefore); },
        .redoClosure = [apply, current, lassoPathAfter] { apply(current, lassoPathAfter); },
    };
    if (pushStep)
        vornUndoManager_->push(step);
    return step;
}

namespace {

// One undo step that stores the previous node on undo and the edited one on redo.
VornUndoAction singleNodeStep(QPointer<CanvasState> weak, const QString& name, const NoteNode& previous,
                              const NoteNode& edited) {
    return VornUndoAction{
        .name = name,
        .tag = std::nullopt,
        .canPerformRedo = [] { return true; },
        .undoClosure =
            [weak, previous] {
                if (weak)
                    weak->addNode(previous);
            },
        .redoClosure =
            [weak, edited] {
                if (weak)
                    weak->addNode(edited);
            },
    };
}

} // namespace

void CanvasState::toggleResizeLock(const QUuid& nodeID, bool registerUndo) {
    const auto previous = content_->node(nodeID);
    if (!previous)
        return;
    NoteNode edited = *previous;
    edited.isResizeLocked = !edited.isResizeLocked;
    edited.modifiedAt = Date::now();
    addNode(edited);
    if (registerUndo)
        vornUndoManager_->push(singleNodeStep(this, QStringLiteral("Toggle Resize Lock"), *previous, edited));
}

void CanvasState::changeNodeAppearance(NodeAppearance appearance, const QUuid& nodeID, bool registerUndo) {
    const auto previous = content_->node(nodeID);
    if (!previous || previous->appearanceRawValue == QString::fromLatin1(rawValue(appearance)))
        return;
    NoteNode edited = *previous;
    edited.adoptAppearance(appearance);
    edited.modifiedAt = Date::now();
    addNode(edited);
    if (registerUndo)
        vornUndoManager_->push(singleNodeStep(this, QStringLiteral("Change Appearance"), *previous, edited));
}

void CanvasState::attachSubcanvas(const std::optional<QString>& subcanvasRef, const QUuid& nodeID,
                                  bool registerUndo) {
    const auto found = std::ranges::find(content_->nodes(), nodeID, &NoteNode::id);
    if (found == content_->nodes().end())
        return;
    const std::size_t index = static_cast<std::size_t>(found - content_->nodes().begin());
    const NoteNode previous = *found;
    NoteNode edited = previous;
    edited.kind = subcanvasRef ? CanvasNodeKind::portal : CanvasNodeKind::note;
    edited.subcanvasRef = subcanvasRef;
    edited.normalizePortalInvariants();
    edited.modifiedAt = Date::now();
    auto nodes = content_->nodes();
    nodes[index] = edited;
    content_->setNodes(std::move(nodes));
    storeInNodeMap(edited);
    emitCRDTOperation(CanvasCRDTOperation::nodeUpsert(edited));
    if (registerUndo)
        vornUndoManager_->push(singleNodeStep(this, QStringLiteral("Attach Subcanvas"), previous, edited));
}

} // namespace vorn
