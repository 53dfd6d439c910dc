#pragma once
// Registries of callbacks filed under an emitter key, and the handles that
// release them.
//
// `SubscriberSet<Key, Callback>` is one shared, lock-guarded state; copies of
// a set are the same set. A pass (`retain`) over one key takes that key's
// subscribers out of the set, marks the key as being emitted by the calling
// thread and calls the visitor on each active subscriber in ascending id with
// no lock held, so a callback may subscribe, unsubscribe, drop handles and
// emit again. While a key is in emission:
//   - a second pass on it from the same thread fails with
//     `SubscriptionError::CannotEmitEventDueToRecursiveCall` (callers queue
//     their payload instead of nesting);
//   - a pass from another thread waits in 10 ms sleeps until the first ends;
//   - an unsubscription is deferred to the end of the pass;
//   - a new subscriber is parked beside the in-emission mark and joins the
//     key's map when the pass ends (it is not visited by that pass).
//
// `QueuedSubscriberSet<Payload, Key>` adds a queue of payloads per key:
// an emission that meets a same-thread pass on its key is queued and
// delivered as soon as that pass returns, before the outer `emit` returns.
// Its callbacks answer a keep flag; false removes the subscriber.
//
// Locks: one per set, one per queue, one per unsubscribe slot. The set lock
// is taken before a slot lock; the queue lock is never held together with the
// set lock; no callback runs under any of them. A subscriber may be destroyed
// under the set lock, so a callback's destructor must not call into its set.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kivo {

// The shared, lock-guarded unsubscribe action of one registration. Its only
// strong owner is the registration itself; handles hold it weakly.
struct SubscriptionSlot {
    std::mutex mutex;
    std::function<void()> unsubscribe;

    std::function<void()> take() {
        std::lock_guard lock(mutex);
        return std::exchange(unsubscribe, nullptr);
    }
};

// The handle of one registration. Releasing it (destruction, move-assignment
// over it, or `unsubscribe`) unregisters the callback; once the registration
// is gone the handle is inert. `detach` leaves the callback registered for
// the life of the set.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<SubscriptionSlot> slot) : slot_(std::move(slot)) {}
    Subscription(Subscription&& o) noexcept : slot_(std::exchange(o.slot_, {})) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            unsubscribe();
            slot_ = std::exchange(o.slot_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { unsubscribe(); }

    void unsubscribe() {
        if (auto slot = std::exchange(slot_, {}).lock()) {
            // Taken under the slot lock, run without it: the action takes the
            // set lock, which comes before slot locks.
            if (auto action = slot->take()) {
                action();
            }
        }
    }
    void detach() {
        if (auto slot = std::exchange(slot_, {}).lock()) {
            (void)slot->take();
        }
    }

private:
    std::weak_ptr<SubscriptionSlot> slot_;
};

// The registration's strong hold on its slot. Destroying it discards the
// action without running it, so every handle becomes inert.
class InnerSubscription {
public:
    explicit InnerSubscription(std::shared_ptr<SubscriptionSlot> slot) : slot_(std::move(slot)) {}
    InnerSubscription(InnerSubscription&&) noexcept = default;
    InnerSubscription& operator=(InnerSubscription&& o) noexcept {
        if (this != &o) {
            release();
            slot_ = std::move(o.slot_);
        }
        return *this;
    }
    InnerSubscription(const InnerSubscription&) = delete;
    InnerSubscription& operator=(const InnerSubscription&) = delete;
    ~InnerSubscription() { release(); }

private:
    void release() {
        if (slot_) {
            (void)slot_->take();
            slot_.reset();
        }
    }
    std::shared_ptr<SubscriptionSlot> slot_;
};

enum class SubscriptionError : std::uint8_t {
    // The calling thread is already inside a pass on the same key.
    CannotEmitEventDueToRecursiveCall,
};

// A registration as `insert` gives it: inactive until `activate` runs.
struct SubscriberRegistration {
    Subscription subscription;
    std::function<void()> activate;
};

template <typename Payload, typename Key = std::monostate>
class QueuedSubscriberSet;
template <typename Payload, typename Key>
class WeakQueuedSubscriberSet;

template <typename Key, typename Callback>
class SubscriberSet {
public:
    SubscriberSet() : state_(std::make_shared<State>()) {}

