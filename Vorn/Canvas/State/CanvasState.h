#pragma once

// The live, observable model of the one canvas a window shows: the
// operations on its content and the models of its single concerns:
// content() (nodes, links, diagram primitives, excerpts, marks),
// selection() (what the user has selected or hovers), editSession() (the
// edits in progress), requests() (what views must present, and the notices
// for the window's toasts), operations() (the queue of edits on their way
// to the canvas's CRDT document) and noteWrites() (the note file writes),
// beside the canvas's undo manager.
//
// One instance per window lives as long as the application; switching
// canvases installs a new snapshot into it. Canvas creation also builds a
// short-lived staging instance that no view observes.
//
// Published properties are a getter, a setter and a change signal: every set
// first sends objectWillChange(), stores the value and then sends the
// property's own signal, also when the new value equals the old one. Plain
// variables (public data members below) change silently.
//
// GUI thread only. The object owns its models and collaborators (runtime,
// presentation states, undo manager, tab controller) and forwards the
// models' objectWillChange() as its own; undo steps hold it weakly.

#include "Vorn/Canvas/Links/DerivedLabelMemo.h"
#include "Vorn/Canvas/Marks/WritingDraft.h"
#include "Vorn/Canvas/Marks/WritingRecoveryStore.h"
#include "Vorn/Canvas/Presentation/CanvasDropGhostState.h"
#include "Vorn/Canvas/Presentation/CanvasMetalRuntime.h"
#include "Vorn/Canvas/Presentation/DiagramPrimitiveDragPresentationState.h"
#include "Vorn/Canvas/Presentation/LinkDragPresentationState.h"
#include "Vorn/Canvas/Presentation/PresentationFollowState.h"
#include "Vorn/Canvas/State/CanvasHitTestIndexes.h"
#include "Vorn/Canvas/State/CanvasStateServices.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasStateAccess.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasViewportSnapshot.h"
#include "Vorn/Vault/Services/CanvasDocuments/LoadedCanvasSnapshot.h"
#include "Vorn/onboarding/OnboardingEvent.h"
#include "VornCore/Base/Geometry.h"
#include "VornCore/CRDT/CanvasCRDTOperation.h"
#include "VornCore/Canvas/Ink/CanvasOverlayState.h"
#include "VornCore/Canvas/Input/CanvasInputHitTarget.h"
#include "VornCore/Canvas/Presentation/CanvasUndoNotificationCenter.h"
#include "VornCore/Canvas/Presentation/MarkDragPresentationState.h"
#include "VornCore/Canvas/Presentation/NodeDragPresentationState.h"
#include "VornCore/Canvas/Presentation/ViewportState.h"
#include "VornCore/Canvas/Presentation/VornUndoAction.h"
#include "VornCore/Canvas/Presentation/VornUndoManager.h"
#include "VornCore/Canvas/Presentation/WritingPresentation.h"
#include "VornCore/Canvas/Presentation/WritingRenderItem.h"
#include "VornCore/Canvas/Presentation/WritingResizePresentationState.h"
#include "VornCore/Document/CanvasMarks.h"
#include "VornCore/Document/DiagramPrimitive.h"
#include "VornCore/Document/Excerpt.h"
#include "VornCore/Document/LineLinkConversion.h"
#include "VornCore/Document/Link.h"
#include "VornCore/Document/LinkStyle.h"
#include "VornCore/Document/Mark.h"
#include "VornCore/Document/Mentions.h"
#include "VornCore/Document/NodeAppearance.h"
#include "VornCore/Document/NodeFitSignature.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Markdown/NoteExcerptSelection.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

namespace vorn {

class CanvasContent;
class CanvasEditSession;
class CanvasMarkStore;
class CanvasNoteWrites;
class CanvasOperationQueue;
class CanvasPresentationRequests;
class CanvasSelection;
class LinkEndpointIndex;
struct CanvasWindowLayout;

class CanvasExcerptService;
class CanvasRelationService;
class CanvasTabsController;
class CRDTCoordinator;
class PostHogAnalyticsService;
class VaultManager;

class CanvasState : public CanvasStateAccess {
    Q_OBJECT

public:
    // The fitted bounds of a node and the signature they were computed for.
    struct FittedBounds {
        NodeFitSignature signature;
        Rect boundsWorld;
    };

