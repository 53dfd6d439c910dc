#include "Vorn/Canvas/State/CanvasState.h"

#include "Vorn/Canvas/Links/CanvasRelationService.h"
#include "Vorn/Canvas/Marks/CanvasExcerptService.h"
#include "Vorn/Canvas/Tabs/CanvasTabsController.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

#include <QThread>

namespace vorn {

namespace {

// Shared do-nothing services for canvas states that have none installed.
CanvasRelationService& defaultRelationService() {
    static CanvasRelationService service;
    return service;
}

CanvasExcerptService& defaultExcerptService() {
    static CanvasExcerptService service;
    return service;
}

} // namespace

CanvasState::CanvasState()
    : metalRuntime_(std::make_unique<CanvasMetalRuntime>()),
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
      vornUndoManager_(std::make_unique<VornUndoManager>()), viewport_(std::make_unique<ViewportState>()),
      relationService_(&defaultRelationService()), excerptService_(&defaultExcerptService()) {
    excerptVault = &VaultManager::shared();
    noteFileVault = &VaultManager::shared();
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
    relationService_ = service != nullptr ? service : &defaultRelationService();
}

void CanvasState::setExcerptService(CanvasExcerptService* service) {
    excerptService_ = service != nullptr ? service : &defaultExcerptService();
}

std::optional<QUuid> CanvasState::selectedWritingID() const {
    return selectedMarkID_ ? selectedMarkID_ : selectedExcerptID_;
}

bool CanvasState::hasOpenCanvas() {
    if (!canvasTabs().strip().selectedTab())
        return false;
    return !isCanvasClosed_;
}

void CanvasState::setAnnotationAnchors(std::vector<Excerpt> value) {
    Q_ASSERT(thread() == QThread::currentThread());
    endExcerptEditIfRemoved(value);
    reconcileRemovedExcerpts(value);
    emit objectWillChange();
    annotationAnchors_ = std::move(value);
    ++writingRevision_;
    emit annotationAnchorsChanged();
    refreshWritingPresentation();
}

void CanvasState::setMarks(std::vector<Mark> value) {
    Q_ASSERT(thread() == QThread::currentThread());
    endMarkEditIfRemoved(value);
    reconcileRemovedMarks(value);
    emit objectWillChange();
    marks_ = std::move(value);
    ++writingRevision_;
    emit marksChanged();
    refreshWritingPresentation();
}

void CanvasState::refreshWritingPresentation() {
    writingPresentation_->synchronize(marks_, annotationAnchors_);
}

// ---- Published property setters ----

void CanvasState::setNodes(std::vector<NoteNode> value) {
    emit objectWillChange();
    nodes_ = std::move(value);
    ++nodesRevision_;
    emit nodesChanged();
}

void CanvasState::setNodeMap(std::map<QString, NoteNode> value) {
    emit objectWillChange();
    nodeMap_ = std::move(value);
    emit nodeMapChanged();
}

void CanvasState::setLinks(std::vector<Link> value) {
    emit objectWillChange();
    links_ = std::move(value);
    ++linksRevision_;
    emit linksChanged();
}

void CanvasState::setDiagramPrimitives(std::vector<DiagramPrimitive> value) {
    emit objectWillChange();
    diagramPrimitives_ = std::move(value);
    emit diagramPrimitivesChanged();
}

void CanvasState::setLinkToRemoveFromNote(std::optional<QUuid> value) {
    emit objectWillChange();
    linkToRemoveFromNote_ = std::move(value);
    emit linkToRemoveFromNoteChanged();
}

void CanvasState::setLinkContextMenuID(std::optional<QUuid> value) {
    emit objectWillChange();
    linkContextMenuID_ = std::move(value);
    emit linkContextMenuIDChanged();
}

void CanvasState::setMarkMembership(std::map<QString, QUuid> value) {
    emit objectWillChange();
    markMembership_ = std::move(value);
    ++writingRevision_;
    emit markMembershipChanged();
}

void CanvasState::setMarkInterpretations(std::map<QUuid, MarkInterpretation> value) {
    emit objectWillChange();
    markInterpretations_ = std::move(value);
    emit markInterpretationsChanged();
}

void CanvasState::setMarkRecognitionStatus(std::map<QUuid, MarkRecognitionStatus> value) {
    emit objectWillChange();
    markRecognitionStatus_ = std::move(value);
    emit markRecognitionStatusChanged();
}

void CanvasState::setSelectedMarkID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedMarkID_ = std::move(value);
    emit selectedMarkIDChanged();
}

