#include "Vorn/Window/CanvasView.h"

#include "Vorn/Canvas/CanvasCoordinator.h"
#include "Vorn/Canvas/CanvasInputView.h"
#include "Vorn/Canvas/Documents/CanvasSnapshotTransition.h"
#include "Vorn/Canvas/MetalCanvasLayerStack.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/Presentation/CanvasScrollPhysicsHost.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/State/CanvasWindowLayout.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Theme/ThemeManager.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/Vault/VaultCoordinator.h"
#include "Vorn/Window/AgentBridgeCanvasViewport.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "Vorn/sync/CanvasNoteCloudSyncService.h"
#include "VornCore/Canvas/Input/CanvasGestureCoordinator.h"
#include "VornCore/Canvas/Input/CanvasHitTester.h"
#include "VornCore/Canvas/Input/CanvasInputLog.h"
#include "VornCore/Canvas/Input/InkSampleSelection.h"
#include "VornCore/Canvas/Presentation/CoordinateConversion.h"
#include "VornCore/Canvas/Presentation/VisibleCanvas.h"
#include "VornCore/Document/LinkStyle.h"

#include <QCoreApplication>
#include <set>

namespace vorn {

namespace {

const QString lassoToastMessage = QStringLiteral("Lasso mode");

Rect worldToViewRect(const Rect& world, double zoom, Point pan) {
    return worldRectToScreenRect(world, zoom, {pan.x, pan.y});
}

// Runs `work` on the next event-loop turn.
void nextTurn(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

CanvasView::CanvasView(CanvasState& canvasState, const CanvasWindowLayout& windowLayout,
                       DrawingToolState& toolState, ThemeManager& themeManager, QWidget* parentWidget,
                       Services services)
    : canvasState_(&canvasState), windowLayout_(windowLayout), toolState_(&toolState),
      themeManager_(themeManager), services_(services) {
    updateTimer_.setSingleShot(true);
    updateTimer_.setInterval(0);
    connect(&updateTimer_, &QTimer::timeout, this, &CanvasView::update);

    // 1. The gesture coordinator asks this view for its context.
    auto gestures = std::make_shared<CanvasGestureCoordinator>([this] { return makeInputContext(); });
    // 2, 3. The host, wired to the live model (weakly).
    host_ = new CanvasHostView(gestures, services.analytics, parentWidget);
    host_->canvasState = &canvasState;
    host_->dropTarget().canvasState = &canvasState;

    // 4, 5. Creation requests of the tool palette.
    connect(&toolState, &DrawingToolState::creationRequested, host_,
            [weak = std::weak_ptr(gestures)](MarqueeKeyAction action) {
                if (auto g = weak.lock())
                    g->keyDown(action);
            });
    connect(&toolState, &DrawingToolState::creationCancellationRequested, host_,
            [weak = std::weak_ptr(gestures)] {
                if (auto g = weak.lock())
                    g->gestureCancelled();
            });

    // 6. The closures of the gesture coordinator and the input view.
    const QPointer<CanvasState> state(&canvasState);
    const QPointer<DrawingToolState> tools(&toolState);
    gestures->onCreationKindChanged = [tools](std::optional<RectangleCreationKind> kind) {
        if (!tools)
            return;
        if (!kind)
            tools->setArmedCreationTool(std::nullopt);
        else
            tools->setArmedCreationTool(*kind == RectangleCreationKind::node ? DrawingTool::createNode
                                                                             : DrawingTool::createGroup);
    };
    gestures->onModifierArmed = [self = QPointer(this)](Point location) {
        if (self)
            self->handleModifierArmed(location);
    };
    gestures->onModifierDisarmed = [self = QPointer(this)] {
        if (self)
            self->handleModifierDisarmed();
    };
    gestures->onOverlayChanged = [state](const CanvasInputOverlay& overlay) {
        if (state)
            state->overlayState().setOverlay(overlay);
    };
    CanvasInputView& input = host_->interactionView();
    input.isInsideSelectionBag = [state](Point world) {
        return state && InkSampleSelection::polygonContains(
                            world, state->selection().modifierGestureState().selectedLassoPathWorld);
    };
    input.contentPointToWorld = [state](Point p) -> Point {
        if (!state)
            return p;
        const CanvasMetalRuntime& runtime = state->metalRuntime();
        const double zoom = std::max(runtime.zoomScale(), CanvasMetalRuntime::smallestDivisorZoomScale);
        return {(p.x - runtime.panOffset().x) / zoom, (p.y - runtime.panOffset().y) / zoom};
    };
    input.contentRectToWorld = [state](Rect r) -> Rect {
        if (!state)
            return r;
        const CanvasMetalRuntime& runtime = state->metalRuntime();
        return screenRectToWorldRect(r, runtime.zoomScale(), {runtime.panOffset().x, runtime.panOffset().y});
    };
    input.provideZoomScale = [state] { return state ? state->metalRuntime().zoomScale() : 1.0; };
    input.provideIsFlowBActive = [state] {
        return state && state->selection().modifierGestureState().isFlowBActive;
    };
    input.onPencilSideDoubleTap = [tools] {
        if (tools)
            tools->toggleEraser();
    };
    input.onNodeHoverChanged = [self = QPointer(this)](std::optional<QUuid> id, std::optional<Point> at) {
        if (self)
            self->handleHoverChanged(id, at);
    };
    input.measuredResolveHitTarget = [state](Point at) -> CanvasInputHitTarget {
        if (!state)
            return CanvasInputHitTarget::background();
        // The canvas state's own hit testing, with the look-ups it keeps between presses.
        return measuredHitTarget(at, [state](Point p) {
            return state->hitTarget(p, state->selection().modifierGestureState().selectedLassoPathWorld);
        });
    };

    // 7. The runtime draws into the host's views.
    canvasState.metalRuntime().install(host_->layerStack().runtimeLayers(), &input, &host_->physicsHost());
    // 8. The canvas coordinator.
    configureCoordinator();
    // 9 to 12, 14: routed to the canvas coordinator, held weakly.
    const CanvasCoordinator::WeakRef coordinator = canvasCoordinator_->weakRef();
    canvasState.metalRuntime().outputHandler = [coordinator](const CanvasMetalRuntimeOutput& output) {
        if (CanvasCoordinator* c = coordinator.get())
            c->handle(output);
    };
    input.onKeyCommand = [coordinator](const CanvasKeyCommand& command) {
        if (CanvasCoordinator* c = coordinator.get())
            c->handle(command);
    };
    input.onCommandClickNode = [coordinator](const QUuid& nodeID) {
        CanvasCoordinator* c = coordinator.get();
        return c != nullptr && c->openPortal(nodeID, true);
    };
    canvasCoordinator_->onGestureCommitCompleted = [weak = std::weak_ptr(gestures)] {
        if (auto g = weak.lock())
            g->gestureCommitCompleted();
    };
    // 13. The agent bridge captures and fits through the host.
    AgentBridgeCanvasViewport::set(host_);
    toolState.performUndo = [coordinator] {
        if (CanvasCoordinator* c = coordinator.get())
            c->undo();
    };
    toolState.performRedo = [coordinator] {
        if (CanvasCoordinator* c = coordinator.get())
            c->redo();
    };

    // The update step follows every published change, once per turn.
    connect(&canvasState, &CanvasState::objectWillChange, this, &CanvasView::scheduleUpdate);
    connect(&canvasState.viewport(), &ViewportState::objectWillChange, this, &CanvasView::scheduleUpdate);
    connect(&toolState, &DrawingToolState::currentToolChanged, this, &CanvasView::scheduleUpdate);
    connect(&toolState, &DrawingToolState::toolColorsChanged, this, &CanvasView::scheduleUpdate);
    connect(&toolState, &DrawingToolState::toolWidthsChanged, this, &CanvasView::scheduleUpdate);
    connect(&toolState, &DrawingToolState::eraserSizeChanged, this, &CanvasView::scheduleUpdate);
    connect(&themeManager, &ThemeManager::selectedThemeChanged, this, &CanvasView::scheduleUpdate);
    // The painter layers read the model when they draw: a change redraws.
    connect(&canvasState, &CanvasState::objectWillChange, &host_->layerStack(),
            [stack = QPointer(&host_->layerStack())] {
                if (stack)
                    stack->update();
            });
    // 15.
    syncHost();
    update();
}

CanvasView::~CanvasView() {
    if (host_ != nullptr) {
        CanvasInputView& input = host_->interactionView();
        input.outputHandler = nullptr;
        input.onNodeHoverChanged = nullptr;
        input.onCommandClickNode = nullptr;
    }
    if (canvasState_)
        canvasState_->metalRuntime().outputHandler = nullptr;
    if (AgentBridgeCanvasViewport::get() == host_)
        AgentBridgeCanvasViewport::set(nullptr);
}

void CanvasView::configureCoordinator() {
    if (!canvasState_ || !toolState_)
        return;
    if (!canvasCoordinator_) {
        canvasCoordinator_ = std::make_unique<CanvasCoordinator>(
            *canvasState_, windowLayout_, *toolState_, services_.onboarding, services_.vaultCoordinator,
            services_.analytics, services_.vaultManager, services_.nodeFactory, services_.toasts);
    }
    canvasCoordinator_->onCreateNode = onCreateNode;
    canvasCoordinator_->onCreateGroupRectCompleted = onCreateGroupRectCompleted;
}

void CanvasView::scheduleUpdate() {
    if (!updateTimer_.isActive())
        updateTimer_.start();
}

void CanvasView::update() {
    updateTimer_.stop();
    if (!canvasState_ || !toolState_ || host_ == nullptr)
        return;
    CanvasState& state = *canvasState_;
    // 1. The canvas colour is clear in both palettes: the dot grid shows through.
    const ThemeProtocol& theme = themeManager_.canvasTheme();
    host_->layerStack().setCanvasColors({theme.gridColor, theme.canvasBgColor});
    // 2. Input only while a canvas is open, not being installed, and drawing is allowed.
    const bool interactive = state.hasOpenCanvas() && !state.isInstallingLoadedCanvas() &&
                             (!isDrawingEnabled || isDrawingEnabled());
    host_->interactionView().setUserInteractionEnabled(interactive);
    // 3 to 5.
    configureCoordinator();
    installPendingLoadedSnapshotIfNeeded();
    syncHost();
    emit didUpdate();
}

CanvasInputContext CanvasView::makeInputContext() const {
    if (!canvasState_ || !toolState_)
        return CanvasInputContext::make(DrawingTool::pen, true, std::nullopt, {}, std::nullopt, std::nullopt,
                                        std::nullopt, {}, false, false, false, false, "#000000");
    const CanvasState& state = *canvasState_;
    const DrawingToolState& tools = *toolState_;
    const ModifierGestureState& modifier = state.selection().modifierGestureState();
    std::set<QUuid> selectedNodes(state.selection().selectedNodeIDs().begin(),
                                  state.selection().selectedNodeIDs().end());
    std::set<QUuid> selectedWriting(modifier.selectedWritingIDs.begin(), modifier.selectedWritingIDs.end());
    const bool hasBag = !modifier.selectedLassoPathWorld.empty() || !modifier.selectedStrokeIDs.isEmpty() ||
                        !state.selection().selectedNodeIDs().isEmpty();
    const auto pen = tools.toolColors().find(DrawingTool::pen);
    const QColor penColor = pen != tools.toolColors().end()
                                ? pen->second
                                : DrawingToolState::defaultColor(DrawingTool::pen, tools.activeColorScheme());
    const QString penHex = Link::hexString(LinkColor::fromQColor(penColor));
    return CanvasInputContext::make(
        tools.currentTool(), true, state.selection().selectedNodeID(), std::move(selectedNodes),
        state.selection().selectedLinkID(), state.selection().selectedDiagramPrimitiveID(),
        state.selection().selectedMarkID(), std::move(selectedWriting), !modifier.selectedStrokeIDs.isEmpty(),
        hasBag, state.editSession().isMarkdownEditorOpen() && windowLayout_.dockedEditorWidth == 0, false,
        penHex.toStdString());
}

void CanvasView::syncHost() {
    if (!canvasState_ || !toolState_ || host_ == nullptr)
        return;
    CanvasState& state = *canvasState_;
    DrawingToolState& tools = *toolState_;
    CanvasInputView& input = host_->interactionView();

    // 1. Editor presence; canvas keys come back once the last editor closed.
    const bool presented =
        state.editSession().isMarkdownEditorOpen() || state.editSession().editingNode().has_value()
            ? true
            : isCreationNamingActive;
    const bool wasPresented = input.isNoteEditorPresented;
    input.isNoteEditorPresented = presented;
    if (wasPresented && !presented && input.window() != nullptr && input.isVisible())
        input.setFocus(Qt::OtherFocusReason);

    // 2, 3. Pen colour and the runtime's ink settings.
    const QColor current = tools.currentColor();
    if (current != state.requests().vornPenColor())
        state.requests().setVornPenColor(current);
    CanvasMetalRuntime& runtime = state.metalRuntime();
    std::map<DrawingTool, InkColor> colors;
    for (const auto& [tool, color] : tools.toolColors())
        colors[tool] = InkColor::fromColor(color);
    runtime.inkColors = std::move(colors);
    runtime.inkWidths = tools.toolWidths();
    runtime.eraserSize = tools.eraserSize();

    // 4, 5. Size and a pending restore.
    host_->syncViewportSize();
    const Size bounds{double(host_->width()), double(host_->height())};
    const bool hasBounds = bounds.width > 0 && bounds.height > 0;
    if (hasBounds) {
        if (const auto restore = state.takePendingViewportRestore()) {
            host_->stopScrollAnimator();
            runtime.setViewport(restore->zoomScale, {restore->panOffset.width, restore->panOffset.height});
        }
    }
    // 6.
    const double z = runtime.zoomScale();
    const Point p = runtime.panOffset();
    const VisibleCanvas visible{bounds, windowLayout_.vaultSidebarWidth, windowLayout_.dockedEditorWidth,
                                windowLayout_.topBarHeight};

    // 7. Reveal a node beside the docked editor.
    if (const auto reveal = state.requests().pendingRevealNodeID(); reveal && hasBounds) {
        if (const auto node = state.content().node(*reveal)) {
            if (const auto pan = visible.revealPan(node->bounds, z, {p.x, p.y}))
                host_->animatePan(*pan, z);
        }
        nextTurn([state = QPointer(&state), id = *reveal] {
            if (state && state->requests().pendingRevealNodeID() == id)
                state->requests().setPendingRevealNodeID(std::nullopt);
        });
    }
    // 8. Scroll to a world point.
    if (const auto target = state.requests().pendingScrollTarget(); target && hasBounds) {
        const bool animated = state.requests().pendingScrollTargetAnimated();
        const Size pan = visible.panCentering(*target, z);
        if (animated) {
            host_->animatePan(pan, z);
        } else {
            host_->stopScrollAnimator();
            runtime.setViewport(z, {pan.width, pan.height});
        }
        nextTurn([state = QPointer(&state), point = *target] {
            if (state && state->requests().pendingScrollTarget() == point) {
                state->requests().setPendingScrollTarget(std::nullopt);
                state->requests().setPendingScrollTargetAnimated(true);
            }
        });
    }

    // 9 to 16. The frames the input view hit-tests, in view points.
    const std::vector<NoteNode> nodes = state.presentedNodes();
    std::vector<CanvasInputGeometry::FrameEntry> nodeFrames;
    nodeFrames.reserve(nodes.size());
    for (const NoteNode& node : nodes)
        nodeFrames.push_back({node.id, worldToViewRect(node.bounds, z, p)});
    input.nodeFrames = std::move(nodeFrames);
    std::vector<CanvasInputGeometry::FrameEntry> primitiveFrames;
    for (const DiagramPrimitive& primitive : state.content().diagramPrimitives())
        if (primitive.kind == DiagramPrimitiveKind::group)
            primitiveFrames.push_back({primitive.id, worldToViewRect(primitive.bounds, z, p)});
    input.diagramPrimitiveFrames = std::move(primitiveFrames);
    QSet<QUuid> resizeSelection = state.selection().selectedNodeIDs();
    if (state.selection().selectedNodeID())
        resizeSelection.insert(*state.selection().selectedNodeID());
    std::vector<SymbolNodeResizeFrame> symbolFrames;
    for (const NoteNode& node : nodes) {
        if (!resizeSelection.contains(node.id) || !symbolName(node.appearance()))
            continue;
        const Size size = node.displaySizeFittingTitle();
        const Rect block(node.position.x - size.width / 2, node.position.y - size.height / 2, size.width,
                         size.height);
        symbolFrames.push_back({node.id, worldToViewRect(block, z, p),
                                worldToViewRect(node.appearanceVisualBoundsWorld(), z, p),
                                worldToViewRect(node.appearanceTitleBoundsWorld(), z, p)});
    }
    input.symbolNodeResizeFrames = std::move(symbolFrames);
    input.selectedNodeIDsForResize = resizeSelection;
    input.selectedDiagramPrimitiveIDForResize = state.selection().selectedDiagramPrimitiveID();
    std::vector<CanvasInputGeometry::FrameEntry> writingFrames;
    const std::optional<QUuid> writingID = state.selection().selectedWritingID();
    if (writingID) {
        if (const auto item = state.writingPresentation().item(*writingID))
            writingFrames.push_back(
                {item->id, worldToViewRect(state.displayedWritingItem(*item).boundsWorld, z, p)});
    }
    input.writingFrames = std::move(writingFrames);
    input.selectedWritingIDForResize =
        !state.editSession().editingMarkID() && !state.editSession().editingExcerptID() ? writingID
                                                                                        : std::nullopt;
}

void CanvasView::installPendingLoadedSnapshotIfNeeded() {
    if (!canvasState_ || !canvasState_->pendingLoadedCanvasSnapshot())
        return;
    nextTurn([state = QPointer(canvasState_), pending = *canvasState_->pendingLoadedCanvasSnapshot(),
              services = services_] {
        if (!state)
            return;
        const std::optional<LoadedCanvasSnapshot> installed = state->installPendingLoadedCanvasSnapshot();
        if (!installed) {
            if (services.snapshotTransition)
                services.snapshotTransition->end(true);
            return;
        }
        state->setIsInstallingLoadedCanvas(false);
        if (services.snapshotTransition)
            services.snapshotTransition->end(true);
        if (!services.noteCloudSync)
            return;
        [](CanvasNoteCloudSyncService& sync, VaultManager& vault, QUrl path, std::vector<NoteNode> nodes,
           QPointer<CanvasState> state) -> QCoro::Task<void> {
            co_await sync.fetchNoteSnapshots(path, std::move(nodes), vault, state);
        }(*services.noteCloudSync, services.vaultManager, pending.path, pending.nodes, state);
    });
}

void CanvasView::handleModifierArmed(Point location) {
    if (!canvasState_)
        return;
    ModifierGestureState modifier = canvasState_->selection().modifierGestureState();
    modifier.isModifierActive = true;
    modifier.fingerHoldLocation = location;
    canvasState_->selection().setModifierGestureState(std::move(modifier));
    nextTurn([toasts = QPointer(&services_.toasts)] {
        if (!toasts)
            return;
        ToastData toast;
        toast.message = lassoToastMessage;
        toast.style = ToastStyle::info;
        toast.duration = 1.5;
        toasts->show(toast);
    });
    if (announce)
        announce(QStringLiteral("Lasso mode on"));
}

void CanvasView::handleModifierDisarmed() {
    if (!canvasState_)
        return;
    ModifierGestureState modifier = canvasState_->selection().modifierGestureState();
    modifier.isModifierActive = false;
    modifier.fingerHoldLocation.reset();
    const bool hasInk = !modifier.selectedStrokeIDs.isEmpty();
    canvasState_->selection().setModifierGestureState(std::move(modifier));
    nextTurn([toasts = QPointer(&services_.toasts)] {
        if (toasts)
            toasts->dismiss(lassoToastMessage);
    });
    if (announce)
        announce(hasInk ? QStringLiteral("Ink selected — drag to a node") : QStringLiteral("Lasso mode off"));
}

void CanvasView::handleHoverChanged(std::optional<QUuid> nodeID, std::optional<Point> location) {
    if (!canvasState_)
        return;
    if (nodeID == canvasState_->selection().hoveredNodeID() &&
        location == canvasState_->selection().hoveredNodeScreenLocation())
        return;
    canvasState_->selection().setHoveredNodeID(nodeID);
    canvasState_->selection().setHoveredNodeScreenLocation(location);
}

} // namespace vorn
