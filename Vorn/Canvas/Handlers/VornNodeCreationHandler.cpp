#include "Vorn/Canvas/Handlers/VornNodeCreationHandler.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/CreatedNotePublication.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/DiscardedNote.h"
#include "Vorn/Vault/Services/Manager/VaultLog.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Presentation/MarkRichText.h"
#include "VornCore/Text/StrictUTF8.h"
#include "VornCore/Vault/NoteNaming.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <ostream>

namespace vorn {

namespace {

const QString circleNoteName = QStringLiteral("Circle Note");

struct Piece {
    QString plain;
    QString markdown;
};

// The note's text shared by the undo and the redo, so that an undo's latest
// file text comes back with the following redo.
struct NoteContentHolder {
    QString content;
};

void showToast(ToastManager& toasts, QString message, ToastStyle style, double duration,
               std::optional<QString> actionLabel = {}, std::function<void()> action = {}) {
    ToastData toast;
    toast.message = std::move(message);
    toast.style = style;
    toast.duration = duration;
    toast.actionLabel = std::move(actionLabel);
    toast.action = std::move(action);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [toast, shown = QPointer(&toasts)] {
            if (shown)
                shown->show(toast);
        },
        Qt::QueuedConnection);
}

QStringList linesOf(const QString& text) {
    static const QRegularExpression newline(
        QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(newline);
}

Piece pieceOf(const OCRText& read) {
    QStringList parts;
    for (const QString& part : {read.title, read.body})
        if (!part.isEmpty())
            parts.push_back(part);
    const QString text = parts.join(QLatin1Char('\n'));
    return {text, text};
}

struct NoteText {
    QString title;
    QString body;
};

NoteText noteText(const std::vector<Piece>& pieces) {
    std::vector<const Piece*> usable;
    for (const Piece& piece : pieces)
        if (!piece.plain.trimmed().isEmpty())
            usable.push_back(&piece);
    NoteText text;
    if (!usable.empty())
        text.title = linesOf(usable.front()->plain).front().trimmed();
    if (text.title.isEmpty())
        text.title = QStringLiteral("New Note");
    QStringList body;
    for (std::size_t i = 0; i < usable.size(); ++i) {
        QString part = usable[i]->markdown;
        if (i == 0) {
            QStringList lines = part.split(QLatin1Char('\n'));
            lines.removeFirst();
            part = lines.join(QLatin1Char('\n'));
        }
        if (!part.isEmpty())
            body.push_back(part);
    }
    text.body = body.join(QStringLiteral("\n\n"));
    return text;
}

// A loose stroke's reach: its sample box grown by its widest half width.
Rect strokeReach(const SharedInkStroke& stroke) {
    if (!stroke.hasSamples())
        return Rect::null();
    const double grow = std::max(0.0f, stroke.maxHalfWidth());
    return stroke.sampleBounds().insetBy(-grow, -grow);
}

} // namespace

std::ostream& operator<<(std::ostream& os, const VornNodeCreationResult& result) {
    if (const auto* created = result.created())
        return os << "created(" << created->nodeID.toString().toStdString() << ")";
    return os << "notCreated";
}

VornNodeCreationHandler::VornNodeCreationHandler(CanvasState& canvasState, NodeFactory& nodeFactory,
                                                 ToastManager& toasts)
    : canvasState_(&canvasState), nodeFactory_(nodeFactory), toasts_(toasts) {}

bool isTitleAvailable(const QString& title, const QUuid& excluding, const std::vector<NoteNode>& nodes) {
    const QString wanted = NoteNode::sanitizeTitle(title);
    return std::ranges::none_of(nodes, [&](const NoteNode& node) {
        return node.id != excluding && NoteNode::sanitizeTitle(node.title) == wanted;
    });
}

QCoro::Task<VornNodeCreationResult> VornNodeCreationHandler::finalizeCircle(Rect boundsWorld) {
    const QPointer<CanvasState> weak = canvasState_;
    if (!weak)
        co_return VornNodeCreationResult::notCreated();
    const Rect circle = boundsWorld;
    const std::optional<QUrl> canvasPath = weak->currentCanvasPath();
    VaultManager& vault = nodeFactory_.vaultManager();
    const std::optional<QUrl> vaultPath = vault.vaultPath();

    // Marks wholly inside the circle, in reading order.
    std::vector<Mark> chosen;
    for (const Mark& listed : weak->content().marks()) {
        const std::optional<Mark> current = weak->content().mark(listed.id);
        if (!current)
            continue;
        const std::optional<Rect> bounds = weak->markStore().markBounds(current->id);
        if (bounds && circle.contains(*bounds))
            chosen.push_back(*current);
    }
    const auto boundsOrZero = [&](const Mark& m) {
        return weak->markStore().markBounds(m.id).value_or(Rect());
    };
    std::ranges::stable_sort(chosen, [&](const Mark& a, const Mark& b) {
        const Rect ra = boundsOrZero(a), rb = boundsOrZero(b);
        if (ra.minY() != rb.minY())
            return ra.minY() < rb.minY();
        if (ra.minX() != rb.minX())
            return ra.minX() < rb.minX();
        return a.id.toString(QUuid::WithoutBraces).toUpper() < b.id.toString(QUuid::WithoutBraces).toUpper();
    });
    QSet<QUuid> chosenIDs;
    for (const Mark& m : chosen)
        chosenIDs.insert(m.id);
    CanvasMarks snapshot{chosen, {}, {}};
    for (const auto& [strokeID, markID] : weak->content().markMembership())
        if (chosenIDs.contains(markID))
            snapshot.membership.emplace(strokeID, markID);
    for (const auto& [markID, interpretation] : weak->content().markInterpretations())
        if (chosenIDs.contains(markID))
            snapshot.interpretations.emplace(markID, interpretation);

    std::vector<InkStroke> inCircle;
    for (const SharedInkStroke& stroke : weak->metalRuntime().inkStore().strokes()) {
        if (const auto member = weak->content().markMembership().find(stroke.id());
            member != weak->content().markMembership().end()) {
            if (chosenIDs.contains(member->second))
                inCircle.push_back(*stroke);
        } else if (const Rect reach = strokeReach(stroke); !reach.isNull() && reach.intersects(circle)) {
            inCircle.push_back(*stroke);
        }
    }

    TextRecognizer& recognizer = weak->markStore().handwritingRecognizer();
    std::vector<Piece> pieces;
    for (const Mark& m : chosen) {
        if (m.kind == MarkKind::text) {
            pieces.push_back({m.text.value_or(QString()), MarkRichText::markdown(m)});
            continue;
        }
        const auto stored = snapshot.interpretations.find(m.id);
        bool trusted = false;
        if (stored != snapshot.interpretations.end() && stored->second.approved) {
            const std::optional<QString> hash = weak->markStore().markGeometryHash(m.id);
            const auto current = weak->content().markInterpretations().find(m.id);
            trusted = hash && (current == weak->content().markInterpretations().end() ||
                               *hash == current->second.geometryHash);
        }
        if (trusted) {
            pieces.push_back({stored->second.text, stored->second.text});
            continue;
        }
        const Rect capture = weak->markStore().markBounds(m.id).value_or(circle);
        const OCRText read = co_await recognizeHandwriting(
            weak->markStore().strokesForMark(m.id), OCRContextHint::generic(), nullptr, capture, recognizer);
        if (!weak)
            co_return VornNodeCreationResult::notCreated();
        pieces.push_back(pieceOf(read));
    }
    std::vector<InkStroke> loose;
    for (const InkStroke& stroke : inCircle)
        if (!snapshot.membership.contains(stroke.id))
            loose.push_back(stroke);
    if (chosen.empty() || !loose.empty()) {
        const OCRText read =
            co_await recognizeHandwriting(loose, OCRContextHint::generic(), nullptr, circle, recognizer);
        if (!weak)
            co_return VornNodeCreationResult::notCreated();
        pieces.push_back(pieceOf(read));
    }

    const auto stillValid = [&] {
        if (!weak || weak->currentCanvasPath() != canvasPath || vault.vaultPath() != vaultPath)
            return false;
        for (const Mark& m : chosen)
            if (weak->content().mark(m.id) != m)
                return false;
        const InkStore& store = weak->metalRuntime().inkStore();
        return std::ranges::all_of(inCircle, [&](const InkStroke& stroke) {
            const auto index = store.indexOf(stroke.id);
            return index && *store.strokes()[*index] == stroke;
        });
    };
    if (!stillValid()) {
        if (weak)
            weak->requests().setVornCircle(std::nullopt);
        co_return VornNodeCreationResult::notCreated();
    }

    NoteText text = noteText(pieces);
    // Recognised writing may hold path characters: one file-name component only.
    text.title = NoteNaming::fileNameComponent(text.title);
    if (text.title.isEmpty())
        text.title = QStringLiteral("New Note");

    std::vector<InkMutation> removeMutations, restoreMutations;
    QSet<QString> inCircleIDs;
    for (const InkStroke& stroke : inCircle) {
        removeMutations.push_back(InkMutation::deletion(stroke.id));
        inCircleIDs.insert(stroke.id);
    }
    const InkStrokeList& storeStrokes = weak->metalRuntime().inkStore().strokes();
    for (std::size_t i = 0; i < storeStrokes.size(); ++i)
        if (inCircleIDs.contains(storeStrokes[i].id()))
            restoreMutations.push_back(InkMutation::upsert(storeStrokes[i], int(i)));

    auto createdNote = co_await nodeFactory_.createNote(text.body, circle, text.title, *weak);
    if (!createdNote) {
        Log::print(QStringLiteral("❌ VornNodeCreationHandler: Failed to create node - ") +
                   createdNote.error().errorDescription());
        if (weak)
            weak->requests().setVornCircle(std::nullopt);
        showToast(toasts_, QStringLiteral("The note could not be created."), ToastStyle::error, 3);
        co_return VornNodeCreationResult::notCreated();
    }
    const CreatedNode created = *createdNote;
    if (!stillValid()) {
        if (auto cancelled = nodeFactory_.cancelCreatedNote(created); !cancelled) {
            VaultLog::error(QStringLiteral("Cancelled circle note cleanup failed"),
                            VaultLog::ErrorInfo(cancelled.error()));
            showToast(toasts_, QStringLiteral("The canceled note could not be removed."), ToastStyle::error,
                      3);
        }
        if (weak)
            weak->requests().setVornCircle(std::nullopt);
        co_return VornNodeCreationResult::notCreated();
    }

    CanvasState& state = *weak;
    NoteNode node = created.node;
    const Point centre = circle.center();
    node.fontSize = NoteNode::fontSizeForCircleCreation(node.displayTitle(), node.fontSize, circle);
    node.bounds = NoteNode::boundsForCircleCreation(node.displayTitle(), node.fontSize, centre, circle);
    node.position = node.bounds.center();
    node.isResizeLocked = true;
    node.createdAt = Date::now();
    state.addNode(node);
    state.requests().setVornCircle(std::nullopt);
    state.requests().setPoofEffect(CanvasPresentationRequests::PoofEvent{QUuid::createUuid(), centre});

    std::vector<Link> oldLinks, movedLinks;
    std::vector<std::pair<QUuid, QString>> mentions;
    for (const Link& link : state.content().links())
        if (link.targetMarkID && chosenIDs.contains(*link.targetMarkID))
            oldLinks.push_back(link);
    QSet<QUuid> movedSources;
    for (const Link& old : oldLinks) {
        state.deleteLink(old.id, false);
        if (!state.content().node(old.sourceNodeID) || movedSources.contains(old.sourceNodeID))
            continue;
        movedSources.insert(old.sourceNodeID);
        Link moved = old;
        moved.targetMarkID.reset();
        moved.targetPosition.reset();
        moved.targetAnchorID.reset();
        moved.targetNodeID = node.id;
        moved.type = LinkType::interfile;
        moved.style.ensureVisibleEndpointHasMarker(ArrowheadStyle::arrow);
        if (const auto sentence = state.writeRelationMention(old.sourceNodeID, node.id, old.label))
            mentions.emplace_back(old.sourceNodeID, *sentence);
        state.upsertLink(moved);
        movedLinks.push_back(moved);
    }
    for (const Mark& m : chosen)
        state.removeMark(m.id);
    state.metalRuntime().applyInkMutations(removeMutations);
    emitInkCRDTOperations(removeMutations, state);

    const std::optional<QUrl> noteFile = state.nodeFileURL(node);
    auto content = std::make_shared<NoteContentHolder>(NoteContentHolder{node.markdownContent});
    auto discarded = std::make_shared<DiscardedNoteHolder>();
    std::shared_ptr<CreatedNotePublication> publication =
        CreatedNotePublication::make(created, nodeFactory_, toasts_);
    VaultManager* vaultManager = &vault;
    VornUndoAction step;
    step.name = circleNoteName;
    step.tag = node.id.toString(QUuid::WithoutBraces).toUpper();
    step.canPerformRedo = [] { return true; };
    step.undoClosure = [weak, node, noteFile, content, discarded, publication, vaultManager, snapshot,
                        restoreMutations, oldLinks, mentions] {
        if (!weak)
            return;
        if (noteFile) {
            QFile file(noteFile->toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                if (const auto read = text::decodeStrictUTF8(file.readAll()))
                    content->content = *read;
            discarded->identity = vaultManager->discardNoteFile(*noteFile);
        }
        for (const auto& [sourceID, sentence] : mentions)
            weak->removeRelationMention(sentence, sourceID, node.id);
        weak->deleteNodes({node.id}, QStringLiteral("Delete Node"), false);
        weak->metalRuntime().applyInkMutations(restoreMutations);
        emitInkCRDTOperations(restoreMutations, *weak);
        weak->markStore().upsertMarks(snapshot.marks, snapshot.membership, snapshot.interpretations);
        for (const Link& old : oldLinks)
            if (weak->content().node(old.sourceNodeID))
                weak->upsertLink(old);
        publication->setNoteExists(false);
    };
    step.redoClosure = [weak, node, noteFile, content, discarded, publication, vaultManager, chosen,
                        removeMutations, oldLinks, movedLinks, mentions] {
        if (!weak)
            return;
        if (noteFile && !vaultManager->restoreNoteFile(content->content, *noteFile, discarded->identity))
            return;
        weak->addNode(node);
        for (const Link& old : oldLinks)
            weak->deleteLink(old.id, false);
        for (const Link& moved : movedLinks) {
            if (!weak->content().node(moved.sourceNodeID))
                continue;
            if (std::ranges::any_of(mentions, [&](const auto& m) { return m.first == moved.sourceNodeID; }))
                (void)weak->writeRelationMention(moved.sourceNodeID, node.id, moved.label);
            weak->upsertLink(moved);
        }
        for (const Mark& m : chosen)
            weak->removeMark(m.id);
        weak->metalRuntime().applyInkMutations(removeMutations);
        emitInkCRDTOperations(removeMutations, *weak);
        publication->setNoteExists(true);
    };
    const QString tag = *step.tag;
    state.vornUndoManager().push(std::move(step));

    // The toast's Undo takes back this note only while its step is on top.
    showToast(toasts_, QStringLiteral("Note created"), ToastStyle::circleNote, 4, QStringLiteral("Undo"),
              [weak, tag] {
                  if (!weak)
                      return;
                  VornUndoManager& undo = weak->vornUndoManager();
                  if (undo.undoActionName() == circleNoteName && undo.undoActionTag() == tag)
                      undo.undo();
              });

    if (chosen.empty() && !inCircle.empty())
        refineCircleNoteTitle(weak, inCircle, circle, node.id, node.title);

    if (state.onOnboardingEvent)
        state.onOnboardingEvent(
            OnboardingEvent{OnboardingEvent::CircleNodeCreated{node.id, circle, node.bounds, chosenIDs}},
            state.currentCanvasPath());

    publication->synchronizeIfNeeded();
    co_await publication->synchronization();
    co_return VornNodeCreationResult{VornNodeCreationResult::Created{node.id, circle, node.bounds}};
}

QCoro::Task<void> refineCircleNoteTitle(QPointer<CanvasState> canvasState, std::vector<InkStroke> strokes,
                                        Rect captureRect, QUuid nodeID, QString initialTitle) {
    if (!canvasState)
        co_return;
    TextRecognizer& recognizer = canvasState->markStore().handwritingRecognizer();
    const OCRText read = co_await recognizeHandwriting(std::move(strokes), OCRContextHint::nodeCreation(),
                                                       canvasState, captureRect, recognizer);
    if (!canvasState)
        co_return;
    const std::optional<NoteNode> node = canvasState->content().node(nodeID);
    if (!node)
        co_return;
    // The reading may be the AI's: one file-name component only.
    const QString candidate = NoteNode::sanitizeTitle(NoteNaming::fileNameComponent(read.title.trimmed()));
    if (NoteNaming::fileNameComponent(read.title.trimmed()).isEmpty() || candidate == node->title ||
        node->title != initialTitle)
        co_return;
    if (isTitleAvailable(candidate, nodeID, canvasState->content().nodes())) {
        co_await canvasState->renameNodeFile(nodeID, candidate);
        co_return;
    }
    Log::print(QStringLiteral("ℹ️ VornNodeCreationHandler: refined title '") + candidate +
               QStringLiteral("' is taken; keeping '") + node->title + QStringLiteral("'"));
}

} // namespace vorn
