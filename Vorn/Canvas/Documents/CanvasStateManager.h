#pragma once

// Loads, saves and switches the canvas documents of the window's canvas
// state.
//
// It drives the whole live model (installs loaded snapshots into it, resets
// it, binds auto-save and the CRDT flush to its signals and queue), so it
// lives beside the canvas state and not among the Vault services, which see
// the canvas only through CanvasStateAccess.
//
//  auto-save         (CanvasStateManager.cpp) the node list saves at once when
//                    the canvas gets its first nodes, otherwise after the save
//                    debounce (2 s); links, diagram primitives, excerpts, marks
//                    and ink each save 2 s after their last change; pan and
//                    zoom store only the viewport, 0.5 s after the last change.
//                    Every debounce is a single-shot QTimer restarted by new input.
//  CRDT binding      (CanvasStateManagerCRDT.cpp) the canvas state's recorded
//                    operations are committed by the coordinator after a quiet
//                    period, strictly one flush after another.
//  opening           (CanvasStateManagerOpening.cpp) switching, the initial
//                    canvas, tab strip binding.
//  loaded snapshot   (CanvasStateManagerSnapshot.cpp).
//  leaving, closing  (CanvasStateManagerClosing.cpp).
//  creation          (CanvasStateManagerCreation.cpp, ...PreparedContent.cpp).
//  viewports         (CanvasStateManagerViewport.cpp) CanvasViewportSnapshot.h.
//  reset             (CanvasStateManagerReset.cpp).
//
// Log lines begin with a level mark and "CanvasStateManager: " (📝 set-up and
// creation, ✅ completed saves and loads, ⚠️ a skipped save, ❌ failures).
//
// Ownership: holds the Vault manager and the coordinator it is given (they
// outlive it) and never a canvas state outside a running operation: the
// subscriptions and timers hold it through QPointer and do nothing once it
// is gone. GUI thread only; coroutines resume there and check state again
// after each suspension point.

#include "Vorn/Platform/CancellationToken.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasDocumentError.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasSeedNode.h"
#include "Vorn/Vault/Services/CanvasDocuments/CanvasViewportSnapshot.h"
#include "Vorn/Vault/Services/CanvasDocuments/LoadedCanvasSnapshot.h"
#include "VornCore/Document/NoteNode.h"
#include "VornCore/Vault/VaultError.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasNoteCloudSyncService;
class CanvasSnapshotTransition;
class CanvasState;
class CRDTCoordinator;
class NodeFactory;
class TaskCompletion;
class TextRecognizer;
class AIRecognitionClient;
class VaultManager;
class ToastManager;
class ViewportState;

class CanvasStateManager : public QObject {
    Q_OBJECT

public:
    // Warnings about canvases that cannot be saved or closed go to `toasts`.
    CanvasStateManager(VaultManager& vaultManager, CRDTCoordinator& crdtCoordinator, ToastManager& toasts,
                       double crdtFlushDebounceInterval, QObject* parent = nullptr);
    ~CanvasStateManager() override;

    // Over VaultManager::shared() and CRDTCoordinator::shared(), with toasts of
    // its own that nothing shows, flush debounce 2 s.
    static CanvasStateManager& shared();

    // ---- Published ----
    const QString& currentCanvasName() const { return currentCanvasName_; }
    void setCurrentCanvasName(QString name);
    bool isSaving() const { return isSaving_; }
    const std::optional<QDateTime>& lastSaveTime() const { return lastSaveTime_; }
    int saveCount() const { return saveCount_; }
    // Raises saveCount for a change made outside the auto-save (a rename or
    // deletion in the Vault browser), so views bound to it reload.
    void incrementSaveCount() { setSaveCount(saveCount_ + 1); }

    VaultManager& vaultManager() const { return vaultManager_; }
    CRDTCoordinator& crdtCoordinator() const { return crdtCoordinator_; }
    // The window's canvas-switch transition (none: switches show no
    // picture) and the fetch of an opened canvas's missing notes (none:
    // nothing is fetched). Neither is owned; each outlives its use here.
    void setSnapshotTransition(CanvasSnapshotTransition* transition) { snapshotTransition_ = transition; }
    CanvasSnapshotTransition* snapshotTransition() const { return snapshotTransition_; }
    void setNoteCloudSync(CanvasNoteCloudSyncService* service) { noteCloudSync_ = service; }
    CanvasNoteCloudSyncService* noteCloudSync() const { return noteCloudSync_; }
    // The handwriting recognizer of the canvas states made here; set by the
    // owner before any canvas is created or opened. Not owned.
    void setTextRecognizer(TextRecognizer* recognizer) { textRecognizer_ = recognizer; }
    // The AI step after their readings; set by the owner likewise. Not owned.
    void setAIRecognitionClient(AIRecognitionClient* client) { aiRecognition_ = client; }
    // Where the warnings about the canvas documents are told.
    ToastManager& toasts() const { return toasts_; }
    TextRecognizer& textRecognizer() const;
    AIRecognitionClient& aiRecognition() const;