    // The zoom scale and pan offset a view applies to restore a saved viewport.
    struct ViewportRestore {
        double zoomScale = 1;
        Size panOffset;
        friend bool operator==(const ViewportRestore&, const ViewportRestore&) = default;
    };

    explicit CanvasState(const CanvasStateServices& services);
    ~CanvasState() override;

    // ---- Published properties ----
    bool isCanvasClosed() const { return isCanvasClosed_; }
    void setIsCanvasClosed(bool value);
    const std::optional<QUrl>& currentCanvasPath() const { return currentCanvasPath_; }
    void setCurrentCanvasPath(std::optional<QUrl> value);
    const std::optional<LoadedCanvasSnapshot>& pendingLoadedCanvasSnapshot() const {
        return pendingLoadedCanvasSnapshot_;
    }
    void setPendingLoadedCanvasSnapshot(std::optional<LoadedCanvasSnapshot> value);
    bool isInstallingLoadedCanvas() const { return isInstallingLoadedCanvas_; }
    void setIsInstallingLoadedCanvas(bool value);

    // What the Vault's file operations read of the content.
    std::span<const NoteNode> canvasNodes() const override;
    std::vector<Excerpt> annotationAnchors() const override;
    QString uniqueNodeTitle(const QString& baseTitle) const override;

    // ---- Constant collaborators, owned ----
    // The models of the canvas's single concerns; each announces its changes
    // and this object forwards their objectWillChange() as its own. Before
    // the content's excerpts or marks are replaced, state that refers to
    // those that leave is cleared; after, the writing presentation follows.
    CanvasContent& content() const { return *content_; }
    CanvasSelection& selection() const { return *selection_; }
    CanvasEditSession& editSession() const { return *editSession_; }
    CanvasPresentationRequests& requests() const { return *requests_; }
    CanvasOperationQueue& operations() const { return *operations_; }
    // The queue of note file writes; it writes through excerptVault.
    CanvasNoteWrites& noteWrites() const { return *noteWrites_; }
    // Single marks, memberships, interpretations and handwriting reading; it
    // emits through emitCRDTOperation.
    CanvasMarkStore& markStore() const { return *markStore_; }
    CanvasMetalRuntime& metalRuntime() const { return *metalRuntime_; }
    WritingPresentation& writingPresentation() const { return *writingPresentation_; }
    WritingRecoveryStore& writingRecovery() const { return *writingRecovery_; }
    NodeDragPresentationState& nodeDrag() const { return *nodeDrag_; }
    LinkDragPresentationState& linkDrag() const { return *linkDrag_; }
    PresentationFollowState& linkInspectorFollow() const { return *linkInspectorFollow_; }
    DiagramPrimitiveDragPresentationState& primitiveDrag() const { return *primitiveDrag_; }
    MarkDragPresentationState& markDrag() const { return *markDrag_; }
    WritingResizePresentationState& writingResize() const { return *writingResize_; }
    CanvasOverlayState& overlayState() const { return *overlayState_; }
    CanvasDropGhostState& dropGhost() const { return *dropGhost_; }
    VornUndoManager& vornUndoManager() const { return *vornUndoManager_; }
    // Where this canvas's undo manager posts each change of its state, and
    // where the canvas's own controllers observe and post it.
    CanvasUndoNotificationCenter& undoNotifications() const { return *undoNotifications_; }
    // The window's canvas tab strip controller, made on first read with the
    // application's settings and the device key "mac"; its change signal is
    // forwarded as this object's objectWillChange().
    CanvasTabsController& canvasTabs();
    // The canvas view's viewport (replaceable, held strongly).
    ViewportState& viewport() const { return *viewport_; }
    void setViewport(std::unique_ptr<ViewportState> viewport);

    // ---- Computed properties ----
    // A tab is selected and the canvas is not closed (creates canvasTabs).
    bool hasOpenCanvas();
    // The excerpts as drawn now (moved by drags, resized), in list order.
    std::vector<Excerpt> writingRenderItems() const;
    // presentedNodes(), writingRenderItems() and markHitTargets() as one kept
    // value: computed again only when what they are made of changed (nodes,
    // marks, excerpts, mark membership, the drag and resize presentations,
    // the writing presentation, the ink). The reference holds until the
    // state next changes.
    const CanvasHitTestIndexes::PressContent& presentedContent() const;

