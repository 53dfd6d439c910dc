#include "kivo-internal/diff_calc/history_cache.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/state/container_store.h"
#include "kivo-internal/state/list_state.h"
#include "kivo-internal/state/map_state.h"
#include "kivo-internal/state/movable_list_state.h"
#include "kivo-internal/state/richtext_state.h"
#include "kivo-internal/state/tree_state.h"

#include <algorithm>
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

void MovableListHistoryCache::seed(IdLp element, IdFull position, KivoValue value, IdLp value_id) {
    seeded_.insert_or_assign(element, Seeded{position, std::move(value), value_id});
}

std::optional<IdFull> MovableListHistoryCache::last_pos(IdLp element, const VersionVector& vv,
                                                        Lamport lamport_limit, const OpLog& oplog) const {
    if (const Entry* move = newest_visible(moves_, element, vv, lamport_limit)) {
        return move->op;
    }
    if (const auto seeded = seeded_.find(element); seeded != seeded_.end()) {
        return seeded->second.position;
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
        return ValueAt{set_op->value, set->op.idlp()};
    }
    if (const auto seeded = seeded_.find(element); seeded != seeded_.end()) {
        return ValueAt{seeded->second.value, seeded->second.value_id};
    }
    const ID insert = creating_insert(oplog, element);
    if (vv.includes_id(insert)) {
        return ValueAt{inserted_value(oplog, insert), element};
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
        for (const ShallowMapEntry& e : shallow_.maps) {
            checkout_->map.seed(e.container, e.key, e.value);
        }
        for (const ShallowMovableElem& e : shallow_.movable_elems) {
            checkout_->movable_list.seed(e.element, e.position, e.value, e.value_id);
        }
    }
    if (for_importing) {
        importing_.emplace();
        // The last move of every node stands for the node's history before
        // the start; the replay cache begins with them applied.
        for (const ShallowTreeMove& m : shallow_.tree_moves) {
            auto& entry = (*importing_)[m.container];
            if (!entry) {
                entry = std::make_shared<TreeContainerCache>();
            }
            std::lock_guard lock(entry->mutex);
            entry->ops.insert(m.id.lamport, m.id.peer, m.op, m.id.counter);
            (void)entry->cache.apply_move(TreeMoveEntry{m.id, m.op, false});
            VersionVector vv = entry->cache.current_vv();
            vv.extend_to_include_last_id(m.id.id());
            vv.extend_to_include_last_id(m.op->target.id());
            entry->cache.set_current_vv(std::move(vv));
        }
    }
    ForCheckout* checkout = for_checkout ? &*checkout_ : nullptr;
    Importing* importing = for_importing ? &*importing_ : nullptr;
    oplog.change_store().visit_all_changes(
        [&](const Change& change) { record_change(change, checkout, importing); });
}

void ContainerHistoryCache::set_shallow_root(ShallowRoot root) {
    shallow_ = std::move(root);
    // Caches built before this lack it: the next lookup builds them again.
    checkout_.reset();
    importing_.reset();
}

namespace {

// The entries of a list sorted by (peer, counter) whose first ids lie in
// `span`, found by a binary search on the span's start.
template <typename T, typename IdOf>
std::vector<T> history_entries_in(const std::vector<T>& sorted, const IdSpan& span, IdOf id_of,
                                  bool cut_to_span) {
    std::vector<T> out;
    const Counter start = span.counter.min();
    const Counter end = span.counter.norm_end();
    auto it =
        std::lower_bound(sorted.begin(), sorted.end(), ID(span.peer, start), [&](const T& e, const ID& key) {
            const ID id = id_of(e);
            return id.peer != key.peer ? id.peer < key.peer : id.counter < key.counter;
        });
    // A chunk that starts before the span may reach into it.
    if (cut_to_span && it != sorted.begin()) {
        --it;
    }
    for (; it != sorted.end(); ++it) {
        const ID id = id_of(*it);
        if (id.peer > span.peer || (id.peer == span.peer && id.counter >= end)) {
            break;
        }
        if (id.peer == span.peer) {
            out.push_back(*it);
        }
    }
    return out;
}

} // namespace

std::vector<ShallowListElem> ContainerHistoryCache::find_list_elems_in(ContainerIdx container,
                                                                       const IdSpan& span) const {
    const auto found = shallow_.lists.find(container);
    if (found == shallow_.lists.end()) {
        return {};
    }
    return history_entries_in(
        found->second, span, [](const ShallowListElem& e) { return e.id.id(); }, false);
}

