#pragma once

// What leaving the tutorial's protected canvas asks of the user: opening,
// closing or creating another canvas first awaits `allowsNavigation`. While
// the tutorial is active and the user is on its canvas, an implementation
// asks and answers the choice (true: go, false: stay); otherwise it answers
// true at once. Closing and creating a canvas pass no target.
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
};

} // namespace vorn
