#include "Vorn/views/VornCircleView.h"

#include <QEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

constexpr double pi = std::numbers::pi;

QEasingCurve easeOut() {
    // The platform's ease-out timing curve.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

double uniform(QRandomGenerator& random, double low, double high) {
    return low + random.generateDouble() * (high - low);
}

} // namespace

std::vector<QPointF> jitteryCirclePoints(const QRectF& rect, double jitterAmount, int seed, bool isClockwise,
                                         double widthVariation) {
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2;
    const double s = static_cast<double>(seed);
    const double s7 = static_cast<double>(static_cast<long long>(seed) * 7);
    const double d = isClockwise ? 2 : -2;
    std::vector<QPointF> points;
    points.reserve(61);
    for (int i = 0; i <= 60; ++i) {
        const double theta = (i / 60.0) * d * pi;
        const double a = std::abs(theta);
        const double w = 3 * widthVariation * std::sin(2.3 * a + s7);
        const double x = c.x() + (r + jitterAmount * std::sin(3 * a + s) + w) * std::cos(theta - pi / 2);
        const double y = c.y() + (r + jitterAmount * std::cos(5 * a + s) + w) * std::sin(theta - pi / 2);
        points.emplace_back(x, y);
    }
    return points;
}

QPainterPath jitteryCirclePath(const QRectF& rect, double jitterAmount, int seed, bool isClockwise,
                               double widthVariation) {
    const auto points = jitteryCirclePoints(rect, jitterAmount, seed, isClockwise, widthVariation);
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.closeSubpath();
    return path;
}

VornCircleView::VornCircleView(QRectF bounds, QColor penColor, double startAngle, bool isClockwise,
                               QWidget* parent, QRandomGenerator* random)
    : QWidget(parent), bounds_(bounds), penColor_(std::move(penColor)), startAngle_(startAngle),
      isClockwise_(isClockwise), random_(random ? random : QRandomGenerator::global()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    drawOn_ = new QVariantAnimation(this);
    drawOn_->setDuration(500);
    drawOn_->setEasingCurve(easeOut());
    drawOn_->setStartValue(0.0);
    drawOn_->setEndValue(1.0);
    connect(drawOn_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { trimChanged(value.toDouble()); });
}

void VornCircleView::setPaintDrops(std::vector<PaintDrop> drops) {
    paintDrops_ = std::move(drops);
    for (auto* animation : dropAnimations_)
        delete animation;
    dropAnimations_.clear();
    dropAppearance_.assign(paintDrops_.size(), 0.0);
    for (std::size_t i = 0; i < paintDrops_.size(); ++i) {
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(150);
        animation->setEasingCurve(easeOut());
        connect(animation, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& value) {
            dropAppearance_[i] = value.toDouble();
            update();
            emit needsDisplay();
        });
        dropAnimations_.push_back(animation);
    }
    trimChanged(trimEnd_);
}

void VornCircleView::chooseMissingValues() {
    if (seed_ == 0)
        seed_ = 1 + static_cast<int>(random_->bounded(999));
    if (layerWidthOffsets_.empty())
        for (int i = 0; i < 4; ++i)
            layerWidthOffsets_.push_back(uniform(*random_, -1, 1));
    if (paintDrops_.empty()) {
        std::vector<PaintDrop> drops;
        for (int i = 0; i < 6; ++i) {
            PaintDrop drop{};
            drop.angle = uniform(*random_, 0, 2 * pi);
            drop.offset = uniform(*random_, 8, 18);
            drop.size = uniform(*random_, 2, 5);
            drop.opacity = uniform(*random_, 0.3, 0.6);
            drops.push_back(drop);
        }
        setPaintDrops(std::move(drops));
    }
}

void VornCircleView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_)
        return;
    started_ = true;
    chooseMissingValues();
    drawOn_->start();
}

void VornCircleView::setTrimEnd(double trimEnd) {
    drawOn_->stop();
    started_ = true;
    chooseMissingValues();
    trimChanged(std::clamp(trimEnd, 0.0, 1.0));
}

void VornCircleView::trimChanged(double trimEnd) {
    trimEnd_ = trimEnd;
    for (std::size_t i = 0; i < paintDrops_.size(); ++i) {
        const double f = paintDrops_[i].angle / (2 * pi);
        const double target = trimEnd_ > f ? 1.0 : 0.0;
        QVariantAnimation* animation = dropAnimations_[i];
        const bool heading = animation->state() == QAbstractAnimation::Running
                                 ? animation->endValue().toDouble() == target
                                 : dropAppearance_[i] == target;
        if (heading)
            continue;
        animation->stop();
        animation->setStartValue(dropAppearance_[i]);
        animation->setEndValue(target);
        animation->start();
    }
    update();
    emit needsDisplay();
}

double VornCircleView::diameter() const {
    return std::max(bounds_.width(), bounds_.height());
}

QPointF VornCircleView::center() const {
    return bounds_.center();
}

double VornCircleView::dropAppearance(std::size_t i) const {
    return i < dropAppearance_.size() ? dropAppearance_[i] : 0.0;
}

QPointF VornCircleView::dropCenter(std::size_t i) const {
    const PaintDrop& drop = paintDrops_.at(i);
    const double phi = startAngle_ + drop.angle - pi / 2;
    const double distance = diameter() / 2 + drop.offset;
    return center() + QPointF(std::cos(phi) * distance, std::sin(phi) * distance);
}

QPainterPath VornCircleView::strokePath(int n) const {
    const double D = diameter();
    const QRectF frame(center() - QPointF(D / 2, D / 2), QSizeF(D, D));
    auto points = jitteryCirclePoints(frame, (n + 1) * 1.2, seed_ + 13 * n, isClockwise_, 0.3 * n);
    points.push_back(points.front()); // the closing line
    // Rotated clockwise by the start angle about the circle's centre.
    QTransform rotation;
    rotation.translate(center().x(), center().y());
    rotation.rotateRadians(startAngle_);
    rotation.translate(-center().x(), -center().y());

    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    double remaining = total * trimEnd_;
    QPainterPath path;
    if (remaining <= 0)
        return path;
    path.moveTo(rotation.map(points[0]));
    for (std::size_t i = 1; i < points.size() && remaining > 0; ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (length <= remaining) {
            path.lineTo(rotation.map(b));
            remaining -= length;
        } else {
            path.lineTo(rotation.map(a + (b - a) * (remaining / length)));
            remaining = 0;
        }
    }
    return path;
}

bool VornCircleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void VornCircleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCircle(painter);
}

void VornCircleView::paintCircle(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int n = 0; n < 4; ++n) {
        const QPainterPath path = strokePath(n);
        if (path.isEmpty())
            continue;
        const double offset = n < static_cast<int>(layerWidthOffsets_.size()) ? layerWidthOffsets_[n] : 0.0;
        QColor color = penColor_;
        color.setAlphaF(static_cast<float>(penColor_.alphaF() * (0.25 + 0.1 * n)));
        QPen pen(color, 10 - 2 * n + offset, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < paintDrops_.size(); ++i) {
        const double appearance = dropAppearance_[i];
        if (appearance <= 0)
            continue;
        QColor color = penColor_;
        color.setAlphaF(static_cast<float>(penColor_.alphaF() * paintDrops_[i].opacity * appearance));
        const double size = paintDrops_[i].size * (0.5 + 0.5 * appearance);
        const QPointF c = dropCenter(i);
        painter.setBrush(color);
        painter.drawEllipse(c, size / 2, size / 2);
    }
    painter.restore();
}

} // namespace vorn
