#include "Vorn/Window/CanvasCreationActions.h"

#include "Vorn/Canvas/CanvasCreationSession.h"
#include "Vorn/Canvas/Documents/CanvasStateManager.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Canvas/Tools/DrawingToolState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/settings/PostHogAnalyticsService.h"

#include <QPointer>

namespace vorn {

CanvasCreationActions::CanvasCreationActions(CanvasCreationSession& session, DrawingToolState& toolState,
                                             CanvasState& canvasState, WindowServices services)
    : session_(session), toolState_(toolState), canvasState_(canvasState), services_(services) {}

void CanvasCreationActions::beginNodeCreation(const Rect& boundsWorld) {
    if (!canBegin())
        return;
    session_.begin(RectangleCreationKind::node, boundsWorld);
    hideHoverPreview();
}

void CanvasCreationActions::beginRegionCreation(const Rect& boundsWorld) {
    toolState_.setGroupCreateArmed(false);
    if (!canBegin())
        return;
    session_.begin(RectangleCreationKind::region, boundsWorld);
    hideHoverPreview();
}

void CanvasCreationActions::commitCreationFromPalette() {
    (void)commitCreation();
}

QCoro::Task<void> CanvasCreationActions::commitCreation() {
    const QPointer<CanvasCreationSession> session(&session_);
    const QPointer<CanvasState> state(&canvasState_);
    const WindowServices services = services_;
    const auto finished = co_await session->finish(CanvasCreationSession::FinishAction::clickAway, *state);
    if (finished)
        co_return;
    ToastData toast;
    toast.message = QStringLiteral("Cannot create: ") + finished.error().errorDescription();
    toast.style = ToastStyle::error;
    toast.duration = 3.0;
    services.toastManager().show(std::move(toast));
}

QCoro::Task<void> CanvasCreationActions::createNamedNode(QString name, Rect boundsWorld,
                                                         QString creationSource) {
    const WindowServices services = services_;
    const bool created = co_await services.canvasStateManager.createNodeWithBackingFile(
        QString(), name, canvasState_, boundsWorld);
    // A node that was not made is not counted as created.
    if (!created)
        co_return;
    services.analytics.capture(QStringLiteral("canvas_node_created"),
                               QVariantMap{{QStringLiteral("creation_source"), creationSource}});
}

} // namespace vorn
