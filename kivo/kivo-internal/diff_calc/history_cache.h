#pragma once

// ContainerHistoryCache: the op log's per-container history, kept so that a
// checkout can find what a map key or a movable-list element held at any
// version without replaying the whole history.
//
// It has two parts, each absent until a diff calculator first asks for it
// and then kept current with every change the op log inserts:
// - the checkout cache: every map write (MapHistoryCache) and every move and
//   set of a movable-list element (MovableListHistoryCache), in ordered
//   indexes that find the newest write visible at a version vector;
// - the importing cache: per tree container the tree operations by
//   (Lamport, peer) next to the tree calculator's replay cache
//   (TreeContainerCache), each behind a mutex of its own.
//
// The entries name their operations by id; values are fetched from the
// op log's change store when a lookup needs them. An entry is visible at a
// version vector when its counter lies below the vector's entry for its
// peer.
//
// The op log owns the cache and guards it with its history-cache lock
// (OpLog::with_history_cache); everything here runs under that lock.

#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/change.h"
#include "kivo-internal/configure.h"
#include "kivo-internal/delta/map_delta.h"
#include "kivo-internal/diff_calc/diff_calc_support.h"
#include "kivo-internal/diff_calc/list_diff_calc.h"
#include "kivo-internal/diff_calc/richtext_diff_calc.h"
#include "kivo-internal/diff_calc/tree_diff_calc.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/oplog/oplog.h"
#include "kivo-internal/version.h"
#include "kivo-kv-store/shared_bytes.h"

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace kivo {

// Every map write, by container, key, then (Lamport, peer).
class MapHistoryCache {
public:
    // `op` must be a map set; `lamport` is the op's own Lamport time.
    void insert(const Op& op, PeerID peer, Lamport lamport);

    // Per key of the container, the newest write visible at `vv`: its value
    // (none for a deletion), peer and Lamport time. Keys without a visible
    // write are absent.
    [[nodiscard]] std::unordered_map<InternalString, MapValue>
    get_container_latest_op_at_vv(ContainerIdx container, const VersionVector& vv, const OpLog& oplog) const;

    [[nodiscard]] std::size_t size() const { return entries_.size(); }

    // A write older than the history the op log holds, with its value: it
    // is visible at every version (a shallow document's root state).
    void seed(ContainerIdx container, const InternalString& key, const MapValue& value);

private:
    std::uint32_t key_number(const InternalString& key);

    std::vector<std::optional<KivoValue>> seeded_values_;
    std::vector<InternalString> keys_;
    std::unordered_map<InternalString, std::uint32_t> key_numbers_;
    std::set<MapHistoryCacheEntry> entries_;
};

// The moves and sets of movable-list elements, by element, then by the
// operation's (Lamport, peer).
class MovableListHistoryCache {
public:
    struct Entry {
        IdLp element;
        IdFull op;

        friend std::strong_ordering operator<=>(const Entry& a, const Entry& b) {
            if (auto c = a.element <=> b.element; c != 0) {
                return c;
            }
            return a.op.idlp() <=> b.op.idlp();
        }
        friend bool operator==(const Entry& a, const Entry& b) { return (a <=> b) == 0; }
    };

    // The value an element holds at a version and the operation that gave
    // it (a set, or the element's insert).
    struct ValueAt {
        KivoValue value;
        IdLp setter;
    };

    // Records a move or a set; inserts and deletes add nothing. `lamport`
    // is the op's own Lamport time.
    void insert(const Op& op, PeerID peer, Lamport lamport);

    // The operation that last placed the element at `vv`, looking only at
    // operations with a Lamport time up to `lamport_limit`: the newest
    // visible move, else the element's insert when `vv` holds it.
    [[nodiscard]] std::optional<IdFull> last_pos(IdLp element, const VersionVector& vv, Lamport lamport_limit,
                                                 const OpLog& oplog) const;
    // The element's value at `vv`: from the newest visible set, else from
    // its insert when `vv` holds it.
    [[nodiscard]] std::optional<ValueAt> last_value(IdLp element, const VersionVector& vv,
                                                    Lamport lamport_limit, const OpLog& oplog) const;

    [[nodiscard]] std::size_t moves() const { return moves_.size(); }
    [[nodiscard]] std::size_t sets() const { return sets_.size(); }

    // An element as a shallow document's root state holds it: the position
    // it sits at and its value. Both are older than the history and visible
    // at every version, below every recorded move and set.
    void seed(IdLp element, IdFull position, KivoValue value, IdLp value_id);

private:
    struct Seeded {
        IdFull position;
        KivoValue value;
        IdLp value_id;
    };

    std::set<Entry> moves_;
    std::set<Entry> sets_;
    std::unordered_map<IdLp, Seeded> seeded_;
};

struct ForCheckout {
    MapHistoryCache map;
    MovableListHistoryCache movable_list;

    // Map ops into the map cache, movable-list ops into the movable-list
    // cache; every other container kind is ignored.
    void insert(const Op& op, PeerID peer, Lamport lamport);
};

class ContainerHistoryCache final : public HistoryCache {
public:
    // Called by the op log for every change it inserts.
    void insert_by_new_change(const Change& change, const SharedArena& arena) override;
    // Drops the checkout cache; the importing cache stays.
    void free() override;

    // The checkout cache, building whichever of the two caches is still
    // absent first.
    ForCheckout& get_checkout_index(const OpLog& oplog);
    // The tree container's entry in the importing cache (created empty when
    // the container has no tree operations), building whichever of the two
    // caches is still absent first. Lock its mutex while using it.
    std::shared_ptr<TreeContainerCache> get_importing_entry(ContainerIdx container, const OpLog& oplog);

    [[nodiscard]] bool has_checkout_index() const { return checkout_.has_value(); }

    // What a shallow document's root state holds, for the history that is
    // no longer there as operations. Every cache built from now on starts
    // with it; the sequence lookups read it directly.
    struct ShallowMapEntry {
        ContainerIdx container;
        InternalString key;
        MapValue value;
    };
    struct ShallowMovableElem {
        IdLp element;
        IdFull position;
        KivoValue value;
        IdLp value_id;
    };
    struct ShallowTreeMove {
        ContainerIdx container;
        IdFull id;
        std::shared_ptr<const TreeOp> op;
    };
    struct ShallowRoot {
        std::vector<ShallowMapEntry> maps;
        std::vector<ShallowMovableElem> movable_elems;
        // Every position of a movable list (also those left behind by a
        // move), with the element it holds.
        std::unordered_map<ID, std::pair<Lamport, std::optional<IdLp>>> movable_positions;
        // Per container, by (peer, counter).
        std::unordered_map<ContainerIdx, std::vector<ShallowListElem>> lists;
        std::unordered_map<ContainerIdx, std::vector<std::pair<ID, RichtextStateChunk>>> texts;
        std::vector<ShallowTreeMove> tree_moves;
    };
    void set_shallow_root(ShallowRoot root);
    [[nodiscard]] bool has_importing_cache() const { return importing_.has_value(); }

    // The list or movable-list elements of the shallow root whose ids lie
    // in `span`, by counter; none without a shallow root.
    [[nodiscard]] std::vector<ShallowListElem> find_list_elems_in(ContainerIdx container,
                                                                  const IdSpan& span) const;
    // The text chunks of the shallow root that intersect `span`, cut to it
    // (a style anchor whole), by first counter.
    [[nodiscard]] std::vector<std::pair<ID, RichtextStateChunk>>
    find_text_chunks_in(ContainerIdx container, const IdSpan& span) const;
    // A movable-list position of the shallow root: its Lamport time and
    // the element it holds (none when it was left behind).
    [[nodiscard]] std::optional<std::pair<Lamport, std::optional<IdLp>>>
    shallow_movable_position(ID id) const;

private:
    using Importing = std::unordered_map<ContainerIdx, std::shared_ptr<TreeContainerCache>>;

    // Creates the absent caches and fills them from every stored change.
    void build_caches(const OpLog& oplog);
    void record_change(const Change& change, ForCheckout* checkout, Importing* importing);

    std::optional<ForCheckout> checkout_;
    std::optional<Importing> importing_;
    ShallowRoot shallow_;
};

// Runs `use` on the op log's ContainerHistoryCache under the history-cache
// lock, creating the cache when the op log has none.
void with_container_history_cache(const OpLog& oplog, const std::function<void(ContainerHistoryCache&)>& use);

// Gives the op log's history cache what a shallow document's root state
// (`bytes`, the state at the start of its history) holds: map values, list,
// movable-list and text elements and the last move of every tree node, so
// that a checkout or a diff finds what was written before that start. Bytes
// that do not decode are refused and seed nothing.
[[nodiscard]] std::expected<void, KivoError>
seed_history_from_shallow_root(const OpLog& oplog, SharedBytes bytes, const Configure& config);

// Hands the tree calculator its container's entry of the op log's
// importing cache.
[[nodiscard]] TreeCacheSource history_tree_cache_source();
// Hand the list and text calculators the shallow root's elements.
[[nodiscard]] ShallowListResolver history_shallow_list_resolver();
[[nodiscard]] ShallowTextResolver history_shallow_text_resolver();

} // namespace kivo
