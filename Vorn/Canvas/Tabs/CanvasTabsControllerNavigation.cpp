// Moving between tabs, closing tabs and reconciling the tabs with the Vault.
// Each operation checks its change on a copy of the strip in the caller's
// task, asks the tutorial's guard when the shown canvas would change, and
// queues a step that applies the change again to whatever strip the earlier
// steps left. The strip is replaced and stored only when that step's load
// (or close) succeeded. The guard's answer is awaited in a statement of its
// own: g++ 12 destroys the temporaries of a co_await inside a condition twice.

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"

#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"

#include <QFileInfo>
#include <QPointer>

namespace vorn {

QCoro::Task<bool> CanvasTabsController::navigate(StripChange change, CancellationToken cancellation) {
    CanvasTabStrip copy = strip_;
    change(copy);
    if (copy == strip_ && showsSelectedCanvas(copy))
        co_return true;
    if (!copy.selectedTab())
        co_return false;
    const std::optional<QUrl> url = destination(copy);
    if (!url || cancellation.isCancelled())
        co_return false;
    QPointer<CanvasTabsController> self(this);
    const bool allowed = co_await allowsNavigation(url);
    if (!allowed || !self)
        co_return false;
    SwitchOperation operation = [self, change] { return self->navigationOperation(change); };
    co_return co_await performSwitch(std::move(operation), cancellation);
}

QCoro::Task<bool> CanvasTabsController::navigationOperation(StripChange change) {
    QPointer<CanvasTabsController> self(this);
    CanvasTabStrip copy = strip_;
    change(copy);
    if (copy == strip_ && showsSelectedCanvas(copy))
        co_return true;
    const std::optional<QUrl> url = destination(copy);
    if (!url)
        co_return false;
    const Load loader = load;
    const bool loaded = co_await loader(*url);
    if (!self || !loaded)
        co_return false;
    setStrip(std::move(copy));
    persist();
    co_return true;
}

QCoro::Task<bool> CanvasTabsController::selectPreviousTab(CancellationToken cancellation) {
    StripChange change = [](CanvasTabStrip& strip) { strip.selectAdjacent(-1); };
    co_return co_await navigate(std::move(change), cancellation);
}

QCoro::Task<bool> CanvasTabsController::selectNextTab(CancellationToken cancellation) {
    StripChange change = [](CanvasTabStrip& strip) { strip.selectAdjacent(1); };
    co_return co_await navigate(std::move(change), cancellation);
}

QCoro::Task<bool> CanvasTabsController::selectTab(std::int64_t index, CancellationToken cancellation) {
    StripChange change = [index](CanvasTabStrip& strip) { (void)strip.select(index); };
    co_return co_await navigate(std::move(change), cancellation);
}

QCoro::Task<bool> CanvasTabsController::goBack(CancellationToken cancellation) {
    StripChange change = [](CanvasTabStrip& strip) { (void)strip.goBack(); };
    co_return co_await navigate(std::move(change), cancellation);
}

QCoro::Task<bool> CanvasTabsController::goForward(CancellationToken cancellation) {
    StripChange change = [](CanvasTabStrip& strip) { (void)strip.goForward(); };
    co_return co_await navigate(std::move(change), cancellation);
}

QCoro::Task<bool> CanvasTabsController::closeTab(QUuid tabID, CancellationToken cancellation) {
    CanvasTabStrip copy = strip_;
    copy.close(tabID);
    if (copy == strip_)
        co_return false;
    QPointer<CanvasTabsController> self(this);
    const auto step = [self, tabID, cancellation] { return self->closeOperation(tabID, cancellation); };
    // A tab that is not selected goes without a question: the shown canvas stays.
    if (copy.selectedTabID == strip_.selectedTabID)
        co_return co_await performSwitch(step, cancellation);
    const std::optional<QUrl> target = destination(copy);
    if (cancellation.isCancelled())
        co_return false;
    const bool allowed = co_await allowsNavigation(target);
    if (!allowed || !self)
        co_return false;
    co_return co_await performSwitch(step, cancellation);
}

QCoro::Task<bool> CanvasTabsController::closeOperation(QUuid tabID, CancellationToken cancellation) {
    QPointer<CanvasTabsController> self(this);
    CanvasTabStrip copy = strip_;
    copy.close(tabID);
    // Closed or pruned while the step waited its turn.
    if (copy == strip_)
        co_return false;
    if (copy.selectedTabID != strip_.selectedTabID) {
        const std::optional<QUrl> target = destination(copy);
        if (cancellation.isCancelled())
            co_return false;
        const bool allowed = co_await allowsNavigation(target);
        if (!allowed || !self)
            co_return false;
    }
    if (copy.tabs.empty()) {
        const CloseLast closer = closeLast;
        const bool closed = co_await closer();
        if (!self || !closed)
            co_return false;
        loadedCanvasID_.reset();
        setStrip(std::move(copy));
        persist();
        co_return true;
    }
    if (copy.selectedTabID == strip_.selectedTabID) {
        setStrip(std::move(copy));
        persist();
        co_return true;
    }
    // The neighbour's canvas loads first; the strip changes once it loaded.
    StripChange change = [next = std::move(copy)](CanvasTabStrip& strip) { strip = next; };
    co_return co_await navigationOperation(std::move(change));
}

QCoro::Task<bool> CanvasTabsController::reconcileWithVault(std::optional<QUuid> vaultID) {
    if (vaultID_ != vaultID || !isVaultReady_())
        co_return true;
    QPointer<CanvasTabsController> self(this);
    // The tutorial's canvas is gone: the tutorial ends, and a navigation
    // waiting for its warning is answered false, before any tab is pruned.
    if (TutorialNavigationGuard* guard = tutorialNavigationGuard_; guard && guard->isTutorialActive()) {
        const std::optional<QUrl> protectedCanvas = guard->protectedCanvasPath();
        if (protectedCanvas && !QFileInfo::exists(protectedCanvas->toLocalFile())) {
            guard->skipTutorial();
            guard->cancelPendingNavigation();
        }
    }
    pruneMissingCanvases();
    persist();
    emit objectWillChange();
    if (showsSelectedCanvas(strip_))
        co_return true;
    const std::optional<QUrl> url = selectedCanvasURL();
    if (!url) {
        const CloseLast closer = closeLast;
        const bool closed = co_await closer();
        if (self && closed)
            loadedCanvasID_.reset();
        co_return closed;
    }
    const Load loader = load;
    co_return co_await loader(*url);
}

} // namespace vorn
