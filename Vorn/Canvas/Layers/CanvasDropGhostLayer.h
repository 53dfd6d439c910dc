#pragma once

// The see-through placeholder card under something dragged over the canvas:
// 220 × 140 world points centred on CanvasDropGhostState::centerWorld, a
// continuous rounded rectangle of radius 18 × max(z, 0.6) filled with the
// canvas theme's nodeBgColor, outlined in nodeBorderColor max(z, 1) wide,
// with a nodeShadowColor shadow (opacity 0.1, radius 8, offset (0, 4)), the
// whole card at opacity 0.3. Shown at once; when the state hides it with a
// fade (the end of a landing) the card fades out over that time with an
// ease-out, otherwise it disappears at once. Display only.
// Register with addPainterLayer(stack, layer). GUI thread only.

#include "VornCore/Base/Geometry.h"

#include <QObject>
#include <QSizeF>
#include <QVariantAnimation>
#include <optional>

class QPainter;

namespace vorn {

class CanvasDropGhostState;
class ThemeManager;
class ViewportState;

class CanvasDropGhostLayer final : public QObject {
    Q_OBJECT
public:
    static constexpr Size worldSize{220, 140};

    // The three objects must outlive the layer.
    CanvasDropGhostLayer(CanvasDropGhostState& ghost, ViewportState& viewport, ThemeManager& themeManager,
                         QObject* parent = nullptr);

    // The card's view rectangle, or none while nothing is shown (also not fading).
    std::optional<Rect> cardViewRect() const;
    // 1 while shown, falling to 0 while fading out.
    double cardOpacity() const { return opacity_; }

    void paint(QPainter& painter, const QSizeF& viewSize) const;

signals:
    void needsDisplay();

private:
    void centerChanged(const std::optional<Point>& center, int fadeMilliseconds);

    CanvasDropGhostState& ghost_;
    ViewportState& viewport_;
    ThemeManager& themeManager_;
    // What is drawn: the state's point, or the last one while it fades.
    std::optional<Point> shownCenter_;
    double opacity_ = 1;
    QVariantAnimation fade_;
};

} // namespace vorn
