#pragma once

// A part of the editor panel the user drags: the header's move area, the
// docked panel's divider and the floating panel's resize corner. It reports
// the translation of the pointer since the press (in window points) while
// the drag lasts and once more at its end, and a double click. A drag starts
// once the pointer has moved `minimumDistance` points. What it looks like is
// its `paint` callback's. GUI thread only.

#include <QSizeF>
#include <QWidget>
#include <functional>

class QPainter;

namespace vorn {

class EditorPanelDragHandle final : public QWidget {
    Q_OBJECT
public:
    explicit EditorPanelDragHandle(double minimumDistance, QWidget* parent = nullptr);

    std::function<void(QSizeF)> onDragChanged;
    std::function<void(QSizeF)> onDragEnded;
    std::function<void()> onDoubleClick;
    std::function<void(QPainter&, const QRectF&, bool hovered)> paint;
    bool enabled = true;
    bool isDragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double minimumDistance_;
    QPointF pressGlobal_;
    bool pressed_ = false;
    bool dragging_ = false;
    bool hovered_ = false;
};

} // namespace vorn
