#include "kivo-internal/state/map_state.h"
#include "kivo-internal/state/peer_table.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/leb128.h"

#include <set>
#include <string>

namespace kivo {

namespace {

KivoError map_decode_error(const char* text) {
    return KivoError(KivoError::DecodeError{text});
}

constexpr const char* kBadMapBody = "Decode map state failed";

// The IdLp of a no-entry event: peer 0, the largest Lamport.
constexpr IdLp kNoEntryIdLp{0, 4294967295u};

bool same_container(const std::optional<KivoValue>& a, const ContainerID& id) {
    const ContainerID* other = a ? a->as_container() : nullptr;
    return other != nullptr && *other == id;
}

} // namespace

std::optional<KivoValue> MapState::get(std::string_view key) const {
    auto it = entries_.find(InternalString(key));
    if (it == entries_.end()) {
        return std::nullopt;
    }
    return it->second.value;
}

std::optional<PeerID> MapState::get_last_edit_peer(std::string_view key) const {
    auto it = entries_.find(InternalString(key));
    if (it == entries_.end()) {
        return std::nullopt;
    }
    return it->second.idlp.peer;
}

std::optional<MapValue> MapState::insert(const InternalString& key, MapValue value) {
    auto it = entries_.find(key);
    std::optional<MapValue> previous;
    if (it != entries_.end()) {
        previous = it->second;
    }
    if (previous && previous->value) {
        if (const ContainerID* old = previous->value->as_container();
            old && !same_container(value.value, *old)) {
            child_index_.erase(*old);
        }
    }
    if (value.value) {
        if (const ContainerID* id = value.value->as_container()) {
            child_index_.insert_or_assign(*id, key);
        }
    }
    const bool was_present = previous && previous->value;
    const bool is_present = value.value.has_value();
    if (!was_present && is_present) {
        ++size_;
    } else if (was_present && !is_present) {
        --size_;
    }
    if (it != entries_.end()) {
        it->second = std::move(value);
    } else {
        entries_.emplace(key, std::move(value));
    }
    return previous;
}

void MapState::remove(const InternalString& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        return;
    }
    if (it->second.value) {
        --size_;
        if (const ContainerID* id = it->second.value->as_container()) {
            child_index_.erase(*id);
        }
    }
    entries_.erase(it);
}

Diff MapState::apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx) {
    ResolvedMapDelta event;
    const auto* map = dynamic_cast<const MapInternalDiff*>(&diff);
    if (map == nullptr) {
        return Diff{std::move(event)};
    }
    const bool compare = ctx.mode == DiffMode::Import || ctx.mode == DiffMode::ImportGreaterUpdates;
    for (const auto& [key, update] : map->updated) {
        if (!update) {
            remove(key);
            event.updated.insert_or_assign(key, ResolvedMapValue{std::nullopt, kNoEntryIdLp});
            continue;
        }
        if (compare) {
            auto it = entries_.find(key);
            if (it != entries_.end() && it->second.idlp > update->idlp) {
                continue;
            }
        }
        insert(key, *update);
        ResolvedMapValue resolved{std::nullopt, update->idlp};
        if (update->value) {
            resolved.value = ctx.doc.convert(*update->value);
        }
        event.updated.insert_or_assign(key, std::move(resolved));
    }
    return Diff{std::move(event)};
}

void MapState::apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx) {
    (void)apply_diff_and_convert(diff, ctx);
}

std::expected<ApplyLocalOpReturn, KivoError> MapState::apply_local_op(const RawOp& raw, const Op& /*op*/) {
    const auto* set = std::get_if<MapSet>(&raw.content.v);
    if (set == nullptr) {
        panic_unreachable("a map state got a non-map operation");
    }
    ApplyLocalOpReturn out;
    std::optional<MapValue> previous = insert(set->key, MapValue{set->value, IdLp(raw.id.peer, raw.lamport)});
    if (previous && previous->value) {
        if (const ContainerID* old = previous->value->as_container()) {
            out.deleted_containers.push_back(*old);
        }
    }
    return out;
}

Diff MapState::to_diff(const DocRef& doc) {
    ResolvedMapDelta event;
    for (const auto& [key, entry] : entries_) {
        ResolvedMapValue resolved{std::nullopt, entry.idlp};
        if (entry.value) {
            resolved.value = doc.convert(*entry.value);
        }
        event.updated.insert_or_assign(key, std::move(resolved));
    }
    return Diff{std::move(event)};
}

KivoValue MapState::get_value() {
    KivoMapValue::Map out;
    for (const auto& [key, entry] : entries_) {
        if (entry.value) {
            out.emplace(key.to_string(), *entry.value);
        }
    }
    return KivoValue(KivoMapValue(std::move(out)));
}

std::optional<event::Index> MapState::get_child_index(const ContainerID& id) {
    auto it = child_index_.find(id);
    if (it == child_index_.end()) {
        return std::nullopt;
    }
    return event::Index(event::Index::Key{it->second});
}