    // ---- Plain variables ----
    std::function<void(const OnboardingEvent&, const std::optional<QUrl>&)> onOnboardingEvent;
    VaultManager* excerptVault = nullptr; // the services' Vault unless the owner sets another
    std::function<void(const QUuid&)> onWriteAtLinkRequested;
    std::function<void()> onMarkTextEditFinished;
    std::function<QCoro::Task<bool>(const QUuid&, const QString&)> onExcerptSourceWrite;
    std::function<QCoro::Task<void>()> onAdditionalWritingWrites;
    std::function<void()> commitPendingEditorEdits;
    std::optional<QUrl> vaultRoot; // file references of nodes resolve against it
    // Nodes whose appear animation a node view has started; a view plays it
    // only when its insertion adds the node (once per node per state).
    QSet<QUuid> nodeIDsThatClaimedAppearAnimation;
    // The manager through which undo and redo of a node creation remove and
    // write back its note file: the services' Vault unless a test swaps it.
    VaultManager* noteFileVault = nullptr;

    // The bounds presentedNodes() last fitted for the node, while its fit signature is unchanged.
    std::optional<FittedBounds> cachedFittedBounds(const QUuid& nodeID) const;

    // The services of the relations and excerpt subsystems; setting none puts
    // back the one given at construction. The canvas state does not own them;
    // they outlive it.
    CanvasRelationService& relationService() const { return *relationService_; }
    void setRelationService(CanvasRelationService* service);
    CanvasExcerptService& excerptService() const { return *excerptService_; }
    void setExcerptService(CanvasExcerptService* service);

    // ---- Writing presentation ----
    void refreshWritingPresentation();

    // ---- Loaded snapshots ----
    // Takes the pending viewport restore and converts it for the view; absent
    // when none is pending or its values are not finite (then it is dropped).
    std::optional<ViewportRestore> takePendingViewportRestore();
    bool isPendingLoadedCanvasSnapshot(const LoadedCanvasSnapshot& snapshot) const;
    std::optional<LoadedCanvasSnapshot> installPendingLoadedCanvasSnapshot();
    // Replaces the canvas content by the snapshot's; with applyViewport the
    // snapshot's viewport (or fallback scroll target) is requested from the view.
    void installLoadedCanvasSnapshot(const LoadedCanvasSnapshot& snapshot, bool applyViewport);
    // Returns once no canvas load is in progress.
    QCoro::Task<void> waitForLoadedCanvasInstall();
    void applyLoadedViewport(const LoadedCanvasSnapshot& snapshot);

    // ---- Node store ----
    // Inserts the node or replaces the one with its identifier. Refuses a node
    // whose non-empty ref another node already has; answers whether stored.
    bool addNode(const NoteNode& node);
    // addNode plus one undo step tagged with the node's identifier. With
    // captureNoteFile the undo also removes the node's note file (only one
    // inside the Vault, outside the key folder, with a note extension) and
    // the redo writes it back. Undo announces the node's deletion, redo its
    // upsert. Answers whether the node was stored (no step otherwise).
    bool addNodeWithUndo(const NoteNode& node, const QString& actionName, bool captureNoteFile);
    // Takes the node out without a CRDT operation and without an undo step.
    void removeNode(const QUuid& id);
    void updateNode(const NoteNode& node, bool writeNoteFile);
    // One step for node changes the caller already made; absent when nothing changed.
    std::optional<VornUndoAction>
    registerNodeChangeUndo(const std::map<QUuid, NoteNode>& previousNodes, const QString& actionName,
                           const std::optional<std::vector<Point>>& lassoPathBefore, bool pushStep);
    void toggleResizeLock(const QUuid& nodeID, bool registerUndo);
    void changeNodeAppearance(NodeAppearance appearance, const QUuid& nodeID, bool registerUndo);
    void attachSubcanvas(const std::optional<QString>& subcanvasRef, const QUuid& nodeID, bool registerUndo);