void CanvasState::setSelectedExcerptID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedExcerptID_ = std::move(value);
    emit selectedExcerptIDChanged();
}

void CanvasState::setIsMarkContextMenuOpen(bool value) {
    emit objectWillChange();
    isMarkContextMenuOpen_ = std::move(value);
    emit isMarkContextMenuOpenChanged();
}

void CanvasState::setEditingMarkID(std::optional<QUuid> value) {
    emit objectWillChange();
    editingMarkID_ = std::move(value);
    emit editingMarkIDChanged();
}

void CanvasState::setMarkEditOriginal(std::optional<Mark> value) {
    emit objectWillChange();
    markEditOriginal_ = std::move(value);
    emit markEditOriginalChanged();
}

void CanvasState::setEditingExcerptID(std::optional<QUuid> value) {
    emit objectWillChange();
    editingExcerptID_ = std::move(value);
    emit editingExcerptIDChanged();
}

void CanvasState::setWritingDrop(std::optional<CanvasWritingDrop> value) {
    emit objectWillChange();
    writingDrop_ = std::move(value);
    emit writingDropChanged();
}

void CanvasState::setPendingExcerptSelection(std::optional<NoteExcerptSelection> value) {
    emit objectWillChange();
    pendingExcerptSelection_ = std::move(value);
    emit pendingExcerptSelectionChanged();
}

void CanvasState::setExcerptContextMenuID(std::optional<QUuid> value) {
    emit objectWillChange();
    excerptContextMenuID_ = std::move(value);
    emit excerptContextMenuIDChanged();
}

void CanvasState::setSelectedLinkID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedLinkID_ = std::move(value);
    emit selectedLinkIDChanged();
}

void CanvasState::setLinkSelectionFocus(std::optional<LinkSelectionFocus> value) {
    emit objectWillChange();
    linkSelectionFocus_ = std::move(value);
    emit linkSelectionFocusChanged();
}

void CanvasState::setLinkStyleInspectorLinkID(std::optional<QUuid> value) {
    emit objectWillChange();
    linkStyleInspectorLinkID_ = std::move(value);
    emit linkStyleInspectorLinkIDChanged();
}

void CanvasState::setLinkLabelEditLinkID(std::optional<QUuid> value) {
    emit objectWillChange();
    linkLabelEditLinkID_ = std::move(value);
    emit linkLabelEditLinkIDChanged();
}

void CanvasState::setLinkLabelEditScreenAnchor(std::optional<Point> value) {
    emit objectWillChange();
    linkLabelEditScreenAnchor_ = std::move(value);
    emit linkLabelEditScreenAnchorChanged();
}

void CanvasState::setLinkLabelEditOriginalLabel(std::optional<QString> value) {
    emit objectWillChange();
    linkLabelEditOriginalLabel_ = std::move(value);
    emit linkLabelEditOriginalLabelChanged();
}

void CanvasState::setLinkLabelEditorHasFocus(bool value) {
    emit objectWillChange();
    linkLabelEditorHasFocus_ = std::move(value);
    emit linkLabelEditorHasFocusChanged();
}

void CanvasState::setSelectedDiagramPrimitiveID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedDiagramPrimitiveID_ = std::move(value);
    emit selectedDiagramPrimitiveIDChanged();
}

