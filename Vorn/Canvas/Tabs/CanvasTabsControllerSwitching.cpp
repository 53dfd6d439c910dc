// The window's switch queue and the ways of opening a canvas through it.
//
// The queue is a chain of completions: each step holds the completion of
// the step queued before it until it has waited for it, then runs (unless
// its caller cancelled it meanwhile) and finishes its own, so steps run one
// at a time in the order performSwitch was called, however their callers
// fare. The tutorial's guard is asked before a step is queued, so a warning
// waiting for the user blocks no step already in the queue.

#include "Vorn/Canvas/Tabs/CanvasTabsController.h"

#include "Vorn/Canvas/Tabs/TutorialNavigationGuard.h"
#include "Vorn/Vault/Services/Manager/TaskCompletion.h"

#include <QPointer>

namespace vorn {

namespace {

const QString& cannotOpenCanvasMessage() {
    static const QString message = QStringLiteral("Cannot open the requested canvas.");
    return message;
}

} // namespace

QCoro::Task<bool> CanvasTabsController::allowsNavigation(std::optional<QUrl> target) {
    if (!tutorialNavigationGuard_)
        co_return true;
    co_return co_await tutorialNavigationGuard_->allowsNavigation(std::move(target));
}

QCoro::Task<bool> CanvasTabsController::performSwitch(SwitchOperation operation,
                                                      CancellationToken cancellation) {
    QPointer<CanvasTabsController> self(this);
    std::shared_ptr<TaskCompletion> predecessor = queue_;
    const auto step = std::make_shared<TaskCompletion>();
    queue_ = step;
    if (predecessor) {
        co_await predecessor->wait();
        predecessor.reset();
    }
    bool result = false;
    if (self && !cancellation.isCancelled()) {
        setIsSwitching(true);
        result = co_await operation();
        if (self)
            setIsSwitching(false);
    }
    step->finish();
    co_return result;
}

QCoro::Task<bool> CanvasTabsController::openCanvas(QUrl url, bool inNewTab, CancellationToken cancellation) {
    if (cancellation.isCancelled())
        co_return false;
    QPointer<CanvasTabsController> self(this);
    const bool allowed = co_await allowsNavigation(url);
    if (!allowed || !self)
        co_return false;
    auto operation = [self, url, inNewTab]() -> QCoro::Task<bool> {
        return [](QPointer<CanvasTabsController> tabs, QUrl target, bool newTab) -> QCoro::Task<bool> {
            tabs->loadedCanvasID_.reset();
            const Load loader = tabs->load;
            const bool loaded = co_await loader(std::move(target));
            // The strip records the canvas the load reported, not one derived from the URL.
            if (!tabs || !loaded || !tabs->loadedCanvasID_)
                co_return false;
            CanvasTabStrip next = tabs->strip_;
            next.show(*tabs->loadedCanvasID_, newTab);
            tabs->setStrip(std::move(next));
            tabs->persist();
            co_return true;
        }(self, url, inNewTab);
    };
    co_return co_await performSwitch(std::move(operation), cancellation);
}

QCoro::Task<std::expected<QUrl, CanvasDocumentError>>
CanvasTabsController::openCanvasOrThrow(QUrl url, bool inNewTab, CanvasLoader loader,
                                        CancellationToken cancellation) {
    using Outcome = std::optional<std::expected<QUrl, CanvasDocumentError>>;
    if (cancellation.isCancelled())
        co_return std::unexpected(CanvasDocumentError::cancelled());
    QPointer<CanvasTabsController> self(this);
    const bool allowed = co_await allowsNavigation(url);
    if (!allowed || !self)
        co_return std::unexpected(CanvasDocumentError::cancelled());

    const auto outcome = std::make_shared<Outcome>();
    auto operation = [self, inNewTab, loader, outcome]() -> QCoro::Task<bool> {
        return [](QPointer<CanvasTabsController> tabs, bool newTab, CanvasLoader load,
                  std::shared_ptr<Outcome> result) -> QCoro::Task<bool> {
            tabs->loadedCanvasID_.reset();
            auto loaded = co_await load();
            if (!tabs) {
                *result = std::unexpected(CanvasDocumentError::cancelled());
                co_return false;
            }
            if (!loaded) {
                *result = std::unexpected(loaded.error());
                co_return false;
            }
            if (!tabs->loadedCanvasID_) {
                *result = std::unexpected(
                    CanvasDocumentError::vault(VaultError::operationFailed(cannotOpenCanvasMessage())));
                co_return false;
            }
            CanvasTabStrip next = tabs->strip_;
            next.show(*tabs->loadedCanvasID_, newTab);
            tabs->setStrip(std::move(next));
            tabs->persist();
            *result = *loaded;
            co_return true;
        }(self, inNewTab, loader, outcome);
    };
    (void)co_await performSwitch(std::move(operation), cancellation);
    // Nothing in the outcome: the step was skipped before its turn.
    if (!*outcome)
        co_return std::unexpected(CanvasDocumentError::cancelled());
    co_return std::move(**outcome);
}

QCoro::Task<void> CanvasTabsController::newCanvasTab(CancellationToken cancellation) {
    if (cancellation.isCancelled())
        co_return;
    QPointer<CanvasTabsController> self(this);
    const bool allowed = co_await allowsNavigation(std::nullopt);
    if (!allowed || !self)
        co_return;
    const auto create = untitledCanvasCreator;
    std::optional<QUrl> created;
    if (create)
        created = co_await create();
    if (!self || !created)
        co_return;
    const bool opened = co_await openCanvas(*created, true, cancellation);
    if (self && opened)
        self->setRenamingTabID(self->strip_.selectedTabID);
}

} // namespace vorn
