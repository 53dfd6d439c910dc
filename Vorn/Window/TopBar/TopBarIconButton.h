#pragma once

// A plain symbol button of the top bar: the symbol centred in a square frame
// whose whole rectangle takes the click, no bezel. Hovering shows a faint
// rounded backdrop, pressing a stronger one; a disabled button draws its
// symbol faded. The label is the accessible name and the hover help.
// GUI thread only.

#include <QAbstractButton>
#include <QColor>

namespace vorn {

class TopBarIconButton final : public QAbstractButton {
    Q_OBJECT

public:
    // `frame` is the square's side, `glyphSize` the symbol's font size (points).
    TopBarIconButton(QString symbolName, const QString& label, double frame, double glyphSize,
                     QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    void setLabel(const QString& label);
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbolName_;
    double frame_;
    double glyphSize_;
    QColor color_ = Qt::black;
    bool hovered_ = false;
};

} // namespace vorn
