#pragma once
// The callback interfaces of the object API: one operation each,
// implemented by the caller. The object API holds each implementation by a
// shared reference for as long as the registration (or the call) that took
// it lasts, and calls it synchronously on the thread of the engine
// operation that fires it, before that operation returns. Implementations
// must allow calls from several threads. A callback should not throw: an
// exception it throws ends the engine operation that fired it, which then
// answers an Internal error.

#include "kivo-ffi/event.h"
#include "kivo-ffi/records.h"
#include "kivo-internal/event/observer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivo::ffi {

class ChangeModifier;

struct PreCommitCallbackPayload {
    ChangeMeta changeMeta;
    std::string origin;
    std::shared_ptr<ChangeModifier> modifier;
};

class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual void on_diff(const DiffEvent& diff) = 0;
};

class LocalUpdateCallback {
public:
    virtual ~LocalUpdateCallback() = default;
    virtual void on_local_update(const std::vector<std::uint8_t>& update) = 0;
};

class PreCommitCallback {
public:
    virtual ~PreCommitCallback() = default;
    virtual void on_pre_commit(const PreCommitCallbackPayload& payload) = 0;
};

class FirstCommitFromPeerCallback {
public:
    virtual ~FirstCommitFromPeerCallback() = default;
    virtual void on_first_commit_from_peer(const FirstCommitFromPeerPayload& payload) = 0;
};

class JsonPathSubscriber {
public:
    virtual ~JsonPathSubscriber() = default;
    virtual void on_jsonpath_changed() = 0;
};

// True to go on walking, false to stop.
class ChangeAncestorsTraveler {
public:
    virtual ~ChangeAncestorsTraveler() = default;
    virtual bool travel(const ChangeMeta& change) = 0;
};

// Declared for callers; no operation takes one.
class Unsubscriber {
public:
    virtual ~Unsubscriber() = default;
    virtual void on_unsubscribe() = 0;
};

class OnPush {
public:
    virtual ~OnPush() = default;
    virtual UndoItemMeta on_push(UndoOrRedo undo_or_redo, CounterSpan span,
                                 const std::optional<DiffEvent>& diff_event) = 0;
};

class OnPop {
public:
    virtual ~OnPop() = default;
    virtual void on_pop(UndoOrRedo undo_or_redo, CounterSpan span, const UndoItemMeta& undo_meta) = 0;
};

class EphemeralSubscriber {
public:
    virtual ~EphemeralSubscriber() = default;
    virtual void on_ephemeral_event(const EphemeralStoreEvent& event) = 0;
};

class LocalEphemeralListener {
public:
    virtual ~LocalEphemeralListener() = default;
    virtual void on_ephemeral_update(const std::vector<std::uint8_t>& update) = 0;
};

// The engine callback of a document, root or container subscription: each
// event converted (to the facade's form, then to an owned DiffEvent) and
// handed to the subscriber, which the callback keeps alive.
[[nodiscard]] kivo::Observer::Callback subscriber_adapter(std::shared_ptr<Subscriber> subscriber);

} // namespace kivo::ffi