    // ---- Node deletion ----
    // Removes the nodes and their links (annotation links pointing at a
    // node stay), announces each removal and registers one undo step whose
    // undo re-inserts and whose redo removes only the deleted items.
    void deleteNodes(const std::vector<QUuid>& nodeIDs, const QString& actionName, bool registerUndo);

    // ---- Drag and presentation commits ----
    void beginNodeDrag(const QSet<QUuid>& nodeIDs, const QSet<QUuid>& anchorIDs);
    // The nodes as presented (live drag, resize) with bounds fitted to their titles.
    std::vector<NoteNode> presentedNodes();

    // ---- Hit testing ----
    // What lies under a view point: CanvasHitTester::target over the content
    // of the moment (the runtime's zoom and pan, the presented nodes, the ink
    // store's strokes and selection, the displayed excerpts, the mark hit
    // targets, the primitives and links with their selections) and the bag
    // path, with the links' spatial index and the strokes' lookup kept
    // between presses and built again only when their content changed.
    CanvasInputHitTarget hitTarget(Point viewPoint, const std::vector<Point>& bagPathWorld);
    const CanvasHitTestIndexes& hitTestIndexes() const { return *hitTestIndexes_; }
    void commitNodeDrag();
    void commitLinkCurveDrag();
    void commitLinkLabelDrag();
    // Whether a link was changed.
    bool commitLinkEndpointDrag();
    void commitDiagramPrimitiveMove();
    void commitDiagramPrimitiveEndpointDrag();
    void commitDiagramPrimitiveResize();

    // ---- Finishing the drags of links, marks and writing (CanvasStateDragApplication.cpp) ----
    // After a link end was moved: one step "Relink" back to the saved copy
    // when the stored link differs from it (and registerUndo is set).
    void relink(const Link& saved, bool registerUndo);
    // Undoes convertLinkToLine: the line goes, the link comes back and is selected.
    void convertLineToLink(const DiagramPrimitive& line, const Link& link);
    // Stores the text mark moved by markDrag's translation and ends it.
    void commitMarkTranslate();
    // Appending a text mark to a note is not built yet: the mark stays as it is.
    void addMarkToNote(const Mark& mark, const NoteNode& node);
    // Stores the mark resized by writingResize with one step "Resize Text".
    void commitWritingResize();

    // ---- CRDT emission, the queue of edits on their way to the CRDT document, remote nodes ----
    // (CanvasStateCRDT.cpp)
    void rebuildNodeMapFromNodes();
    // Remote changes enter without an echo: no operation is recorded for them.
    void applyRemoteNodeUpsert(const NoteNode& node);
    void applyRemoteNodeRemoval(const QUuid& id);
    // Queues the operation in operations() (a stroke deletion also drops the
    // stroke's mark membership); nothing while emission is suppressed.
    void emitCRDTOperation(const CanvasCRDTOperation& operation);