    // Files `callback` under `key`, inactive until the registration's
    // activation runs (callers run it at once, outside the set lock).
    [[nodiscard]] SubscriberRegistration insert(const Key& key, Callback callback) const {
        auto active = std::make_shared<std::atomic<bool>>(false);
        auto slot = std::make_shared<SubscriptionSlot>();
        {
            std::lock_guard lock(state_->mutex);
            const std::uint64_t id = state_->next_id++;
            std::weak_ptr<State> weak = state_;
            slot->unsubscribe = [weak, key, id] { remove_subscriber(weak, key, id); };
            Entry entry{active, std::move(callback), InnerSubscription(slot)};
            auto it = state_->entries.find(key);
            if (it == state_->entries.end()) {
                it = state_->entries.emplace(key, Map{}).first;
            }
            if (auto* idle = std::get_if<Map>(&it->second)) {
                idle->emplace(id, std::move(entry));
            } else {
                std::get<Emitting>(it->second).arrivals.emplace(id, std::move(entry));
            }
        }
        return SubscriberRegistration{Subscription(slot), [active] { active->store(true); }};
    }

    // One pass over the active subscribers of `key` in ascending id; the
    // visitor answers keep (true) or remove (false).
    template <typename Visitor>
    [[nodiscard]] std::expected<void, SubscriptionError> retain(const Key& key, Visitor&& visitor) const {
        Map taken;
        for (;;) {
            std::unique_lock lock(state_->mutex);
            auto it = state_->entries.find(key);
            if (it == state_->entries.end()) {
                return {};
            }
            if (auto* emitting = std::get_if<Emitting>(&it->second)) {
                if (emitting->thread == std::this_thread::get_id()) {
                    return std::unexpected(SubscriptionError::CannotEmitEventDueToRecursiveCall);
                }
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            taken = std::move(std::get<Map>(it->second));
            it->second = Emitting{std::this_thread::get_id(), {}};
            break;
        }
        try {
            for (auto it = taken.begin(); it != taken.end();) {
                if (!it->second.active->load() || visitor(it->second.callback)) {
                    ++it;
                } else {
                    it = taken.erase(it);
                }
            }
        } catch (...) {
            // A failing callback ends the pass; the key still goes back to
            // idle with its subscribers, so the set stays usable.
            finish_pass(key, std::move(taken));
            throw;
        }
        finish_pass(key, std::move(taken));
        return {};
    }

    [[nodiscard]] bool is_emitting_on_this_thread(const Key& key) const {
        std::lock_guard lock(state_->mutex);
        auto it = state_->entries.find(key);
        if (it == state_->entries.end()) {
            return false;
        }
        const auto* emitting = std::get_if<Emitting>(&it->second);
        return emitting != nullptr && emitting->thread == std::this_thread::get_id();
    }

    [[nodiscard]] bool has_entry(const Key& key) const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.contains(key);
    }

    [[nodiscard]] bool is_empty() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.empty();
    }

private:
    struct Entry {
        std::shared_ptr<std::atomic<bool>> active;
        Callback callback;
        InnerSubscription inner;
    };
    using Map = std::map<std::uint64_t, Entry>;
    struct Emitting {
        std::thread::id thread;
        // Subscribers that registered under the key while the pass ran.
        Map arrivals;
    };
    struct State {
        std::mutex mutex;
        std::map<Key, std::variant<Map, Emitting>> entries;
        std::set<std::pair<Key, std::uint64_t>> pending_removals;
        std::uint64_t next_id = 0;
    };

    template <typename, typename>
    friend class QueuedSubscriberSet;
    template <typename, typename>
    friend class WeakQueuedSubscriberSet;

    void finish_pass(const Key& key, Map taken) const {
        Map dropped; // destroyed after the lock is released
        std::lock_guard lock(state_->mutex);
        if (auto it = state_->entries.find(key); it != state_->entries.end()) {
            if (auto* emitting = std::get_if<Emitting>(&it->second)) {
                for (auto& [id, entry] : emitting->arrivals) {
                    taken.insert_or_assign(id, std::move(entry));
                }
            }
            state_->entries.erase(it);
        }
        for (auto p = state_->pending_removals.begin(); p != state_->pending_removals.end();) {
            if (p->first == key) {
                if (auto node = taken.extract(p->second)) {
                    dropped.insert(std::move(node));
                }
                p = state_->pending_removals.erase(p);
            } else {
                ++p;
            }
        }
        state_->entries.emplace(key, std::move(taken));
    }

    static void remove_subscriber(const std::weak_ptr<State>& weak, const Key& key, std::uint64_t id) {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        std::lock_guard lock(state->mutex);
        auto it = state->entries.find(key);
        if (it == state->entries.end()) {
            return;
        }
        if (std::holds_alternative<Emitting>(it->second)) {
            state->pending_removals.emplace(key, id);
            return;
        }
        Map& idle = std::get<Map>(it->second);
        idle.erase(id);
        if (idle.empty()) {
            state->entries.erase(it);
        }
    }

    std::shared_ptr<State> state_;
};

