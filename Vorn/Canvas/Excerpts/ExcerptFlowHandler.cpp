#include "Vorn/Canvas/Excerpts/ExcerptFlowHandler.h"

#include "Vorn/Canvas/Excerpts/AnnotationBlocks.h"
#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"
#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentInk.h"
#include "VornCore/Canvas/Presentation/LinkCulling.h"
#include "VornCore/Document/MarkGeometry.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const QString addToNoteName = QStringLiteral("Add to Note");

void showFlowToast(ToastManager& toasts, QString message, ToastStyle style, double duration,
                   std::optional<QString> actionLabel = {}, std::function<void()> action = {}) {
    ToastData toast;
    toast.message = std::move(message);
    toast.style = style;
    toast.duration = duration;
    toast.actionLabel = std::move(actionLabel);
    toast.action = std::move(action);
    toasts.show(std::move(toast));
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
        state.metalRuntime().applyInkMutations(deletions);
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
    auto current = state->content().node(nodeID);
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
                                          ExcerptFlowHandler::Recognize recognize, ToastManager& toasts) {
    if (!state)
        co_return false;
    ExcerptFlowHandler flow(*state, toasts, std::move(recognize));
    // Named before the co_await: a capturing lambda made inside the awaited
    // expression is destroyed twice by GCC 12's coroutine lowering.
    std::function<void()> onDropped = [state] {
        if (state)
            InkSelectionHandler(*state).clearSelection();
    };
    std::optional<std::vector<InkStroke>> before = std::move(inkBefore);
    QCoro::Task<bool> drop =
        flow.addInkToNote(std::move(dropped), std::move(node), std::move(before), std::move(onDropped));
    co_return co_await std::move(drop);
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

ExcerptFlowHandler::ExcerptFlowHandler(CanvasState& canvasState, ToastManager& toasts, Recognize recognize)
    : canvasState_(&canvasState), toasts_(&toasts),
      recognize_(recognize ? std::move(recognize)
                           : defaultRecognizer(canvasState.markStore().handwritingRecognizer())) {}

ExcerptFlowHandler::Recognize ExcerptFlowHandler::defaultRecognizer(TextRecognizer& recognizer) {
    return [&recognizer](std::vector<InkStroke> strokes, Rect bounds) -> QCoro::Task<QString> {
        // recognizeHandwriting grows the rectangle, renders at ×3 on the
        // contrasting background and reads off the GUI thread; without a
        // canvas there is no AI step.
        return [](std::vector<InkStroke> s, Rect b, TextRecognizer& r) -> QCoro::Task<QString> {
            const OCRText read =
                co_await recognizeHandwriting(std::move(s), OCRContextHint::generic(), nullptr, b, r);
            QStringList parts;
            for (const QString& part : {read.title, read.body})
                if (!part.isEmpty())
                    parts << part;
            co_return parts.join(QLatin1Char('\n'));
        }(std::move(strokes), bounds, recognizer);
    };
}

std::optional<QString>
ExcerptFlowHandler::approvedInterpretationText(const std::vector<InkStroke>& strokes) const {
    if (strokes.empty() || !canvasState_)
        return std::nullopt;
    const CanvasState& state = *canvasState_;
    QSet<QString> ids;
    for (const InkStroke& stroke : strokes)
        ids.insert(stroke.id);
    const auto member = state.content().markMembership().find(strokes.front().id);
    if (member == state.content().markMembership().end())
        return std::nullopt;
    const QUuid markID = member->second;
    const QStringList markStrokes = state.content().strokeIDsForMark(markID);
    if (QSet<QString>(markStrokes.begin(), markStrokes.end()) != ids)
        return std::nullopt;
    const auto interpretation = state.content().markInterpretations().find(markID);
    if (interpretation == state.content().markInterpretations().end() || !interpretation->second.approved)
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
    // The handler may be gone once the ink is read; the toasts are not.
    ToastManager& toasts = *toasts_;
    // Refusal: silent, nothing changed.
    if (strokes.empty() || node.kind != CanvasNodeKind::note || !node.noteId)
        co_return false;
    const QUuid noteID = *node.noteId;
    if (const auto onCanvas = state.content().node(node.id);
        !onCanvas || onCanvas->kind != CanvasNodeKind::note)
        co_return false;
    QSet<QString> droppedIDs;
    for (const InkStroke& stroke : strokes)
        droppedIDs.insert(stroke.id);
    for (const Excerpt& excerpt : state.content().annotationAnchorList())
        if (excerpt.strokeIDs.intersects(droppedIDs))
            co_return false;

    // Gathering: a mark touched by the drop goes whole.
    DropSource source;
    for (const QString& id : droppedIDs)
        if (const auto member = state.content().markMembership().find(id);
            member != state.content().markMembership().end())
            source.markIDs.insert(member->second);
    QSet<QString> consumedIDs = droppedIDs;
    for (const auto& [strokeID, markID] : state.content().markMembership())
        if (source.markIDs.contains(markID))
            consumedIDs.insert(strokeID);
    for (const SharedInkStroke& stroke : state.metalRuntime().inkStore().strokes())
        if (consumedIDs.contains(stroke.id()))
            source.consumed.push_back(*stroke);
    std::vector<InkStroke> sourceInk;
    for (const InkStroke& stroke : inkBefore ? *inkBefore : source.consumed)
        if (consumedIDs.contains(stroke.id))
            sourceInk.push_back(stroke);
    CanvasMarks sourceMarks;
    for (const Mark& m : state.content().marks())
        if (source.markIDs.contains(m.id))
            sourceMarks.marks.push_back(m);
    for (const auto& [strokeID, markID] : state.content().markMembership())
        if (source.markIDs.contains(markID))
            sourceMarks.membership[strokeID] = markID;
    for (const auto& [markID, interpretation] : state.content().markInterpretations())
        if (source.markIDs.contains(markID))
            sourceMarks.interpretations[markID] = interpretation;
    for (const Link& link : state.content().links())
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
    Mark dropMark =
        sourceMarks.marks.size() == 1 ? sourceMarks.marks.front() : Mark::strokes(QUuid::createUuid());
    dropMark.pendingDrop = pending;
    const QUuid dropMarkID = dropMark.id;
    removeDropSource(state, source);
    state.markStore().addMark(dropMark);
    const Rect consumedBounds = strokesBounds(source.consumed);
    state.editSession().setWritingDrop(
        CanvasWritingDrop{dropMarkID, node.id, {}, consumedBounds, node.bounds});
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
        const auto current = weak->content().node(nodeID);
        return current && current->noteId == noteID && !receipt->text->trimmed().isEmpty();
    };
    step.undoClosure = [weak, receipt, nodeID, annotationID, dropMark] {
        if (!weak)
            return;
        receipt->applied = false;
        if (receipt->text) {
            if (auto current = weak->content().node(nodeID)) {
                current->markdownContent =
                    removingAnnotation(annotationID, current->markdownContent, receipt->text);
                weak->updateNode(*current, true);
            }
        }
        if (const auto standing = weak->content().mark(dropMark.id); !standing || !standing->pendingDrop)
            weak->markStore().addMark(dropMark);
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
    showFlowToast(toasts, QStringLiteral("Added to ") + node.displayTitle(), ToastStyle::info, 4.0,
                  QStringLiteral("Undo"), [weak, tag] {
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
    if (const auto standing = weak->content().mark(dropMarkID); !standing || !standing->pendingDrop)
        co_return false;
    receipt->text = text;
    if (writeDropText(weak, text, nodeID, noteID, annotationID, dropMarkID))
        co_return true;
    receipt->applied = false;
    receipt->text = QString();
    weak->restorePendingMarkDrop(dropMarkID);
    weak->vornUndoManager().discardLatestUndoAction(addToNoteName, tag);
    showFlowToast(toasts, QStringLiteral("Couldn't read handwriting. Writing restored."), ToastStyle::warning,
                  3.0);
    co_return false;
}

// ---- Excerpts ----

namespace {

// The link as the excerpt's annotation link: it ends at the excerpt.
Link retargetedToExcerpt(Link link, const QUuid& excerptID) {
    link.type = LinkType::annotation;
    link.targetPosition.reset();
    link.targetNodeID.reset();
    link.targetMarkID.reset();
    link.targetAnchorID = excerptID;
    return link;
}

// What the "Attach Excerpt" undo and redo share.
struct AttachedContent {
    Excerpt excerpt;
    QString text;
    bool preservesNoteSpan = false;
};

// The text between the excerpt's markers in its linked note, if there.
std::optional<QString> spanText(const CanvasState& state, const Excerpt& excerpt) {
    if (!excerpt.linkedNodeID)
        return std::nullopt;
    const auto node = state.content().node(*excerpt.linkedNodeID);
    if (!node)
        return std::nullopt;
    return annotationText(node->markdownContent, excerpt.spanID);
}

void publishInk(CanvasState& state, const std::vector<InkMutation>& mutations) {
    if (mutations.empty())
        return;
    state.metalRuntime().applyInkMutations(mutations);
    emitInkCRDTOperations(mutations, state);
}

void upsertLinkQuietly(CanvasState& state, const Link& link) {
    if (std::ranges::find(state.content().links(), link.id, &Link::id) != state.content().links().end())
        state.updateLink(link);
    else
        state.addLink(link, false);
}

} // namespace

void ExcerptFlowHandler::writeAnnotationBlock(const Excerpt& excerpt,
                                              const std::optional<QString>& text) const {
    if (canvasState_)
        writeAnnotationBlock(*canvasState_, excerpt, text);
}

void ExcerptFlowHandler::writeAnnotationBlock(CanvasState& canvasState, const Excerpt& excerpt,
                                              const std::optional<QString>& text) {
    if (!excerpt.linkedNodeID)
        return;
    auto node = canvasState.content().node(*excerpt.linkedNodeID);
    if (!node)
        return;
    const QString body = text.value_or(excerpt.ocrText);
    const QString block = body.isEmpty() ? QString() : annotationMarkerText(body, excerpt.id);
    const QString uuid = excerpt.id.toString(QUuid::WithoutBraces).toUpper();
    const QString start = QStringLiteral("<!-- annotation:") + uuid + QStringLiteral(":start -->");
    const QString end = QStringLiteral("<!-- annotation:") + uuid + QStringLiteral(":end -->");
    QString& md = node->markdownContent;
    const qsizetype from = md.indexOf(start);
    const qsizetype to = md.indexOf(end);
    if (from >= 0 && to >= 0) {
        // An end marker before its start marker is not a block: leave it and
        // write the block after the text instead of over an inverted range.
        if (to >= from)
            md.replace(from, to + end.size() - from, block);
        else if (!block.isEmpty())
            md += QStringLiteral("\n\n") + block;
    } else if (!block.isEmpty()) {
        md += (md.isEmpty() ? QString() : QStringLiteral("\n\n")) + block;
    }
    canvasState.updateNode(*node, true);
}

Excerpt ExcerptFlowHandler::attachExcerpt(const QString& text, const std::vector<InkStroke>& strokes,
                                          const NoteNode& node, const std::optional<Link>& link,
                                          const QSet<QUuid>& markIDs, const Rect& bounds, double fontSize,
                                          const std::optional<std::vector<InkStroke>>& inkBefore,
                                          WritingTextAlignment textAlignment) {
    CanvasState& state = *canvasState_;
    QSet<QString> strokeIDs;
    for (const InkStroke& stroke : strokes)
        strokeIDs.insert(stroke.id);
    QSet<QUuid> consumed = markIDs;
    for (const QString& id : strokeIDs)
        if (const auto member = state.content().markMembership().find(id);
            member != state.content().markMembership().end())
            consumed.insert(member->second);
    CanvasMarks marksBefore;
    for (const Mark& m : state.content().marks())
        if (consumed.contains(m.id))
            marksBefore.marks.push_back(m);
    for (const auto& [strokeID, markID] : state.content().markMembership())
        if (consumed.contains(markID))
            marksBefore.membership[strokeID] = markID;
    for (const auto& [markID, interpretation] : state.content().markInterpretations())
        if (consumed.contains(markID))
            marksBefore.interpretations[markID] = interpretation;
    const QUuid excerptID = QUuid::createUuid();
    std::vector<Link> earlierMarkLinks;
    for (const Link& l : state.content().links())
        if (l.targetMarkID && consumed.contains(*l.targetMarkID))
            earlierMarkLinks.push_back(l);

    Link excerptLink;
    if (link) {
        excerptLink = *link;
    } else if (const auto fromNode = std::ranges::find(earlierMarkLinks, node.id, &Link::sourceNodeID);
               fromNode != earlierMarkLinks.end()) {
        excerptLink = *fromNode;
    } else {
        excerptLink =
            Link::make(QUuid::createUuid(), node.id, std::nullopt, bounds.center(), std::nullopt,
                       std::nullopt, LinkType::dangling, {}, std::nullopt, LinkStrokeColorRole::fixed);
    }
    excerptLink = retargetedToExcerpt(excerptLink, excerptID);

    Excerpt excerpt = Excerpt::make(excerptID, strokeIDs, bounds, text, node.id, excerptLink.id, Date::now(),
                                    std::nullopt, false, std::nullopt, fontSize, textAlignment);
    excerpt.noteID = node.noteId;
    excerpt.rendersText = strokes.empty();
    excerpt.sourceInk = std::vector<StrokePayload>{};
    for (const InkStroke& stroke : strokes)
        excerpt.sourceInk->push_back(CanvasDocumentInk::strokePayload(stroke));

    for (const QUuid& id : consumed)
        state.removeMark(id);
    std::vector<Link> finalLinks;
    for (const Link& l : earlierMarkLinks)
        if (l.id != excerptLink.id)
            finalLinks.push_back(retargetedToExcerpt(l, excerptID));
    finalLinks.push_back(excerptLink);
    for (const Link& l : finalLinks)
        upsertLinkQuietly(state, l);
    state.addExcerpt(excerpt);
    writeAnnotationBlock(excerpt, std::nullopt);

    const auto content = std::make_shared<AttachedContent>(AttachedContent{excerpt, text, false});
    std::vector<InkStroke> restoreInk;
    for (const InkStroke& stroke : inkBefore ? *inkBefore : strokes)
        if (strokeIDs.contains(stroke.id))
            restoreInk.push_back(stroke);
    const QPointer<CanvasState> weak(&state);
    const Excerpt attached = excerpt;
    const QString textIn = text;
    const std::optional<Link> linkIn = link;
    const std::vector<InkStroke> strokesIn = strokes;

    VornUndoAction step;
    step.name = QStringLiteral("Attach Excerpt");
    step.canPerformRedo = [weak, content] {
        if (!weak)
            return false;
        return !content->preservesNoteSpan || spanText(*weak, content->excerpt).has_value();
    };
    step.undoClosure = [weak, content, attached, textIn, restoreInk, finalLinks, marksBefore,
                        earlierMarkLinks, linkIn] {
        if (!weak)
            return;
        CanvasState& s = *weak;
        const auto& anchors = s.content().annotationAnchorList();
        if (const auto current = std::ranges::find(anchors, attached.id, &Excerpt::id);
            current != anchors.end())
            content->excerpt = *current;
        if (const auto span = spanText(s, content->excerpt)) {
            content->preservesNoteSpan = *span != textIn;
            content->text = *span;
        } else {
            content->preservesNoteSpan = true;
        }
        std::vector<InkMutation> upserts;
        for (const InkStroke& stroke : restoreInk)
            upserts.push_back(InkMutation::upsert(SharedInkStroke(stroke), std::nullopt));
        publishInk(s, upserts);
        if (!content->preservesNoteSpan)
            ExcerptFlowHandler::writeAnnotationBlock(s, attached, QString());
        s.removeExcerpt(attached.id);
        for (const Link& l : finalLinks)
            s.deleteLink(l.id, false);
        s.markStore().upsertMarks(marksBefore.marks, marksBefore.membership, marksBefore.interpretations);
        for (const Link& l : earlierMarkLinks)
            if (s.content().node(l.sourceNodeID))
                s.addLink(l, false);
        if (linkIn && std::ranges::find(earlierMarkLinks, linkIn->id, &Link::id) == earlierMarkLinks.end())
            s.addLink(*linkIn, false);
    };
    step.redoClosure = [weak, content, consumed, finalLinks, strokesIn] {
        if (!weak)
            return;
        CanvasState& s = *weak;
        for (const QUuid& id : consumed)
            s.removeMark(id);
        for (const Link& l : finalLinks)
            if (s.content().node(l.sourceNodeID))
                upsertLinkQuietly(s, l);
        std::vector<InkMutation> ink;
        for (const InkStroke& stroke : strokesIn)
            ink.push_back(content->excerpt.rendersText.value_or(false)
                              ? InkMutation::deletion(stroke.id)
                              : InkMutation::upsert(SharedInkStroke(stroke), std::nullopt));
        publishInk(s, ink);
        s.addExcerpt(content->excerpt);
        if (!content->preservesNoteSpan)
            ExcerptFlowHandler::writeAnnotationBlock(s, content->excerpt, content->text);
    };
    state.vornUndoManager().push(std::move(step));

    if (state.onOnboardingEvent)
        for (const QUuid& id : consumed)
            state.onOnboardingEvent(OnboardingEvent{OnboardingEvent::ExcerptAttached{id, node.id, excerptID}},
                                    state.currentCanvasPath());
    return excerpt;
}

QCoro::Task<std::optional<Excerpt>>
ExcerptFlowHandler::recognizeAndAttach(std::vector<InkStroke> strokes, NoteNode node,
                                       std::optional<Link> link,
                                       std::optional<std::vector<InkStroke>> inkBefore) {
    if (!canvasState_ || strokes.empty() || node.kind != CanvasNodeKind::note)
        co_return std::nullopt;
    CanvasState& state = *canvasState_;
    if (const auto onCanvas = state.content().node(node.id);
        !onCanvas || onCanvas->kind != CanvasNodeKind::note)
        co_return std::nullopt;
    QSet<QString> strokeIDs;
    for (const InkStroke& stroke : strokes)
        strokeIDs.insert(stroke.id);
    for (const Excerpt& excerpt : state.content().annotationAnchorList())
        if (excerpt.strokeIDs.intersects(strokeIDs))
            co_return std::nullopt;
    QSet<QUuid> markSet;
    for (const QString& id : strokeIDs)
        if (const auto member = state.content().markMembership().find(id);
            member != state.content().markMembership().end())
            markSet.insert(member->second);
    QSet<QString> wholeIDs = strokeIDs;
    for (const auto& [strokeID, markID] : state.content().markMembership())
        if (markSet.contains(markID))
            wholeIDs.insert(strokeID);
    std::vector<InkStroke> whole;
    for (const SharedInkStroke& stroke : state.metalRuntime().inkStore().strokes())
        if (wholeIDs.contains(stroke.id()))
            whole.push_back(*stroke);
    const Rect bounds = strokesBounds(whole);
    const std::optional<QUrl> canvasPath = state.currentCanvasPath();
    const std::optional<QUrl> vaultRoot = state.vaultRoot;
    const QPointer<CanvasState> weak(&state);

    const Recognize recognize = recognize_;
    ToastManager& toasts = *toasts_;
    QString text;
    if (const auto approved = approvedInterpretationText(whole))
        text = *approved;
    else
        text = co_await recognize(whole, bounds);
    if (text.trimmed().isEmpty() || !weak)
        co_return std::nullopt;
    CanvasState& s = *weak;
    if (s.currentCanvasPath() != canvasPath || s.vaultRoot != vaultRoot || !s.content().node(node.id))
        co_return std::nullopt;
    const InkStore& store = s.metalRuntime().inkStore();
    QSet<QUuid> marksNow;
    for (const InkStroke& stroke : whole) {
        const auto index = store.indexOf(stroke.id);
        if (!index || store.strokes()[*index].stroke() != stroke)
            co_return std::nullopt;
        if (const auto member = s.content().markMembership().find(stroke.id);
            member != s.content().markMembership().end())
            marksNow.insert(member->second);
    }
    if (marksNow != markSet)
        co_return std::nullopt;
    for (const Excerpt& excerpt : s.content().annotationAnchorList())
        if (excerpt.strokeIDs.intersects(wholeIDs))
            co_return std::nullopt;
    if (link) {
        const auto current = std::ranges::find(s.content().links(), link->id, &Link::id);
        if (current == s.content().links().end() || !(*current == *link))
            co_return std::nullopt;
    }
    // The handler may be short-lived: attach through one made here.
    co_return ExcerptFlowHandler(s, toasts, recognize)
        .attachExcerpt(text, whole, node, link, {}, bounds, 17.0, inkBefore, WritingTextAlignment::left);
}

QCoro::Task<std::optional<Excerpt>> ExcerptFlowHandler::recognizeAndAttach(std::vector<InkStroke> strokes,
                                                                           QUuid danglingLinkID) {
    if (!canvasState_)
        co_return std::nullopt;
    const auto& links = canvasState_->content().links();
    const auto found = std::ranges::find_if(
        links, [&](const Link& l) { return l.id == danglingLinkID && l.type == LinkType::dangling; });
    if (found == links.end())
        co_return std::nullopt;
    const Link link = *found;
    const auto source = canvasState_->content().node(link.sourceNodeID);
    if (!source)
        co_return std::nullopt;
    QCoro::Task<std::optional<Excerpt>> attach =
        recognizeAndAttach(std::move(strokes), *source, link, std::nullopt);
    co_return co_await std::move(attach);
}

std::optional<Link> ExcerptFlowHandler::nearestDanglingLink(Point worldPoint) const {
    if (!canvasState_)
        return std::nullopt;
    const double zoom = std::max(canvasState_->metalRuntime().zoomScale(), 0.0001);
    std::optional<Link> best;
    double bestDistance = 0;
    for (const Link& link : canvasState_->content().links()) {
        if (link.type != LinkType::dangling || !link.targetPosition)
            continue;
        const auto source = canvasState_->content().node(link.sourceNodeID);
        if (!source || source->kind != CanvasNodeKind::note)
            continue;
        const Point d = *link.targetPosition - worldPoint;
        const double distance = std::hypot(d.x, d.y);
        if (!best || distance < bestDistance ||
            (distance == bestDistance && link.id.toString(QUuid::WithoutBraces).toUpper() <
                                             best->id.toString(QUuid::WithoutBraces).toUpper())) {
            best = link;
            bestDistance = distance;
        }
    }
    if (best && bestDistance <= 36 / zoom)
        return best;
    return std::nullopt;
}

void ExcerptFlowHandler::dismissToast(ToastManager& toasts, const std::optional<QUuid>& id) {
    const std::optional<QUuid> current =
        toasts.currentToast() ? std::optional<QUuid>(toasts.currentToast()->id) : std::nullopt;
    if (current == id && current)
        toasts.dismiss(*current);
}

QCoro::Task<bool> ExcerptFlowHandler::handleEndpointWriting(std::vector<InkStroke> strokes,
                                                            Rect clusterBounds) {
    if (!canvasState_ || strokes.empty() || clusterBounds.isNull() || clusterBounds.isEmpty())
        co_return false;
    CanvasState& state = *canvasState_;
    const double threshold = 36 / std::max(state.metalRuntime().zoomScale(), 0.0001);
    const auto match = LinkGeometry::nearestDanglingEndpointForWritingCluster(
        clusterBounds, state.content().links(), threshold);
    if (!match)
        co_return false;
    const InkStore& store = state.metalRuntime().inkStore();
    QSet<QString> ids;
    for (const InkStroke& stroke : strokes) {
        if (!store.indexOf(stroke.id) || state.content().markMembership().contains(stroke.id))
            co_return false;
        ids.insert(stroke.id);
    }
    for (const Excerpt& excerpt : state.content().annotationAnchorList())
        if (excerpt.strokeIDs.intersects(ids))
            co_return false;
    const auto found = std::ranges::find(state.content().links(), match->linkID, &Link::id);
    if (found == state.content().links().end())
        co_return false;
    const Link kept = *found;
    if (const auto source = state.content().node(kept.sourceNodeID);
        !source || source->kind != CanvasNodeKind::note)
        co_return false;

    // Taken: from here the answer is true.
    const std::optional<QUrl> canvasPath = state.currentCanvasPath();
    const std::optional<QUrl> vaultRoot = state.vaultRoot;
    const QPointer<CanvasState> weak(&state);
    ToastManager& toasts = *toasts_;
    showFlowToast(toasts, QStringLiteral("Reading handwriting…"), ToastStyle::info, 30);
    const std::optional<QUuid> readingToast =
        toasts.currentToast() ? std::optional<QUuid>(toasts.currentToast()->id) : std::nullopt;
    // The reading may outlive a short-lived handler: read through one of this frame.
    ExcerptFlowHandler flow(state, toasts, recognize_);
    QCoro::Task<std::optional<Excerpt>> attach = flow.recognizeAndAttach(strokes, kept.id);
    const std::optional<Excerpt> excerpt = co_await std::move(attach);

    const std::optional<QUuid> currentToast =
        toasts.currentToast() ? std::optional<QUuid>(toasts.currentToast()->id) : std::nullopt;
    if (!weak || weak->currentCanvasPath() != canvasPath || weak->vaultRoot != vaultRoot ||
        currentToast != readingToast) {
        dismissToast(toasts, readingToast);
        co_return true;
    }
    if (excerpt) {
        showFlowToast(toasts, QStringLiteral("Added to note"), ToastStyle::info, 1.5);
    } else {
        const CanvasState& s = *weak;
        const auto link = std::ranges::find(s.content().links(), kept.id, &Link::id);
        bool unchanged = link != s.content().links().end() && *link == kept;
        const InkStore& now = s.metalRuntime().inkStore();
        for (const InkStroke& stroke : strokes) {
            const auto index = now.indexOf(stroke.id);
            unchanged = unchanged && index && now.strokes()[*index].stroke() == stroke;
        }
        if (unchanged)
            showFlowToast(toasts, QStringLiteral("Couldn't read handwriting. Group ink to retry."),
                          ToastStyle::warning, 3);
        else if (toasts.currentToast())
            toasts.dismiss(toasts.currentToast()->id);
    }
    dismissToast(toasts, readingToast);
    co_return true;
}

void ExcerptFlowHandler::connectDropOntoNote(SelectedInkDragHandler& dragHandler, CanvasState& canvasState,
                                             ToastManager& toasts) {
    const QPointer<CanvasState> weak(&canvasState);
    dragHandler.dropOntoNote = [weak, &toasts](std::vector<InkStroke> dropped, NoteNode node,
                                               std::vector<InkStroke> before,
                                               SelectedInkDragHandler::Recognize recognize) {
        return dropOntoNoteThroughFlow(weak, std::move(dropped), std::move(node), std::move(before),
                                       std::move(recognize), toasts);
    };
}

} // namespace vorn