    // ---- Links and relations (CanvasStateLinks.cpp, CanvasStateLinkRelations.cpp) ----
    // Undoable operations push one named step only with registerUndo; their
    // undo and redo call the operations without undo.
    // Another link makes the same connection: the same source and mark, else
    // the same source and excerpt, else (interfile) the same two nodes in
    // either direction. Loose ends never repeat a connection.
    bool hasDuplicateLink(const Link& link) const;
    // Between two notes a relation (mention written, or an existing relation
    // relabelled); otherwise a plain link after the duplicate rule.
    bool addLink(const Link& link, bool registerUndo);
    bool connectExcerpt(const QUuid& excerptID, const QUuid& nodeID, const std::optional<Link>& link,
                        bool registerUndo);
    bool connectMark(const QUuid& markID, const QUuid& nodeID, const std::optional<Link>& link,
                     bool registerUndo);
    // Trimmed (blank stays the empty text); false only when the link is missing.
    bool updateLinkLabel(const std::optional<QString>& label, const QUuid& linkID, bool registerUndo);
    // Replaces the link with the same identifier and announces it; false when
    // none has it. No duplicate rule, no undo.
    bool updateLink(const Link& link);
    // The tested form: duplicate rule, arrowhead normalisation, "Update Link".
    void updateLink(const Link& link, bool registerUndo);
    void registerLinkChangeUndo(const Link& earlier, const QString& actionName);
    void flipLink(const QUuid& linkID, bool registerUndo);
    // Removes the link and the excerpts attached to it; note Markdown stays.
    void deleteLink(const QUuid& linkID, bool registerUndo);
    void removeLinkFromNote(const QUuid& linkID, const std::optional<Mention>& mention, bool registerUndo);
    // Remote changes: nothing is announced, the suppression found is restored.
    void applyRemoteLinkUpsert(const Link& link);
    void applyRemoteLinkRemoval(const QUuid& linkID);
    void applyNoteMarkdown(const std::map<QUuid, QString>& markdownByNodeID);
    void panToNode(const QUuid& nodeID);
    // Relation services: mention sentences in the source note's Markdown.
    void upsertLink(const Link& link);
    // The sentence appended when the source does not mention the target yet.
    std::optional<QString> writeRelationMention(const QUuid& sourceNodeID, const QUuid& targetNodeID,
                                                const std::optional<QString>& label);
    void removeRelationMention(const QString& sentence, const QUuid& sourceNodeID, const QUuid& targetNodeID);
    void removeMentionFromNote(const Mention& mention, const QUuid& sourceNodeID, bool registerUndo);
    std::vector<Mention> noteMentions(const NoteNode& source, const NoteNode& target) const;
    std::vector<Mention> linkMentions(const Link& link) const;
    std::optional<QString> derivedLinkLabel(const Link& link);
    std::optional<QString> linkDisplayLabel(const Link& link);
    // The same, with the link's nodes looked up in an index built for a pass over many links.
    std::optional<QString> linkDisplayLabel(const Link& link, const LinkEndpointIndex& ends);
    void relinkRelations(const std::map<QUuid, QString>& unsavedNoteText);

    // ---- Lines and links under one identifier (CanvasStateLineRelations.cpp) ----
    void attachLine(const QUuid& lineID, LineLinkConversion::LineEnd end, const NoteNode& onto,
                    const std::optional<NoteNode>& otherNode, bool registerUndo);
    // False (nothing changed) when the link repeats a connection.
    bool replaceLine(const QUuid& lineID, const Link& link);
    void convertLinkToLine(const QUuid& linkID, const DiagramPrimitive& line);
    void createLine(Point from, Point to, const std::optional<QString>& colorHex);
    void promptRemoveRelationFromNote(const DiagramPrimitive& line);
    void removeRelationFromNote(const QUuid& lineID, bool registerUndo);
    std::optional<QString> relationSourceTitle(const QUuid& lineID) const;
    std::optional<Mention> relationMention(const SavedLineRelation& relation) const;
    void clearLinkSelection();
    void closePrimitiveInspector();

private:
    std::optional<QUuid> duplicateLinkID(const Link& link) const;
    bool addPlainLink(const Link& link, bool registerUndo);
    bool addRelationLink(const Link& link, bool registerUndo);
    bool connectAnnotationLink(const Link& pointed, const QString& actionName, bool registerUndo);
    void sendLinkOnboardingEvents(const Link& link);
    void restoreDeletedLink(const Link& link, const std::vector<Excerpt>& excerpts);
    // Writing items that leave: out of the ink drag and the lasso selection.
    void releaseRemovedWriting(const QSet<QUuid>& removedIDs, const QSet<QString>& removedStrokes);
    std::map<QUuid, DerivedLabelMemo> derivedLabelMemo_;

public:
    // ---- Writing edits: marks and excerpts ----
    bool writingEditsBelong(const LoadedCanvasSnapshot& snapshot) const;
    void endWritingEditsForCanvasSwitch();
    void endExcerptEditIfRemoved(const std::vector<Excerpt>& keeping);
    void endMarkEditIfRemoved(const std::vector<Mark>& keeping);
    // Run by the setters before the new value is stored: state that refers
    // to excerpts or marks that leave (a mark changing kind leaves) is cleared.
    void reconcileRemovedExcerpts(const std::vector<Excerpt>& newAnchors);
    void reconcileRemovedMarks(const std::vector<Mark>& newMarks);
    // Replaces the mark with the same id, modifiedAt stamped now, and emits
    // its upsert; nothing when no mark has the id.
    void updateMark(const Mark& mark);
    // One per mark: id, kind, bounds as displayed (text marks as the writing
    // presentation draws them; ink marks from their stroke samples, a running
    // ink drag included) and member stroke ids. Marks without bounds are left out.
    std::vector<MarkHitTarget> markHitTargets() const;
    WritingRenderItem displayedWritingItem(const WritingRenderItem& item) const;
    void replaceMarks(std::vector<Mark> marks, std::map<QString, QUuid> membership,
                      std::map<QUuid, MarkInterpretation> interpretations);
    void selectMark(const std::optional<QUuid>& markID);
    void reattachExcerpts();
    void refreshExcerpts(const std::function<bool(const Excerpt&)>& selects,
                         const QString& noteText) override;
    void refreshExcerpts(const std::function<bool(const Excerpt&)>& selects,
                         const std::optional<QString>& noteText);
    void refreshAllExcerpts();

