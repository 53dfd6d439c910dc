#pragma once

// Turns handwriting written next to a link into the link's label. Committed
// pen strokes that stayed ink are grouped into a cluster while they come
// close together in time (3 s) and space (80 world points); a pause of 1 s,
// a late or a distant stroke ends the cluster. A finished cluster is first
// offered to the writing-at-a-dangling-end flow; otherwise, when its centre
// lies within 36 world points of a link's curve and it touches no node, it
// is read (hint linkLabel, with the AI step), the text becomes the label and
// the ink goes, as one undo step "Apply OCR Label" that also drops the
// cluster's own "Draw Stroke" steps. The toast's "Undo" acts only while that
// step is the one on top.
//
// Clusters are processed in tasks of their own, so the next cluster can be
// collected while one is read. Timers and tasks hold the handler or the
// canvas weakly. GUI thread only.

#include "VornCore/Base/Geometry.h"
#include "VornCore/Ink/InkStroke.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vorn {

class CanvasState;

// Where writing at the open end of a dangling link goes (the excerpt flow):
// true when the cluster was taken there.
class EndpointWritingHandler {
public:
    virtual ~EndpointWritingHandler() = default;
    virtual QCoro::Task<bool> handleEndpointWriting(std::vector<InkStroke> strokes, Rect clusterBounds) = 0;
};

class OnboardingManager;
class ToastManager;

class LinkLabelDetectionHandler final : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    struct LinkMatch {
        std::size_t index;
        QUuid linkID;
        double distance;
        friend bool operator==(const LinkMatch&, const LinkMatch&) = default;
    };

    // An applied label is told through `toasts` (with its Undo), which outlives the handler.
    LinkLabelDetectionHandler(CanvasState& canvasState, ToastManager& toasts, QObject* parent = nullptr);

    // Where an applied label is told as a tutorial event (none: nowhere).
    // Not owned; outlives the handler.
    void setOnboarding(OnboardingManager* onboarding) { onboarding_ = onboarding; }

    const double labelFadeInDelay = 0.1;         // seconds
    const double clusterProximityThreshold = 36; // world points
    const double writingPauseDelay = 1.0;        // seconds
    const double clusterTimeGap = 3.0;           // seconds
    const double clusterSpatialThreshold = 80;   // world points

    void handleStroke(const InkStroke& stroke);
    // Ends the cluster being written and processes it in a task of its own.
    void flushPendingCluster();

    // Set once by the coordinator; held weakly.
    std::weak_ptr<EndpointWritingHandler> annotationFlowHandler;
    // The time source of the cluster rules (tests step it).
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    const std::vector<InkStroke>& pendingStrokes() const { return pendingStrokes_; }
    const Rect& pendingClusterBounds() const { return pendingClusterBounds_; }
    bool hasPendingFlush() const { return pendingFlush_.isActive(); }

    // The steps of processing, each answering whether the cluster was used.
    QCoro::Task<bool> processCluster(std::vector<InkStroke> strokes, Rect bounds);
    std::optional<LinkMatch> findLinkNear(const Rect& clusterBounds) const;
    QCoro::Task<std::optional<QString>> recognizeCluster(std::vector<InkStroke> strokes, QUuid linkID,
                                                         Rect bounds);
    bool applyLabel(const QString& text, const QUuid& linkID, const std::vector<InkStroke>& strokes);

signals:
    // Each processed cluster with whether it was used (observers and tests).
    void clusterProcessed(bool used);

private:
    OnboardingManager* onboarding_ = nullptr;
    bool shouldStartNewCluster(Clock::time_point at, const Rect& strokeBounds) const;
    QCoro::Task<bool> detectLinkLabel(std::vector<InkStroke> strokes);

    CanvasState& canvasState_;
    ToastManager& toasts_;
    std::vector<InkStroke> pendingStrokes_;
    Rect pendingClusterBounds_ = Rect::null();
    std::optional<Clock::time_point> lastStrokeTimestamp_;
    QTimer pendingFlush_;
};

// "Label: " and the text, shortened past 25 characters to 23 and "…".
QString labelToastMessage(const QString& text);

} // namespace vorn
