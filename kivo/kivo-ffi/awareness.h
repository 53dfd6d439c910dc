#pragma once
// Per-peer presence for the application: the engine's awareness store
// (each peer publishes one state with a rising counter; an entry not
// refreshed for longer than the time-out is outdated) behind one lock, with
// values converted at the boundary. Outdated entries stay visible in
// get_all_states until remove_outdated runs, but are never encoded.
//
// Bytes from other replicas that are not a whole awareness batch are
// answered with DecodeError and change nothing.
//
// Thread safety: one mutex serialises every operation; the value-like
// argument of set_local_state is asked for its value before it is taken.

#include "kivo-ffi/error.h"
#include "kivo-ffi/value.h"
#include "kivo-internal/awareness.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace kivo::ffi {

struct PeerInfo {
    KivoValue state;
    std::int32_t counter = 0;
    std::int64_t timestamp = 0; // local milliseconds since the epoch when this store took it
    bool operator==(const PeerInfo&) const = default;
};

struct AwarenessPeerUpdate {
    std::vector<PeerID> updated; // in the order met in the bytes
    std::vector<PeerID> added;
    bool operator==(const AwarenessPeerUpdate&) const = default;
};

class Awareness {
public:
    explicit Awareness(kivo::Awareness store) : store_(std::move(store)) {}
    [[nodiscard]] static std::shared_ptr<Awareness> new_(PeerID peer, std::int64_t timeout);

    [[nodiscard]] PeerID peer() const;
    // Raises the local counter by one and stamps the entry now.
    [[nodiscard]] Result<void> set_local_state(const KivoValueLike& value);
    [[nodiscard]] Result<std::optional<KivoValue>> get_local_state() const;
    [[nodiscard]] Result<std::unordered_map<PeerID, PeerInfo>> get_all_states() const;
    // The listed peers' current entries in the given order; unknown or
    // outdated peers are skipped.
    [[nodiscard]] Result<std::vector<std::uint8_t>> encode(std::span<const PeerID> peers) const;
    [[nodiscard]] Result<std::vector<std::uint8_t>> encode_all() const;
    [[nodiscard]] Result<AwarenessPeerUpdate> apply(std::span<const std::uint8_t> encoded_peers_info);
    [[nodiscard]] Result<std::vector<PeerID>> remove_outdated();

private:
    mutable std::mutex mutex_;
    kivo::Awareness store_; // guarded by mutex_
};

} // namespace kivo::ffi
