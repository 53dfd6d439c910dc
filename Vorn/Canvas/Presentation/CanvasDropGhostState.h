#pragma once

// The ghost the render layers draw under the pointer while something is
// dragged over the canvas, in world points, and the landing of a drop:
//
//   hidden    centerWorld none, landingID none   an update shows the ghost
//   hovering  centerWorld set,  landingID none   exit or end hides it; a drop lands
//   landing   centerWorld set,  landingID set    the drop handler's clear() hides it
//                                                at once; scheduleLandingClear()
//                                                fades it 0.45 s later; a new
//                                                update makes it hover again
//
// Owned by the canvas state (its `dropGhost`). GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QObject>
#include <QUuid>
#include <optional>

namespace vorn {

class CanvasDropGhostState final : public QObject {
    Q_OBJECT
public:
    // How long a landed ghost stays before it fades, and how long it fades.
    static constexpr int landingHoldMilliseconds = 450;
    static constexpr int landingFadeMilliseconds = 150;

    using QObject::QObject;

    const std::optional<Point>& centerWorld() const { return centerWorld_; }
    const std::optional<QUuid>& landingID() const { return landingID_; }
    // The drop target marks a drop in progress; the session's end then
    // leaves the ghost in place.
    void setLandingID(std::optional<QUuid> id) { landingID_ = id; }

    // Ends any landing and moves the ghost; publishes only a changed point.
    void update(std::optional<Point> centerWorld);
    // Ends any landing and hides the ghost (published only when it was shown).
    void clear();
    // clear() unless a drop is landing.
    void clearUnlessLanding();
    // While landing: hides the ghost with a fade after the hold, unless the
    // landing ended or another began meanwhile. Otherwise nothing.
    void scheduleLandingClear();

signals:
    // `fadeMilliseconds` is the duration of the ease-out the layers animate
    // the change with: 0, or landingFadeMilliseconds when a landing fades.
    void centerWorldChanged(const std::optional<vorn::Point>& center, int fadeMilliseconds);

private:
    void publish(std::optional<Point> center, int fadeMilliseconds);

    std::optional<Point> centerWorld_;
    std::optional<QUuid> landingID_;
};

} // namespace vorn
