#include "Vorn/Canvas/CanvasCoordinator.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntimeViews.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "VornCore/Canvas/Presentation/CanvasUndoNotificationCenter.h"

#include <QTimer>
#include <algorithm>
#include <qcoro/qcorotimer.h>

namespace vorn {

namespace {

// The reading every handler of the coordinator uses: the canvas's own
// handwriting recognizer, read when a reading starts (tests swap it).
SelectedInkDragHandler::Recognize coordinatorRecognizer(CanvasState& canvasState) {
    QPointer<CanvasState> weak(&canvasState);
    return [weak](std::vector<InkStroke> strokes, Rect bounds) -> QCoro::Task<QString> {
        if (!weak)
            co_return QString();
        const auto recognize =
            ExcerptFlowHandler::defaultRecognizer(weak->markStore().handwritingRecognizer());
        co_return co_await recognize(std::move(strokes), bounds);
    };
}

} // namespace

CanvasCoordinator::CanvasCoordinator(CanvasState& canvasState, const CanvasWindowLayout& windowLayout,
                                     DrawingToolState& toolState, OnboardingManager& onboarding,
                                     VaultCoordinator& vaultCoordinator, PostHogAnalyticsService& analytics,
                                     VaultManager& vaultManager, NodeFactory& nodeFactory,
                                     ToastManager& toasts)
    : canvasState(canvasState), windowLayout(windowLayout), toolState(toolState),
      inkSelectionHandler(canvasState),
      selectedInkDragHandler(canvasState, coordinatorRecognizer(canvasState), &isHandlerOwnedInkTransaction),
      annotationAnchorDragHandler(canvasState), annotationFlowHandler(std::make_shared<ExcerptFlowHandler>(
                                                    canvasState, toasts, coordinatorRecognizer(canvasState))),
      linkLabelDetectionHandler(canvasState, toasts),
      linkDetectionHandler(GestureClassifier(canvasGestureConfig())), vaultCoordinator(vaultCoordinator),
      onboarding(onboarding), analytics(analytics), toasts(toasts), vaultManager(&vaultManager),
      nodeFactory(&nodeFactory), liveness_(std::make_shared<CanvasCoordinator* const>(this)) {
    onboarding.bindTutorialCanvas(canvasState);
    // A selected-ink drag released over a note hands the ink to the note.
    ExcerptFlowHandler::connectDropOntoNote(selectedInkDragHandler, canvasState, toasts);
    linkLabelDetectionHandler.annotationFlowHandler = annotationFlowHandler;
    linkLabelDetectionHandler.setOnboarding(&onboarding);
    annotationFlowHandler->reconcileExcerptsWithInk();

    const WeakRef weak = weakRef();
    canvasState.onWriteAtLinkRequested = [weak](const QUuid& linkID) {
        if (CanvasCoordinator* self = weak.get())
            self->requestWriteAtLink(linkID);
    };
    canvasState.onMarkTextEditFinished = [weak] {
        CanvasCoordinator* self = weak.get();
        if (!self || !self->endpointTextReturnTool)
            return;
        const DrawingTool returnTool = *std::exchange(self->endpointTextReturnTool, std::nullopt);
        if (self->toolState.currentTool() == DrawingTool::text)
            self->toolState.selectTool(returnTool);
    };

    syncUndoAvailability();

    // Both observers hop into a later turn of the event loop before they
    // touch the coordinator, as a main-thread task would.
    undoStateObserver =
        QObject::connect(&canvasState.undoNotifications(),
                         &CanvasUndoNotificationCenter::canvasUndoStateDidChange, [weak](QObject*) {
                             QTimer::singleShot(0, [weak] {
                                 if (CanvasCoordinator* self = weak.get())
                                     self->syncUndoAvailability();
                             });
                         });
    annotationTextEditedObserver = QObject::connect(&canvasState, &CanvasState::annotationTextEdited,
                                                    [weak](const QVariantMap& userInfo) {
                                                        QTimer::singleShot(0, [weak, userInfo] {
                                                            if (CanvasCoordinator* self = weak.get())
                                                                self->receiveAnnotationTextEdited(userInfo);
                                                        });
                                                    });
}

CanvasCoordinator::~CanvasCoordinator() {
    QObject::disconnect(annotationTextEditedObserver);
    QObject::disconnect(undoStateObserver);
}

// ---- Routing

void CanvasCoordinator::handle(const CanvasMetalRuntimeOutput& output) {
    using O = CanvasMetalRuntimeOutput;
    if (const auto* application = output.as<O::Application>())
        handle(application->output);
    else if (const auto* ink = output.as<O::InkChanged>())
        handleInkChange(ink->change);
    else if (const auto* eraser = output.as<O::EraserPreviewChanged>())
        handleEraserPreviewChanged(eraser->centerWorld, eraser->radiusWorld);
    else if (const auto* viewport = output.as<O::ViewportChanged>())
        handleViewportChanged(viewport->zoomScale, Size{viewport->panOffset.x, viewport->panOffset.y});
    else if (const auto* zoom = output.as<O::ViewportZoomGestureChanged>())
        handleViewportZoomGestureChanged(zoom->isActive);
    else if (output.as<O::EraserPreviewEnded>())
        handleEraserPreviewEnded();
}

void CanvasCoordinator::requestWriteAtLink(const QUuid& linkID) {
    if (CanvasRuntimeInputView* inputView = canvasState.metalRuntime().installedInputView())
        inputView->writeAtLinkRequested(linkID);
}

void CanvasCoordinator::handle(const CanvasInputRuntimeOutput& output) {
    if (const auto* effect = output.as<CanvasInputEffect>())
        performEffect(*effect);
    else if (const auto* event = output.as<CanvasInputPresentationEvent>())
        applyPresentationEvent(*event);
}

void CanvasCoordinator::handleEraserPreviewChanged(Point centerWorld, double radiusWorld) {
    canvasState.overlayState().setEraserPreview(EraserPreview{centerWorld, radiusWorld});
}

void CanvasCoordinator::handleViewportChanged(double zoomScale, Size panOffset) {
    canvasState.viewport().setZoomScale(zoomScale);
    canvasState.viewport().setPanOffset(panOffset);
}

void CanvasCoordinator::handleViewportZoomGestureChanged(bool isActive) {
    if (!isActive) {
        canvasState.viewport().endZoomGesture();
        return;
    }
    std::erase_if(pendingWritingActions,
                  [](const PendingWritingAction& action) { return action.isGesture(); });
    canvasState.viewport().beginZoomGesture();
}

// ---- Ink changes

void CanvasCoordinator::handleInkChange(const InkStoreChange& change) {
    if (handleInkChanged(change))
        return;
    if (canvasState.metalRuntime().inkStore().isErasing() && !erasingMarksBefore) {
        erasingMarksBefore = canvasState.content().canvasMarks();
        erasingExcerptsBefore = canvasState.content().annotationAnchorList();
    }
    const CanvasMarks marksBefore =
        erasingMarksBefore ? *erasingMarksBefore : canvasState.content().canvasMarks();
    const std::vector<Excerpt> anchorsBefore =
        erasingExcerptsBefore ? *erasingExcerptsBefore : canvasState.content().annotationAnchorList();

    emitInkMutations(change.mutations);
    if (!isHandlerOwnedInkTransaction)
        annotationFlowHandler->reconcileExcerptsWithInk();
    canvasState.pruneMarkMembership();
    if (!isHandlerOwnedInkTransaction)
        registerInkEditUndo(change.undoIntent, marksBefore, anchorsBefore);
    if (change.undoIntent) {
        erasingMarksBefore.reset();
        erasingExcerptsBefore.reset();
    }
}

void CanvasCoordinator::handleEraserPreviewEnded() {
    if (erasingMarksBefore) {
        const CanvasMarks marks = *std::exchange(erasingMarksBefore, std::nullopt);
        canvasState.markStore().upsertMarks(marks.marks, marks.membership, marks.interpretations);
        for (const Excerpt& excerpt : erasingExcerptsBefore.value_or(std::vector<Excerpt>{}))
            canvasState.updateExcerpt(excerpt);
        erasingExcerptsBefore.reset();
    }
    canvasState.overlayState().setEraserPreview(std::nullopt);
}

bool CanvasCoordinator::handleInkChanged(const InkStoreChange& change) {
    if (!change.undoIntent || change.undoIntent->action != InkUndoAction::drawStroke ||
        change.mutations.size() != 1)
        return false;
    const InkMutation::Upsert* upsert = change.mutations.front().asUpsert();
    if (!upsert)
        return false;
    const InkStroke stroke = *upsert->stroke;
    const LinkDetectionOutcome outcome =
        linkDetectionHandler.handleCompletedStroke(stroke, canvasState, LinkStrokeColorRole::themeDefault);
    if (!outcome.isNone()) {
        captureLinkCreatedAnalytics(outcome, analytics);
        return true;
    }
    onboarding.handle(OnboardingEvent{OnboardingEvent::InkWritten{pointBounds(stroke.samples)}},
                      canvasState.currentCanvasPath());
    linkLabelDetectionHandler.handleStroke(stroke);
    return false;
}

void CanvasCoordinator::emitInkMutations(const std::vector<InkMutation>& mutations) const {
    emitInkCRDTOperations(mutations, canvasState);
}

// ---- Undo mirror and annotation edits

void CanvasCoordinator::syncUndoAvailability() {
    const VornUndoManager& undo = canvasState.vornUndoManager();
    if (toolState.canUndo() != undo.canUndo())
        toolState.setCanUndo(undo.canUndo());
    if (toolState.canRedo() != undo.canRedo())
        toolState.setCanRedo(undo.canRedo());
}

void CanvasCoordinator::receiveAnnotationTextEdited(const QVariantMap& userInfo) {
    const QVariant anchor = userInfo.value(QStringLiteral("anchorID"));
    const QVariant text = userInfo.value(QStringLiteral("text"));
    if (anchor.metaType() != QMetaType::fromType<QUuid>() ||
        text.metaType() != QMetaType::fromType<QString>())
        return;
    std::optional<QUuid> nodeID;
    if (const QVariant node = userInfo.value(QStringLiteral("nodeID"));
        node.metaType() == QMetaType::fromType<QUuid>())
        nodeID = node.value<QUuid>();
    handleAnnotationTextEdited(anchor.value<QUuid>(), text.toString(), nodeID);
}

void CanvasCoordinator::handleAnnotationTextEdited(const QUuid& anchorID, const QString& text,
                                                   const std::optional<QUuid>& nodeID) {
    if (nodeID) {
        const auto& anchors = canvasState.content().annotationAnchorList();
        const auto found = std::ranges::find(anchors, anchorID, &Excerpt::id);
        if (found != anchors.end() && found->linkedNodeID != nodeID)
            return;
    }
    annotationFlowHandler->applyAnnotationEdit(anchorID, text, nodeID);
}

} // namespace vorn