std::vector<ContainerID> MapState::get_child_containers() const {
    std::vector<ContainerID> out;
    for (const auto& [key, entry] : entries_) {
        if (entry.value) {
            if (const ContainerID* id = entry.value->as_container()) {
                out.push_back(*id);
            }
        }
    }
    return out;
}

MapState MapState::fork(const Configure& /*config*/) const {
    return *this;
}

// Snapshot body:
//   value   := varint n, then n pairs of key (varint length, UTF-8) and value
//              in the compact value form, for the present entries (no
//              value-kind byte before the count); written in key order,
//              read in any order
//   deleted := varint n, then the n deleted keys (varint length, UTF-8)
//   peers   := varint n, n x u64 little-endian, in first-met key order
//   stamps  := for every entry in key order: varint peer index, varint Lamport
void MapState::encode_snapshot_body(std::vector<std::uint8_t>& out) {
    std::size_t deleted = 0;
    for (const auto& [key, entry] : entries_) {
        deleted += entry.value ? 0 : 1;
    }
    write_varint(out, entries_.size() - deleted);
    for (const auto& [key, entry] : entries_) {
        if (entry.value) {
            write_str(out, key.as_str());
            entry.value->serialize(out);
        }
    }
    write_varint(out, deleted);
    for (const auto& [key, entry] : entries_) {
        if (!entry.value) {
            write_str(out, key.as_str());
        }
    }
    std::vector<PeerID> peers;
    std::unordered_map<PeerID, std::uint64_t> peer_index;
    std::vector<std::uint8_t> stamps;
    for (const auto& [key, entry] : entries_) {
        auto [it, fresh] = peer_index.try_emplace(entry.idlp.peer, peers.size());
        if (fresh) {
            peers.push_back(entry.idlp.peer);
        }
        write_varint(stamps, it->second);
        write_varint(stamps, entry.idlp.lamport);
    }
    write_peer_table(out, peers);
    out.insert(out.end(), stamps.begin(), stamps.end());
}

std::expected<DecodedValue, KivoError> MapState::decode_value(std::span<const std::uint8_t> body) {
    const auto fail = [] { return std::unexpected(map_decode_error("Decode map value failed")); };
    ByteReader reader(body);
    const auto count = reader.read_varint64();
    // Every pair takes at least two bytes, so the bytes left bound the count.
    if (!count || *count > reader.remaining() / 2) {
        return fail();
    }
    KivoMapValue::Map map;
    map.reserve(static_cast<std::size_t>(*count));
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto key = reader.read_str();
        if (!key) {
            return fail();
        }
        auto v = KivoValue::deserialize(reader);
        if (!v) {
            return fail();
        }
        map.insert_or_assign(std::move(*key), std::move(*v));
    }
    return DecodedValue{KivoValue(std::move(map)), reader.rest()};
}

std::expected<MapState, KivoError> MapState::decode_snapshot_fast(ContainerIdx idx, DecodedValue value,
                                                                  const StateDecodeContext& /*ctx*/) {
    const KivoMapValue* map = value.value.as_map();
    if (map == nullptr) {
        return std::unexpected(map_decode_error("Decode map value failed"));
    }
    ByteReader reader(value.rest);
    std::set<std::string> deleted;
    {
        auto count = reader.read_varint64();
        if (!count || *count > reader.remaining()) {
            return std::unexpected(map_decode_error("Decode map keys_with_none_value failed"));
        }
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto key = reader.read_str();
            if (!key) {
                return std::unexpected(map_decode_error("Decode map keys_with_none_value failed"));
            }
            deleted.insert(std::move(*key));
        }
    }
    auto peer_table = read_peer_table(reader);
    if (!peer_table) {
        return std::unexpected(map_decode_error(kBadMapBody));
    }
    const std::vector<PeerID> peers = std::move(*peer_table);
    // Every key, present or deleted, in byte order.
    std::set<std::string> keys = deleted;
    for (const auto& [key, v] : map->get()) {
        if (deleted.contains(key)) {
            // A key both present and deleted cannot come from an encoder.
            return std::unexpected(map_decode_error(kBadMapBody));
        }
        keys.insert(key);
    }
    MapState state(idx);
    for (const std::string& key : keys) {
        auto peer_idx = reader.read_varint64();
        auto lamport = peer_idx ? reader.read_varint32() : std::unexpected(peer_idx.error());
        if (!peer_idx || !lamport || *peer_idx >= peers.size()) {
            return std::unexpected(map_decode_error(kBadMapBody));
        }
        std::optional<KivoValue> v;
        if (!deleted.contains(key)) {
            v = *map->find(key);
        }
        state.insert(InternalString(key),
                     MapValue{std::move(v), IdLp(peers[static_cast<std::size_t>(*peer_idx)], *lamport)});
    }
    return state;
}

} // namespace kivo
