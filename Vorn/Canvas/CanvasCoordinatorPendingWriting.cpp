// Holding canvas actions back while typed writing is finished: the first
// action that must wait starts one finishing task; every action that
// arrives meanwhile queues behind it (drag and resize updates merged where
// they can be); when the writing is finished the queue is replayed in
// arrival order, as long as the Vault, the canvas and the draft's canvas
// are still those of the start. A failed finish drops the queue and says so.

#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"

#include <QTimer>

namespace vorn {

namespace {

// What the edit was made in, captured when the finish starts.
struct WritingContext {
    std::optional<QUrl> vaultRoot;
    std::optional<QUrl> canvasPath;
    std::optional<WritingDraft> draft;
};

bool sameLocation(const std::optional<QUrl>& a, const std::optional<QUrl>& b) {
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

constexpr auto finishFailurePrefix = "Couldn't finish writing. ";

QCoro::Task<void> finishWritingThenReplay(CanvasCoordinator::WeakRef weak, QUuid taskID,
                                          WritingContext context) {
    CanvasCoordinator* self = weak.get();
    if (!self)
        co_return;
    const QPointer<CanvasState> canvas(&self->canvasState);
    const std::expected<void, QString> finished = co_await canvas->finishPendingWriting();
    self = weak.get();
    if (!self)
        co_return;
    // Only the task that is still the running one hands over the queue.
    if (self->writingActionTask != taskID)
        co_return;
    std::vector<CanvasCoordinator::PendingWritingAction> actions = std::move(self->pendingWritingActions);
    self->pendingWritingActions.clear();
    self->writingActionTask.reset();

    if (!finished) {
        ToastData toast;
        toast.message = QString::fromLatin1(finishFailurePrefix) + finished.error();
        toast.style = ToastStyle::warning;
        toast.duration = 3.0;
        self->toasts.show(std::move(toast));
        co_return;
    }
    for (const CanvasCoordinator::PendingWritingAction& action : actions) {
        self = weak.get();
        if (!self || !canvas)
            co_return;
        CanvasState& state = self->canvasState;
        if (!sameLocation(state.vaultRoot, context.vaultRoot) ||
            !sameLocation(state.currentCanvasPath(), context.canvasPath))
            co_return;
        if (context.draft && !state.draftBelongsToCurrentCanvas(*context.draft))
            co_return;
        if (const auto* gesture = action.asGesture())
            self->applyPresentationEvent(gesture->event);
        else if (const auto* command = action.asCommand(); command && command->run)
            command->run();
    }
}

} // namespace

bool CanvasCoordinator::enqueueWritingActionIfNeeded(PendingWritingAction action) {
    if (writingActionTask) {
        pendingWritingActions.push_back(std::move(action));
        return true;
    }
    if (!canvasState.editSession().editingMarkID() && !canvasState.editSession().editingExcerptID())
        return false;
    WritingContext context{canvasState.vaultRoot, canvasState.currentCanvasPath(),
                           canvasState.editSession().markTextDraft
                               ? canvasState.editSession().markTextDraft
                               : canvasState.editSession().excerptTextDraft};
    pendingWritingActions.clear();
    pendingWritingActions.push_back(std::move(action));
    const QUuid taskID = QUuid::createUuid();
    writingActionTask = taskID;
    // The task starts from the event loop, after the caller has returned,
    // and is not awaited; it holds the coordinator weakly.
    QTimer::singleShot(0, &canvasState, [weak = weakRef(), taskID, context = std::move(context)]() mutable {
        finishWritingThenReplay(weak, taskID, std::move(context));
    });
    return true;
}

bool CanvasCoordinator::effectInterruptsWriting(const CanvasInputEffect& effect) const {
    using E = CanvasInputEffect;
    const std::optional<QUuid>& editingMark = canvasState.editSession().editingMarkID();
    const std::optional<QUuid>& editingExcerpt = canvasState.editSession().editingExcerptID();
    return std::visit(
        [&](const auto& e) -> bool {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::SelectMark> || std::is_same_v<T, E::OpenMark>)
                return editingExcerpt || editingMark != e.id;
            else if constexpr (std::is_same_v<T, E::OpenExcerpt>)
                return editingMark || editingExcerpt != e.id;
            else
                return std::is_same_v<T, E::OpenNodeEditor> || std::is_same_v<T, E::OpenLinkInspector> ||
                       std::is_same_v<T, E::OpenLinkLabelEditor> ||
                       std::is_same_v<T, E::OpenPrimitiveInspector> || std::is_same_v<T, E::SelectNode> ||
                       std::is_same_v<T, E::SelectLink> || std::is_same_v<T, E::SelectPrimitive> ||
                       std::is_same_v<T, E::CreateTextMark> || std::is_same_v<T, E::CreateTextMarkAtLink> ||
                       std::is_same_v<T, E::CommitMarqueeSelection> ||
                       std::is_same_v<T, E::ShowContextMenu> || std::is_same_v<T, E::ClearSelection>;
        },
        effect.value);
}

void CanvasCoordinator::enqueuePendingGesture(const CanvasInputPresentationEvent& event) {
    if (!pendingWritingActions.empty()) {
        if (const auto* last = pendingWritingActions.back().asGesture()) {
            if (auto merged = coalescedGesture(last->event, event)) {
                pendingWritingActions.back() = PendingWritingAction::gesture(*std::move(merged));
                return;
            }
        }
    }
    pendingWritingActions.push_back(PendingWritingAction::gesture(event));
}

std::optional<CanvasInputPresentationEvent>
CanvasCoordinator::coalescedGesture(const CanvasInputPresentationEvent& earlier,
                                    const CanvasInputPresentationEvent& later) {
    using P = CanvasInputPresentationEvent;
    if (const auto* a = earlier.as<P::DragChanged>()) {
        const auto* b = later.as<P::DragChanged>();
        if (!b || !(a->target == b->target))
            return std::nullopt;
        return P{P::DragChanged{a->target, a->deltaViewport + b->deltaViewport, b->locationViewport}};
    }
    if (const auto* a = earlier.as<P::ResizeChanged>()) {
        const auto* b = later.as<P::ResizeChanged>();
        if (!b || !(a->target == b->target) || !a->target.as<CanvasInputResizeTarget::Writing>())
            return std::nullopt;
        return P{P::ResizeChanged{a->target, a->deltaViewport + b->deltaViewport, b->locationViewport}};
    }
    return std::nullopt;
}

} // namespace vorn
