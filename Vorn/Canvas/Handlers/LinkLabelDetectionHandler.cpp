#include "Vorn/Canvas/Handlers/LinkLabelDetectionHandler.h"

#include "Vorn/Canvas/Handlers/InkCRDTOperations.h"
#include "Vorn/Canvas/Ink/HandwritingRecognition.h"
#include "Vorn/Canvas/State/CanvasContent.h"
#include "Vorn/Canvas/State/CanvasMarkStore.h"
#include "Vorn/Canvas/State/CanvasPresentationRequests.h"
#include "Vorn/Canvas/State/CanvasState.h"
#include "Vorn/Toasts/ToastManager.h"
#include "Vorn/onboarding/OnboardingManager.h"
#include "VornCore/Base/Log.h"
#include "VornCore/Canvas/Presentation/CanvasUndoNotificationCenter.h"
#include "VornCore/Canvas/Presentation/LinkCurveGeometry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>
#include <algorithm>

namespace vorn {

namespace {

const QString applyLabelName = QStringLiteral("Apply OCR Label");

Rect boundsOfStrokes(const std::vector<InkStroke>& strokes) {
    Rect bounds = Rect::null();
    for (const InkStroke& stroke : strokes)
        for (const auto& s : stroke.samples) {
            const Rect point(s.point.x, s.point.y, 0, 0);
            bounds = bounds.isNull() ? point : bounds.united(point);
        }
    return bounds;
}

bool hasNoExtent(const Rect& r) {
    return r.isNull() || r.width() <= 0 || r.height() <= 0;
}

QString rectText(const Rect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.minX()).arg(r.minY()).arg(r.width()).arg(r.height());
}

void postUndoStateDidChange(CanvasState& canvas) {
    emit canvas.undoNotifications().canvasUndoStateDidChange(nullptr);
}

} // namespace

QString labelToastMessage(const QString& text) {
    return QStringLiteral("Label: ") + (text.size() > 25 ? text.left(23) + QStringLiteral("…") : text);
}

LinkLabelDetectionHandler::LinkLabelDetectionHandler(CanvasState& canvasState, ToastManager& toasts,
                                                     QObject* parent)
    : QObject(parent), canvasState_(canvasState), toasts_(toasts) {
    pendingFlush_.setSingleShot(true);
    connect(&pendingFlush_, &QTimer::timeout, this, &LinkLabelDetectionHandler::flushPendingCluster);
}

void LinkLabelDetectionHandler::handleStroke(const InkStroke& stroke) {
    const Rect bounds = boundsOfStrokes({stroke});
    if (hasNoExtent(bounds))
        return;
    const Clock::time_point at = now();
    if (shouldStartNewCluster(at, bounds) && !pendingStrokes_.empty())
        flushPendingCluster();
    pendingStrokes_.push_back(stroke);
    pendingClusterBounds_ = pendingClusterBounds_.isNull() ? bounds : pendingClusterBounds_.united(bounds);
    lastStrokeTimestamp_ = at;
    pendingFlush_.start(std::chrono::milliseconds(std::llround(writingPauseDelay * 1000)));
}

bool LinkLabelDetectionHandler::shouldStartNewCluster(Clock::time_point at, const Rect& strokeBounds) const {
    if (pendingStrokes_.empty())
        return true;
    if (lastStrokeTimestamp_ &&
        std::chrono::duration<double>(at - *lastStrokeTimestamp_).count() > clusterTimeGap)
        return true;
    if (pendingClusterBounds_.isNull())
        return false;
    return !strokeBounds.intersects(
        pendingClusterBounds_.insetBy(-clusterSpatialThreshold, -clusterSpatialThreshold));
}

void LinkLabelDetectionHandler::flushPendingCluster() {
    pendingFlush_.stop();
    std::vector<InkStroke> strokes = std::exchange(pendingStrokes_, {});
    const Rect bounds = std::exchange(pendingClusterBounds_, Rect::null());
    lastStrokeTimestamp_.reset();
    if (strokes.empty() || bounds.isNull())
        return;
    // Not awaited: the next cluster is collected while this one is read.
    [](QPointer<LinkLabelDetectionHandler> handler, std::vector<InkStroke> cluster,
       Rect box) -> QCoro::Task<void> {
        if (!handler)
            co_return;
        const bool used = co_await handler->processCluster(std::move(cluster), box);
        if (handler)
            emit handler->clusterProcessed(used);
    }(this, std::move(strokes), bounds);
}