void CanvasState::setPrimitiveInspectorID(std::optional<QUuid> value) {
    emit objectWillChange();
    primitiveInspectorID_ = std::move(value);
    emit primitiveInspectorIDChanged();
}

void CanvasState::setIsDiagramPrimitiveContextMenuOpen(bool value) {
    emit objectWillChange();
    isDiagramPrimitiveContextMenuOpen_ = std::move(value);
    emit isDiagramPrimitiveContextMenuOpenChanged();
}

void CanvasState::setActiveLinkCurveDragID(std::optional<QUuid> value) {
    emit objectWillChange();
    activeLinkCurveDragID_ = std::move(value);
    emit activeLinkCurveDragIDChanged();
}

void CanvasState::setActiveLinkEndpointDragID(std::optional<QUuid> value) {
    emit objectWillChange();
    activeLinkEndpointDragID_ = std::move(value);
    emit activeLinkEndpointDragIDChanged();
}

void CanvasState::setLinkLabelRevealProgressByID(std::map<QUuid, double> value) {
    emit objectWillChange();
    linkLabelRevealProgressByID_ = std::move(value);
    emit linkLabelRevealProgressByIDChanged();
}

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

void CanvasState::setSelectedNodeID(std::optional<QUuid> value) {
    emit objectWillChange();
    selectedNodeID_ = std::move(value);
    emit selectedNodeIDChanged();
}

void CanvasState::setSelectedNodeIDs(QSet<QUuid> value) {
    emit objectWillChange();
    selectedNodeIDs_ = std::move(value);
    emit selectedNodeIDsChanged();
}

void CanvasState::setSuppressResizeHandles(bool value) {
    emit objectWillChange();
    suppressResizeHandles_ = std::move(value);
    emit suppressResizeHandlesChanged();
}

void CanvasState::setHoveredNodeID(std::optional<QUuid> value) {
    emit objectWillChange();
    hoveredNodeID_ = std::move(value);
    emit hoveredNodeIDChanged();
}

void CanvasState::setHoveredNodeScreenLocation(std::optional<Point> value) {
    emit objectWillChange();
    hoveredNodeScreenLocation_ = std::move(value);
    emit hoveredNodeScreenLocationChanged();
}

void CanvasState::setActiveCircle(std::optional<ActiveCircleShape> value) {
    emit objectWillChange();
    activeCircle_ = std::move(value);
    emit activeCircleChanged();
}

void CanvasState::setVornCircle(std::optional<Rect> value) {
    emit objectWillChange();
    vornCircle_ = std::move(value);
    emit vornCircleChanged();
}

void CanvasState::setVornPenColor(QColor value) {
    emit objectWillChange();
    vornPenColor_ = std::move(value);
    emit vornPenColorChanged();
}

void CanvasState::setVornStartAngle(double value) {
    emit objectWillChange();
    vornStartAngle_ = std::move(value);
    emit vornStartAngleChanged();
}

void CanvasState::setVornIsClockwise(bool value) {
    emit objectWillChange();
    vornIsClockwise_ = std::move(value);
    emit vornIsClockwiseChanged();
}

void CanvasState::setPoofEffect(std::optional<PoofEvent> value) {
    emit objectWillChange();
    poofEffect_ = std::move(value);
    emit poofEffectChanged();
}

void CanvasState::setDebugOCRRect(std::optional<Rect> value) {
    emit objectWillChange();
    debugOCRRect_ = std::move(value);
    emit debugOCRRectChanged();
}

void CanvasState::setDebugDetectedBounds(std::optional<Rect> value) {
    emit objectWillChange();
    debugDetectedBounds_ = std::move(value);
    emit debugDetectedBoundsChanged();
}

void CanvasState::setShowUndoButton(bool value) {
    emit objectWillChange();
    showUndoButton_ = std::move(value);
    emit showUndoButtonChanged();
}

void CanvasState::setLastCreatedNode(std::optional<NoteNode> value) {
    emit objectWillChange();
    lastCreatedNode_ = std::move(value);
    emit lastCreatedNodeChanged();
}

