#pragma once

// What leaving the tutorial's protected canvas asks of the user: opening,
// closing or creating another canvas first awaits `allowsNavigation`. While
// the tutorial is active and the user is on its canvas, an implementation
// asks and answers the choice (true: go, false: stay); otherwise it answers
// true at once. Closing and creating a canvas pass no target.
//
// What the tab controller reads when it reconciles the tabs with the Vault:
// whether the tutorial runs, the canvas it protects, the action that ends
// it, and `cancelPendingNavigation`, which answers a navigation waiting for
// the warning with false. The defaults describe no running tutorial.
//
// The tab controller of a window holds an optional guard it does not own.
// GUI thread only; the coroutine resumes on the GUI thread.

#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vorn {

class TutorialNavigationGuard {
public:
    virtual ~TutorialNavigationGuard() = default;
    virtual QCoro::Task<bool> allowsNavigation(std::optional<QUrl> target) = 0;
    virtual bool isTutorialActive() const { return false; }
    virtual std::optional<QUrl> protectedCanvasPath() const { return std::nullopt; }
    virtual void skipTutorial() {}
    virtual void cancelPendingNavigation() {}
};

} // namespace vorn
