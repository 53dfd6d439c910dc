#pragma once

// The frame around the canvas area while a modifier hold (lasso or
// annotation) is active: a rectangle stroked 3.5 points wide wholly inside
// the widget's edge (inset by 1.75) in the canvas theme's
// selectionStrokeColor. Its opacity follows
// CanvasSelection::modifierGestureState().isModifierActive with a 0.2 s
// ease-in-out. A child widget the window places over the canvas area (inside
// its content insets); it takes no input, so events reach the canvas
// beneath. GUI thread only.

#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

namespace vorn {

class CanvasSelection;
class ThemeManager;

class ModifierActiveOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr double lineWidth = 3.5;
    static constexpr int fadeMilliseconds = 200;

    // The canvas state and the theme manager must outlive the overlay.
    ModifierActiveOverlay(CanvasSelection& selection, ThemeManager& themeManager, QWidget* parent = nullptr);

    bool isActive() const { return isActive_; }
    // Animated opacity, 0 (hidden) to 1.
    double frameOpacity() const { return opacity_; }

    // The frame in `frame` (widget coordinates) at the current opacity.
    void paint(QPainter& painter, const QRectF& frame) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    CanvasSelection& selection_;
    ThemeManager& themeManager_;
    bool isActive_ = false;
    double opacity_ = 0;
    QVariantAnimation fade_;
};

} // namespace vorn
