#include "Vorn/Canvas/Presentation/CanvasDropGhostState.h"

#include <QTimer>

namespace vorn {

void CanvasDropGhostState::publish(std::optional<Point> center, int fadeMilliseconds) {
    centerWorld_ = center;
    emit centerWorldChanged(centerWorld_, fadeMilliseconds);
}

void CanvasDropGhostState::update(std::optional<Point> centerWorld) {
    landingID_.reset();
    if (!centerWorld || !centerWorld_ || centerWorld->x != centerWorld_->x ||
        centerWorld->y != centerWorld_->y)
        publish(centerWorld, 0);
}

void CanvasDropGhostState::clear() {
    landingID_.reset();
    if (centerWorld_)
        publish(std::nullopt, 0);
}

void CanvasDropGhostState::clearUnlessLanding() {
    if (!landingID_)
        clear();
}

void CanvasDropGhostState::scheduleLandingClear() {
    if (!landingID_)
        return;
    const QUuid landing = *landingID_;
    // The timer belongs to the state: it goes with it.
    QTimer::singleShot(landingHoldMilliseconds, this, [this, landing] {
        if (landingID_ != landing)
            return;
        landingID_.reset();
        if (centerWorld_)
            publish(std::nullopt, landingFadeMilliseconds);
    });
}

} // namespace vorn
