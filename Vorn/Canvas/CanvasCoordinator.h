#pragma once

// Carries out what the canvas input pipeline decides, on the live canvas
// model of one canvas view. Every output of the canvas runtime arrives at
// `handle`, which
//   - executes input effects (performEffect),
//   - applies presentation events: live drags, resizes and their commits
//     (applyPresentationEvent),
//   - reacts to finished ink: link detection, link-label detection, mark
//     and excerpt upkeep and the ink undo step ("Draw Stroke", "Edit Ink"),
//   - mirrors viewport and eraser-preview changes into the shared state.
//
// The operations are spread over the CanvasCoordinator*.cpp files, one
// concern each; they share the fields below.
//
// Ownership and lifetime: one coordinator per canvas view, owned by the view
// and living as long as it. It holds the canvas state, the tool state, its
// handlers and the shared managers strongly. Every callback it installs on
// other objects, every undo step and every task it starts holds it through
// weakRef() and does nothing once it is gone.
//
// GUI thread only; no locks.

#include "Vorn/Canvas/Excerpts/ExcerptDragHandler.h"
#include "Vorn/Canvas/Excerpts/ExcerptFlowHandler.h"
#include "Vorn/Canvas/Handlers/InkSelectionHandler.h"
#include "Vorn/Canvas/Handlers/LinkDetectionHandler.h"
#include "Vorn/Canvas/Handlers/LinkLabelDetectionHandler.h"
#include "Vorn/Canvas/Handlers/SelectedInkDragHandler.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/Canvas/Ink/InkStore.h"
#include "VornCore/Canvas/Input/CanvasInputEffect.h"
#include "VornCore/Canvas/Input/CanvasInputPolicy.h"
#include "VornCore/Canvas/Input/CanvasInputRuntimeOutput.h"
#include "VornCore/Canvas/Input/CanvasInputState.h"
#include "VornCore/Canvas/Presentation/DrawingTool.h"
#include "VornCore/Canvas/Presentation/VornUndoAction.h"
#include "VornCore/Document/CanvasInputResizeHandle.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Document/NodeResizePart.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Ink/StrokeGeometry.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

namespace vorn {

class CanvasState;
class DrawingToolState;
class NodeFactory;
class OnboardingManager;
class PostHogAnalyticsService;
class ToastManager;
class VaultCoordinator;
class VaultManager;
struct CanvasMetalRuntimeOutput;
struct CanvasWindowLayout;

class CanvasCoordinator {
public:
    // An action held back until the writing in progress is finished: a
    // command to run, or a presentation event to apply.
    struct PendingWritingAction {
        struct Command {
            std::function<void()> run;
        };
        struct Gesture {
            CanvasInputPresentationEvent event;
        };
        std::variant<Command, Gesture> value;

        static PendingWritingAction command(std::function<void()> run) { return {Command{std::move(run)}}; }
        static PendingWritingAction gesture(CanvasInputPresentationEvent event) {
            return {Gesture{std::move(event)}};
        }
        bool isGesture() const { return std::holds_alternative<Gesture>(value); }
        const Command* asCommand() const { return std::get_if<Command>(&value); }
        const Gesture* asGesture() const { return std::get_if<Gesture>(&value); }
    };

    // What a callback, an undo step or a task holds: get() is the
    // coordinator while it lives and null afterwards.
    class WeakRef {
    public:
        WeakRef() = default;
        CanvasCoordinator* get() const {
            auto token = token_.lock();
            return token ? *token : nullptr;
        }
        explicit operator bool() const { return get() != nullptr; }

    private:
        friend class CanvasCoordinator;
        explicit WeakRef(std::weak_ptr<CanvasCoordinator* const> token) : token_(std::move(token)) {}
        std::weak_ptr<CanvasCoordinator* const> token_;
    };

    // Which live-model commit ends a link drag (commitLinkDrag).
    enum class LinkDragCommit { label, curve };

    // One side (undo or redo) of an ink edit step: the mutations to apply,
    // the marks the change touched, their state on that side and the
    // touched excerpts on that side.
    struct InkEditState {
        std::vector<InkMutation> mutations;
        QSet<QUuid> changedMarkIDs;
        CanvasMarks marks;
        std::vector<Excerpt> excerpts;
    };

    // Builds the handlers, binds the tutorial canvas, installs the canvas
    // state's write-at-link and mark-edit-finished callbacks, mirrors the
    // undo availability once and observes undo-state changes and edited
    // annotation text. The nine arguments must outlive the coordinator.
    CanvasCoordinator(CanvasState& canvasState, const CanvasWindowLayout& windowLayout,
                      DrawingToolState& toolState, OnboardingManager& onboarding,
                      VaultCoordinator& vaultCoordinator, PostHogAnalyticsService& analytics,
                      VaultManager& vaultManager, NodeFactory& nodeFactory, ToastManager& toasts);
    // Removes both observers. A running writing task is not cancelled.
    ~CanvasCoordinator();
    CanvasCoordinator(const CanvasCoordinator&) = delete;
    CanvasCoordinator& operator=(const CanvasCoordinator&) = delete;