QCoro::Task<bool> LinkLabelDetectionHandler::processCluster(std::vector<InkStroke> strokes, Rect bounds) {
    if (strokes.empty() || hasNoExtent(bounds))
        co_return false;
    const QPointer<LinkLabelDetectionHandler> self(this);
    if (const auto flow = annotationFlowHandler.lock()) {
        const std::size_t count = strokes.size();
        if (co_await flow->handleEndpointWriting(strokes, bounds)) {
            Log::print(QStringLiteral("EndpointWriting: cluster (") + QString::number(count) +
                       QStringLiteral(" strokes) handled at dangling link"));
            co_return true;
        }
        if (!self)
            co_return false;
    }
    co_return co_await detectLinkLabel(std::move(strokes));
}

QCoro::Task<bool> LinkLabelDetectionHandler::detectLinkLabel(std::vector<InkStroke> strokes) {
    if (strokes.empty())
        co_return false;
    const Rect bounds = boundsOfStrokes(strokes);
    const std::optional<LinkMatch> match = findLinkNear(bounds);
    const QString count = QString::number(strokes.size());
    if (!match) {
        Log::print(QStringLiteral("🏷️ LinkLabelDetection: Cluster (") + count +
                   QStringLiteral(" strokes, bounds=") + rectText(bounds) +
                   QStringLiteral(") matched no link"));
        co_return false;
    }
    Log::print(QStringLiteral("🏷️ LinkLabelDetection: Cluster (") + count +
               QStringLiteral(" strokes) matched link ") +
               match->linkID.toString(QUuid::WithoutBraces).toUpper().left(8) +
               QStringLiteral(" at distance ") + QString::asprintf("%.1f", match->distance) +
               QStringLiteral("pt"));
    const QPointer<LinkLabelDetectionHandler> self(this);
    const std::optional<QString> text = co_await recognizeCluster(strokes, match->linkID, bounds);
    if (!self || !text)
        co_return false;
    co_return applyLabel(*text, match->linkID, strokes);
}

std::optional<LinkLabelDetectionHandler::LinkMatch>
LinkLabelDetectionHandler::findLinkNear(const Rect& clusterBounds) const {
    if (clusterBounds.isNull())
        return std::nullopt;
    const Rect grown = clusterBounds.insetBy(-6, -6);
    const std::vector<NoteNode>& nodes = canvasState_.content().nodes();
    if (std::ranges::any_of(nodes, [&](const NoteNode& n) { return n.bounds.intersects(grown); }))
        return std::nullopt;
    const Point centre = clusterBounds.center();
    const std::vector<MarkHitTarget> marks = canvasState_.markHitTargets();
    std::optional<LinkMatch> best;
    const std::vector<Link>& links = canvasState_.content().links();
    for (std::size_t i = 0; i < links.size(); ++i) {
        const auto curve = LinkGeometry::worldCurve(
            links[i], nodes, canvasState_.content().annotationAnchorList(), marks, std::nullopt, 8);
        if (!curve)
            continue;
        const double d = LinkGeometry::distance(centre, curve->source, curve->control, curve->target, 20);
        if (d <= clusterProximityThreshold && (!best || d < best->distance))
            best = LinkMatch{i, links[i].id, d};
    }
    return best;
}