// Keyed callbacks that answer a keep flag, with same-thread re-entry queued.
// `Key` defaults to a single key for sets that file everything together.
template <typename Payload, typename Key>
class QueuedSubscriberSet {
public:
    using Callback = std::function<bool(const Payload&)>;

    QueuedSubscriberSet() : queue_(std::make_shared<Queue>()) {}

    [[nodiscard]] SubscriberRegistration insert(const Key& key, Callback cb) const {
        return set_.insert(key, std::move(cb));
    }
    // Registers and activates at once, as every engine caller does.
    [[nodiscard]] Subscription subscribe(const Key& key, Callback cb) const {
        SubscriberRegistration r = set_.insert(key, std::move(cb));
        r.activate();
        return std::move(r.subscription);
    }
    [[nodiscard]] Subscription subscribe(Callback cb) const requires std::is_same_v<Key, std::monostate> {
        return subscribe(Key{}, std::move(cb));
    }

    // Delivers to the key's subscribers; payloads that same-thread callbacks
    // emit meanwhile are delivered right after, last queued first.
    void emit(const Key& key, Payload payload) const {
        std::vector<Payload> stack;
        stack.reserve(1);
        stack.push_back(std::move(payload));
        while (!stack.empty()) {
            Payload current = std::move(stack.back());
            stack.pop_back();
            auto r = set_.retain(key, [&](Callback& cb) { return cb(current); });
            if (r) {
                std::vector<Payload> waiting;
                {
                    std::lock_guard lock(queue_->mutex);
                    if (auto it = queue_->waiting.find(key); it != queue_->waiting.end()) {
                        waiting = std::move(it->second);
                        queue_->waiting.erase(it);
                    }
                }
                for (Payload& p : waiting) {
                    stack.push_back(std::move(p));
                }
            } else {
                std::lock_guard lock(queue_->mutex);
                queue_->waiting[key].push_back(std::move(current));
            }
        }
    }
    void emit(Payload payload) const requires std::is_same_v<Key, std::monostate> {
        emit(Key{}, std::move(payload));
    }

    [[nodiscard]] bool is_empty() const { return set_.is_empty(); }
    [[nodiscard]] bool has_entry(const Key& key) const { return set_.has_entry(key); }

    [[nodiscard]] WeakQueuedSubscriberSet<Payload, Key> downgrade() const;

private:
    struct Queue {
        std::mutex mutex;
        std::map<Key, std::vector<Payload>> waiting;
    };
    friend class WeakQueuedSubscriberSet<Payload, Key>;
    QueuedSubscriberSet(SubscriberSet<Key, Callback> set, std::shared_ptr<Queue> queue)
        : set_(std::move(set)), queue_(std::move(queue)) {}

    SubscriberSet<Key, Callback> set_;
    std::shared_ptr<Queue> queue_;
};

// Resolves only while both halves of the set still exist.
template <typename Payload, typename Key>
class WeakQueuedSubscriberSet {
public:
    using Set = QueuedSubscriberSet<Payload, Key>;
    using State = typename SubscriberSet<Key, typename Set::Callback>::State;

    [[nodiscard]] std::optional<Set> upgrade() const {
        auto state = state_.lock();
        if (!state) {
            return std::nullopt;
        }
        auto queue = queue_.lock();
        if (!queue) {
            return std::nullopt;
        }
        SubscriberSet<Key, typename Set::Callback> set;
        set.state_ = std::move(state);
        return Set(std::move(set), std::move(queue));
    }

private:
    friend Set;
    std::weak_ptr<State> state_;
    std::weak_ptr<typename Set::Queue> queue_;
};

template <typename Payload, typename Key>
WeakQueuedSubscriberSet<Payload, Key> QueuedSubscriberSet<Payload, Key>::downgrade() const {
    WeakQueuedSubscriberSet<Payload, Key> weak;
    weak.state_ = set_.state_;
    weak.queue_ = queue_;
    return weak;
}

} // namespace kivo