    WeakRef weakRef() const { return WeakRef(liveness_); }

    // =====================================================================
    // Output routing, ink changes, undo mirror, annotation edits
    // (CanvasCoordinator.cpp)

    // The single entry for the runtime's outputs; outputs not used are ignored.
    void handle(const CanvasMetalRuntimeOutput& output);
    // The inner half of handle for the two application cases.
    void handle(const CanvasInputRuntimeOutput& output);
    // The ink-change path of a committed store change.
    void handleInkChange(const InkStoreChange& change);
    // The runtime's notifications, one entry per output case used.
    void handleEraserPreviewChanged(Point centerWorld, double radiusWorld);
    void handleViewportChanged(double zoomScale, Size panOffset);
    // Starting a zoom drops the held-back gestures (commands stay).
    void handleViewportZoomGestureChanged(bool isActive);
    // True when the change (one drawn stroke) became a link; sends the
    // analytics event, or else the tutorial's ink event and label detection.
    bool handleInkChanged(const InkStoreChange& change);
    // The end of an eraser preview: a snapshot still held means the erase
    // ended without a committed change, and it is written back.
    void handleEraserPreviewEnded();
    // One undo step "Draw Stroke" or "Edit Ink" for the change; nothing
    // without an intent.
    void registerInkEditUndo(const std::optional<InkUndoIntent>& intent, const CanvasMarks& marksBefore,
                             const std::vector<Excerpt>& anchorsBefore);
    // Copies the undo manager's availability into the tool state, writing
    // only values that differ.
    void syncUndoAvailability();
    // Text edited inside a note's annotation block; ignored when the anchor
    // belongs to another node.
    void handleAnnotationTextEdited(const QUuid& anchorID, const QString& text,
                                    const std::optional<QUuid>& nodeID);
    // The user information of an "annotationTextEdited" notification:
    // "anchorID" (a QUuid, required), "text" (a QString, required), "nodeID"
    // (a QUuid, optional). Missing or mistyped required entries: ignored.
    void receiveAnnotationTextEdited(const QVariantMap& userInfo);
    // Emits the mutations as CRDT stroke operations of the canvas state.
    void emitInkMutations(const std::vector<InkMutation>& mutations) const;

    // =====================================================================
    // Effect execution (CanvasCoordinatorEffects.cpp)

    void performEffect(const CanvasInputEffect& effect);

    // =====================================================================
    // Portal opening (CanvasCoordinatorPortal.cpp)

    // True when the node is a portal (the request is then handled: its
    // canvas opens later in a task, or "This Portal has no Canvas." shows).
    bool openPortal(const QUuid& nodeID, bool inNewTab);

    // =====================================================================
    // Node creation tasks (CanvasCoordinatorNodeCreation.cpp)

    // The circle becomes a note; "canvas_node_created" with
    // "creation_source" "vorn_circle" when one was made; then
    // onGestureCommitCompleted in every case.
    QCoro::Task<void> createNodeFromCircle(Rect boundsWorld);
    // A node for the dropped file at the point.
    QCoro::Task<void> createNodeFromFile(QUrl url, Point worldPoint);

    // =====================================================================
    // Ink edit undo restoration (CanvasCoordinatorInkUndo.cpp)

    // The marks, membership entries and interpretations of the given marks.
    static CanvasMarks marksRestricted(const CanvasMarks& marks, const QSet<QUuid>& markIDs);
    // The first upserted stroke's id unless isEdit (the step's tag).
    static std::optional<QString> firstAddedStrokeID(bool isEdit, const std::vector<InkMutation>& mutations);
    // Restores one side of an ink edit step; each part is skipped when what
    // it needs is gone.
    static void applyInkEditState(const QPointer<CanvasState>& canvasState, const WeakRef& coordinator,
                                  const InkEditState& state);
    // The smallest rectangle holding every sample point; none without samples.
    static std::optional<Rect> pointBounds(const std::vector<StrokeGeometry::Sample>& samples);

    // =====================================================================
    // Presentation-event application (CanvasCoordinatorPresentation.cpp,
    // CanvasCoordinatorLinkDrags.cpp, CanvasCoordinatorDrags.cpp)

    void applyPresentationEvent(const CanvasInputPresentationEvent& event);

    // =====================================================================
    // Drag and resize commit steps (CanvasCoordinatorCommits.cpp)

    // Runs the live-model commit of the drag kind, then the link's change
    // undo step under the name.
    void commitLinkDrag(const Link& original, const QString& actionName, LinkDragCommit commit);
    // Resizes the node in place by the handle and world delta; answers its
    // new position.
    static Point resizedNode(NoteNode& node, CanvasInputResizeHandle handle, NodeResizePart part,
                             Point delta);
    // The two tasks that finish a drag of the selected ink or of an ink mark.
    QCoro::Task<void> finishSelectedInkDrag(std::optional<Point> dropPointWorld,
                                            std::optional<VornUndoAction> nodeStep);
    QCoro::Task<void> finishInkMarkDrag(std::optional<Point> dropPointWorld);