std::vector<std::pair<ID, RichtextStateChunk>>
ContainerHistoryCache::find_text_chunks_in(ContainerIdx container, const IdSpan& span) const {
    const auto found = shallow_.texts.find(container);
    if (found == shallow_.texts.end()) {
        return {};
    }
    const Counter start = span.counter.min();
    const Counter end = span.counter.norm_end();
    std::vector<std::pair<ID, RichtextStateChunk>> out;
    for (auto& [id, chunk] : history_entries_in(
             found->second, span, [](const auto& e) { return e.first; }, true)) {
        const TextChunk* text = chunk.as_text();
        if (text == nullptr) {
            if (id.counter >= start && id.counter < end) {
                out.emplace_back(id, chunk);
            }
            continue;
        }
        const Counter from = std::max(start, id.counter);
        const Counter to = std::min(end, Counter(id.counter + text->unicode_len));
        if (from >= to) {
            continue;
        }
        out.emplace_back(ID(id.peer, from),
                         chunk._slice(std::uint64_t(from - id.counter), std::uint64_t(to - id.counter)));
    }
    return out;
}

std::optional<std::pair<Lamport, std::optional<IdLp>>>
ContainerHistoryCache::shallow_movable_position(ID id) const {
    const auto found = shallow_.movable_positions.find(id);
    if (found == shallow_.movable_positions.end()) {
        return std::nullopt;
    }
    return found->second;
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

namespace {

using ShallowRoot = ContainerHistoryCache::ShallowRoot;

bool history_id_less(const ID& a, const ID& b) {
    return a.peer != b.peer ? a.peer < b.peer : a.counter < b.counter;
}

void shallow_map(ShallowRoot& root, ContainerIdx idx, const MapState& map) {
    for (const auto& [key, value] : map.entries()) {
        root.maps.push_back(ContainerHistoryCache::ShallowMapEntry{idx, key, value});
    }
}

void shallow_list(ShallowRoot& root, ContainerIdx idx, const ListState& list) {
    std::vector<ShallowListElem> elems;
    for (ListStateElem& e : list.iter_with_id()) {
        elems.push_back(ShallowListElem{std::move(e.value), e.id});
    }
    std::sort(elems.begin(), elems.end(), [](const ShallowListElem& a, const ShallowListElem& b) {
        return history_id_less(a.id.id(), b.id.id());
    });
    root.lists.insert_or_assign(idx, std::move(elems));
}

void shallow_movable_list(ShallowRoot& root, ContainerIdx idx, const MovableListState& list) {
    for (const auto& [pos_id, leaf] : list.inner.id_to_list_leaf) {
        (void)leaf;
        const ListItem* item = list.inner.list_item_by_id(pos_id);
        if (item == nullptr) {
            panic_missing("position " + pos_id.to_string() + " of a shallow-root movable list");
        }
        root.movable_positions.insert_or_assign(item->id.id(),
                                                std::make_pair(item->id.lamport, item->pointed_by));
    }
    // The elements as the list part of the calculation sees them: one per
    // visible position, under the position's id.
    std::vector<ShallowListElem> elems;
    for (const auto& [element, pos, value] : list.iter_with_last_move_id_and_elem_id()) {
        root.movable_elems.push_back(
            ContainerHistoryCache::ShallowMovableElem{element, pos, value->value, value->value_id});
        elems.push_back(ShallowListElem{value->value, pos});
    }
    std::sort(elems.begin(), elems.end(), [](const ShallowListElem& a, const ShallowListElem& b) {
        return history_id_less(a.id.id(), b.id.id());
    });
    root.lists.insert_or_assign(idx, std::move(elems));
}

void shallow_text(ShallowRoot& root, ContainerIdx idx, state::RichtextState& text) {
    std::vector<std::pair<ID, RichtextStateChunk>> chunks;
    text.iter_chunks([&](const RichtextStateChunk& chunk) {
        if (const TextChunk* t = chunk.as_text()) {
            if (t->unicode_len > 0) {
                chunks.emplace_back(t->id.id(), chunk);
            }
        } else if (const StyleAnchor* a = chunk.as_style()) {
            // A style's end anchor is the operation after its start.
            const Counter counter = Counter(a->style->cnt + (a->anchor_type == AnchorType::End ? 1 : 0));
            chunks.emplace_back(ID(a->style->peer, counter), chunk);
        }
    });
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const auto& a, const auto& b) { return history_id_less(a.first, b.first); });
    root.texts.insert_or_assign(idx, std::move(chunks));
}

