#pragma once
// Short-lived shared state beside a document (presence, cursors): the
// engine's ephemeral store with values converted at the boundary and the
// caller's listeners turned into engine callbacks. Entries expire only
// when remove_outdated runs; an entry whose age equals the time-out is
// still current.
//
// Thread safety: the engine store's own lock; listeners run on the thread
// that wrote, applied or expired, after that lock is released.

#include "kivo-ffi/callbacks.h"
#include "kivo-ffi/error.h"
#include "kivo-ffi/subscription.h"
#include "kivo-ffi/value.h"
#include "kivo-internal/awareness.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo::ffi {

class EphemeralStore {
public:
    explicit EphemeralStore(kivo::EphemeralStore store) : s_(std::move(store)) {}
    // An empty store with the time-out in milliseconds.
    [[nodiscard]] static Result<std::shared_ptr<EphemeralStore>> new_(std::int64_t timeout_ms);

    [[nodiscard]] Result<void> set(std::string_view key, const KivoValueLike& value) const;
    [[nodiscard]] Result<void> delete_(std::string_view key) const;
    [[nodiscard]] Result<std::optional<KivoValue>> get(std::string_view key) const;
    [[nodiscard]] Result<std::vector<std::string>> keys() const;
    [[nodiscard]] Result<std::unordered_map<std::string, KivoValue>> get_all_states() const;
    [[nodiscard]] Result<std::vector<std::uint8_t>> encode(std::string_view key) const;
    [[nodiscard]] Result<std::vector<std::uint8_t>> encode_all() const;
    // DecodeError "Failed to decode data: ..." for bytes that do not decode.
    [[nodiscard]] Result<void> apply(std::span<const std::uint8_t> data) const;
    [[nodiscard]] Result<void> remove_outdated() const;
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe(std::shared_ptr<EphemeralSubscriber> listener) const;
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe_local_update(std::shared_ptr<LocalEphemeralListener> listener) const;

private:
    kivo::EphemeralStore s_;
};

} // namespace kivo::ffi
