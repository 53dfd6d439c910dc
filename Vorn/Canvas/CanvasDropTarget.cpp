#include "Vorn/Canvas/CanvasDropTarget.h"

#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Vault/Services/Manager/VaultManager.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <algorithm>

namespace vorn {

namespace {

QCoro::Task<void> landDrop(QPointer<CanvasDropTarget> target, QPointer<CanvasState> canvas,
                           std::vector<CanvasDropItem> items, std::vector<QUrl> roots,
                           std::optional<QUrl> canvasPath, Point world, PostHogAnalyticsService& analytics) {
    std::optional<CanvasDropPayload> payload =
        co_await CanvasDropPayload::load(std::move(items), std::move(roots));
    if (canvas)
        co_await canvas->handleCanvasDrop(std::move(payload), std::move(canvasPath), world, analytics);
    if (target)
        emit target->dropHandled();
}

} // namespace

void CanvasDropTarget::install(QWidget& view) {
    view_ = &view;
    view.setAcceptDrops(true);
    view.installEventFilter(this);
}

bool CanvasDropTarget::canHandle(const QMimeData& mime) const {
    if (!canvasState || !canvasState->hasOpenCanvas() || canvasState->isInstallingLoadedCanvas())
        return false;
    return CanvasDropPayload::hasAcceptedType(mime);
}

std::optional<Point> CanvasDropTarget::worldPoint(QPointF viewLocation) const {
    if (!canvasState)
        return std::nullopt;
    const CanvasMetalRuntime& viewport = canvasState->metalRuntime();
    const double zoom = std::max(viewport.zoomScale(), 0.0001);
    const Point pan = viewport.panOffset();
    return Point{(viewLocation.x() - pan.x) / zoom, (viewLocation.y() - pan.y) / zoom};
}

std::vector<QUrl> CanvasDropTarget::entryRoots() const {
    std::vector<QUrl> roots;
    if (!canvasState)
        return roots;
    const VaultManager& vault = *canvasState->excerptVault;
    if (const auto& root = vault.vaultPath())
        roots.push_back(*root);
    if (auto storage = vault.canvasStorageDirectory())
        roots.push_back(*storage);
    return roots;
}

bool CanvasDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_.data())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (event->type() == QEvent::DragEnter && (!drag->mimeData() || !canHandle(*drag->mimeData()))) {
            drag->ignore();
            return true;
        }
        const auto world = worldPoint(drag->position());
        if (!world || !view_) {
            drag->ignore();
            return true;
        }
        canvasState->dropGhost().update(*world);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        if (canvasState)
            canvasState->dropGhost().clearUnlessLanding();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!canvasState || !view_ || !drop->mimeData()) {
            drop->ignore();
            return true;
        }
        // A drag of this process has a source object; one from another
        // program has none.
        const bool fromOwnProcess = drop->source() != nullptr;
        performDrop(drop->position(), CanvasDropPayload::items(*drop->mimeData(), fromOwnProcess));
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The drag ends here; a landing ghost stays.
        if (canvasState)
            canvasState->dropGhost().clearUnlessLanding();
        return true;
    }
    default:
        return false;
    }
}

void CanvasDropTarget::performDrop(QPointF location, std::vector<CanvasDropItem> items) {
    const auto world = worldPoint(location);
    if (!world)
        return;
    const std::optional<QUrl> canvasPath = canvasState->currentCanvasPath();
    canvasState->dropGhost().setLandingID(QUuid::createUuid());
    // The task starts from the event loop, after the drag has ended.
    QTimer::singleShot(
        0, canvasState.data(),
        [target = QPointer<CanvasDropTarget>(this), canvas = canvasState, items = std::move(items),
         roots = entryRoots(), canvasPath, world = *world, &analytics = analytics_]() mutable {
            landDrop(target, canvas, std::move(items), std::move(roots), canvasPath, world, analytics);
        });
}

} // namespace vorn
