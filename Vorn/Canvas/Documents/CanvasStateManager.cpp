#include "Vorn/Canvas/Documents/CanvasStateManager.h"

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Platform/AppSupportRoot.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/Vault/Services/CanvasDocuments/NodeFactory.h"
#include "Vorn/Vault/Services/Manager/TaskCompletion.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"
#include "Vorn/sync/CRDTCoordinator.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Vault/PathUtils.h"

#include <chrono>
#include <qcoro/qcorosignal.h>

namespace vorn {

namespace {

std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

} // namespace

CanvasStateManager::CanvasStateManager(VaultManager& vaultManager, CRDTCoordinator& crdtCoordinator,
                                       ToastManager& toasts, double crdtFlushDebounceInterval,
                                       QObject* parent)
    : QObject(parent), vaultManager_(vaultManager), crdtCoordinator_(crdtCoordinator), toasts_(toasts),
      crdtFlushDebounceInterval_(crdtFlushDebounceInterval) {
    for (QTimer* timer : {&saveTask_, &linksTimer_, &primitivesTimer_, &excerptsTimer_, &marksTimer_,
                          &inkTimer_, &viewportTimer_, &crdtFlushDebounceTask_})
        timer->setSingleShot(true);
}

CanvasStateManager::~CanvasStateManager() {
    for (const auto& connection : cancellables_)
        disconnect(connection);
    if (crdtBoundCanvasState_)
        crdtBoundCanvasState_->operations().onCRDTOperation = nullptr;
}

CanvasStateManager& CanvasStateManager::shared() {
    // The application makes its own manager over its toasts; this one serves
    // code handed no manager and shows its toasts to nobody.
    static ToastManager* toasts = new ToastManager;
    static CanvasStateManager* manager =
        new CanvasStateManager(VaultManager::shared(), CRDTCoordinator::shared(), *toasts, 2.0);
    return *manager;
}

TextRecognizer& CanvasStateManager::textRecognizer() const {
    Q_ASSERT(textRecognizer_ != nullptr);
    return *textRecognizer_;
}

AIRecognitionClient& CanvasStateManager::aiRecognition() const {
    Q_ASSERT(aiRecognition_ != nullptr);
    return *aiRecognition_;
}

QSettings& CanvasStateManager::defaults() const {
    return defaults_ ? *defaults_ : AppSupportRoot::defaults();
}

std::unique_ptr<NodeFactory> CanvasStateManager::makeNodeFactory() const {
    if (nodeFactoryMaker_)
        return nodeFactoryMaker_();
    return std::make_unique<NodeFactory>(vaultManager_, crdtCoordinator_);
}

void CanvasStateManager::setCurrentCanvasName(QString name) {
    emit objectWillChange();
    currentCanvasName_ = std::move(name);
    emit currentCanvasNameChanged(currentCanvasName_);
}

void CanvasStateManager::setIsSaving(bool value) {
    emit objectWillChange();
    isSaving_ = value;
    emit isSavingChanged(value);
}

void CanvasStateManager::setLastSaveTime(std::optional<QDateTime> value) {
    emit objectWillChange();
    lastSaveTime_ = std::move(value);
    emit lastSaveTimeChanged(lastSaveTime_);
}

void CanvasStateManager::setSaveCount(int value) {
    emit objectWillChange();
    saveCount_ = value;
    emit saveCountChanged(value);
}

// ---- Auto-save -------------------------------------------------------------

void CanvasStateManager::setupAutoSave(CanvasState& canvasState) {
    for (const auto& connection : cancellables_)
        disconnect(connection);
    cancellables_.clear();
    for (QTimer* timer :
         {&linksTimer_, &primitivesTimer_, &excerptsTimer_, &marksTimer_, &inkTimer_, &viewportTimer_})
        disconnect(timer, &QTimer::timeout, this, nullptr);
    // The pending node save is not cancelled: it saves the state it was started for.
    autoSaveState_ = &canvasState;
    observedNodeCount_ = static_cast<qsizetype>(canvasState.content().nodes().size());
    QPointer<CanvasState> state(&canvasState);

    cancellables_.push_back(
        connect(&canvasState.content(), &CanvasContent::nodesChanged, this, [this, state] {
            if (!state)
                return;
            const auto count = static_cast<qsizetype>(state->content().nodes().size());
            if (observedNodeCount_ == 0 && count > 0) {
                // The canvas got its first nodes: save at once (on the next turn
                // of the event loop, not inside the setter).
                QTimer::singleShot(0, this, [this, state] { startAutoSave(state); });
            } else {
                saveTask_.stop();
                disconnect(&saveTask_, &QTimer::timeout, this, nullptr);
                connect(&saveTask_, &QTimer::timeout, this, [this, state] { startAutoSave(state); });
                saveTask_.start(milliseconds(saveDebounceInterval_));
            }
            observedNodeCount_ = count;
        }));

    const auto debounced = [this, state](QTimer& timer, auto signal, bool onlyWhileOpen) {
        connect(&timer, &QTimer::timeout, this, [this, state, onlyWhileOpen] {
            if (!state)
                return;
            if (onlyWhileOpen && (state->isInstallingLoadedCanvas() || state->isCanvasClosed()))
                return;
            startAutoSave(state);
        });
        cancellables_.push_back(connect(&state->content(), signal, this, [this, &timer] {
            timer.start(milliseconds(saveDebounceInterval_));
        }));
    };
    debounced(linksTimer_, &CanvasContent::linksChanged, false);
    debounced(primitivesTimer_, &CanvasContent::diagramPrimitivesChanged, false);
    debounced(excerptsTimer_, &CanvasContent::annotationAnchorsChanged, false);
    debounced(marksTimer_, &CanvasContent::marksChanged, false);
    cancellables_.push_back(connect(&canvasState.content(), &CanvasContent::markMembershipChanged, this,
                                    [this] { marksTimer_.start(milliseconds(saveDebounceInterval_)); }));
    cancellables_.push_back(connect(&canvasState.content(), &CanvasContent::markInterpretationsChanged, this,
                                    [this] { marksTimer_.start(milliseconds(saveDebounceInterval_)); }));

    connect(&inkTimer_, &QTimer::timeout, this, [this, state] {
        if (!state || state->isInstallingLoadedCanvas() || state->isCanvasClosed())
            return;
        startAutoSave(state);
    });
    cancellables_.push_back(connect(&canvasState.metalRuntime(), &CanvasMetalRuntime::inkDidChange, this,
                                    [this] { inkTimer_.start(milliseconds(saveDebounceInterval_)); }));

    // Pan and zoom store the viewport only; the document is not written.
    connect(&viewportTimer_, &QTimer::timeout, this, [this, state] {
        if (!state || state->isInstallingLoadedCanvas() || state->isCanvasClosed())
            return;
        saveViewport(state->viewport(), state->currentCanvasPath());
    });
    const auto viewportChanged = [this] { viewportTimer_.start(milliseconds(viewportDebounceInterval_)); };
    cancellables_.push_back(
        connect(&canvasState.viewport(), &ViewportState::panOffsetChanged, this, viewportChanged));
    cancellables_.push_back(
        connect(&canvasState.viewport(), &ViewportState::zoomScaleChanged, this, viewportChanged));

    Log::print("📝 CanvasStateManager: Auto-save setup for canvas state (nodes, links, diagram primitives, "
               "annotation "
               "anchors, ink)");
}

void CanvasStateManager::startAutoSave(QPointer<CanvasState> canvasState) {
    if (!canvasState)
        return;
    auto task = autoSave(canvasState);
    (void)task;
}

QCoro::Task<> CanvasStateManager::waitForAutoSaves() {
    while (runningAutoSaves_ > 0)
        co_await qCoro(this, &CanvasStateManager::isSavingChanged);
}

bool CanvasStateManager::isInsideCanvasStorage(const std::optional<QUrl>& canvasPath) const {
    const auto storage = canvasStorageRoot();
    if (!canvasPath || !storage)
        return true;
    return PathUtils::standardizedPath(*canvasPath).startsWith(PathUtils::standardizedPath(*storage) + "/");
}

std::optional<QUrl> CanvasStateManager::canvasStorageRoot() const {
    return vaultManager_.canvasStorageDirectory();
}

void CanvasStateManager::reportUnsavableCanvas(const QUrl& canvasPath) {
    // Edits of a canvas outside the canvas storage are never written: say so
    // instead of dropping them silently (a toast once per canvas).
    Log::print("⚠️ CanvasStateManager: Canvas is outside the canvas storage, changes are not saved: " +
               canvasPath.toLocalFile());
    const QString key = PathUtils::standardizedPath(canvasPath);
    if (reportedUnsavableCanvases_.contains(key))
        return;
    reportedUnsavableCanvases_.insert(key);
    toasts_.show(ToastData{QUuid::createUuid(),
                           "Changes to this canvas can't be saved: it lies outside the Vault's canvas "
                           "storage.",
                           ToastStyle::warning,
                           3.0,
                           std::nullopt,
                           {}});
}

bool CanvasStateManager::isReadOnlyCanvas(const std::optional<QUrl>& canvasPath) const {
    return canvasPath && readOnlyCanvases_.contains(PathUtils::standardizedPath(*canvasPath));
}

void CanvasStateManager::markReadOnlyCanvas(const QUrl& canvasPath, const std::optional<QString>& reason) {
    const QString key = PathUtils::standardizedPath(canvasPath);
    if (!reason) {
        readOnlyCanvases_.remove(key);
        return;
    }
    readOnlyCanvases_.insert(key);
    Log::print("⚠️ CanvasStateManager: Canvas opened read-only, changes are not saved: " +
               canvasPath.toLocalFile() + " - " + *reason);
    toasts_.show(ToastData{QUuid::createUuid(),
                           "This canvas opened read-only: its file could not be updated (" + *reason +
                               "). Changes to it are not saved.",
                           ToastStyle::warning,
                           5.0,
                           std::nullopt,
                           {}});
}

QCoro::Task<> CanvasStateManager::autoSave(QPointer<CanvasState> canvasState) {
    if (!canvasState)
        co_return;
    CanvasState& state = *canvasState;
    if (state.isInstallingLoadedCanvas() || state.isCanvasClosed())
        co_return;
    if (!isInsideCanvasStorage(state.currentCanvasPath())) {
        reportUnsavableCanvas(*state.currentCanvasPath());
        co_return;
    }
    if (isReadOnlyCanvas(state.currentCanvasPath())) {
        Log::print("⚠️ CanvasStateManager: Canvas is read-only, skipping save");
        co_return;
    }
    state.vaultRoot = vaultManager_.vaultPath();
    std::optional<QUrl> target = state.currentCanvasPath();
    if (!target)
        target = vaultManager_.canvasFileURL(currentCanvasName_);
    if (!target) {
        Log::print("⚠️ CanvasStateManager: No canvas path available, skipping save");
        co_return;
    }
    if (!state.currentCanvasPath())
        state.setCurrentCanvasPath(*target);
    saveCurrentViewport(state);

    std::vector<NoteNode> normalized = state.content().nodes();
    for (NoteNode& node : normalized)
        node.normalizePortalInvariants();
    if (normalized != state.content().nodes())
        state.content().setNodes(normalized);

    ++runningAutoSaves_;
    setIsSaving(true);
    // Nobody awaits an auto-save: the manager may be gone when the worker is done.
    QPointer<CanvasStateManager> self(this);
    auto saving = vaultManager_.saveCanvas(
        {std::move(normalized), state.content().links(), state.content().diagramPrimitives(),
         state.content().annotationAnchorList(), state.content().canvasMarks(),
         state.metalRuntime().inkStore().inkStrokes(), std::nullopt, *target});
    const auto saved = co_await saving;
    if (!self)
        co_return;
    --runningAutoSaves_;
    if (!canvasState) {
        setIsSaving(false);
        co_return;
    }
    if (saved) {
        setLastSaveTime(QDateTime::currentDateTime());
        setSaveCount(saveCount_ + 1);
        Log::print("✅ CanvasStateManager: Auto-saved canvas (" +
                   QString::number(state.content().nodes().size()) + " nodes, " +
                   QString::number(state.content().links().size()) + " links, " +
                   QString::number(state.metalRuntime().inkStore().strokes().size()) + " Marks)");
        recordLastOpenedCanvas(*target);
        // The viewport is the target's only while the state still shows it:
        // the save ran on a worker meanwhile.
        if (state.currentCanvasPath() == target)
            saveViewport(state.viewport(), *target);
        setIsSaving(false);
    } else {
        Log::print("❌ CanvasStateManager: Auto-save failed - " + saved.error().errorDescription());
        setIsSaving(false);
    }
}

void CanvasStateManager::saveCurrentViewport(CanvasState& canvasState) {
    std::optional<QUrl> url = canvasState.currentCanvasPath();
    if (!url)
        url = vaultManager_.canvasFileURL(currentCanvasName_);
    saveViewport(canvasState.viewport(), url);
}

} // namespace vorn
