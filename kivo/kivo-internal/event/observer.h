#pragma once
// The document's event dispatcher: delivers each document event to the
// subscribers of every changed container and of the containers above it,
// then to the root subscribers.
//
// A container subscriber receives, of one event, the diffs of its container
// and of the containers nested in it, in event order, with itself as the
// current target; a root subscriber receives every diff without a target.
// All container subscribers of an event are served before the root ones.
//
// Delivery runs on the caller's thread with no document lock held. An event
// that reaches a key this thread is already delivering to (a callback that
// commits) is queued and delivered when the delivery further out ends, still
// inside the outermost `emit`; two such events keep their order. Another
// thread's delivery to a shared key waits for this one (subscriber_set.h).

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-internal/event/doc_event.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/subscriber_set.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kivo {

// What one callback receives; it views the event being delivered and is
// valid only during the call.
struct DiffEvent {
    // The subscribed container; absent for root subscribers.
    std::optional<ContainerID> current_target;
    // The diffs that concern the subscriber, in event order.
    std::vector<const ContainerDiffEvent*> events;
    // The whole event: versions, origin and trigger kind.
    const DocDiff* event_meta = nullptr;
};

class Observer {
public:
    using Callback = std::function<void(const DiffEvent&)>;

    explicit Observer(SharedArena arena) : arena_(std::move(arena)) {}

    // Both activate at once. An id the arena does not know is registered.
    [[nodiscard]] Subscription subscribe(const ContainerID& id, Callback cb);
    [[nodiscard]] Subscription subscribe_root(Callback cb);

    // Delivers the event, then the events queued meanwhile.
    void emit(const DocDiff& event);
    // True when delivered; false when queued behind a delivery in progress
    // on this thread.
    bool deliver(const DocDiff& event);

private:
    using Key = std::optional<ContainerIdx>;
    using Shared = std::shared_ptr<const Callback>;
    bool try_deliver(const DocDiff& event);

    SharedArena arena_;
    SubscriberSet<Key, Shared> subscribers_;
    std::mutex queue_mutex_;
    std::deque<DocDiff> queue_;
};

} // namespace kivo
