#include "kivo-internal/event/observer.h"

#include <unordered_map>
#include <utility>

namespace kivo {

Subscription Observer::subscribe(const ContainerID& id, Callback cb) {
    SubscriberRegistration r = subscribers_.insert(Key(arena_.register_container(id)),
                                                   std::make_shared<const Callback>(std::move(cb)));
    r.activate();
    return std::move(r.subscription);
}

Subscription Observer::subscribe_root(Callback cb) {
    SubscriberRegistration r = subscribers_.insert(Key(), std::make_shared<const Callback>(std::move(cb)));
    r.activate();
    return std::move(r.subscription);
}

bool Observer::try_deliver(const DocDiff& event) {
    // Per subscribed container (the changed one or one above it), the diffs
    // it is to receive, in event order.
    std::unordered_map<ContainerIdx, std::vector<const ContainerDiffEvent*>> per_container;
    for (const ContainerDiffEvent& d : event.diffs) {
        for (std::optional<ContainerIdx> at = d.idx; at; at = arena_.try_get_parent(*at)) {
            if (subscribers_.has_entry(Key(*at))) {
                per_container[*at].push_back(&d);
            }
        }
    }
    if (subscribers_.is_emitting_on_this_thread(Key())) {
        return false;
    }
    for (const auto& [idx, list] : per_container) {
        if (subscribers_.is_emitting_on_this_thread(Key(idx))) {
            return false;
        }
    }
    for (auto& [idx, list] : per_container) {
        DiffEvent e{arena_.get_container_id(idx), std::move(list), &event};
        (void)subscribers_.retain(Key(idx), [&](const Shared& cb) {
            (*cb)(e);
            return true;
        });
    }
    DiffEvent all{std::nullopt, {}, &event};
    all.events.reserve(event.diffs.size());
    for (const ContainerDiffEvent& d : event.diffs) {
        all.events.push_back(&d);
    }
    (void)subscribers_.retain(Key(), [&](const Shared& cb) {
        (*cb)(all);
        return true;
    });
    return true;
}

bool Observer::deliver(const DocDiff& event) {
    if (try_deliver(event)) {
        return true;
    }
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(event);
    return false;
}

void Observer::emit(const DocDiff& event) {
    if (!deliver(event)) {
        return;
    }
    for (;;) {
        DocDiff next;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) {
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        if (!try_deliver(next)) {
            // Still held by a delivery further out on this thread: it stays
            // first in line for that delivery's own drain.
            std::lock_guard lock(queue_mutex_);
            queue_.push_front(std::move(next));
            return;
        }
    }
}

} // namespace kivo
