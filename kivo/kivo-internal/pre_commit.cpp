#include "kivo-internal/pre_commit.h"

namespace kivo {

const ChangeModifier& ChangeModifier::set_message(std::string_view text) const {
    std::lock_guard lock(record_->mutex);
    record_->message = std::make_shared<const std::string>(text);
    return *this;
}

const ChangeModifier& ChangeModifier::set_timestamp(Timestamp timestamp) const {
    std::lock_guard lock(record_->mutex);
    record_->timestamp = timestamp;
    return *this;
}

const ChangeModifier& ChangeModifier::set_timestamp_now(const WallClock& clock) const {
    return set_timestamp(seconds_from_ms(clock.now_ms()));
}

std::optional<std::shared_ptr<const std::string>> ChangeModifier::pending_message() const {
    std::lock_guard lock(record_->mutex);
    return record_->message;
}

std::optional<Timestamp> ChangeModifier::pending_timestamp() const {
    std::lock_guard lock(record_->mutex);
    return record_->timestamp;
}

} // namespace kivo