    // Debounces in seconds (2.0, 0.5 and the initialiser's); tests shorten them.
    double saveDebounceInterval() const { return saveDebounceInterval_; }
    void setSaveDebounceInterval(double seconds) { saveDebounceInterval_ = seconds; }
    double viewportDebounceInterval() const { return viewportDebounceInterval_; }
    void setViewportDebounceInterval(double seconds) { viewportDebounceInterval_ = seconds; }
    double crdtFlushDebounceInterval() const { return crdtFlushDebounceInterval_; }
    void setCRDTFlushDebounceInterval(double seconds) { crdtFlushDebounceInterval_ = seconds; }

    // The user defaults of viewports and the last opened canvas
    // (AppSupportRoot::defaults() unless set; not owned).
    QSettings& defaults() const;
    void setDefaults(QSettings* defaults) { defaults_ = defaults; }

    // The node factory of creation and prepared content: by default one over
    // this manager's Vault manager and coordinator. Tests swap it.
    using NodeFactoryMaker = std::function<std::unique_ptr<NodeFactory>()>;
    void setNodeFactoryMaker(NodeFactoryMaker maker) { nodeFactoryMaker_ = std::move(maker); }
    std::unique_ptr<NodeFactory> makeNodeFactory() const;

    // ---- Auto-save ----
    // Replaces every earlier auto-save subscription by subscriptions to this state.
    void setupAutoSave(CanvasState& canvasState);
    // Writes the whole canvas document; failures are logged.
    QCoro::Task<> autoSave(QPointer<CanvasState> canvasState);
    void saveCurrentViewport(CanvasState& canvasState);
    // Whether the debounced save of the node list is pending.
    bool hasPendingSave() const { return saveTask_.isActive(); }
    // Whether any auto-save or viewport debounce is still waiting.
    bool hasPendingSaves() const {
        return saveTask_.isActive() || linksTimer_.isActive() || primitivesTimer_.isActive() ||
               excerptsTimer_.isActive() || marksTimer_.isActive() || inkTimer_.isActive() ||
               viewportTimer_.isActive();
    }
    // Returns once no auto-save run is in progress.
    QCoro::Task<> waitForAutoSaves();

    // ---- CRDT binding and flush ----
    void bindCRDTOperations(CanvasState& canvasState);
    QCoro::Task<> flushCRDT(CanvasState& canvasState);
    const std::optional<QUrl>& crdtFlushEmitPath() const { return crdtFlushEmitPath_; }
    bool hasPendingCRDTFlush() const { return crdtFlushDebounceTask_.isActive(); }
    CanvasState* crdtBoundCanvasState() const;
    // Returns once the last started flush (and so every earlier one) is done.
    QCoro::Task<> waitForCRDTFlushes();

    // ---- Opening ----
    // Cancellation when the tutorial keeps the user on its canvas; errors of
    // leaving the current canvas and of reading the new one.
    QCoro::Task<std::expected<void, CanvasDocumentError>> switchCanvas(QUrl to, CanvasState& canvasState,
                                                                       bool withTransition);
    QCoro::Task<std::expected<void, CanvasDocumentError>> openInitialCanvas(CanvasState& canvasState,
                                                                            bool withTransition);
    void prepareCanvasTabs(CanvasState& canvasState);
    void showCanvasInTabs(const QUrl& url, CanvasState& canvasState);

    // ---- Loaded snapshot ----
    virtual QCoro::Task<std::expected<LoadedCanvasSnapshot, CanvasDocumentError>>
    makeLoadedCanvasSnapshot(QUrl from);

    // ---- Leaving and closing ----
    // Finishes the writing in progress, saves the open canvas now and
    // commits it; then waits for the note file writes, and fails with the
    // first failed one (after one more try of each), so that a canvas whose
    // note text is not on disk is not left.
    QCoro::Task<std::expected<void, CanvasDocumentError>> flushCurrentCanvas(CanvasState& canvasState);
    QCoro::Task<bool> closeCanvas(CanvasState& canvasState);

