#pragma once

// The state of a map container: a last-writer-wins register per key. A
// deleted key keeps its entry with no value (a tombstone) so that its
// timestamp still takes part in comparisons and snapshots.
//
// Snapshot body:
//   1. value part: the map value of the present entries (compact value
//      encoding; the pair order carries no meaning)
//   2. deleted keys: varint count, then each key (varint length + UTF-8),
//      in key order
//   3. peer count (varint), then the peers (u64 little-endian) in order of
//      first appearance over all entries in key order
//   4. per entry, present or deleted, in key order: varint peer index, then
//      varint Lamport
//
// Keys are ordered by their UTF-8 bytes, a proper prefix first.
// Invariants: the child index holds exactly the containers that are present
// values, each with its key; `size` counts the present values.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/delta/map_delta.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/state/state_types.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo {

// The map variant of InternalDiff: per key the new entry, or none (only
// under Checkout) when the key has no entry at the target version.
class MapInternalDiff final : public InternalDiff {
public:
    std::unordered_map<InternalString, std::optional<MapValue>> updated;

    [[nodiscard]] bool is_empty() const override { return updated.empty(); }
};

// Orders keys by their UTF-8 bytes, a proper prefix first.
struct MapKeyLess {
    bool operator()(const InternalString& a, const InternalString& b) const {
        return a.as_str() < b.as_str();
    }
};

class MapState {
public:
    using Entries = std::map<InternalString, MapValue, MapKeyLess>;

    ContainerIdx idx;

    MapState() = default;
    explicit MapState(ContainerIdx i) : idx(i) {}
    [[nodiscard]] static MapState new_state(ContainerIdx idx) { return MapState(idx); }

    // The present value of the key.
    [[nodiscard]] std::optional<KivoValue> get(std::string_view key) const;
    // The peer of the key's entry, deleted or not.
    [[nodiscard]] std::optional<PeerID> get_last_edit_peer(std::string_view key) const;
    // Sets the entry; gives the one it replaced.
    std::optional<MapValue> insert(const InternalString& key, MapValue value);
    // Removes the entry altogether (no tombstone).
    void remove(const InternalString& key);

    [[nodiscard]] const Entries& entries() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return size_; }

    // ---- container state ----
    [[nodiscard]] Diff apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx);
    void apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp& raw, const Op& op);
    [[nodiscard]] Diff to_diff(const DocRef& doc);
    [[nodiscard]] KivoValue get_value();
    [[nodiscard]] std::optional<event::Index> get_child_index(const ContainerID& id);
    [[nodiscard]] bool contains_child(const ContainerID& id) const { return child_index_.contains(id); }
    [[nodiscard]] std::vector<ContainerID> get_child_containers() const;
    [[nodiscard]] bool is_state_empty() const { return entries_.empty(); }
    [[nodiscard]] MapState fork(const Configure& config) const;

    // ---- fast snapshot ----
    void encode_snapshot_body(std::vector<std::uint8_t>& out);
    [[nodiscard]] static std::expected<DecodedValue, KivoError>
    decode_value(std::span<const std::uint8_t> body);
    [[nodiscard]] static std::expected<MapState, KivoError>
    decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext& ctx);

private:
    Entries entries_;
    std::unordered_map<ContainerID, InternalString> child_index_;
    std::size_t size_ = 0;
};

} // namespace kivo
