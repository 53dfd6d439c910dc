#include "kivo-ffi/subscription.h"

#include "kivo-ffi/callbacks.h"

namespace kivo::ffi {

std::optional<kivo::Subscription> Subscription::take() {
    std::optional<kivo::Subscription> taken;
    std::lock_guard lock(mutex_);
    taken.swap(sub_);
    return taken;
}

void Subscription::unsubscribe() {
    // Dropped after the mutex is released.
    if (auto taken = take()) {
        taken->unsubscribe();
    }
}

void Subscription::detach() {
    if (auto taken = take()) {
        taken->detach();
    }
}

std::ostream& operator<<(std::ostream& os, const Subscription&) {
    return os << "Subscription";
}

kivo::Observer::Callback subscriber_adapter(std::shared_ptr<Subscriber> subscriber) {
    return [subscriber = std::move(subscriber)](const kivo::DiffEvent& e) {
        kivo::facade::DiffEvent facade;
        if (e.event_meta != nullptr) {
            facade.triggered_by = e.event_meta->by;
            facade.origin = e.event_meta->origin.as_str();
        }
        facade.current_target = e.current_target;
        facade.events.reserve(e.events.size());
        for (const kivo::ContainerDiffEvent* d : e.events) {
            facade.events.push_back(kivo::facade::ContainerDiff::from_ref(*d));
        }
        subscriber->on_diff(DiffEvent::from(facade));
    };
}

} // namespace kivo::ffi
