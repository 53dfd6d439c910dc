// Diagram primitive edits and groups of the canvas state.
//
// The raw operations (insert, replace, remove) never emit and never register
// undo: remote application and undo closures use them, so remote changes
// are not echoed and undo does not nest. Every user-level operation emits
// its CRDT operation before it pushes its undo step; the closures hold the
// state weakly and emit like any other change.

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include <QPointer>
#include <algorithm>

namespace vorn {

namespace {

constexpr double groupStrokeWidth = 1.5;
constexpr double groupFillOpacity = 0.06;

// Puts the primitive back, dated now, and announces it.
std::function<void()> restoreStep(QPointer<CanvasState> state, DiagramPrimitive primitive) {
    return [state, primitive] {
        if (!state)
            return;
        DiagramPrimitive restored = primitive;
        restored.modifiedAt = Date::now();
        state->insertDiagramPrimitive(restored);
        state->emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveUpsert(restored));
    };
}

// Takes the primitive out and announces its deletion.
std::function<void()> dropStep(QPointer<CanvasState> state, QUuid id) {
    return [state, id] {
        if (!state)
            return;
        state->removeDiagramPrimitive(id);
        state->emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveDelete(id));
    };
}

VornUndoAction step(const QString& name, std::function<void()> undo, std::function<void()> redo) {
    return VornUndoAction{name, std::nullopt, [] { return true; }, std::move(undo), std::move(redo)};
}

} // namespace

void CanvasState::insertDiagramPrimitive(const DiagramPrimitive& primitive) {
    auto list = content_->diagramPrimitives();
    const auto it = std::ranges::find(list, primitive.id, &DiagramPrimitive::id);
    if (it != list.end())
        *it = primitive;
    else
        list.push_back(primitive);
    content_->setDiagramPrimitives(std::move(list));
}

void CanvasState::replaceDiagramPrimitive(const DiagramPrimitive& primitive) {
    auto list = content_->diagramPrimitives();
    const auto it = std::ranges::find(list, primitive.id, &DiagramPrimitive::id);
    if (it == list.end())
        return;
    *it = primitive;
    it->modifiedAt = Date::now();
    content_->setDiagramPrimitives(std::move(list));
}

void CanvasState::removeDiagramPrimitive(const QUuid& id) {
    auto list = content_->diagramPrimitives();
    std::erase_if(list, [&](const DiagramPrimitive& p) { return p.id == id; });
    content_->setDiagramPrimitives(std::move(list));
    if (selection_->selectedDiagramPrimitiveID() == id) {
        selection_->setSelectedDiagramPrimitiveID(std::nullopt);
        requests_->setIsDiagramPrimitiveContextMenuOpen(false);
    }
    // The inspector view animates its own disappearance (0.22 s ease in-out).
    if (requests_->primitiveInspectorID() == id)
        requests_->setPrimitiveInspectorID(std::nullopt);
}

void CanvasState::addDiagramPrimitive(const DiagramPrimitive& primitive, const QString& actionName) {
    insertDiagramPrimitive(primitive);
    emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveUpsert(primitive));
    const QPointer<CanvasState> self(this);
    vornUndoManager().push(step(actionName, dropStep(self, primitive.id), restoreStep(self, primitive)));
}

void CanvasState::updateDiagramPrimitive(const DiagramPrimitive& primitive) {
    replaceDiagramPrimitive(primitive);
    if (const auto stored = content_->diagramPrimitive(primitive.id))
        emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveUpsert(*stored));
}

void CanvasState::deleteDiagramPrimitive(const QUuid& id) {
    const auto existing = content_->diagramPrimitive(id);
    if (!existing)
        return;
    removeDiagramPrimitive(id);
    emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveDelete(id));
    const QPointer<CanvasState> self(this);
    vornUndoManager().push(
        step(QStringLiteral("Delete Diagram"), restoreStep(self, *existing), dropStep(self, id)));
}

void CanvasState::commitDiagramPrimitiveEdit(const DiagramPrimitive& previous, const QString& actionName) {
    const auto current = content_->diagramPrimitive(previous.id);
    if (!current || *current == previous)
        return;
    emitCRDTOperation(CanvasCRDTOperation::diagramPrimitiveUpsert(*current));
    const QPointer<CanvasState> self(this);
    vornUndoManager().push(step(actionName, restoreStep(self, previous), restoreStep(self, *current)));
}

void CanvasState::createGroup(const QString& title, const Rect& rect) {
    const DiagramPrimitive group =
        DiagramPrimitive::group(title, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height,
                                std::nullopt, LineStyle::solid, groupStrokeWidth, groupFillOpacity);
    addDiagramPrimitive(group, QStringLiteral("Create Group"));
    selection_->setSelectedDiagramPrimitiveID(group.id);
    selection_->setSelectedNodeID(std::nullopt);
    selection_->setSelectedNodeIDs({});
}

void CanvasState::createGroupAroundSelection(const QString& title) {
    QSet<QUuid> ids = selection_->selectedNodeIDs();
    if (selection_->selectedNodeID())
        ids.insert(*selection_->selectedNodeID());
    if (const auto bounds = content_->groupBounds(ids))
        createGroup(title, *bounds);
}

void CanvasState::createGroupFromMarquee(const QString& title, const Rect& marquee) {
    if (!selection_->selectedNodeIDs().isEmpty() || selection_->selectedNodeID())
        createGroupAroundSelection(title);
    else
        createGroup(title, marquee);
    emit selection_->dismissMarquee();
}

} // namespace vorn
