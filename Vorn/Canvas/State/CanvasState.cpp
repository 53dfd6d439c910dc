#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasNoteWrites.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Platform/AppSupportRoot.h"

#include <QThread>

namespace vorn {

CanvasState::CanvasState(const CanvasStateServices& services)
    : content_(std::make_unique<CanvasContent>()), selection_(std::make_unique<CanvasSelection>()),
      editSession_(std::make_unique<CanvasEditSession>()),
      requests_(std::make_unique<CanvasPresentationRequests>()),
      operations_(std::make_unique<CanvasOperationQueue>()),
      metalRuntime_(std::make_unique<CanvasMetalRuntime>()),
      writingPresentation_(std::make_unique<WritingPresentation>()),
      writingRecovery_(std::make_unique<WritingRecoveryStore>()),
      nodeDrag_(std::make_unique<NodeDragPresentationState>()),
      linkDrag_(std::make_unique<LinkDragPresentationState>()),
      linkInspectorFollow_(std::make_unique<PresentationFollowState>(50)),
      primitiveDrag_(std::make_unique<DiagramPrimitiveDragPresentationState>()),
      markDrag_(std::make_unique<MarkDragPresentationState>()),
      writingResize_(std::make_unique<WritingResizePresentationState>()),
      hitTestIndexes_(std::make_unique<CanvasHitTestIndexes>()),
      overlayState_(std::make_unique<CanvasOverlayState>()),
      dropGhost_(std::make_unique<CanvasDropGhostState>()),
      undoNotifications_(std::make_unique<CanvasUndoNotificationCenter>()),
      vornUndoManager_(std::make_unique<VornUndoManager>(*undoNotifications_)),
      viewport_(std::make_unique<ViewportState>()), relationService_(&services.relations),
      excerptService_(&services.excerpts), givenRelationService_(&services.relations),
      givenExcerptService_(&services.excerpts) {
    excerptVault = &services.vault;
    noteFileVault = &services.vault;
    crdt_ = &services.crdt;
    noteWrites_ = std::make_unique<CanvasNoteWrites>(*content_, *requests_, excerptVault, currentCanvasPath_);
    markStore_ = std::make_unique<CanvasMarkStore>(
        *content_, metalRuntime_->inkStore(), currentCanvasPath_, vaultRoot, services.textRecognizer,
        services.aiRecognition,
        [this](const CanvasCRDTOperation& operation) { emitCRDTOperation(operation); });
    CanvasContent* content = content_.get();
    connect(content, &CanvasContent::objectWillChange, this, &CanvasState::objectWillChange);
    // Before a replacement is stored, state that refers to excerpts or marks
    // that leave is cleared; after it is published, the writing presentation follows.
    connect(
        content, &CanvasContent::annotationAnchorsWillBeReplaced, this,
        [this](const std::vector<Excerpt>& incoming) {
            endExcerptEditIfRemoved(incoming);
            reconcileRemovedExcerpts(incoming);
        },
        Qt::DirectConnection);
    connect(
        content, &CanvasContent::marksWillBeReplaced, this,
        [this](const std::vector<Mark>& incoming) {
            endMarkEditIfRemoved(incoming);
            reconcileRemovedMarks(incoming);
        },
        Qt::DirectConnection);
    connect(content, &CanvasContent::annotationAnchorsReplaced, this,
            &CanvasState::refreshWritingPresentation, Qt::DirectConnection);
    connect(content, &CanvasContent::marksReplaced, this, &CanvasState::refreshWritingPresentation,
            Qt::DirectConnection);
    connect(selection_.get(), &CanvasSelection::objectWillChange, this, &CanvasState::objectWillChange);
    connect(editSession_.get(), &CanvasEditSession::objectWillChange, this, &CanvasState::objectWillChange);
    connect(requests_.get(), &CanvasPresentationRequests::objectWillChange, this,
            &CanvasState::objectWillChange);
    // The drag and resize presentations move what a press tests.
    const auto presentationMoved = [this] { ++presentationStatesRevision_; };
    NodeDragPresentationState* nodeDrag = nodeDrag_.get();
    connect(nodeDrag, &NodeDragPresentationState::worldOffsetChanged, this, presentationMoved);
    connect(nodeDrag, &NodeDragPresentationState::isActiveChanged, this, presentationMoved);
    for (auto changed : {&NodeDragPresentationState::draggingNodeIDsChanged,
                         &NodeDragPresentationState::draggingAnchorIDsChanged,
                         &NodeDragPresentationState::resizeNodeIDChanged,
                         &NodeDragPresentationState::resizeWorkingNodeChanged})
        connect(nodeDrag, changed, this, presentationMoved);
    connect(markDrag_.get(), &MarkDragPresentationState::translationChanged, this, presentationMoved);
    connect(writingResize_.get(), &WritingResizePresentationState::resizeChanged, this, presentationMoved);
}

CanvasState::~CanvasState() = default;

CanvasTabsController& CanvasState::canvasTabs() {
    if (!canvasTabs_) {
        canvasTabs_ =
            std::make_unique<CanvasTabsController>(AppSupportRoot::defaults(), QStringLiteral("mac"));
        // The connection dies with either object, so it holds this state weakly.
        connect(canvasTabs_.get(), &CanvasTabsController::objectWillChange, this,
                &CanvasState::objectWillChange);
    }
    return *canvasTabs_;
}

void CanvasState::setViewport(std::unique_ptr<ViewportState> viewport) {
    Q_ASSERT(viewport);
    viewport_ = std::move(viewport);
}

void CanvasState::setRelationService(CanvasRelationService* service) {
    relationService_ = service != nullptr ? service : givenRelationService_;
}

void CanvasState::setExcerptService(CanvasExcerptService* service) {
    excerptService_ = service != nullptr ? service : givenExcerptService_;
}

bool CanvasState::hasOpenCanvas() {
    if (!canvasTabs().strip().selectedTab())
        return false;
    return !isCanvasClosed_;
}

std::span<const NoteNode> CanvasState::canvasNodes() const {
    return content_->nodes();
}

std::vector<Excerpt> CanvasState::annotationAnchors() const {
    return content_->annotationAnchorList();
}

QString CanvasState::uniqueNodeTitle(const QString& baseTitle) const {
    return content_->uniqueNodeTitle(baseTitle);
}

void CanvasState::refreshWritingPresentation() {
    writingPresentation_->synchronize(content_->marks(), content_->annotationAnchorList());
}

// ---- Published property setters ----

void CanvasState::setIsCanvasClosed(bool value) {
    emit objectWillChange();
    isCanvasClosed_ = std::move(value);
    emit isCanvasClosedChanged();
}

void CanvasState::setCurrentCanvasPath(std::optional<QUrl> value) {
    emit objectWillChange();
    currentCanvasPath_ = std::move(value);
    emit currentCanvasPathChanged();
}

void CanvasState::setPendingLoadedCanvasSnapshot(std::optional<LoadedCanvasSnapshot> value) {
    emit objectWillChange();
    pendingLoadedCanvasSnapshot_ = std::move(value);
    emit pendingLoadedCanvasSnapshotChanged();
}

void CanvasState::setIsInstallingLoadedCanvas(bool value) {
    emit objectWillChange();
    isInstallingLoadedCanvas_ = std::move(value);
    emit isInstallingLoadedCanvasChanged();
}

} // namespace vorn
