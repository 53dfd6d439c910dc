// Installing a loaded canvas into the live model, and the small hand-shakes
// with the views around it (viewport restore, appear animations, waiting for
// a running load).

#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasEditSession.h"
#include "Vorn/Canvas/State/CanvasOperationQueue.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasSelection.h"
#include "Vorn/Canvas/State/CanvasState.h"

#include "VornCore/Base/Log.h"
#include "VornCore/Vault/PathUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorosignal.h>

namespace vorn {

namespace {

QString lastPathComponent(const QUrl& url) {
    return QFileInfo(url.path()).fileName();
}

// The path of the standardized file URL: "." and ".." resolved, no trailing slash.
} // namespace

void CanvasState::installLoadedCanvasSnapshot(const LoadedCanvasSnapshot& snapshot, bool applyViewport) {
    const auto pendingCount = QString::number(operations_->pendingCRDTOperations().size());
    Log::print(QStringLiteral("📦 installLoadedCanvasSnapshot: pendingCRDT=%1 → %2")
                   .arg(pendingCount, lastPathComponent(snapshot.path))
                   .toStdString());
    // Operations of another canvas stay queued for the flush; only report
    // that a switch did not flush them first.
    if (!operations_->pendingCRDTOperations().empty() && currentCanvasPath_ &&
        PathUtils::standardizedPath(*currentCanvasPath_) != PathUtils::standardizedPath(snapshot.path)) {
        Log::print(
            QStringLiteral(
                "⚠️ CanvasState: installing canvas %1 over %2 un-flushed CRDT op(s) from %3 — a "
                "switch funnel skipped flushPendingCRDTBeforeSwitch")
                .arg(lastPathComponent(snapshot.path), pendingCount, lastPathComponent(*currentCanvasPath_))
                .toStdString());
    }

    if (!writingEditsBelong(snapshot))
        endWritingEditsForCanvasSwitch();

    vornUndoManager_->clear();

    QSet<QUuid> nodeIDs;
    for (const NoteNode& node : snapshot.nodes)
        nodeIDs.insert(node.id);
    content_->setNodeIDsWithSuppressedAppearAnimation(std::move(nodeIDs));
    QSet<QUuid> primitiveIDs;
    for (const DiagramPrimitive& primitive : snapshot.diagramPrimitives)
        primitiveIDs.insert(primitive.id);
    content_->setDiagramPrimitiveIDsWithSuppressedAppearAnimation(std::move(primitiveIDs));

    content_->setNodes(snapshot.nodes);
    content_->setLinks(snapshot.links);
    content_->setDiagramPrimitives(snapshot.diagramPrimitives);
    content_->setAnnotationAnchors(snapshot.annotationAnchors);
    replaceMarks(snapshot.marks.marks, snapshot.marks.membership, snapshot.marks.interpretations);

    selection_->setSelectedDiagramPrimitiveID(std::nullopt);
    requests_->setIsDiagramPrimitiveContextMenuOpen(false);
    // The selected writing item becomes the one still being edited, if any.
    selectMark(editSession_->editingMarkID());
    if (editSession_->editingExcerptID())
        selection_->setSelectedExcerptID(editSession_->editingExcerptID());

    metalRuntime_->setInkSync(snapshot.inkSync);
    metalRuntime_->reloadInk(false);

    setCurrentCanvasPath(snapshot.path);
    rebuildNodeMapFromNodes();
    refreshAllExcerpts();
    if (applyViewport)
        applyLoadedViewport(snapshot);
    setPendingLoadedCanvasSnapshot(std::nullopt);
}

std::optional<LoadedCanvasSnapshot> CanvasState::installPendingLoadedCanvasSnapshot() {
    if (!pendingLoadedCanvasSnapshot_)
        return std::nullopt;
    LoadedCanvasSnapshot snapshot = *pendingLoadedCanvasSnapshot_;
    installLoadedCanvasSnapshot(snapshot, true);
    return snapshot;
}

bool CanvasState::isPendingLoadedCanvasSnapshot(const LoadedCanvasSnapshot& snapshot) const {
    return pendingLoadedCanvasSnapshot_ && pendingLoadedCanvasSnapshot_->id == snapshot.id;
}

void CanvasState::applyLoadedViewport(const LoadedCanvasSnapshot& snapshot) {
    if (!snapshot.viewport) {
        if (!snapshot.fallbackScrollTarget)
            return;
        requests_->setPendingScrollTargetAnimated(false);
        requests_->setPendingScrollTarget(snapshot.fallbackScrollTarget);
        return;
    }
    requests_->setPendingScrollTarget(std::nullopt);
    requests_->setPendingScrollTargetAnimated(true);
    requests_->setPendingViewportRestore(snapshot.viewport);
}

std::optional<CanvasState::ViewportRestore> CanvasState::takePendingViewportRestore() {
    if (!requests_->pendingViewportRestore())
        return std::nullopt;
    const CanvasViewportSnapshot restore = *requests_->pendingViewportRestore();
    requests_->setPendingViewportRestore(std::nullopt);
    const Size panOffset = restore.panOffset(viewport_->canvasViewportSize());
    if (!std::isfinite(restore.zoomScale) || !std::isfinite(panOffset.width) ||
        !std::isfinite(panOffset.height))
        return std::nullopt;
    return ViewportRestore{std::clamp(restore.zoomScale, CanvasMetalRuntime::minimumZoomScale,
                                      CanvasMetalRuntime::maximumZoomScale),
                           panOffset};
}

QCoro::Task<void> CanvasState::waitForLoadedCanvasInstall() {
    QPointer<CanvasState> self(this);
    // The first value seen is the current one; then wait for each change.
    while (self && self->isInstallingLoadedCanvas_) {
        co_await qCoro(self.data(), &CanvasState::isInstallingLoadedCanvasChanged);
    }
}

} // namespace vorn
