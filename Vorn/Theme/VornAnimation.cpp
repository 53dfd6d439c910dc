#include "Vorn/Theme/VornAnimation.h"

#include "Vorn/Theme/SpringAnimation.h"

#include <QEasingCurve>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

// The stack of open bodies; nothing marks a body without animation.
std::vector<std::optional<VornAnimation>>& transactionStack() {
    static std::vector<std::optional<VornAnimation>> stack;
    return stack;
}

void runInTransaction(std::optional<VornAnimation> animation, const std::function<void()>& body) {
    auto& stack = transactionStack();
    stack.push_back(animation);
    // Popped even when the body throws; nothing of ours throws, a test's assertion might.
    struct Pop {
        ~Pop() { transactionStack().pop_back(); }
    } pop;
    body();
}

QEasingCurve easingOf(VornAnimation::Curve curve) {
    QEasingCurve easing(QEasingCurve::BezierSpline);
    if (curve == VornAnimation::Curve::easeOut)
        easing.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
    else
        easing.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1});
    return easing;
}

QByteArray propertyKey(const QString& key) {
    return "_vornAnimation_" + key.toUtf8();
}

} // namespace

std::optional<VornAnimation> VornAnimation::current() {
    const auto& stack = transactionStack();
    return stack.empty() ? std::nullopt : stack.back();
}

double VornAnimation::easedProgress(double fraction) const {
    if (curve == Curve::spring)
        return std::clamp(fraction, 0.0, 1.0);
    return easingOf(curve).valueForProgress(std::clamp(fraction, 0.0, 1.0));
}

QObject* VornAnimation::animate(QObject* owner, const QString& key,
                                std::function<void(double progress)> apply) const {
    const QByteArray property = propertyKey(key);
    // A new animation of the same key replaces the running one: it stops
    // reporting now and goes at the next event-loop turn.
    if (auto* running = owner->property(property.constData()).value<QObject*>()) {
        QObject::disconnect(running, nullptr, nullptr, nullptr);
        if (auto* eased = qobject_cast<QAbstractAnimation*>(running))
            eased->stop();
        running->deleteLater();
    }
    QObject* animation = nullptr;
    if (curve == Curve::spring) {
        auto* spring = new SpringAnimation(response, dampingFraction, owner);
        spring->setValue(0);
        QObject::connect(spring, &SpringAnimation::valueChanged, spring, [apply](double v) { apply(v); });
        QObject::connect(spring, &SpringAnimation::finished, spring, [spring] { spring->deleteLater(); });
        spring->animateTo(1);
        animation = spring;
    } else {
        auto* eased = new QVariantAnimation(owner);
        eased->setStartValue(0.0);
        eased->setEndValue(1.0);
        eased->setDuration(std::max(0, int(std::lround(duration * 1000))));
        eased->setEasingCurve(easingOf(curve));
        QObject::connect(eased, &QVariantAnimation::valueChanged, eased,
                         [apply](const QVariant& v) { apply(v.toDouble()); });
        eased->start(QAbstractAnimation::DeleteWhenStopped);
        animation = eased;
    }
    owner->setProperty(property.constData(), QVariant::fromValue(animation));
    QObject::connect(animation, &QObject::destroyed, owner,
                     [guard = QPointer<QObject>(owner), property, animation] {
                         if (guard && guard->property(property.constData()).value<QObject*>() == animation)
                             guard->setProperty(property.constData(), QVariant());
                     });
    return animation;
}

void withAnimation(const VornAnimation& animation, const std::function<void()>& body) {
    runInTransaction(animation, body);
}

void withoutAnimation(const std::function<void()>& body) {
    runInTransaction(std::nullopt, body);
}

} // namespace vorn