    // ---- Creation ----
    QCoro::Task<std::expected<QUrl, CanvasDocumentError>> createCanvas(QString name,
                                                                       std::optional<QUrl> folder,
                                                                       QPointer<CanvasState> canvasState,
                                                                       std::vector<CanvasSeedNode> seedNodes);
    [[nodiscard]] std::expected<QUrl, VaultError> canvasFileURL(const QString& forName,
                                                                const std::optional<QUrl>& folder) const;
    bool canvasFileExists(const QString& named, const std::optional<QUrl>& folder) const;
    // Answers whether the node was added to the canvas (every failure is
    // printed, none thrown).
    QCoro::Task<bool> createNodeWithBackingFile(QString content, QString title, CanvasState& canvasState,
                                                Rect frame);
    // Places the seed as a new note (its own Markdown file) carrying `id` on
    // the canvas the state shows, and answers the node as added. Cancellation
    // when the state shows no canvas, when `cancellation` is cancelled (checked
    // before the note is written and again after), or when the canvas or the
    // Vault changed meanwhile; a note already written is then withdrawn. A
    // failed publication keeps the node and only says so.
    QCoro::Task<std::expected<NoteNode, CanvasDocumentError>>
    createPreparedNode(CanvasSeedNode seed, QUuid id, CanvasState& canvasState,
                       CancellationToken cancellation = {});

    // ---- Viewports and the last opened canvas ----
    void saveViewport(const ViewportState& viewport, const std::optional<QUrl>& canvasURL);
    std::optional<CanvasViewportSnapshot> loadViewport(const QUrl& canvasURL) const;
    void recordLastOpenedCanvas(const std::optional<QUrl>& canvasURL);
    std::optional<QUrl> lastOpenedCanvasURL(const std::vector<QUrl>& among) const;

    // ---- Reset ----
    void resetCanvasState(CanvasState& canvasState, const std::optional<QUrl>& to);

signals:
    void objectWillChange();
    void currentCanvasNameChanged(const QString& name);
    void isSavingChanged(bool isSaving);
    void lastSaveTimeChanged(const std::optional<QDateTime>& time);
    void saveCountChanged(int count);

private:
    void setIsSaving(bool value);
    void setLastSaveTime(std::optional<QDateTime> value);
    void setSaveCount(int value);
    void startAutoSave(QPointer<CanvasState> canvasState);
    // Whether the canvas lies inside the sidecar's canvas storage (true
    // without a sidecar or path: the check does not apply).
    bool isInsideCanvasStorage(const std::optional<QUrl>& canvasPath) const;
    void reportUnsavableCanvas(const QUrl& canvasPath);
    // A canvas opened read-only: its opening needed a rewrite that could not
    // be written. Saves skip it until it opens writable again.
    bool isReadOnlyCanvas(const std::optional<QUrl>& canvasPath) const;
    void markReadOnlyCanvas(const QUrl& canvasPath, const std::optional<QString>& reason);
    void onCRDTOperationRecorded(QPointer<CanvasState> canvasState);
    QCoro::Task<> runFlush(std::shared_ptr<TaskCompletion> previous, QPointer<CanvasState> canvasState,
                           QUrl url, std::shared_ptr<TaskCompletion> completion);
    std::optional<QUrl> canvasStorageRoot() const;
    QString vaultRelativePath(const QUrl& canvasURL) const;
    void handOver(const LoadedCanvasSnapshot& snapshot, CanvasState& canvasState, bool withTransition);
    void restoreWritingEdits(CanvasState& canvasState, const std::optional<QUrl>& vaultRoot,
                             const std::optional<QUrl>& canvasPath, const std::optional<QUuid>& markID,
                             const std::optional<QUuid>& excerptID);

    VaultManager& vaultManager_;
    CRDTCoordinator& crdtCoordinator_;
    CanvasSnapshotTransition* snapshotTransition_ = nullptr;
    CanvasNoteCloudSyncService* noteCloudSync_ = nullptr;
    TextRecognizer* textRecognizer_ = nullptr;
    AIRecognitionClient* aiRecognition_ = nullptr;
    ToastManager& toasts_;
    QSettings* defaults_ = nullptr;
    NodeFactoryMaker nodeFactoryMaker_;

    QString currentCanvasName_ = QStringLiteral("My Canvas");
    bool isSaving_ = false;
    std::optional<QDateTime> lastSaveTime_;
    int saveCount_ = 0;

    // Auto-save subscriptions of the watched canvas state.
    QPointer<CanvasState> autoSaveState_;
    std::vector<QMetaObject::Connection> cancellables_;
    qsizetype observedNodeCount_ = 0;
    QTimer saveTask_; // the node list's pending debounced save
    QTimer linksTimer_;
    QTimer primitivesTimer_;
    QTimer excerptsTimer_;
    QTimer marksTimer_;
    QTimer inkTimer_;
    QTimer viewportTimer_;
    int runningAutoSaves_ = 0;
    QSet<QString> reportedUnsavableCanvases_;
    QSet<QString> readOnlyCanvases_; // standardised paths

    // CRDT binding.
    QPointer<CanvasState> crdtBoundCanvasState_;
    QTimer crdtFlushDebounceTask_;
    std::shared_ptr<TaskCompletion> crdtFlushTask_;
    std::optional<QUrl> crdtFlushEmitPath_;

    double saveDebounceInterval_ = 2.0;
    double viewportDebounceInterval_ = 0.5;
    double crdtFlushDebounceInterval_;
};

} // namespace vorn
