#pragma once

// The slide transition of a presented panel: presenting slides its widget up
// from one container height below its final frame (ease-out), dismissing
// slides it down by one container height (ease-in); both take 0.32 s and run
// to the end once started. The transition is complete when the animation
// ends, with whether it finished; a widget that is missing, or destroyed
// during the slide, completes it as not finished. Dismissal removes nothing:
// that is left to the caller's completion. GUI thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

namespace vorn {

struct SlideTransitionContext {
    QPointer<QWidget> container;
    QPointer<QWidget> toView;   // the presented widget (presentation)
    QPointer<QWidget> fromView; // the widget going away (dismissal)
    QRect finalFrame;           // of the presented widget, in the container
    std::function<void(bool finished)> completeTransition;
};

class SafariSlideAnimator {
public:
    explicit SafariSlideAnimator(bool isPresenting) : isPresenting_(isPresenting) {}

    bool isPresenting() const { return isPresenting_; }
    double transitionDuration() const { return 0.32; }
    void animateTransition(const SlideTransitionContext& context) const;

private:
    bool isPresenting_;
};

struct SafariSlideTransitionDelegate {
    std::unique_ptr<SafariSlideAnimator> animationControllerForPresented() const {
        return std::make_unique<SafariSlideAnimator>(true);
    }
    std::unique_ptr<SafariSlideAnimator> animationControllerForDismissed() const {
        return std::make_unique<SafariSlideAnimator>(false);
    }
};

} // namespace vorn
