#pragma once
// The pre-commit hook: subscribers see the change about to be committed
// and may replace its message and timestamp through a `ChangeModifier`.
//
// A `ChangeModifier` is a shared handle on one locked record, new for each
// commit. Setters take the lock briefly; commit applies the record to the
// change after the subscribers ran (and after the timestamp floor, so a
// subscriber can set any timestamp).

#include "kivo-common/id.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/wall_clock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

using Timestamp = std::int64_t;

// Rounds a wall-clock reading to whole seconds, a half up.
inline Timestamp seconds_from_ms(std::int64_t ms) {
    return (ms + 500) / 1000;
}

struct Change;

// What subscribers learn of the change being committed.
struct ChangeMeta {
    Lamport lamport = 0;
    ID id;
    Timestamp timestamp = 0;
    std::shared_ptr<const std::string> message;
    Frontiers deps;
    std::size_t len = 0;

    // len is the change's atom length; the message is shared, not copied.
    [[nodiscard]] static ChangeMeta from_change(const Change& change);
};

class ChangeModifier {
public:
    ChangeModifier() : record_(std::make_shared<Record>()) {}

    const ChangeModifier& set_message(std::string_view text) const;
    const ChangeModifier& set_timestamp(Timestamp timestamp) const;
    // The current time in seconds, rounded; no floor applies.
    const ChangeModifier& set_timestamp_now(const WallClock& clock = *system_wall_clock()) const;

    std::optional<std::shared_ptr<const std::string>> pending_message() const;
    std::optional<Timestamp> pending_timestamp() const;

    // Set values replace the change's message and timestamp; unset ones
    // leave it alone. `Change` has `commit_msg` and `timestamp`.
    template <typename Change>
    void modify_change(Change& change) const {
        std::lock_guard lock(record_->mutex);
        if (record_->message) {
            change.commit_msg = *record_->message;
        }
        if (record_->timestamp) {
            change.timestamp = *record_->timestamp;
        }
    }

private:
    struct Record {
        mutable std::mutex mutex;
        std::optional<std::shared_ptr<const std::string>> message;
        std::optional<Timestamp> timestamp;
    };
    std::shared_ptr<Record> record_;
};

struct PreCommitCallbackPayload {
    ChangeMeta change_meta; // computed before any subscriber runs
    std::string origin;
    ChangeModifier modifier;
};

} // namespace kivo