    // ---- Removing marks (CanvasStateMarks.cpp); the rest of the mark store is markStore() ----
    // Removes the mark with its memberships, interpretation, recognition
    // status and request; emits markDelete only; ends its selection and edit.
    void removeMark(const QUuid& markID);
    // Puts back the writing a mark with a pending drop stands for: removes
    // the mark, ends its flight, restores its source ink (as upserts at the
    // end, each emitted), its source marks and those of its links whose
    // source node still exists. Nothing for a missing mark or one without a
    // pending drop.
    void restorePendingMarkDrop(const QUuid& markID);

signals:
    void objectWillChange();
    void isCanvasClosedChanged();
    void currentCanvasPathChanged();
    void pendingLoadedCanvasSnapshotChanged();
    void isInstallingLoadedCanvasChanged();

private:
    void storeInNodeMap(const NoteNode& node);
    // Puts `updated` at `index` of the node list and under its title in the
    // map (dropping `previousTitle`'s entry), and emits its upsert.
    void replaceNodeAt(std::size_t index, const NoteNode& updated, const QString& previousTitle);
    void eraseFromNodeMap(const NoteNode& node);
    void excerptFollowUp(const NoteNode& node);
    std::optional<QString> derivedLinkLabel(const Link& link, const NoteNode* source, const NoteNode* target);
    void restoreDeletedItems(const std::vector<std::pair<std::size_t, NoteNode>>& nodes,
                             const std::vector<std::pair<std::size_t, Link>>& links);
    void removeDeletedItems(const std::vector<std::pair<std::size_t, NoteNode>>& nodes,
                            const std::vector<std::pair<std::size_t, Link>>& links);

    std::unique_ptr<CanvasContent> content_;
    std::unique_ptr<CanvasSelection> selection_;
    std::unique_ptr<CanvasEditSession> editSession_;
    std::unique_ptr<CanvasPresentationRequests> requests_;
    std::unique_ptr<CanvasOperationQueue> operations_;
    std::unique_ptr<CanvasNoteWrites> noteWrites_;
    std::unique_ptr<CanvasMarkStore> markStore_;
    std::unique_ptr<CanvasMetalRuntime> metalRuntime_;
    std::unique_ptr<WritingPresentation> writingPresentation_;
    std::unique_ptr<WritingRecoveryStore> writingRecovery_;
    std::unique_ptr<NodeDragPresentationState> nodeDrag_;
    std::unique_ptr<LinkDragPresentationState> linkDrag_;
    std::unique_ptr<PresentationFollowState> linkInspectorFollow_;
    std::unique_ptr<DiagramPrimitiveDragPresentationState> primitiveDrag_;
    std::unique_ptr<MarkDragPresentationState> markDrag_;
    std::unique_ptr<WritingResizePresentationState> writingResize_;
    std::unique_ptr<CanvasHitTestIndexes> hitTestIndexes_;
    // What presentedContent() computes from the model.
    std::vector<NoteNode> computePresentedNodes() const;
    std::vector<Excerpt> computeWritingRenderItems() const;
    std::vector<MarkHitTarget> computeMarkHitTargets() const;
    // Raised after every store of the node, mark and writing drag
    // presentations. With the content's revisions it keys the content a
    // press tests.
    std::uint64_t presentationStatesRevision_ = 0;
    std::unique_ptr<CanvasOverlayState> overlayState_;
    std::unique_ptr<CanvasDropGhostState> dropGhost_;
    std::unique_ptr<CanvasUndoNotificationCenter> undoNotifications_;
    std::unique_ptr<VornUndoManager> vornUndoManager_;
    std::unique_ptr<CanvasTabsController> canvasTabs_;
    std::unique_ptr<ViewportState> viewport_;
    CanvasRelationService* relationService_ = nullptr;
    CanvasExcerptService* excerptService_ = nullptr;
    CanvasRelationService* givenRelationService_ = nullptr;
    CanvasExcerptService* givenExcerptService_ = nullptr;
    CRDTCoordinator* crdt_ = nullptr;

