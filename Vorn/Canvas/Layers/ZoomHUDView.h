#pragma once

// The zoom factor of the canvas ("%.1fx" of ViewportState::getZoomScale(),
// so 1.26 reads "1.3x") as a small label in the bottom-left corner of the
// widget: 14-point medium monospaced text in the secondary foreground colour,
// padded 8 left and right and 4 top and bottom, on a glass rounded rectangle
// of radius 4, its outer edges 20 points from the widget's left and bottom
// edges. Follows every viewport change. A child widget the window places over
// the canvas; it takes no input. GUI thread only.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace vorn {

class ThemeManager;
class ViewportState;

class ZoomHUDView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double edgeInset = 20;

    // The viewport and the theme manager must outlive the view.
    ZoomHUDView(ViewportState& viewport, ThemeManager& themeManager, QWidget* parent = nullptr);

    static QString text(double zoomScale);
    static QFont labelFont();
    // The label's rectangle inside an area of `areaSize`.
    static QRectF labelRect(const QString& text, const QSizeF& areaSize);

    void paint(QPainter& painter, const QSizeF& areaSize) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ViewportState& viewport_;
    ThemeManager& themeManager_;
};

} // namespace vorn