QCoro::Task<std::optional<QString>>
LinkLabelDetectionHandler::recognizeCluster(std::vector<InkStroke> strokes, QUuid linkID, Rect bounds) {
    if (strokes.empty() || hasNoExtent(bounds))
        co_return std::nullopt;
    const QPointer<CanvasState> canvas(&canvasState_);
    const OCRText read =
        co_await recognizeHandwriting(std::move(strokes), OCRContextHint::linkLabel(linkID), canvas, bounds,
                                      canvasState_.markStore().handwritingRecognizer());
    QStringList parts;
    for (const QString& part : {read.title.trimmed(), read.body.trimmed()})
        if (!part.isEmpty())
            parts.push_back(part);
    const QString text = parts.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

bool LinkLabelDetectionHandler::applyLabel(const QString& text, const QUuid& linkID,
                                           const std::vector<InkStroke>& strokes) {
    CanvasState& state = canvasState_;
    const auto found = std::ranges::find(state.content().links(), linkID, &Link::id);
    if (found == state.content().links().end())
        return false;
    const std::optional<QString> oldLabel = found->label;
    if (!state.updateLinkLabel(text, linkID, false))
        return false;

    QSet<QString> clusterIDs;
    std::vector<InkMutation> removeMutations;
    for (const InkStroke& stroke : strokes) {
        clusterIDs.insert(stroke.id);
        removeMutations.push_back(InkMutation::deletion(stroke.id));
    }
    std::vector<InkMutation> restoreMutations;
    const InkStrokeList& storeStrokes = state.metalRuntime().inkStore().strokes();
    for (std::size_t i = 0; i < storeStrokes.size(); ++i)
        if (clusterIDs.contains(storeStrokes[i].id()))
            restoreMutations.push_back(InkMutation::upsert(storeStrokes[i], int(i)));

    const auto setReveal = [](CanvasState& canvas, const QUuid& id, double progress) {
        auto reveal = canvas.requests().linkLabelRevealProgressByID();
        reveal[id] = progress;
        canvas.requests().setLinkLabelRevealProgressByID(std::move(reveal));
    };
    setReveal(state, linkID, 0);
    state.metalRuntime().applyInkMutations(removeMutations);
    emitInkCRDTOperations(removeMutations, state);
    for (auto it = strokes.rbegin(); it != strokes.rend(); ++it)
        state.vornUndoManager().discardLatestUndoAction(QStringLiteral("Draw Stroke"), it->id);

    const QPointer<LinkLabelDetectionHandler> handler(this);
    VornUndoAction step;
    step.name = applyLabelName;
    step.canPerformRedo = [] { return true; };
    step.undoClosure = [handler, linkID, oldLabel, restoreMutations, setReveal] {
        if (!handler)
            return;
        CanvasState& canvas = handler->canvasState_;
        QString described = QStringLiteral("nil");
        if (oldLabel)
            described = QStringLiteral("Optional(\"") + *oldLabel + QStringLiteral("\")");
        Log::print(QStringLiteral("↩️ OCR Label undo: restoring label=") + described +
                   QStringLiteral(" strokes=") + QString::number(restoreMutations.size()));
        canvas.updateLinkLabel(oldLabel, linkID, false);
        setReveal(canvas, linkID, oldLabel ? 1 : 0);
        canvas.metalRuntime().applyInkMutations(restoreMutations);
        emitInkCRDTOperations(restoreMutations, canvas);
    };
    step.redoClosure = [handler, linkID, text, removeMutations, setReveal] {
        if (!handler)
            return;
        CanvasState& canvas = handler->canvasState_;
        Log::print(QStringLiteral("↩️ OCR Label redo: reapplying label=") + text);
        canvas.updateLinkLabel(text, linkID, false);
        setReveal(canvas, linkID, 1);
        canvas.metalRuntime().applyInkMutations(removeMutations);
        emitInkCRDTOperations(removeMutations, canvas);
    };
    state.vornUndoManager().push(std::move(step));
    Log::print(QStringLiteral("🔄 applyLabel: pushed VornUndoAction 'Apply OCR Label'"));
    postUndoStateDidChange(state);

    const QPointer<CanvasState> canvas(&state);
    QTimer::singleShot(std::chrono::milliseconds(std::llround(labelFadeInDelay * 1000)), &state,
                       [canvas, linkID, setReveal] {
                           if (canvas)
                               setReveal(*canvas, linkID, 1);
                       });

    ToastData toast;
    toast.message = labelToastMessage(text);
    toast.style = ToastStyle::info;
    toast.duration = 3.2;
    toast.actionLabel = QStringLiteral("Undo");
    // Only this label's step: a later step on top is left alone.
    toast.action = [canvas] {
        if (!canvas)
            return;
        VornUndoManager& undo = canvas->vornUndoManager();
        if (undo.undoActionName() != applyLabelName || undo.undoActionTag())
            return;
        Log::print(QStringLiteral("🔄 TOAST UNDO: calling VornUndoManager.undo()"));
        undo.undo();
        postUndoStateDidChange(*canvas);
    };
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [toast, toasts = QPointer(&toasts_)] {
            if (toasts)
                toasts->show(toast);
        },
        Qt::QueuedConnection);

    Log::print(QStringLiteral("🏷️ LinkLabelDetection: Applied label '") + text +
               QStringLiteral("' to link ") + linkID.toString(QUuid::WithoutBraces).toUpper());
    if (onboarding_)
        onboarding_->handle(OnboardingEvent{OnboardingEvent::LinkLabelChanged{linkID, text}},
                            state.currentCanvasPath());
    return true;
}

} // namespace vorn
