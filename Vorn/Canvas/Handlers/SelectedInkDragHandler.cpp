#include "Vorn/Canvas/Handlers/SelectedInkDragHandler.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

namespace vorn {

namespace {

bool isZeroVector(Point v) {
    return v.x == 0 && v.y == 0;
}

// The excerpt at the recorded origin, its source ink moved along.
Excerpt movedAnchor(const Excerpt& current, Point origin) {
    const Rect bounds = current.bounds.standardized();
    const Point d{origin.x - bounds.minX(), origin.y - bounds.minY()};
    Excerpt updated = current;
    updated.bounds.origin = origin;
    updated.bounds.size = bounds.size;
    if (updated.sourceInk)
        for (auto& stroke : *updated.sourceInk)
            for (auto& point : stroke.points) {
                point.x += d.x;
                point.y += d.y;
            }
    return updated;
}

} // namespace

SelectedInkDragHandler::SelectedInkDragHandler(CanvasState& canvasState, Recognize recognize,
                                               bool* handlerOwnedInkTransaction)
    : canvasState_(&canvasState), recognize_(std::move(recognize)),
      handlerOwnedInkTransaction_(handlerOwnedInkTransaction) {}

void SelectedInkDragHandler::reset() {
    originalAnchors_.clear();
    originalMarks_.clear();
    originalStrokes_.clear();
    settledChange_.reset();
    anchorsBeforeFinish_.clear();
    anchorsAfterFinish_.clear();
    marksBeforeFinish_.clear();
    marksAfterFinish_.clear();
    originalBagPathWorld_.clear();
}

void SelectedInkDragHandler::beginDrag() {
    if (!canvasState_)
        return;
    CanvasState& s = *canvasState_;
    settledChange_.reset();
    anchorsBeforeFinish_.clear();
    anchorsAfterFinish_.clear();
    marksBeforeFinish_.clear();
    marksAfterFinish_.clear();
    InkStore& store = s.metalRuntime().inkStore();
    const QSet<QString> strokes = store.selectedStrokeIDs();
    const QSet<QUuid> writing = s.selection().modifierGestureState().selectedWritingIDs;
    originalMarks_.clear();
    for (const Mark& m : s.content().marks())
        if (writing.contains(m.id))
            originalMarks_.emplace(m.id, m);
    originalAnchors_.clear();
    for (const Excerpt& a : s.content().annotationAnchorList())
        if (writing.contains(a.id) || a.strokeIDs.intersects(strokes))
            originalAnchors_.emplace(a.id, a);
    originalStrokes_ = store.inkStrokes();
    originalBagPathWorld_ = s.selection().modifierGestureState().selectedLassoPathWorld;
    store.beginSelectionDrag();
    s.metalRuntime().ports().setSelectionTranslation(store.selectionDragStrokeIDs(), {});
}

QSet<QUuid> SelectedInkDragHandler::carriedWritingIDs() const {
    QSet<QUuid> ids;
    for (const auto& entry : originalAnchors_)
        ids.insert(entry.first);
    for (const auto& entry : originalMarks_)
        ids.insert(entry.first);
    return ids;
}

void SelectedInkDragHandler::moveDrag(Point by) {
    if (!canvasState_)
        return;
    InkStore& store = canvasState_->metalRuntime().inkStore();
    store.moveSelection(by);
    canvasState_->metalRuntime().ports().setSelectionTranslation(store.selectionDragStrokeIDs(),
                                                                 store.selectionDragOffsetWorld());
}

void SelectedInkDragHandler::settle(Point offset) {
    if (settledChange_ || !canvasState_)
        return;
    CanvasState& s = *canvasState_;
    InkStore& store = s.metalRuntime().inkStore();
    originalStrokes_ = store.inkStrokes();
    std::map<QString, Point> corrections;
    QSet<QString> excluded;
    const bool zero = isZeroVector(offset);

    for (const auto& [id, recorded] : originalMarks_) {
        if (zero || !recorded.position)
            continue;
        const auto current = s.content().mark(id);
        if (!current || current->kind != MarkKind::text)
            continue;
        const Point target = *recorded.position + offset;
        if (current->position == target)
            continue;
        marksBeforeFinish_.insert_or_assign(id, *current);
        Mark moved = *current;
        moved.position = target;
        marksAfterFinish_.insert_or_assign(id, moved);
        s.updateMark(moved);
    }

    for (const auto& [id, recorded] : originalAnchors_) {
        const auto& anchors = s.content().annotationAnchorList();
        const auto current = std::ranges::find(anchors, id, &Excerpt::id);
        if (current == anchors.end()) {
            // Its ink stays where it is.
            excluded.unite(recorded.strokeIDs);
            continue;
        }
        if (zero)
            continue;
        const Point origin = recorded.bounds.standardized().origin + offset;
        const Rect was = current->bounds.standardized();
        const Point d{origin.x - was.minX(), origin.y - was.minY()};
        const Excerpt updated = movedAnchor(*current, origin);
        const Excerpt before = *current;
        anchorsBeforeFinish_.insert_or_assign(id, before);
        anchorsAfterFinish_.insert_or_assign(id, updated);
        for (const QString& strokeID : before.strokeIDs)
            corrections.insert_or_assign(strokeID, d);
        if (!(updated == before))
            s.updateExcerpt(updated);
    }

    const InkStoreChange change = store.endSelectionDrag(corrections, excluded);
    s.metalRuntime().ports().setSelectionTranslation({}, {});
    s.metalRuntime().commitInkChange(change);
    settledChange_ = change;
}

QCoro::Task<void> SelectedInkDragHandler::finishDrag(std::optional<Point> dropPointWorld,
                                                     bool restoresSelectionBag,
                                                     std::optional<VornUndoAction> companionUndo) {
    if (!canvasState_) {
        setOwned(false);
        co_return;
    }
    QPointer<CanvasState> weak = canvasState_;
    settle(canvasState_->metalRuntime().inkStore().selectionDragOffsetWorld());
    const InkStoreChange change = settledChange_.value_or(InkStoreChange::none());
    setOwned(false);
    CanvasState& s = *canvasState_;

    const auto anchorsBefore = anchorsBeforeFinish_, anchorsAfter = anchorsAfterFinish_;
    const auto marksBefore = marksBeforeFinish_, marksAfter = marksAfterFinish_;
    const bool holdsTextWriting =
        std::ranges::any_of(originalMarks_, [](const auto& e) { return e.second.kind == MarkKind::text; }) ||
        std::ranges::any_of(originalAnchors_,
                            [](const auto& e) { return e.second.rendersText.value_or(false); });

    std::optional<std::vector<Point>> bagBefore, bagAfter;
    if (restoresSelectionBag) {
        const bool anyRecordedLeft =
            std::ranges::any_of(originalMarks_,
                                [&](const auto& e) { return s.content().mark(e.first).has_value(); }) ||
            std::ranges::any_of(originalAnchors_, [&](const auto& e) {
                return std::ranges::find(s.content().annotationAnchorList(), e.first, &Excerpt::id) !=
                       s.content().annotationAnchorList().end();
            });
        const bool forgotten =
            !companionUndo && s.metalRuntime().inkStore().selectedStrokeIDs().isEmpty() && !anyRecordedLeft;
        if (!forgotten) {
            bagBefore = originalBagPathWorld_;
            bagAfter = s.selection().modifierGestureState().selectedLassoPathWorld;
        }
    }
    const std::vector<InkStroke> strokesBefore = originalStrokes_;
    reset();

    if (!holdsTextWriting && dropPointWorld) {
        if (const auto node = s.content().nodeAtPoint(*dropPointWorld); node && dropOntoNote) {
            const InkStore& store = s.metalRuntime().inkStore();
            std::vector<InkStroke> dropped;
            for (const SharedInkStroke& stroke : store.strokes())
                if (store.selectedStrokeIDs().contains(stroke.id()))
                    dropped.push_back(*stroke);
            const bool taken = co_await dropOntoNote(std::move(dropped), *node, strokesBefore, recognize_);
            if (taken || !weak)
                co_return;
        }
    }

    const bool bagChanged = bagBefore && (!bagAfter || *bagAfter != *bagBefore);
    if (!change.undoIntent && anchorsBefore == anchorsAfter && marksBefore == marksAfter && !bagChanged &&
        !companionUndo)
        co_return;

    const bool textMoved = !marksBefore.empty() || std::ranges::any_of(anchorsBefore, [](const auto& e) {
        return e.second.rendersText.value_or(false);
    });
    const QString name = textMoved       ? QStringLiteral("Move Selection")
                         : companionUndo ? companionUndo->name
                                         : QStringLiteral("Move Ink");
    Snapshot undo{anchorsBefore, marksBefore, bagBefore,
                  change.undoIntent ? change.undoIntent->undoMutations : std::vector<InkMutation>{}};
    Snapshot redo{anchorsAfter, marksAfter, bagAfter,
                  change.undoIntent ? change.undoIntent->redoMutations : std::vector<InkMutation>{}};
    std::function<void()> companionUndoClosure = companionUndo ? companionUndo->undoClosure : nullptr;
    std::function<void()> companionRedoClosure = companionUndo ? companionUndo->redoClosure : nullptr;
    const std::weak_ptr<int> alive = lifetime_;
    s.vornUndoManager().push(VornUndoAction{name, std::nullopt, [] { return true; },
                                            [weak, alive, undo, companionUndoClosure] {
                                                if (!weak || alive.expired())
                                                    return;
                                                applyDragSnapshot(*weak, undo);
                                                if (companionUndoClosure)
                                                    companionUndoClosure();
                                            },
                                            [weak, alive, redo, companionRedoClosure] {
                                                if (!weak || alive.expired())
                                                    return;
                                                applyDragSnapshot(*weak, redo);
                                                if (companionRedoClosure)
                                                    companionRedoClosure();
                                            }});
}

void SelectedInkDragHandler::applyDragSnapshot(CanvasState& s, const Snapshot& snapshot) {
    for (const auto& [id, recorded] : snapshot.anchors) {
        const auto& anchors = s.content().annotationAnchorList();
        const auto current = std::ranges::find(anchors, id, &Excerpt::id);
        if (current == anchors.end())
            continue;
        // Other changes made since (text, links) survive; only the place moves.
        s.updateExcerpt(movedAnchor(*current, recorded.bounds.standardized().origin));
    }
    for (const auto& [id, recorded] : snapshot.marks) {
        auto current = s.content().mark(id);
        if (!current || current->kind != MarkKind::text)
            continue;
        current->position = recorded.position;
        s.updateMark(*current);
    }
    if (snapshot.bag)
        InkSelectionHandler(s).setSelectionLassoPath(*snapshot.bag);
    if (!snapshot.mutations.empty()) {
        s.metalRuntime().applyInkMutations(snapshot.mutations);
        emitInkCRDTOperations(snapshot.mutations, s);
    }
}

void SelectedInkDragHandler::cancelDrag() {
    setOwned(false);
    if (!canvasState_) {
        reset();
        return;
    }
    CanvasState& s = *canvasState_;
    s.metalRuntime().inkStore().cancelSelectionDrag();
    s.metalRuntime().ports().setSelectionTranslation({}, {});
    if (settledChange_) {
        // The move was already published: take it back as its undo would.
        Snapshot back{anchorsBeforeFinish_, marksBeforeFinish_, originalBagPathWorld_,
                      settledChange_->undoIntent ? settledChange_->undoIntent->undoMutations
                                                 : std::vector<InkMutation>{}};
        applyDragSnapshot(s, back);
    }
    reset();
}

} // namespace vorn
