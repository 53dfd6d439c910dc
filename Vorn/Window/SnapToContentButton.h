#pragma once

// The floating "Snap to content" button over the canvas: a 48-point glass
// tile with rounded corners (radius 14) and the "scope" symbol in the
// theme's brand accent; pressing it asks the canvas to scroll, animated, to
// the centre of its nodes. Only the tile takes presses, not the corners
// outside it.
//
// `installSnapToContentButton` places it in the window's bottom-trailing
// corner, 24 points from both edges, shown (and taking hits) only while a
// canvas is open. The canvas state and the theme outlive the button. GUI
// thread only.

#include <QAbstractButton>

namespace vorn {

class CanvasState;
class ThemeManager;
class WindowRootView;

class SnapToContentButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int tileSize = 48;
    static constexpr double cornerRadius = 14;
    // Room for the shadow around the tile.
    static constexpr int shadowMargin = 10;

    SnapToContentButton(CanvasState& canvasState, ThemeManager& themeManager, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The tile inside the widget.
    QRectF tileRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    ThemeManager& themeManager_;
};

// A layer of the whole window holding the button in its bottom-trailing corner.
SnapToContentButton* installSnapToContentButton(WindowRootView& root, ThemeManager& themeManager);

} // namespace vorn
