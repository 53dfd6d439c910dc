#pragma once
// Map diffs of events: per changed key the new value (absent = deleted)
// and the IdLp of the change that gave it.
//
// Composition keeps, per key, the entry with the strictly greater IdLp
// (Lamport first, then peer, both unsigned); on a tie the earlier diff's
// entry stays. Transformation against a concurrent diff drops the keys the
// other side also changed, unless this side has priority.
//
// The entry's value type is a parameter: events use `ValueOrHandler`; the
// operations here only move and release values.

#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/value_or_handler.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kivo {

class SharedArena;

template <typename V>
struct BasicResolvedMapValue {
    std::optional<V> value;
    IdLp idlp;
    bool operator==(const BasicResolvedMapValue&) const = default;
};

template <typename V>
struct BasicResolvedMapDelta {
    using Entry = BasicResolvedMapValue<V>;
    std::unordered_map<InternalString, Entry> updated;

    // a then b: reads a, consumes b.
    static BasicResolvedMapDelta compose(const BasicResolvedMapDelta& a, BasicResolvedMapDelta b) {
        BasicResolvedMapDelta result{a.updated};
        if (result.updated.empty()) {
            result.updated = std::move(b.updated);
            return result;
        }
        for (auto& [key, v] : b.updated) {
            auto it = result.updated.find(key);
            if (it == result.updated.end()) {
                result.updated.emplace(key, std::move(v));
            } else if (v.idlp > it->second.idlp) {
                it->second = std::move(v);
            }
        }
        return result;
    }

    // Adjusts a against the concurrent b.
    static void transform(BasicResolvedMapDelta& a, const BasicResolvedMapDelta& b, bool own_priority) {
        if (own_priority) {
            return;
        }
        for (const auto& [key, v] : b.updated) {
            a.updated.erase(key);
        }
    }

    BasicResolvedMapDelta& with_entry(InternalString key, std::optional<V> value, IdLp idlp) {
        updated.insert_or_assign(std::move(key), Entry{std::move(value), idlp});
        return *this;
    }

    bool operator==(const BasicResolvedMapDelta&) const = default;
};

using ResolvedMapValue = BasicResolvedMapValue<ValueOrHandler>;
using ResolvedMapDelta = BasicResolvedMapDelta<ValueOrHandler>;

// One entry of a map state's internal delta: the new plain value (absent =
// deleted) and the IdLp of the change.
struct MapValue {
    std::optional<KivoValue> value;
    IdLp idlp;
    bool operator==(const MapValue&) const = default;
};

// A child container becomes a handler attached to the document (registered
// in its arena when new); other values stay plain; the IdLp is kept. The
// document must still exist (else the call stops).
ResolvedMapValue resolve_map_value(const MapValue& entry, const std::weak_ptr<const void>& doc,
                                   const SharedArena& arena);

// An owned copy of a borrowed id; a root id shares its interned name.
inline ContainerID into_container_id(const ContainerID& id) {
    return id;
}

} // namespace kivo
