#pragma once
// Presence stores: short-lived state exchanged beside a document, never
// part of its history.
//
// EphemeralStore: text key -> value, the newer timestamp wins. Thread-safe;
// one mutex guards the entries and is never held while listeners run.
// Awareness: the older per-peer form, freshness by a per-peer counter. A
// plain value without a lock; the owner serialises access.
//
// Ephemeral batch (no header, version or checksum; trailing bytes ignored):
//   count        varint
//   count x      key:   varint byte length + UTF-8
//                value: 1 byte 0 = deletion marker / 1 = value follows,
//                       then the compact binary KivoValue
//                timestamp: i64 zigzag varint (milliseconds since epoch)
//   e.g. {"abc": Null @1} = 01 03 61 62 63 01 00 02; empty batch = 00.
//
// Awareness batch:
//   count        varint
//   count x      peer: u64 varint; counter: i32 zigzag varint;
//                state: compact binary KivoValue (always present)
//   e.g. {peer 1, counter 1, Null} = 01 01 02 00. Timestamps never travel.
//
// Incoming ephemeral timestamps are clamped to local time plus
// `kMaxWallClockSkewMs`, so a record stamped far in the future can
// neither outlive the timeout nor beat every later update.

#include "kivo-common/value.h"
#include "kivo-internal/subscriber_set.h"
#include "kivo-internal/wall_clock.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivo {

inline constexpr std::int64_t kMaxWallClockSkewMs = 5'000;

enum class EphemeralEventTrigger : std::uint8_t { Local = 0, Import = 1, Timeout = 2 };

struct EphemeralStoreEvent {
    EphemeralEventTrigger by = EphemeralEventTrigger::Local;
    std::shared_ptr<const std::vector<std::string>> added;
    std::shared_ptr<const std::vector<std::string>> updated;
    std::shared_ptr<const std::vector<std::string>> removed;
};

// One entry; an absent `state` is a deletion marker.
struct EphemeralState {
    std::optional<KivoValue> state;
    std::int64_t timestamp = 0;
    bool operator==(const EphemeralState&) const = default;
};

class EphemeralStoreInner;

// Shared handle; copies address the same store.
class EphemeralStore {
public:
    explicit EphemeralStore(std::int64_t timeout_ms,
                            std::shared_ptr<const WallClock> clock = system_wall_clock());

    void set(std::string_view key, KivoValue value) const;
    void delete_key(std::string_view key) const;
    [[nodiscard]] std::optional<KivoValue> get(std::string_view key) const;
    [[nodiscard]] std::vector<std::string> keys() const;
    [[nodiscard]] std::unordered_map<std::string, KivoValue> get_all_states() const;

    // 00 for a key without entry; zero bytes (nothing to send) for an
    // outdated entry; otherwise a batch of one record.
    [[nodiscard]] std::vector<std::uint8_t> encode(std::string_view key) const;
    [[nodiscard]] std::vector<std::uint8_t> encode_all() const;
    // "Failed to decode data: <reader's text>" for bytes that are not a
    // batch; the store is then unchanged and nobody is told.
    [[nodiscard]] std::expected<void, std::string> apply(std::span<const std::uint8_t> data) const;
    void remove_outdated() const;

    [[nodiscard]] Subscription subscribe(std::function<bool(const EphemeralStoreEvent&)> cb) const;
    [[nodiscard]] Subscription
    subscribe_local_updates(std::function<bool(const std::vector<std::uint8_t>&)> cb) const;

    // "AwarenessV2 { states: {...}, timeout: N }".
    [[nodiscard]] std::string debug_string() const;

private:
    std::shared_ptr<EphemeralStoreInner> inner_;
};

struct PeerInfo {
    KivoValue state;
    Counter counter = 0;
    std::int64_t timestamp = 0; // local time of the last write; never from the wire
    bool operator==(const PeerInfo&) const = default;
};

struct AwarenessApplyResult {
    std::vector<PeerID> updated;
    std::vector<PeerID> added;
};

class Awareness {
public:
    Awareness(PeerID peer, std::int64_t timeout_ms,
              std::shared_ptr<const WallClock> clock = system_wall_clock());

    void _set_local_state(KivoValue value);
    [[nodiscard]] std::optional<KivoValue> get_local_state() const;
    [[nodiscard]] const std::unordered_map<PeerID, PeerInfo>& get_all_states() const { return peers_; }
    [[nodiscard]] PeerID peer() const { return peer_; }

    [[nodiscard]] std::vector<std::uint8_t> encode(std::span<const PeerID> peers) const;
    [[nodiscard]] std::vector<std::uint8_t> encode_all() const;
    // Bytes that do not decode as a whole batch change nothing and report
    // nothing.
    AwarenessApplyResult apply(std::span<const std::uint8_t> bytes);
    // The same, but bytes that are not a whole batch are answered with
    // "Failed to decode awareness data" (the store is then unchanged).
    [[nodiscard]] std::expected<AwarenessApplyResult, std::string>
    try_apply(std::span<const std::uint8_t> bytes);
    std::vector<PeerID> remove_outdated();

private:
    std::unordered_map<PeerID, PeerInfo> peers_;
    PeerID peer_;
    std::int64_t timeout_;
    std::shared_ptr<const WallClock> clock_;
};

} // namespace kivo
