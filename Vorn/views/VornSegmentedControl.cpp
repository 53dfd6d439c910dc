#include "Vorn/views/VornSegmentedControl.h"

#include "Vorn/Theme/SpringAnimation.h"
#include "Vorn/views/KitPainting.h"
#include "Vorn/views/SymbolImage.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace vorn {

namespace {

constexpr double trackPadding = 2;
constexpr double segmentSpacing = 2;
constexpr double segmentMinimumWidth = 34;
constexpr double segmentHeight = 26;
constexpr double symbolSize = 14;

QFont segmentFont() {
    return systemFont(13, QFont::Medium);
}

} // namespace

VornSegmentedControlView::VornSegmentedControlView(std::vector<SegmentFace> faces,
                                                   std::function<int()> selectedIndex,
                                                   std::function<void(int)> select, ThemeManager& theme,
                                                   QWidget* parent)
    : QWidget(parent), faces_(std::move(faces)), selectedIndex_(std::move(selectedIndex)),
      select_(std::move(select)), theme_(theme) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    left_ = new SpringAnimation(0.3, 0.85, this);
    width_ = new SpringAnimation(0.3, 0.85, this);
    connect(left_, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(width_, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&theme_, &ThemeManager::selectedThemeChanged, this, qOverload<>(&QWidget::update));
    QStringList labels;
    for (const auto& face : faces_)
        labels << face.label;
    setAccessibleName(labels.join(QStringLiteral(", ")));
    syncIndicator();
}

double VornSegmentedControlView::naturalWidth(int index) const {
    const SegmentFace& face = faces_[static_cast<std::size_t>(index)];
    if (face.symbol)
        return std::max(segmentMinimumWidth, symbolSize);
    const QFontMetricsF metrics(segmentFont());
    return std::max(segmentMinimumWidth, std::ceil(metrics.horizontalAdvance(face.label)) + 24);
}

double VornSegmentedControlView::segmentWidth(int index) const {
    const double natural = naturalWidth(index);
    const int count = static_cast<int>(faces_.size());
    if (!fillsWidth_ || count == 0)
        return natural;
    const double available = width() - trackPadding * 2 - segmentSpacing * (count - 1);
    double widest = 0;
    double total = 0;
    for (int i = 0; i < count; ++i) {
        widest = std::max(widest, naturalWidth(i));
        total += naturalWidth(i);
    }
    // Equal segments when the widest fits in an equal share; otherwise each
    // keeps its own width and the rest is shared out.
    if (available >= widest * count)
        return available / count;
    return natural + std::max(0.0, available - total) / count;
}

void VornSegmentedControlView::setFillsWidth(bool fills) {
    fillsWidth_ = fills;
    setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void VornSegmentedControlView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Segments move with the width: the indicator jumps to its segment.
    if (indicatorIndex_ >= 0) {
        const QRectF r = segmentRect(indicatorIndex_);
        left_->setValue(r.left());
        width_->setValue(r.width());
    }
}

QRectF VornSegmentedControlView::segmentRect(int index) const {
    double x = trackPadding;
    for (int i = 0; i < index; ++i)
        x += segmentWidth(i) + segmentSpacing;
    return QRectF(x, trackPadding, segmentWidth(index), segmentHeight);
}

QSize VornSegmentedControlView::sizeHint() const {
    double w = trackPadding * 2;
    for (int i = 0; i < static_cast<int>(faces_.size()); ++i)
        w += naturalWidth(i) + (i > 0 ? segmentSpacing : 0);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(segmentHeight + trackPadding * 2)};
}

void VornSegmentedControlView::syncIndicator() {
    const int index = selectedIndex();
    if (index == indicatorIndex_)
        return;
    indicatorIndex_ = index;
    if (index >= 0) {
        const QRectF r = segmentRect(index);
        left_->setValue(r.left());
        width_->setValue(r.width());
    }
}

QRectF VornSegmentedControlView::indicatorRect() const {
    if (indicatorIndex_ < 0 || selectedIndex() < 0)
        return {};
    return QRectF(left_->value(), trackPadding, width_->value(), segmentHeight);
}

void VornSegmentedControlView::activate(int index) {
    if (index < 0 || index >= static_cast<int>(faces_.size()))
        return;
    if (select_)
        select_(index);
    const int now = selectedIndex();
    if (now < 0 || now == indicatorIndex_) {
        update();
        return;
    }
    const bool hadIndicator = indicatorIndex_ >= 0;
    indicatorIndex_ = now;
    const QRectF target = segmentRect(now);
    if (!hadIndicator) {
        left_->setValue(target.left());
        width_->setValue(target.width());
    } else {
        left_->animateTo(target.left());
        width_->animateTo(target.width());
    }
    update();
}

int VornSegmentedControlView::segmentAt(QPointF point) const {
    for (int i = 0; i < static_cast<int>(faces_.size()); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void VornSegmentedControlView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void VornSegmentedControlView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        activate(segmentAt(event->position()));
    event->accept();
}

bool VornSegmentedControlView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = segmentAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), faces_[static_cast<std::size_t>(index)].label, this,
                               segmentRect(index).toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void VornSegmentedControlView::paintEvent(QPaintEvent*) {
    syncIndicator();
    const ThemeProtocol& theme = theme_.selectedTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 9), withOpacity(theme.markdownTextColor, 0.08));
    const QRectF indicator = indicatorRect();
    if (!indicator.isEmpty())
        painter.fillPath(continuousRoundedRect(indicator, 7), theme.brandAccent);
    const int selected = selectedIndex();
    painter.setFont(segmentFont());
    for (int i = 0; i < static_cast<int>(faces_.size()); ++i) {
        const SegmentFace& face = faces_[static_cast<std::size_t>(i)];
        const QRectF r = segmentRect(i);
        const QColor color = i == selected ? theme.canvasBgColor : theme.mutedTextColor;
        if (face.symbol) {
            const QRectF symbol(r.center() - QPointF(symbolSize / 2, symbolSize / 2),
                                QSizeF(symbolSize, symbolSize));
            paintSymbol(painter, symbol, *face.symbol, color);
        } else {
            painter.setPen(color);
            painter.drawText(r, Qt::AlignCenter, face.label);
        }
    }
}

VornSegmentedControlView* makeEditorModeSegmentedControl(Binding<EditorMode> mode, ThemeManager& theme,
                                                         QWidget* parent) {
    std::vector<Segment<EditorMode>> segments;
    for (EditorMode m : allEditorModes)
        segments.push_back(Segment<EditorMode>{m, displayName(m), iconName(m)});
    return makeVornSegmentedControl(std::move(mode), std::move(segments), theme, parent);
}

} // namespace vorn