    // =====================================================================
    // Key commands, undo and redo (CanvasCoordinatorKeys.cpp)

    void handle(const CanvasKeyCommand& keyCommand);
    void undo();
    void redo();

    // =====================================================================
    // Deleting and nudging the selection (CanvasCoordinatorDeletion.cpp)

    void deleteSelection();
    // One undo step "Nudge Node".
    void nudgeSelection(double dx, double dy);
    std::vector<QUuid> selectedNodeIDsForCommand() const;

    // =====================================================================
    // Dismissal cascade (CanvasCoordinatorDismissal.cpp)

    void dismiss();

    // =====================================================================
    // Pending writing actions (CanvasCoordinatorPendingWriting.cpp)

    // True when the action was held back behind the writing being finished.
    bool enqueueWritingActionIfNeeded(PendingWritingAction action);
    bool effectInterruptsWriting(const CanvasInputEffect& effect) const;
    void enqueuePendingGesture(const CanvasInputPresentationEvent& event);
    static std::optional<CanvasInputPresentationEvent>
    coalescedGesture(const CanvasInputPresentationEvent& earlier, const CanvasInputPresentationEvent& later);

    // =====================================================================
    // Context menus (CanvasCoordinatorContextMenus.cpp)

    void openContextMenu(const CanvasInputContextMenuTarget& target);
    void closeContextMenus();

    // =====================================================================
    // Fields, in the order the coordinator keeps them.

    CanvasState& canvasState;
    // The window's chrome over the canvas, read when a zoom or an editor
    // dismissal needs it.
    const CanvasWindowLayout& windowLayout;
    DrawingToolState& toolState;
    // Asked to create a note node in a world rectangle; installed by the view.
    std::function<void(const Rect&)> onCreateNode;
    // Asked to create a region in a world rectangle.
    std::function<void(const Rect&)> onCreateGroupRectCompleted;
    // Told when a gesture's creation is complete (a line from a hold, a
    // circle's node task).
    std::function<void()> onGestureCommitCompleted;
    std::map<QUuid, NoteNode> nodeDragOriginals;
    std::optional<std::vector<Point>> nodeDragSelectionBagBefore;
    std::map<QUuid, NoteNode> nodeResizeOriginals;
    std::map<QUuid, Link> linkDragOriginals;
    std::map<QUuid, DiagramPrimitive> primitiveOriginals;
    // The marks and excerpts when the current erase began.
    std::optional<CanvasMarks> erasingMarksBefore;
    std::optional<std::vector<Excerpt>> erasingExcerptsBefore;
    std::map<QUuid, Mark> markOriginals;
    // The tool to return to after a text mark written at a link endpoint.
    std::optional<DrawingTool> endpointTextReturnTool;
    InkSelectionHandler inkSelectionHandler;
    SelectedInkDragHandler selectedInkDragHandler;
    ExcerptDragHandler annotationAnchorDragHandler;
    // Shared so that the label handler can hold it weakly.
    const std::shared_ptr<ExcerptFlowHandler> annotationFlowHandler;
    LinkLabelDetectionHandler linkLabelDetectionHandler;
    LinkDetectionHandler linkDetectionHandler;
    VaultCoordinator& vaultCoordinator;
    OnboardingManager& onboarding;
    // Where created links and circle notes are counted.
    PostHogAnalyticsService& analytics;
    ToastManager& toasts;
    // True while a gesture handler owns the current ink change: the ink
    // path then registers no undo step and leaves the excerpts alone.
    bool isHandlerOwnedInkTransaction = false;
    QMetaObject::Connection annotationTextEditedObserver;
    QMetaObject::Connection undoStateObserver;
    // The identifier of the running task that finishes the writing before
    // the queued actions run; the task clears it only while it still holds
    // its own identifier.
    std::optional<QUuid> writingActionTask;
    std::vector<PendingWritingAction> pendingWritingActions;
    // The Vault portals and dropped files are resolved in, and the factory
    // circle notes are made with: those given at construction unless a test
    // points them elsewhere. Never null; not owned.
    VaultManager* vaultManager;
    NodeFactory* nodeFactory;

private:
    // ---- Effect execution helpers (CanvasCoordinatorEffects.cpp)
    void openNodeEditor(const QUuid& nodeID);
    void openLinkLabelEditor(const QUuid& linkID);
    void commitLassoSelection(const std::vector<Point>& pathWorld);
    // canvasState.commitMarkEdit, then commitExcerptEdit.
    void commitWriting();
    // Hands a write-at-link request to the input view installed in the
    // canvas's runtime; nothing without one.
    void requestWriteAtLink(const QUuid& linkID);

    // Alive as long as the coordinator; weakRef() hands out weak holds on it.
    std::shared_ptr<CanvasCoordinator* const> liveness_;
};

} // namespace vorn