    bool isCanvasClosed_ = false;
    std::optional<QUrl> currentCanvasPath_;
    std::optional<LoadedCanvasSnapshot> pendingLoadedCanvasSnapshot_;
    bool isInstallingLoadedCanvas_ = false;

    // Fitted node bounds by node identifier (presentedNodes).
    mutable std::map<QUuid, FittedBounds> fittedBoundsCache_;

    // =====================================================================
    // Queries, titles, file references, link selection, file nodes, diagram primitives, drops
public:
    // -- Node queries, titles, excerpts, viewport requests (CanvasStateQueries.cpp).
    // None registers an undo step.
    // Appends (no identifier check) and announces excerptUpsert.
    void addExcerpt(const Excerpt& excerpt);
    // Removes every excerpt with the identifier; always announces excerptDelete.
    void removeExcerpt(const QUuid& excerptID);
    // Replaces the first excerpt with the identifier in place; nothing when none has it.
    void updateExcerpt(const Excerpt& excerpt);
    // Requests an animated scroll to the main cluster of content.
    void snapToMainContentArea();
    // Zooms about the centre of the visible content between the window's
    // side panels and below its top bar.
    void zoomToScale(double scale, const CanvasWindowLayout& layout);

    // -- Node file references (CanvasStateFileReferences.cpp). Live model only.
    // The node's ref resolved against vaultRoot (no canvas storage root).
    std::optional<QUrl> nodeFileURL(const NoteNode& node) const;
    // Rewrites the nodes whose ref resolves to oldURL; answers how many.
    int updateNodeReferences(const QUrl& oldURL, const QUrl& newURL);
    // Marks the nodes of the deleted file broken and re-derives its excerpts.
    void markNodesReferencingDeletedFile(const QUrl& deletedURL);

    // -- Link selection and inline label editing (CanvasStateLinks.cpp).
    void selectLink(const std::optional<QUuid>& linkID);
    void beginLinkLabelEdit(const QUuid& linkID, Point screenPoint);
    void updateEditedLinkLabel(const QString& text, const QUuid& linkID);
    void resignLinkLabelEditorFocus(bool focused);
    void commitLinkLabelEdit();

    // -- File nodes (CanvasStateFileNodes.cpp). Coroutines on the GUI thread;
    // the state may change at every suspension and is read again after it.
    // The node added for the file, or absent when the open canvas changed
    // while it was made (also the node as made when refused as a duplicate).
    QCoro::Task<std::optional<NoteNode>> addFileNode(struct FileNodeRequest request);
    // Renames the node's file in its folder (sanitised name, old extension)
    // through the Vault manager, then updates the node and republishes a
    // ".md" note's text. Failures are printed and answered with the reason.
    QCoro::Task<std::expected<void, QString>> renameNodeFile(QUuid nodeID, QString newName);
    // Makes the nodes of addFileNode; NodeFactory::shared() when unset. Not owned.
    class NodeFactory* fileNodeFactory = nullptr;

    // -- Diagram primitive edits and groups (CanvasStateDiagramPrimitives.cpp).
    // Raw operations (no emission, no undo) serve remote application and undo.
    // Replaces the first primitive with the identifier in place, else appends.
    void insertDiagramPrimitive(const DiagramPrimitive& primitive);
    // Replaces in place with modifiedAt set to now; nothing when absent.
    void replaceDiagramPrimitive(const DiagramPrimitive& primitive);
    // Removes every primitive with the identifier and clears its selection and inspector.
    void removeDiagramPrimitive(const QUuid& id);
    void addDiagramPrimitive(const DiagramPrimitive& primitive, const QString& actionName);
    void updateDiagramPrimitive(const DiagramPrimitive& primitive);
    void deleteDiagramPrimitive(const QUuid& id);
    // Emits and registers undo for an edit already stored; nothing when unchanged.
    void commitDiagramPrimitiveEdit(const DiagramPrimitive& previous, const QString& actionName);
    void createGroup(const QString& title, const Rect& rect);
    void createGroupAroundSelection(const QString& title);
    void createGroupFromMarquee(const QString& title, const Rect& marquee);

