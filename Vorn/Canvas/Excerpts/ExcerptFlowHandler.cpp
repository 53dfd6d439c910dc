#include "Vorn/Canvas/Excerpts/ExcerptFlowHandler.h"

#include "Vorn/Canvas/Excerpts/AnnotationBlocks.h"
#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"
#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"
#include "Vorn/views/ToastManager.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <QSet>
#include <algorithm>

namespace vorn {

namespace {

const QString addToNoteName = QStringLiteral("Add to Note");

void showFlowToast(QString message, ToastStyle style, double duration, std::optional<QString> actionLabel = {},
                   std::function<void()> action = {}) {
    ToastData toast;
    toast.message = std::move(message);
    toast.style = style;
    toast.duration = duration;
    toast.actionLabel = std::move(actionLabel);
    toast.action = std::move(action);
    ToastManager::shared().show(std::move(toast));
}

// What one drop took from the canvas, for putting it back and taking it again.
struct DropSource {
    QSet<QUuid> markIDs;
    std::vector<Link> links;
    std::vector<InkStroke> consumed;
};

void removeDropSource(CanvasState& state, const DropSource& source) {
    for (const QUuid& id : source.markIDs)
        state.removeMark(id);
    for (const Link& link : source.links)
        state.deleteLink(link.id, false);
    std::vector<InkMutation> deletions;
    for (const InkStroke& stroke : source.consumed)
        deletions.push_back(InkMutation::deletion(stroke.id));
    if (!deletions.empty()) {
        state.inkViewport().applyInkMutations(deletions);
        emitInkCRDTOperations(deletions, state);
    }
}

// Appends the text to the note as the annotation block (unless the block is
// already there) and settles the drop mark; false, changing nothing, when the
// text is blank or the node no longer shows the note.
bool writeDropText(CanvasState* state, const QString& text, const QUuid& nodeID, const QUuid& noteID,
                   const QUuid& annotationID, const QUuid& dropMarkID) {
    if (text.trimmed().isEmpty() || !state)
        return false;
    auto current = state->node(nodeID);
    if (!current || current->noteId != noteID)
        return false;
    if (!annotationText(current->markdownContent, annotationID)) {
        const QString separator = current->markdownContent.isEmpty() ? QString() : QStringLiteral("\n\n");
        current->markdownContent += separator + annotationMarkerText(text, annotationID);
        state->updateNode(*current, true);
    }
    state->removeMark(dropMarkID);
    if (state->onOnboardingEvent)
        state->onOnboardingEvent(OnboardingEvent{OnboardingEvent::NodeEditedByInkAppend{nodeID}},
                                 state->currentCanvasPath());
    return true;
}

QCoro::Task<bool> dropOntoNoteThroughFlow(QPointer<CanvasState> state, std::vector<InkStroke> dropped,
                                          NoteNode node, std::vector<InkStroke> inkBefore,
                                          ExcerptFlowHandler::Recognize recognize) {
    if (!state)
        co_return false;
    ExcerptFlowHandler flow(*state, std::move(recognize));
    co_return co_await flow.addInkToNote(std::move(dropped), std::move(node), std::move(inkBefore), [state] {
        if (state)
            InkSelectionHandler(*state).clearSelection();
    });
}

} // namespace

Rect strokesBounds(const std::vector<InkStroke>& strokes) {
    Rect bounds = Rect::null();
    bool any = false;
    float margin = 0;
    for (const InkStroke& stroke : strokes)
        for (const StrokeGeometry::Sample& sample : stroke.samples) {
            bounds = bounds.united(Rect(sample.point.x, sample.point.y, 0, 0));
            any = true;
            margin = std::max(margin, StrokeGeometry::halfWidth(sample.pressure, float(stroke.width)));
        }
    if (!any)
        return Rect::null();
    return bounds.insetBy(-double(margin), -double(margin));
}

ExcerptFlowHandler::ExcerptFlowHandler(CanvasState& canvasState, Recognize recognize)
    : canvasState_(&canvasState),
      recognize_(recognize ? std::move(recognize) : defaultRecognizer(canvasState.handwritingRecognizer())) {}

ExcerptFlowHandler::Recognize ExcerptFlowHandler::defaultRecognizer(TextRecognizer& recognizer) {
    return [&recognizer](std::vector<InkStroke> strokes, Rect bounds) -> QCoro::Task<QString> {
        // recognizeHandwriting grows the rectangle, renders at ×3 on the
        // contrasting background and reads off the GUI thread; without a
        // canvas there is no AI step.
        return [](std::vector<InkStroke> s, Rect b, TextRecognizer& r) -> QCoro::Task<QString> {
            const OCRText read = co_await recognizeHandwriting(std::move(s), OCRContextHint::generic(), nullptr, b, r);
            QStringList parts;
            for (const QString& part : {read.title, read.body})
                if (!part.isEmpty())
                    parts << part;
            co_return parts.join(QLatin1Char('\n'));
        }(std::move(strokes), bounds, recognizer);
    };
}

std::optional<QString> ExcerptFlowHandler::approvedInterpretationText(const std::vector<InkStroke>& strokes) const {
    if (strokes.empty() || !canvasState_)
        return std::nullopt;
    const CanvasState& state = *canvasState_;
    QSet<QString> ids;
    for (const InkStroke& stroke : strokes)
        ids.insert(stroke.id);
    const auto member = state.markMembership().find(strokes.front().id);
    if (member == state.markMembership().end())
        return std::nullopt;
    const QUuid markID = member->second;
    const QStringList markStrokes = state.strokeIDsForMark(markID);
    if (QSet<QString>(markStrokes.begin(), markStrokes.end()) != ids)
        return std::nullopt;
    const auto interpretation = state.markInterpretations().find(markID);
    if (interpretation == state.markInterpretations().end() || !interpretation->second.approved)
        return std::nullopt;
    if (interpretation->second.geometryHash != MarkGeometry::hash(strokes))
        return std::nullopt;
    if (interpretation->second.text.trimmed().isEmpty())
        return std::nullopt;
    return interpretation->second.text;
}

void ExcerptFlowHandler::emitInkMutations(const std::vector<InkMutation>& mutations) const {
    if (canvasState_)
        emitInkCRDTOperations(mutations, *canvasState_);
}

QCoro::Task<bool> ExcerptFlowHandler::addInkToNote(std::vector<InkStroke> strokes, NoteNode node,
                                                   std::optional<std::vector<InkStroke>> inkBefore,
                                                   std::function<void()> onDropped) {
    if (!canvasState_)
        co_return false;
    CanvasState& state = *canvasState_;
    // Refusal: silent, nothing changed.
    if (strokes.empty() || node.kind != CanvasNodeKind::note || !node.noteId)
        co_return false;
    const QUuid noteID = *node.noteId;
    if (const auto onCanvas = state.node(node.id); !onCanvas || onCanvas->kind != CanvasNodeKind::note)
        co_return false;
    QSet<QString> droppedIDs;
    for (const InkStroke& stroke : strokes)
        droppedIDs.insert(stroke.id);
    for (const Excerpt& excerpt : state.annotationAnchorList())
        if (excerpt.strokeIDs.intersects(droppedIDs))
            co_return false;

    // Gathering: a mark touched by the drop goes whole.
    DropSource source;
    for (const QString& id : droppedIDs)
        if (const auto member = state.markMembership().find(id); member != state.markMembership().end())
            source.markIDs.insert(member->second);
    QSet<QString> consumedIDs = droppedIDs;
    for (const auto& [strokeID, markID] : state.markMembership())
        if (source.markIDs.contains(markID))
            consumedIDs.insert(strokeID);
    for (const SharedInkStroke& stroke : state.inkViewport().inkStore().strokes())
        if (consumedIDs.contains(stroke.id()))
            source.consumed.push_back(*stroke);
    std::vector<InkStroke> sourceInk;
    for (const InkStroke& stroke : inkBefore ? *inkBefore : source.consumed)
        if (consumedIDs.contains(stroke.id))
            sourceInk.push_back(stroke);
    CanvasMarks sourceMarks;
    for (const Mark& m : state.marks())
        if (source.markIDs.contains(m.id))
            sourceMarks.marks.push_back(m);
    for (const auto& [strokeID, markID] : state.markMembership())
        if (source.markIDs.contains(markID))
            sourceMarks.membership[strokeID] = markID;
    for (const auto& [markID, interpretation] : state.markInterpretations())
        if (source.markIDs.contains(markID))
            sourceMarks.interpretations[markID] = interpretation;
    for (const Link& link : state.links())
        if (link.targetMarkID && source.markIDs.contains(*link.targetMarkID))
            source.links.push_back(link);
    const std::optional<QString> approved = approvedInterpretationText(source.consumed);

    // Committing the drop.
    PendingMarkDrop pending;
    pending.noteID = noteID;
    for (const InkStroke& stroke : sourceInk)
        pending.sourceInk.push_back(CanvasDocumentInk::strokePayload(stroke));
    pending.originalLinks = source.links;
    pending.sourceMarks = sourceMarks;
    Mark dropMark = sourceMarks.marks.size() == 1 ? sourceMarks.marks.front() : Mark::strokes(QUuid::createUuid());
    dropMark.pendingDrop = pending;
    const QUuid dropMarkID = dropMark.id;
    removeDropSource(state, source);
    state.addMark(dropMark);
    const Rect consumedBounds = strokesBounds(source.consumed);
    state.setWritingDrop(CanvasWritingDrop{dropMarkID, node.id, {}, consumedBounds, node.bounds});
    const std::optional<QUrl> canvasPath = state.currentCanvasPath();
    const auto receipt = std::make_shared<DropReceipt>();
    const QUuid annotationID = QUuid::createUuid();
    const QString tag = dropMarkID.toString(QUuid::WithoutBraces).toUpper();
    const QPointer<CanvasState> weak(&state);
    const QUuid nodeID = node.id;

    VornUndoAction step;
    step.name = addToNoteName;
    step.tag = tag;
    step.canPerformRedo = [weak, receipt, nodeID, noteID] {
        if (!weak || !receipt->text)
            return false;
        const auto current = weak->node(nodeID);
        return current && current->noteId == noteID && !receipt->text->trimmed().isEmpty();
    };
    step.undoClosure = [weak, receipt, nodeID, annotationID, dropMark] {
        if (!weak)
            return;
        receipt->applied = false;
        if (receipt->text) {
            if (auto current = weak->node(nodeID)) {
                current->markdownContent = removingAnnotation(annotationID, current->markdownContent, receipt->text);
                weak->updateNode(*current, true);
            }
        }
        if (const auto standing = weak->mark(dropMark.id); !standing || !standing->pendingDrop)
            weak->addMark(dropMark);
        weak->restorePendingMarkDrop(dropMark.id);
    };
    step.redoClosure = [weak, receipt, source, nodeID, noteID, annotationID, dropMarkID] {
        if (!weak || !receipt->text)
            return;
        receipt->applied = true;
        removeDropSource(*weak, source);
        writeDropText(weak, *receipt->text, nodeID, noteID, annotationID, dropMarkID);
    };
    state.vornUndoManager().push(std::move(step));

    // The toast's Undo takes back this drop only while its step is on top.
    showFlowToast(QStringLiteral("Added to ") + node.displayTitle(), ToastStyle::info, 4.0, QStringLiteral("Undo"),
                  [weak, tag] {
                      if (!weak)
                          return;
                      VornUndoManager& undo = weak->vornUndoManager();
                      if (undo.undoActionName() == addToNoteName && undo.undoActionTag() == tag)
                          undo.undo();
                  });
    if (onDropped)
        onDropped();

    // Reading: an approved reading of the whole mark stands without reading again.
    QString text;
    if (approved) {
        text = *approved;
    } else {
        const Recognize recognize = recognize_;
        text = co_await recognize(source.consumed, consumedBounds);
    }

    // Settling.
    if (!weak || !receipt->applied || weak->currentCanvasPath() != canvasPath)
        co_return false;
    if (const auto standing = weak->mark(dropMarkID); !standing || !standing->pendingDrop)
        co_return false;
    receipt->text = text;
    if (writeDropText(weak, text, nodeID, noteID, annotationID, dropMarkID))
        co_return true;
    receipt->applied = false;
    receipt->text = QString();
    weak->restorePendingMarkDrop(dropMarkID);
    weak->vornUndoManager().discardLatestUndoAction(addToNoteName, tag);
    showFlowToast(QStringLiteral("Couldn't read handwriting. Writing restored."), ToastStyle::warning, 3.0);
    co_return false;
}

void ExcerptFlowHandler::connectDropOntoNote(SelectedInkDragHandler& dragHandler, CanvasState& canvasState) {
    const QPointer<CanvasState> weak(&canvasState);
    dragHandler.dropOntoNote = [weak](std::vector<InkStroke> dropped, NoteNode node, std::vector<InkStroke> before,
                                      SelectedInkDragHandler::Recognize recognize) {
        return dropOntoNoteThroughFlow(weak, std::move(dropped), std::move(node), std::move(before),
                                       std::move(recognize));
    };
}

} // namespace vorn
