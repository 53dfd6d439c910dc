#pragma once

// The ghost of an item being dropped onto the canvas: where it would land
// (world point) and, once it landed, the identifier of what it became, so
// that the ghost fades only after the new item is shown. GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QObject>
#include <QUuid>
#include <optional>

namespace vorn {

class CanvasDropGhostState final : public QObject {
    Q_OBJECT
public:
    static constexpr int landingHoldMilliseconds = 450;

    using QObject::QObject;

    const std::optional<Point>& centerWorld() const { return centerWorld_; }
    const std::optional<QUuid>& landingID() const { return landingID_; }
    void setCenterWorld(std::optional<Point> center);
    void setLandingID(std::optional<QUuid> id) { landingID_ = id; }

    // Forgets the landing identifier and hides the ghost (published only when
    // it was shown).
    void clear();
    // With a landing identifier: after 0.45 s, if it is still the same one,
    // hides the ghost. Without one nothing happens.
    void clearAfterLanding();

signals:
    void centerWorldChanged(const std::optional<vorn::Point>& center);

private:
    std::optional<Point> centerWorld_;
    std::optional<QUuid> landingID_;
};

} // namespace vorn
