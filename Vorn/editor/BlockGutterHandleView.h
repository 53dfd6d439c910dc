#pragma once

// The round handle with three lines left of the hovered block's first line.
// A click opens the block menu; a press that moves starts a block drag. The
// handle only reports; its controller decides (BlockHandleController).
// GUI thread only.

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <functional>

namespace vorn {

class BlockGutterHandleView : public QWidget {
    Q_OBJECT
public:
    // Pointer travel, in points, after which a press becomes a drag.
    static constexpr double dragThreshold = 4;

    explicit BlockGutterHandleView(QWidget* parent);

    QColor tint = QColor(128, 128, 128);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

    // Points in the coordinates of the handle's parent.
    std::function<void()> onClick;
    std::function<void(QPointF)> onDragBegin;
    std::function<void(QPointF)> onDragMove;
    std::function<void(bool commit)> onDragEnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double opacity_ = 0;
    bool hovered_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
};

// The drop line of a block drag: a pill in the theme's action accent.
class BlockDropIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit BlockDropIndicatorView(QWidget* parent);
    QColor color = QColor(0, 122, 255);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorn
