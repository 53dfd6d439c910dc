#include "Vorn/Canvas/CanvasDropGhostState.h"

#include <QPointer>
#include <QTimer>

namespace vorn {

void CanvasDropGhostState::setCenterWorld(std::optional<Point> center) {
    centerWorld_ = center;
    emit centerWorldChanged(centerWorld_);
}

void CanvasDropGhostState::clear() {
    landingID_.reset();
    if (centerWorld_)
        setCenterWorld(std::nullopt);
}

void CanvasDropGhostState::clearAfterLanding() {
    if (!landingID_)
        return;
    const QUuid landing = *landingID_;
    QTimer::singleShot(landingHoldMilliseconds, this, [this, landing] {
        if (landingID_ == landing)
            clear();
    });
}

} // namespace vorn