void CanvasState::setIsMarkdownEditorOpen(bool value) {
    emit objectWillChange();
    isMarkdownEditorOpen_ = std::move(value);
    emit isMarkdownEditorOpenChanged();
}

void CanvasState::setEditingNode(std::optional<NoteNode> value) {
    emit objectWillChange();
    editingNode_ = std::move(value);
    emit editingNodeChanged();
}

void CanvasState::setIsContextMenuOpen(bool value) {
    emit objectWillChange();
    isContextMenuOpen_ = std::move(value);
    emit isContextMenuOpenChanged();
}

void CanvasState::setContextMenuAnchorScreenLocation(std::optional<Point> value) {
    emit objectWillChange();
    contextMenuAnchorScreenLocation_ = std::move(value);
    emit contextMenuAnchorScreenLocationChanged();
}

void CanvasState::setModifierGestureState(ModifierGestureState value) {
    emit objectWillChange();
    modifierGestureState_ = std::move(value);
    emit modifierGestureStateChanged();
}

void CanvasState::setLiveLassoPathWorld(std::vector<Point> value) {
    emit objectWillChange();
    liveLassoPathWorld_ = std::move(value);
    emit liveLassoPathWorldChanged();
}

void CanvasState::setIsDebugOverlayEnabled(bool value) {
    emit objectWillChange();
    isDebugOverlayEnabled_ = std::move(value);
    emit isDebugOverlayEnabledChanged();
}

void CanvasState::setPendingViewportRestore(std::optional<CanvasViewportSnapshot> value) {
    emit objectWillChange();
    pendingViewportRestore_ = std::move(value);
    emit pendingViewportRestoreChanged();
}

void CanvasState::setPendingScrollTargetAnimated(bool value) {
    emit objectWillChange();
    pendingScrollTargetAnimated_ = std::move(value);
    emit pendingScrollTargetAnimatedChanged();
}

void CanvasState::setPendingScrollTarget(std::optional<Point> value) {
    emit objectWillChange();
    pendingScrollTarget_ = std::move(value);
    emit pendingScrollTargetChanged();
}

void CanvasState::setPendingRevealNodeID(std::optional<QUuid> value) {
    emit objectWillChange();
    pendingRevealNodeID_ = std::move(value);
    emit pendingRevealNodeIDChanged();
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

void CanvasState::setExcerptSourceDraft(const QUuid& noteID, std::optional<QString> markdown) {
    emit objectWillChange();
    if (markdown)
        excerptSourceDrafts_[noteID] = std::move(*markdown);
    else
        excerptSourceDrafts_.erase(noteID);
}

void CanvasState::setNodeIDsWithSuppressedAppearAnimation(QSet<QUuid> value) {
    emit objectWillChange();
    nodeIDsWithSuppressedAppearAnimation_ = std::move(value);
    emit nodeIDsWithSuppressedAppearAnimationChanged();
}

void CanvasState::setDiagramPrimitiveIDsWithSuppressedAppearAnimation(QSet<QUuid> value) {
    emit objectWillChange();
    diagramPrimitiveIDsWithSuppressedAppearAnimation_ = std::move(value);
    emit diagramPrimitiveIDsWithSuppressedAppearAnimationChanged();
}

void CanvasState::setShowBrokenRefAlert(bool value) {
    emit objectWillChange();
    showBrokenRefAlert_ = std::move(value);
    emit showBrokenRefAlertChanged();
}

void CanvasState::setBrokenRefNode(std::optional<NoteNode> value) {
    emit objectWillChange();
    brokenRefNode_ = std::move(value);
    emit brokenRefNodeChanged();
}

void CanvasState::setDropWarning(std::optional<QString> value) {
    emit objectWillChange();
    dropWarning_ = std::move(value);
    emit dropWarningChanged();
    presentDropWarning();
}

} // namespace vorn
