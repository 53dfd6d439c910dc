#pragma once

// Coroutines run to their end, queued calls delivered, and signal emissions
// counted, on the test's event loop.

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vorn::testing {

// How long run() waits for a task before it gives up.
inline constexpr std::chrono::milliseconds runTimeout{30'000};

// Runs a task to its end on a nested event loop. A task that has not ended
// after `timeout` fails the test: run() throws, which GoogleTest reports as
// a failure of the running test, instead of hanging the whole suite. The
// state the task finishes into is shared with it, so a task that resumes
// after the timeout writes into live memory.
template <typename T>
T run(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = runTimeout) {
    struct Outcome {
        QEventLoop loop;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        bool finished = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto waiter = [](std::shared_ptr<Outcome> state, QCoro::Task<T> awaited) -> QCoro::Task<> {
        if constexpr (std::is_void_v<T>)
            co_await std::move(awaited);
        else
            state->value.emplace(co_await std::move(awaited));
        state->finished = true;
        state->loop.quit();
    };
    QCoro::Task<> waiting = waiter(outcome, std::move(task));
    if (!outcome->finished) {
        QTimer::singleShot(timeout, &outcome->loop, [state = outcome.get()] { state->loop.quit(); });
        outcome->loop.exec();
    }
    if (!outcome->finished)
        throw std::runtime_error("run(): the task did not finish within " + std::to_string(timeout.count()) +
                                 " ms");
    if constexpr (!std::is_void_v<T>)
        return *std::move(outcome->value);
}

// Delivers queued calls (change notifications, started tasks).
inline void drainEvents() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Counts a signal's emissions while alive.
class SignalCount {
public:
    template <typename Sender, typename Signal>
    SignalCount(Sender* sender, Signal signal) {
        connection_ = QObject::connect(sender, signal, [this] { ++count_; });
    }
    ~SignalCount() { QObject::disconnect(connection_); }
    int count() const { return count_; }
    void clear() { count_ = 0; }

private:
    int count_ = 0;
    QMetaObject::Connection connection_;
};

} // namespace vorn::testing