    // -- Canvas drops (CanvasStateDrops.cpp).
    // Turns a drop on the canvas location into nodes or an excerpt; ends the
    // drop ghost exactly once. Each node made is counted in `analytics`.
    QCoro::Task<void> handleCanvasDrop(std::optional<struct CanvasDropPayload> payload,
                                       std::optional<QUrl> canvasLocation, Point dropPoint,
                                       PostHogAnalyticsService& analytics);
    // Places a note text selection as an excerpt at the world point; the
    // excerpt flow installs it through onShowExcerpt (absent: nothing made).
    QCoro::Task<std::optional<Excerpt>> showExcerpt(NoteExcerptSelection selection, Point worldPoint);
    std::function<QCoro::Task<std::optional<Excerpt>>(NoteExcerptSelection, Point)> onShowExcerpt;
    // Validates dropped entries; one over excerptVault when unset. Not owned.
    class FileDropHandler* fileDropHandler = nullptr;
    // =====================================================================

    // =====================================================================
    // Typed text of marks and excerpts, mark upkeep after ink changes,
    // region bounds, link messages (CanvasStateWritingEdits.cpp)
public:
    // Starts editing a text mark: commits another edit, remembers the
    // original, opens its draft, sets editingMarkID and selects it. Nothing
    // for a missing mark or an ink mark.
    void beginMarkEdit(const QUuid& markID);
    // Ends the mark edit in progress, if any: the draft's text goes into the
    // mark; a mark left blank is removed (its creation step dropped when it
    // is the latest), a changed one registers "Edit Text" ("Create Text"
    // when it started empty). Then onMarkTextEditFinished.
    void commitMarkEdit();
    // Starts editing an excerpt's text: commits a mark or another excerpt
    // edit, selects the excerpt, sets editingExcerptID and opens its draft.
    void beginExcerptEdit(const QUuid& excerptID);
    // Ends the excerpt edit in progress, if any; "Edit Excerpt" when the
    // text changed.
    void commitExcerptEdit();
    // An empty typed-text mark at the world point, added under "Create Text"
    // (tagged with its id) and selected.
    Mark createTextMark(Point worldLocation);
    // For a dangling link from a note node: commits a mark edit, makes an
    // empty text mark at the link's open end, selects it and points the link
    // at it, as one step "Create Text". Nothing in every other case.
    std::optional<Mark> createTextMarkAtLink(const QUuid& linkID);
    // Drops membership entries of strokes that no longer exist and removes
    // ink marks left without strokes, emitting their operations.
    void pruneMarkMembership();

    // =====================================================================
    // Finishing typed writing and deleting marks for the canvas coordinator
    // (CanvasStateWritingFinish.cpp)
public:
    // Commits the mark and excerpt text edits in progress, runs the owner's
    // further writing writes and waits for every note write; fails with the
    // first failed write's description, or when the state went meanwhile.
    [[nodiscard]] QCoro::Task<std::expected<void, QString>> finishPendingWriting();
    // Whether the draft was made on the open canvas: the same canvas path.
    bool draftBelongsToCurrentCanvas(const WritingDraft& draft) const;
    // Deletes the mark with the links that end at it; with deleteInk its
    // strokes too (else they stay as loose ink). With registerUndo one step
    // "Delete Ink" (with the ink) or "Delete Mark" puts everything back.
    void deleteMark(const QUuid& markID, bool deleteInk, bool registerUndo);

signals:
    // Text edited inside a note's annotation block: "anchorID" (QUuid),
    // "text" (QString) and optionally "nodeID" (QUuid).
    void annotationTextEdited(const QVariantMap& userInfo);
    // =====================================================================
};

} // namespace vorn
