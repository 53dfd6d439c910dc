#pragma once
// A set of callbacks of one payload type, shareable between threads.
//
// `emit` calls every registered callback on the calling thread before it
// returns, with the set's own lock released (a callback may subscribe,
// unsubscribe or emit again). A callback that returns false is removed.
// Dropping the `Subscription` unregisters its callback unless it was
// detached.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kivo {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& o) noexcept : unsubscribe_(std::exchange(o.unsubscribe_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            unsubscribe();
            unsubscribe_ = std::exchange(o.unsubscribe_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { unsubscribe(); }

    void unsubscribe() {
        if (auto f = std::exchange(unsubscribe_, nullptr)) {
            f();
        }
    }
    // Keeps the callback registered for the life of the set.
    void detach() { unsubscribe_ = nullptr; }

private:
    std::function<void()> unsubscribe_;
};

template <typename Payload>
class SubscriberSet {
public:
    using Callback = std::function<bool(const Payload&)>;

    SubscriberSet() : inner_(std::make_shared<Inner>()) {}

    bool is_empty() const {
        std::lock_guard lock(inner_->mutex);
        return inner_->callbacks.empty();
    }

    // Active at once; nothing from before is replayed.
    [[nodiscard]] Subscription insert(Callback cb) {
        std::uint64_t id;
        {
            std::lock_guard lock(inner_->mutex);
            id = inner_->next_id++;
            inner_->callbacks.emplace(id, std::make_shared<Callback>(std::move(cb)));
        }
        std::weak_ptr<Inner> weak = inner_;
        return Subscription([weak, id] {
            if (auto inner = weak.lock()) {
                std::lock_guard lock(inner->mutex);
                inner->callbacks.erase(id);
            }
        });
    }

    void emit(const Payload& payload) const {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Callback>>> snapshot;
        {
            std::lock_guard lock(inner_->mutex);
            snapshot.assign(inner_->callbacks.begin(), inner_->callbacks.end());
        }
        for (auto& [id, cb] : snapshot) {
            if (!(*cb)(payload)) {
                std::lock_guard lock(inner_->mutex);
                inner_->callbacks.erase(id);
            }
        }
    }

private:
    struct Inner {
        mutable std::mutex mutex;
        std::uint64_t next_id = 0;
        std::map<std::uint64_t, std::shared_ptr<Callback>> callbacks;
    };
    std::shared_ptr<Inner> inner_;
};

} // namespace kivo
