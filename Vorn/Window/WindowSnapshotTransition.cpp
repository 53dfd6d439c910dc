#include "Vorn/Window/WindowSnapshotTransition.h"

#include "VornCore/Base/Log.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>

namespace vorn {

WindowSnapshotTransition::WindowSnapshotTransition(QObject* parent) : QObject(parent) {
    safetyTimer_.setSingleShot(true);
    safetyTimer_.setInterval(safetyTimeout);
    connect(&safetyTimer_, &QTimer::timeout, this, &WindowSnapshotTransition::fireSafetyTimeout);
}

WindowSnapshotTransition::~WindowSnapshotTransition() {
    removeSnapshot();
}

QWidget* WindowSnapshotTransition::snapshotView() const {
    return snapshotView_.data();
}

QWidget* WindowSnapshotTransition::coveredWindow() const {
    if (hostView_ && hostView_->isVisible())
        return hostView_->window();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow())
            return top;
    return nullptr;
}

void WindowSnapshotTransition::begin(const LoadedCanvasSnapshot& snapshot) {
    begin(snapshot.id);
}

void WindowSnapshotTransition::begin(const QUuid& targetID) {
    QWidget* window = coveredWindow();
    if (window == nullptr)
        return;
    if (activeTargetID_ == targetID)
        return; // already waiting for this content
    removeSnapshot();
    activeTargetID_.reset();
    const QPixmap picture = window->grab();
    if (picture.isNull())
        return;
    auto* view = new QLabel(window);
    view->setPixmap(picture);
    view->setScaledContents(true);
    view->setGeometry(window->rect());
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->show();
    view->raise();
    snapshotView_ = view;
    activeTargetID_ = targetID;
    safetyTimer_.start();
}

void WindowSnapshotTransition::fireSafetyTimeout() {
    safetyTimer_.stop();
    if (!snapshotView_)
        return;
    Log::print("⚠️ CanvasSnapshotTransition: safety timeout fired, force-removing stale snapshot");
    end(false);
}

void WindowSnapshotTransition::end(bool animated) {
    safetyTimer_.stop();
    if (!snapshotView_) {
        activeTargetID_.reset();
        return;
    }
    if (!animated) {
        removeSnapshot();
        activeTargetID_.reset();
        return;
    }
    QLabel* view = snapshotView_.data();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1);
        view->setGraphicsEffect(effect);
    }
    // From the current opacity, so a second end restarts the fade smoothly.
    auto* fade = new QPropertyAnimation(effect, "opacity", view);
    fade->setDuration(int(fadeDuration.count()));
    fade->setStartValue(effect->opacity());
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    const QPointer<QLabel> fading(view);
    connect(fade, &QPropertyAnimation::finished, this, [this, fading] {
        // A newer begin may have put another picture up meanwhile.
        if (!fading || snapshotView_ != fading)
            return;
        removeSnapshot();
        activeTargetID_.reset();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WindowSnapshotTransition::removeSnapshot() {
    if (snapshotView_) {
        snapshotView_->hide();
        snapshotView_->deleteLater();
    }
    snapshotView_.clear();
}

} // namespace vorn