void shallow_tree(ShallowRoot& root, ContainerIdx idx, const TreeState& tree) {
    for (const TreeID& node : tree.nodes()) {
        const TreeNodeEntry* e = tree.entry(node);
        if (e == nullptr) {
            panic_missing("node " + node.id().to_string() + " of a shallow-root tree");
        }
        auto op = std::make_shared<TreeOp>();
        op->target = node;
        if (e->parent.is_deleted()) {
            op->kind = TreeOp::Kind::Delete;
            op->parent = TreeParentId::deleted().tree_id();
        } else {
            op->kind = e->last_move_op.id() == node.id() ? TreeOp::Kind::Create : TreeOp::Kind::Move;
            op->parent = e->parent.tree_id();
            const FractionalIndex key = e->position.value_or(FractionalIndex::default_key());
            op->position.assign(key.as_bytes().begin(), key.as_bytes().end());
        }
        root.tree_moves.push_back(
            ContainerHistoryCache::ShallowTreeMove{idx, e->last_move_op, std::move(op)});
    }
    std::sort(root.tree_moves.begin(), root.tree_moves.end(), [](const auto& a, const auto& b) {
        return TreeMoveKey{a.id.lamport, a.id.peer} < TreeMoveKey{b.id.lamport, b.id.peer};
    });
}

template <typename T>
T& shallow_state_as(State* state, ContainerIdx idx) {
    T* typed = state->as_mut<T>();
    if (typed == nullptr) {
        panic("the shallow root holds container " + idx.to_string() + " whose state is " +
              std::string(state->kind_name()));
    }
    return *typed;
}

} // namespace

std::expected<void, KivoError> seed_history_from_shallow_root(const OpLog& oplog, SharedBytes bytes,
                                                              const Configure& config) {
    InnerStore store(oplog.arena(), config);
    const StateDecodeContext ctx{config, 0};
    if (auto r = store.decode(std::move(bytes), ctx); !r) {
        return std::unexpected(r.error());
    }
    ShallowRoot root;
    for (auto& [idx, wrapper] : store.all_containers()) {
        const ContainerType kind = wrapper.kind();
        if (kind != ContainerType::Map && kind != ContainerType::List && kind != ContainerType::MovableList &&
            kind != ContainerType::Text && kind != ContainerType::Tree) {
            continue;
        }
        auto state = wrapper.get_state_mut(idx, ctx);
        if (!state) {
            return std::unexpected(state.error());
        }
        if (kind == ContainerType::Map) {
            shallow_map(root, idx, shallow_state_as<MapState>(*state, idx));
        } else if (kind == ContainerType::List) {
            shallow_list(root, idx, shallow_state_as<ListState>(*state, idx));
        } else if (kind == ContainerType::MovableList) {
            shallow_movable_list(root, idx, shallow_state_as<MovableListState>(*state, idx));
        } else if (kind == ContainerType::Text) {
            shallow_text(root, idx, shallow_state_as<state::RichtextState>(*state, idx));
        } else {
            shallow_tree(root, idx, shallow_state_as<TreeState>(*state, idx));
        }
    }
    with_container_history_cache(
        oplog, [&](ContainerHistoryCache& cache) { cache.set_shallow_root(std::move(root)); });
    return {};
}

ShallowListResolver history_shallow_list_resolver() {
    return [](const OpLog& oplog, ContainerIdx idx, const IdSpan& span) {
        std::vector<ShallowListElem> out;
        with_container_history_cache(
            oplog, [&](ContainerHistoryCache& cache) { out = cache.find_list_elems_in(idx, span); });
        return out;
    };
}

ShallowTextResolver history_shallow_text_resolver() {
    return [](const OpLog& oplog, ContainerIdx idx, const IdSpan& span) {
        std::vector<std::pair<ID, RichtextStateChunk>> out;
        with_container_history_cache(
            oplog, [&](ContainerHistoryCache& cache) { out = cache.find_text_chunks_in(idx, span); });
        return out;
    };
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
