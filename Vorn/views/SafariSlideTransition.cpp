#include "Vorn/views/SafariSlideTransition.h"

#include <QPropertyAnimation>

namespace vorn {

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

void slide(QWidget* view, QRect to, QEasingCurve curve, int milliseconds,
           std::function<void(bool)> complete) {
    auto* animation = new QPropertyAnimation(view, "geometry", view);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    animation->setStartValue(view->geometry());
    animation->setEndValue(to);
    auto completed = std::make_shared<bool>(false);
    auto finish = [complete, completed](bool finished) {
        if (*completed)
            return;
        *completed = true;
        if (complete)
            complete(finished);
    };
    QObject::connect(animation, &QAbstractAnimation::finished, [finish] { finish(true); });
    // The view (and its animation with it) destroyed mid-slide.
    QObject::connect(animation, &QObject::destroyed, [finish] { finish(false); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void SafariSlideAnimator::animateTransition(const SlideTransitionContext& context) const {
    const int ms = static_cast<int>(transitionDuration() * 1000);
    const int height = context.container ? context.container->rect().height() : 0;
    if (isPresenting_) {
        QWidget* view = context.toView;
        if (!view || !context.container) {
            if (context.completeTransition)
                context.completeTransition(false);
            return;
        }
        view->setParent(context.container);
        view->setGeometry(context.finalFrame.translated(0, height));
        view->show();
        slide(view, context.finalFrame, bezier({0, 0}, {0.58, 1}), ms, context.completeTransition);
        return;
    }
    QWidget* view = context.fromView;
    if (!view) {
        if (context.completeTransition)
            context.completeTransition(false);
        return;
    }
    slide(view, view->geometry().translated(0, height), bezier({0.42, 0}, {1, 1}), ms,
          context.completeTransition);
}

} // namespace vorn
