#include "kivo-internal/diff_calc/history_cache.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/state/container_store.h"
#include "kivo-internal/state/map_state.h"

#include <limits>
#include <string>

namespace kivo {

namespace {

bool visible_at(const VersionVector& vv, PeerID peer, Counter counter) {
    return counter < vv.get_or_zero(peer);
}

// The stored op that holds `id`; it must exist.
Op stored_op_at(const OpLog& oplog, ID id) {
    auto op = oplog.get_op_at(id);
    if (!op) {
        panic_missing("operation " + id.to_string() + " named by the history cache");
    }
    return std::move(*op);
}

Lamport op_lamport(const Change& change, const Op& op) {
    return Lamport(change.lamport + Lamport(op.counter - change.id.counter));
}

// The value that an element's insert gave it.
KivoValue inserted_value(const OpLog& oplog, ID insert_id) {
    const Op op = stored_op_at(oplog, insert_id);
    const InnerListOp* list = op.content.as_list();
    const auto* insert = list ? std::get_if<InnerListOp::Insert>(&list->v) : nullptr;
    if (!insert || insert->slice.is_unknown()) {
        panic("the creating op of movable-list element " + insert_id.to_string() + " is not an insert");
    }
    auto value = oplog.arena().value_at(std::size_t(insert->slice.start) +
                                        std::size_t(insert_id.counter - op.counter));
    if (!value) {
        panic_missing("arena value of movable-list element " + insert_id.to_string());
    }
    return std::move(*value);
}

} // namespace

// ---- MapHistoryCache -----------------------------------------------------------

std::uint32_t MapHistoryCache::key_number(const InternalString& key) {
    auto [it, inserted] = key_numbers_.try_emplace(key, std::uint32_t(keys_.size()));
    if (inserted) {
        keys_.push_back(key);
    }
    return it->second;
}

void MapHistoryCache::insert(const Op& op, PeerID peer, Lamport lamport) {
    const auto* set = std::get_if<MapSet>(&op.content.v);
    if (!set) {
        panic("a map history entry must come from a map set");
    }
    MapHistoryCacheEntry entry;
    entry.container = op.container;
    entry.key_idx = key_number(set->key);
    entry.lamport = lamport;
    entry.peer = peer;
    entry.counter = op.counter;
    entries_.insert(entry);
}

void MapHistoryCache::seed(ContainerIdx container, const InternalString& key, const MapValue& value) {
    seeded_values_.push_back(value.value);
    MapHistoryCacheEntry entry;
    entry.container = container;
    entry.key_idx = key_number(key);
    entry.lamport = value.idlp.lamport;
    entry.peer = value.idlp.peer;
    entry.value = std::uint32_t(seeded_values_.size());
    entries_.insert(entry);
}

std::unordered_map<InternalString, MapValue>
MapHistoryCache::get_container_latest_op_at_vv(ContainerIdx container, const VersionVector& vv,
                                               const OpLog& oplog) const {
    std::unordered_map<InternalString, MapValue> out;
    MapHistoryCacheEntry past_end;
    past_end.container = container;
    past_end.key_idx = std::numeric_limits<std::uint32_t>::max();
    past_end.lamport = std::numeric_limits<Lamport>::max();
    past_end.peer = std::numeric_limits<PeerID>::max();
    auto it = entries_.upper_bound(past_end);
    // Backwards: the largest key first, newest first within a key. The
    // first visible entry of a key is its winner; the key's older entries
    // are then skipped.
    while (it != entries_.begin()) {
        --it;
        if (it->container != container) {
            break;
        }
        if (it->value != 0) {
            // A seeded write: older than the history, visible everywhere.
            out.emplace(keys_[it->key_idx],
                        MapValue{seeded_values_[it->value - 1], IdLp(it->peer, it->lamport)});
            MapHistoryCacheEntry key_start;
            key_start.container = container;
            key_start.key_idx = it->key_idx;
            it = entries_.lower_bound(key_start);
            continue;
        }
        if (!visible_at(vv, it->peer, it->counter)) {
            continue;
        }
        const Op op = stored_op_at(oplog, ID(it->peer, it->counter));
        const auto* set = std::get_if<MapSet>(&op.content.v);
        if (!set) {
            panic("the history cache names operation " + ID(it->peer, it->counter).to_string() +
                  ", which is not a map set");
        }
        out.emplace(keys_[it->key_idx], MapValue{set->value, IdLp(it->peer, it->lamport)});
        MapHistoryCacheEntry key_start;
        key_start.container = container;
        key_start.key_idx = it->key_idx;
        it = entries_.lower_bound(key_start);
    }
    return out;
}

// ---- MovableListHistoryCache -----------------------------------------------------

void MovableListHistoryCache::insert(const Op& op, PeerID peer, Lamport lamport) {
    const InnerListOp* list = op.content.as_list();
    if (!list) {
        return;
    }
    if (const auto* move = std::get_if<InnerListOp::Move>(&list->v)) {
        moves_.insert(Entry{move->elem_id, IdFull(peer, op.counter, lamport)});
    } else if (const auto* set = std::get_if<InnerListOp::Set>(&list->v)) {
        sets_.insert(Entry{set->elem_id, IdFull(peer, op.counter, lamport)});
    }
}

namespace {

// The newest entry of the element visible at vv with a Lamport time up to
// the limit.
const MovableListHistoryCache::Entry* newest_visible(const std::set<MovableListHistoryCache::Entry>& entries,
                                                     IdLp element, const VersionVector& vv, Lamport limit) {
    const MovableListHistoryCache::Entry first{element, IdFull(0, 0, 0)};
    const auto begin = entries.lower_bound(first);
    auto it = entries.upper_bound(MovableListHistoryCache::Entry{
        element, IdFull(std::numeric_limits<PeerID>::max(), 0, std::numeric_limits<Lamport>::max())});
    while (it != begin) {
        --it;
        if (it->op.lamport <= limit && visible_at(vv, it->op.peer, it->op.counter)) {
            return &*it;
        }
    }
    return nullptr;
}

// The id of the element's insert; the op log must know it.
ID creating_insert(const OpLog& oplog, IdLp element) {
    auto id = oplog.idlp_to_id(element.peer, element.lamport);
    if (!id) {
        panic_missing("creating insert of movable-list element " + element.to_string());
    }
    return *id;
}

} // namespace

std::optional<IdFull> MovableListHistoryCache::last_pos(IdLp element, const VersionVector& vv,
                                                        Lamport lamport_limit, const OpLog& oplog) const {
    if (const Entry* move = newest_visible(moves_, element, vv, lamport_limit)) {
        return move->op;
    }
    const ID insert = creating_insert(oplog, element);
    if (vv.includes_id(insert)) {
        return IdFull(insert.peer, insert.counter, element.lamport);
    }
    return std::nullopt;
}

std::optional<MovableListHistoryCache::ValueAt>
MovableListHistoryCache::last_value(IdLp element, const VersionVector& vv, Lamport lamport_limit,
                                    const OpLog& oplog) const {
    if (const Entry* set = newest_visible(sets_, element, vv, lamport_limit)) {
        const Op op = stored_op_at(oplog, set->op.id());
        const InnerListOp* list = op.content.as_list();
        const auto* set_op = list ? std::get_if<InnerListOp::Set>(&list->v) : nullptr;
        if (!set_op) {
            panic("the history cache names operation " + set->op.id().to_string() + ", which is not a set");
        }
        return ValueAt{set_op->value, set->op};
    }
    const ID insert = creating_insert(oplog, element);
    if (vv.includes_id(insert)) {
        return ValueAt{inserted_value(oplog, insert), IdFull(insert.peer, insert.counter, element.lamport)};
    }
    return std::nullopt;
}

// ---- ForCheckout ------------------------------------------------------

void ForCheckout::insert(const Op& op, PeerID peer, Lamport lamport) {
    switch (op.container.get_type().kind()) {
    case ContainerType::Kind::Map:
        map.insert(op, peer, lamport);
        break;
    case ContainerType::Kind::MovableList:
        movable_list.insert(op, peer, lamport);
        break;
    default:
        break;
    }
}

// ---- ContainerHistoryCache -----------------------------------------------------------

void ContainerHistoryCache::record_change(const Change& change, ForCheckout* checkout, Importing* importing) {
    for (const Op& op : change.ops) {
        const Lamport lamport = op_lamport(change, op);
        if (importing && std::holds_alternative<std::shared_ptr<const TreeOp>>(op.content.v)) {
            auto& entry = (*importing)[op.container];
            if (!entry) {
                entry = std::make_shared<TreeContainerCache>();
            }
            std::lock_guard lock(entry->mutex);
            entry->ops.insert(lamport, change.id.peer, std::get<std::shared_ptr<const TreeOp>>(op.content.v),
                              op.counter);
        } else if (checkout) {
            checkout->insert(op, change.id.peer, lamport);
        }
    }
}

void ContainerHistoryCache::insert_by_new_change(const Change& change, const SharedArena&) {
    record_change(change, checkout_ ? &*checkout_ : nullptr, importing_ ? &*importing_ : nullptr);
}

void ContainerHistoryCache::free() {
    checkout_.reset();
}

void ContainerHistoryCache::build_caches(const OpLog& oplog) {
    const bool for_checkout = !checkout_;
    const bool for_importing = !importing_;
    if (!for_checkout && !for_importing) {
        return;
    }
    if (for_checkout) {
        checkout_.emplace();
        for (const ShallowMapEntry& e : shallow_maps_) {
            checkout_->map.seed(e.container, e.key, e.value);
        }
    }
    if (for_importing) {
        importing_.emplace();
    }
    ForCheckout* checkout = for_checkout ? &*checkout_ : nullptr;
    Importing* importing = for_importing ? &*importing_ : nullptr;
    oplog.change_store().visit_all_changes(
        [&](const Change& change) { record_change(change, checkout, importing); });
}

void ContainerHistoryCache::set_shallow_root_maps(std::vector<ShallowMapEntry> entries) {
    shallow_maps_ = std::move(entries);
    // A checkout cache built before this lacks them: the next lookup builds
    // it again.
    checkout_.reset();
}

ForCheckout& ContainerHistoryCache::get_checkout_index(const OpLog& oplog) {
    build_caches(oplog);
    return *checkout_;
}

std::shared_ptr<TreeContainerCache> ContainerHistoryCache::get_importing_entry(ContainerIdx container,
                                                                               const OpLog& oplog) {
    build_caches(oplog);
    auto& entry = (*importing_)[container];
    if (!entry) {
        entry = std::make_shared<TreeContainerCache>();
    }
    return entry;
}

void with_container_history_cache(const OpLog& oplog,
                                  const std::function<void(ContainerHistoryCache&)>& use) {
    oplog.with_history_cache([] { return std::make_unique<ContainerHistoryCache>(); },
                             [&](HistoryCache& cache) {
                                 auto* ours = dynamic_cast<ContainerHistoryCache*>(&cache);
                                 if (!ours) {
                                     panic("the op log holds a history cache of another kind");
                                 }
                                 use(*ours);
                             });
}

std::expected<void, KivoError> seed_history_from_shallow_root(const OpLog& oplog, SharedBytes bytes,
                                                              const Configure& config) {
    InnerStore root(oplog.arena(), config);
    const StateDecodeContext ctx{config, 0};
    if (auto r = root.decode(std::move(bytes), ctx); !r) {
        return std::unexpected(r.error());
    }
    std::vector<ContainerHistoryCache::ShallowMapEntry> maps;
    for (auto& [idx, wrapper] : root.all_containers()) {
        if (wrapper.kind() != ContainerType::Map) {
            continue;
        }
        auto state = wrapper.get_state(idx, ctx);
        if (!state) {
            return std::unexpected(state.error());
        }
        const MapState* map = (*state)->as<MapState>();
        if (map == nullptr) {
            panic("the shallow root holds a map container " + idx.to_string() + " whose state is " +
                  std::string((*state)->kind_name()));
        }
        for (const auto& [key, value] : map->entries()) {
            maps.push_back(ContainerHistoryCache::ShallowMapEntry{idx, key, value});
        }
    }
    with_container_history_cache(
        oplog, [&](ContainerHistoryCache& cache) { cache.set_shallow_root_maps(std::move(maps)); });
    return {};
}

TreeCacheSource history_tree_cache_source() {
    return [](const OpLog& oplog, ContainerIdx idx) {
        std::shared_ptr<TreeContainerCache> entry;
        with_container_history_cache(
            oplog, [&](ContainerHistoryCache& cache) { entry = cache.get_importing_entry(idx, oplog); });
        return entry;
    };
}

} // namespace kivo
