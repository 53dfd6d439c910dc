#include "kivo-internal/state/doc_state.h"

#include "kivo-internal/diff_batch.h"

#include "kivo-common/internal_error.h"
#include "kivo-common/overloaded.h"
#include "kivo-internal/configure.h"
#include "kivo-internal/diff_calc/calculators.h"
#include "kivo-internal/oplog/oplog.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

namespace kivo {

namespace {

void warn_state(const std::string& text) {
    std::cerr << "WARN " << text << '\n';
}

// A tree node's metadata map: the normal id of the node's peer and counter.
ContainerID tree_meta_container(TreeID node) {
    return ContainerID::new_normal(ID(node.peer, node.counter), ContainerType::Map);
}

[[noreturn]] void unreachable() {
    panic("internal error: entered unreachable code");
}

[[noreturn]] void stored_form_failed(const KivoError& e) {
    // Stored forms are checked when imported, so one that fails to decode
    // later was changed behind the store's back.
    panic("a checked stored container form failed to decode: " + e.to_string());
}

template <typename T>
T must(std::expected<T, KivoError> r) {
    if (!r) {
        stored_form_failed(r.error());
    }
    return std::move(*r);
}

bool value_is_empty(const KivoValue& v) {
    if (const auto* s = v.as_string()) {
        return s->size() == 0;
    }
    if (const auto* b = v.as_binary()) {
        return b->size() == 0;
    }
    if (const auto* l = v.as_list()) {
        return l->empty();
    }
    if (const auto* m = v.as_map()) {
        return m->empty();
    }
    // A root's value is a double only for a counter: at 0 it shows nothing,
    // like an emptied map, whether it was never touched or its amounts
    // cancel out; otherwise a document that merely named the counter (or
    // one checked out before its first operation) would show it while
    // its peers do not.
    if (const double* d = v.as_double()) {
        return *d == 0.0;
    }
    return false;
}

KivoValue default_value_of(ContainerIdx idx) {
    switch (idx.type_code()) {
    case 0:
        return KivoValue(KivoMapValue::Map{});
    case 2:
        return KivoValue(std::string());
    case 5:
        return KivoValue(0.0);
    case 1:
    case 3:
    case 4:
        return KivoValue(std::vector<KivoValue>{});
    default:
        return KivoValue();
    }
}

} // namespace

DocState::DocState(SharedPeer peer, SharedArena arena, Configure config, std::weak_ptr<const void> doc)
    : peer_(peer), arena_(arena), config_(config), doc_(std::move(doc)),
      store_(std::move(arena), std::move(config), std::move(peer)) {}

ContainerID DocState::id_of(ContainerIdx idx) const {
    auto id = arena_.get_container_id(idx);
    if (!id) {
        panic_missing("the container id of a registered index");
    }
    return std::move(*id);
}

State& DocState::state_mut(ContainerIdx idx) {
    return *must(store_.get_or_create_mut(idx));
}

State* DocState::state_if_any(ContainerIdx idx) {
    return must(store_.get_container(idx));
}

// ---- transaction bracket ---------------------------------------------------------

void DocState::pre_txn(const InternalString& origin, EventTriggerKind trigger) {
    if (!recorder_.recording || recorder_.pending_diffs.empty()) {
        return;
    }
    const DocStateDiff& last = recorder_.pending_diffs.back();
    if (last.origin != origin || last.trigger != trigger) {
        flush_pending_diffs();
    }
}

void DocState::start_txn(const InternalString& origin, EventTriggerKind trigger) {
    pre_txn(origin, trigger);
    in_txn_ = true;
}

void DocState::commit_txn(Frontiers new_frontiers, std::optional<DocStateDiff> diff) {
    in_txn_ = false;
    frontiers_ = std::move(new_frontiers);
    if (recorder_.recording) {
        if (!diff) {
            panic_missing("the batch of a commit while recording");
        }
        record_diff(std::move(*diff));
    }
}

// ---- recording ------------------------------------------------------------------

void DocState::start_recording() {
    if (recorder_.recording) {
        return;
    }
    recorder_.recording = true;
    recorder_.start_version = frontiers_;
}

void DocState::record_diff(DocStateDiff diff) {
    if (!recorder_.recording || diff.diffs.empty()) {
        return;
    }
    if (!recorder_.pending_diffs.empty() && recorder_.pending_diffs.back().trigger != diff.trigger) {
        panic("should call pre_txn before record_diff");
    }
    recorder_.pending_diffs.push_back(std::move(diff));
}

void DocState::flush_pending_diffs() {
    if (recorder_.pending_diffs.empty()) {
        return;
    }
    std::vector<DocStateDiff> pending = std::exchange(recorder_.pending_diffs, {});
    if (!recorder_.start_version) {
        panic_missing("the start version of pending diffs");
    }
    DocDiff event;
    event.from = *recorder_.start_version;
    event.to = pending.back().new_version;
    event.origin = pending.front().origin;
    event.by = pending.front().trigger;
    recorder_.start_version = event.to;
    // One entry per container: later diffs compose onto the earlier one. A
    // container that no root reaches (it lies under a deleted node or entry)
    // when it first appears has no path: its changes are not part of the
    // document's value and its diffs are left out, so an event never names a
    // container that only the history knows.
    std::unordered_map<ContainerIdx, std::size_t> slot;
    std::unordered_set<ContainerIdx> unreachable;
    for (DocStateDiff& batch : pending) {
        for (ContainerStateDiff& d : batch.diffs) {
            Diff* diff = std::get_if<Diff>(&d.payload);
            if (diff == nullptr || unreachable.contains(d.idx)) {
                continue;
            }
            if (auto it = slot.find(d.idx); it != slot.end()) {
                event.diffs[it->second].diff.compose_ref(*diff);
                continue;
            }
            auto path = get_path(d.idx);
            if (!path) {
                unreachable.insert(d.idx);
                continue;
            }
            slot.emplace(d.idx, event.diffs.size());
            event.diffs.push_back(
                ContainerDiffEvent{id_of(d.idx), d.idx, std::move(*path), std::move(*diff)});
        }
    }
    // Parents before their descendants; at one depth roots first, then
    // created containers oldest first.
    auto rank = [](const ContainerDiffEvent& e) -> std::int64_t {
        const ContainerID::Normal* n = e.id.as_normal();
        return n == nullptr ? 0 : std::int64_t(n->counter) + 1;
    };
    std::stable_sort(event.diffs.begin(), event.diffs.end(),
                     [&](const ContainerDiffEvent& a, const ContainerDiffEvent& b) {
                         return std::pair(a.path.size(), rank(a)) < std::pair(b.path.size(), rank(b));
                     });
    recorder_.events.push_back(std::move(event));
}

std::vector<DocDiff> DocState::take_events() {
    if (!recorder_.recording) {
        return {};
    }
    flush_pending_diffs();
    return std::exchange(recorder_.events, {});
}

void DocState::stop_and_clear_recording() {
    recorder_ = Recorder{};
}

// ---- changes ----------------------------------------------------------------------

std::expected<void, KivoError> DocState::apply_local_op(const RawOp& raw, const Op& op) {
    const ContainerIdx parent = raw.container;
    auto attach = [&](const KivoValue& v) {
        if (const ContainerID* child = v.as_container()) {
            arena_.set_parent(arena_.register_container(*child), parent);
        }
    };
    std::visit(Overloaded{
                   [&](const MapSet& s) {
                       if (s.value) {
                           attach(*s.value);
                       }
                   },
                   [&](const ListOp& l) {
                       if (const auto* ins = std::get_if<ListOp::Insert>(&l.v)) {
                           if (const auto* values = std::get_if<ListSlice::RawValues>(&ins->slice.v)) {
                               for (const KivoValue& v : values->view()) {
                                   attach(v);
                               }
                           }
                       } else if (const auto* set = std::get_if<ListOp::Set>(&l.v)) {
                           attach(set->value);
                       }
                   },
                   [&](const std::shared_ptr<const TreeOp>& t) {
                       if (t) {
                           attach(KivoValue(tree_meta_container(t->target)));
                       }
                   },
                   [](const auto&) {},
               },
               raw.content.v);

    State& state = state_mut(op.container);
    if (in_txn_) {
        changed_in_txn_.insert(op.container);
    }
    if (auto* counter = state.as_mut<CounterState>()) {
        const auto* inc = std::get_if<RawOpContent::Counter>(&raw.content.v);
        if (inc == nullptr) {
            unreachable();
        }
        counter->value += inc->value;
        return {};
    }
    if (state.as<UnknownState>() != nullptr) {
        unreachable();
    }
    auto r = state.apply_local_op(raw, op);
    if (!r) {
        return std::unexpected(r.error());
    }
    if (!r->deleted_containers.empty()) {
        std::erase_if(dead_containers_cache_, [](const auto& e) { return !e.second; });
    }
    return {};
}

void DocState::collect_children(const Diff& diff, std::unordered_set<ContainerIdx>& into) {
    auto add = [&](const ValueOrHandler& v) {
        if (const Handler* h = v.as_handler()) {
            into.insert(h->container_idx());
        } else if (const KivoValue* plain = v.as_value(); plain && plain->as_container()) {
            into.insert(arena_.register_container(*plain->as_container()));
        }
    };
    std::visit(Overloaded{
                   [&](const ListDiff& d) {
                       for (const ListDiffItem& item : d.items) {
                           if (const auto* r = std::get_if<ListDiffItem::Replace>(&item.v)) {
                               for (const ValueOrHandler& v : r->values) {
                                   add(v);
                               }
                           }
                       }
                   },
                   [&](const ResolvedMapDelta& d) {
                       for (const auto& [key, entry] : d.updated) {
                           if (entry.value) {
                               add(*entry.value);
                           }
                       }
                   },
                   [&](const TreeDiff& d) {
                       for (const TreeDiffItem& item : d.items) {
                           if (item.action == TreeDiffItem::Action::Create) {
                               into.insert(arena_.register_container(tree_meta_container(item.target)));
                           }
                       }
                   },
                   [](const auto&) {},
               },
               diff.v);
}

std::optional<ContainerStateDiff> DocState::whole_state_diff(ContainerIdx c,
                                                             std::unordered_set<ContainerIdx>& children) {
    State& s = state_mut(c);
    const bool empty =
        s.as<CounterState>() == nullptr && s.as<UnknownState>() == nullptr && s.is_state_empty();
    if (empty) {
        return std::nullopt;
    }
    Diff d = s.to_diff(doc_ref());
    collect_children(d, children);
    return ContainerStateDiff{std::move(d), c, true, DiffMode::Checkout};
}

void DocState::apply_diff(DocStateDiff diff, DiffMode mode) {
    if (in_txn_) {
        panic("apply_diff should not be called in a transaction");
    }
    if (mode == DiffMode::Checkout) {
        dead_containers_cache_.clear();
    } else {
        std::erase_if(dead_containers_cache_, [](const auto& e) { return !e.second; });
    }
    if (recorder_.recording && !recorder_.pending_diffs.empty()) {
        const DocStateDiff& last = recorder_.pending_diffs.back();
        if (last.origin != diff.origin || last.trigger != diff.trigger) {
            flush_pending_diffs();
        }
    }
    std::vector<ContainerStateDiff> diffs = std::move(diff.diffs);
    if (diffs.size() >= 2) {
        std::stable_sort(diffs.begin(), diffs.end(),
                         [&](const ContainerStateDiff& a, const ContainerStateDiff& b) {
                             const auto da = arena_.get_depth(a.idx);
                             const auto db = arena_.get_depth(b.idx);
                             return (da ? int(*da) : 0) < (db ? int(*db) : 0);
                         });
    }
    const bool recording = recorder_.recording;
    std::vector<ContainerStateDiff> out;
    std::unordered_set<ContainerIdx> this_layer;
    std::unordered_set<ContainerIdx> next_layer;
    std::size_t layer = 0;
    auto send_whole = [&](std::unordered_set<ContainerIdx> taken, std::unordered_set<ContainerIdx>& into) {
        for (ContainerIdx c : taken) {
            if (auto d = whole_state_diff(c, into)) {
                out.push_back(std::move(*d));
            }
        }
    };
    for (ContainerStateDiff& d : diffs) {
        const auto depth = arena_.get_depth(d.idx);
        if (!depth) {
            const auto id = arena_.get_container_id(d.idx);
            warn_state(
                (id ? "Some(" + id->debug_string() + ")" : std::string("None")) +
                " is not in arena. It could be a dangling container that was deleted before the shallow "
                "start "
                "version.");
            continue;
        }
        while (layer < *depth) {
            std::unordered_set<ContainerIdx> taken = std::exchange(this_layer, std::exchange(next_layer, {}));
            send_whole(std::move(taken), this_layer);
            ++layer;
        }
        if (std::holds_alternative<ContainerStateDiff::Nothing>(d.payload)) {
            if (recording) {
                State& s = state_mut(d.idx);
                Diff whole = s.to_diff(doc_ref());
                collect_children(whole, next_layer);
                d.payload = std::move(whole);
            }
        } else if (auto* raw = std::get_if<std::shared_ptr<const InternalDiff>>(&d.payload)) {
            std::shared_ptr<const InternalDiff> internal = std::move(*raw);
            // Each container's calculator decides the mode its diff is
            // applied in.
            const DiffApplyContext ctx{doc_ref(), d.mode};
            State& s = state_mut(d.idx);
            if (!recording) {
                s.apply_diff(*internal, ctx);
                d.payload = ContainerStateDiff::Nothing{};
            } else if (d.emit_whole_state || this_layer.contains(d.idx)) {
                s.apply_diff(*internal, ctx);
                Diff whole = s.to_diff(doc_ref());
                collect_children(whole, next_layer);
                d.payload = std::move(whole);
            } else {
                Diff converted = s.apply_diff_and_convert(*internal, ctx);
                collect_children(converted, next_layer);
                d.payload = std::move(converted);
            }
        } else {
            unreachable();
        }
        this_layer.erase(d.idx);
        if (const Diff* e = std::get_if<Diff>(&d.payload); e && !e->is_empty()) {
            out.push_back(std::move(d));
        }
    }
    while (!this_layer.empty() || !next_layer.empty()) {
        std::unordered_set<ContainerIdx> taken = std::exchange(this_layer, {});
        send_whole(std::move(taken), next_layer);
        this_layer = std::exchange(next_layer, {});
    }
    diff.diffs = std::move(out);
    frontiers_ = diff.new_version;
    if (recording) {
        record_diff(std::move(diff));
    }
}

void DocState::refresh_peer_id() {
    peer_->store(random_peer());
}

bool DocState::is_container_deleted(ContainerIdx idx) {
    if (auto it = dead_containers_cache_.find(idx); it != dead_containers_cache_.end()) {
        return it->second;
    }
    std::vector<ContainerIdx> visited{idx};
    ContainerIdx current = idx;
    bool deleted = false;
    while (true) {
        const ContainerID id = id_of(current);
        const auto parent = arena_.try_get_parent(current);
        if (!parent) {
            deleted = !id.is_root();
            break;
        }
        if (store_.get_wrapper(*parent) == nullptr) {
            deleted = true;
            break;
        }
        State& ps = state_mut(*parent);
        if (!ps.contains_child(id)) {
            deleted = true;
            break;
        }
        visited.push_back(*parent);
        current = *parent;
    }
    for (ContainerIdx v : visited) {
        dead_containers_cache_[v] = deleted;
    }
    return deleted;
}

// ---- values ------------------------------------------------------------------------

KivoValue DocState::get_value() {
    store_.load_all();
    KivoMapValue::Map out;
    for (ContainerIdx root : arena_.root_containers()) {
        const ContainerID id = id_of(root);
        out.insert_or_assign(id.as_root()->name.to_string(), KivoValue(id));
    }
    return KivoValue(std::move(out));
}

KivoValue DocState::get_deep_value() {
    store_.load_all();
    const std::vector<ContainerIdx> roots = arena_.root_containers();
    KivoMapValue::Map out;
    std::vector<std::pair<ContainerID, KivoValue>> values;
    for (ContainerIdx root : roots) {
        values.emplace_back(id_of(root), get_container_deep_value(root));
    }
    const bool hide = config_.hide_empty_roots();
    std::lock_guard deleted(config_.deleted_root_containers->mutex);
    for (auto& [id, value] : values) {
        if ((hide || config_.deleted_root_containers->ids.contains(id)) && value_is_empty(value)) {
            continue;
        }
        out.insert_or_assign(id.as_root()->name.to_string(), std::move(value));
    }
    return KivoValue(std::move(out));
}

KivoValue DocState::get_deep_value_with_id() {
    store_.load_all();
    KivoMapValue::Map out;
    for (ContainerIdx root : arena_.root_containers()) {
        const ContainerID id = id_of(root);
        out.insert_or_assign(id.as_root()->name.to_string(), get_container_deep_value_with_id(root, id));
    }
    return KivoValue(std::move(out));
}

KivoValue DocState::get_all_container_value_flat() {
    store_.load_all();
    KivoMapValue::Map out;
    std::vector<ContainerIdx> all;
    for (auto& [idx, w] : store_.all_containers()) {
        all.push_back(idx);
    }
    for (ContainerIdx idx : all) {
        if (idx.is_unknown()) {
            unreachable();
        }
        out.insert_or_assign(id_of(idx).to_string(), state_mut(idx).get_value());
    }
    return KivoValue(std::move(out));
}

KivoValue DocState::get_container_value(ContainerIdx idx) {
    auto v = must(store_.get_value(idx));
    return v ? std::move(*v) : default_value_of(idx);
}

KivoValue DocState::deep_value_of(const KivoValue& value) {
    if (const ContainerID* c = value.as_container()) {
        return get_container_deep_value(arena_.register_container(*c));
    }
    if (const auto* list = value.as_list()) {
        const bool has_child = std::any_of(list->get().begin(), list->get().end(), [](const KivoValue& v) {
            return v.is_container() || v.is_list() || v.is_map();
        });
        if (!has_child) {
            return value;
        }
        std::vector<KivoValue> out;
        out.reserve(list->size());
        for (const KivoValue& v : list->get()) {
            out.push_back(v.is_container() ? deep_value_of(v) : v);
        }
        return KivoValue(std::move(out));
    }
    if (const auto* map = value.as_map()) {
        const bool has_child = std::any_of(map->get().begin(), map->get().end(),
                                           [](const auto& e) { return e.second.is_container(); });
        if (!has_child) {
            return value;
        }
        KivoMapValue::Map out;
        for (const auto& [k, v] : map->get()) {
            out.insert_or_assign(k, v.is_container() ? deep_value_of(v) : v);
        }
        return KivoValue(std::move(out));
    }
    return value;
}

namespace {

// A tree value: node maps whose "meta" reference becomes the map's value
// through f, recursing into "children".
KivoValue expand_tree(const KivoValue& nodes, const std::function<KivoValue(const ContainerID&)>& f) {
    const auto* list = nodes.as_list();
    if (list == nullptr) {
        panic("internal error: entered unreachable code");
    }
    std::vector<KivoValue> out;
    for (const KivoValue& node : list->get()) {
        const auto* m = node.as_map();
        if (m == nullptr) {
            panic("internal error: entered unreachable code");
        }
        KivoMapValue::Map copy;
        for (const auto& [k, v] : m->get()) {
            if (k == "meta" && v.as_container()) {
                copy.insert_or_assign(k, f(*v.as_container()));
            } else if (k == "children") {
                copy.insert_or_assign(k, expand_tree(v, f));
            } else {
                copy.insert_or_assign(k, v);
            }
        }
        out.push_back(KivoValue(std::move(copy)));
    }
    return KivoValue(std::move(out));
}

} // namespace

KivoValue DocState::get_container_deep_value(ContainerIdx idx) {
    if (store_.get_wrapper(idx) == nullptr) {
        return default_value_of(idx);
    }
    KivoValue value = get_container_value(idx);
    if (idx.type_code() == 3) {
        return expand_tree(value, [&](const ContainerID& meta) {
            return get_container_deep_value(arena_.register_container(meta));
        });
    }
    if (value.is_container()) {
        unreachable();
    }
    if (value.is_list() || value.is_map()) {
        if (const auto* list = value.as_list()) {
            if (std::none_of(list->get().begin(), list->get().end(),
                             [](const KivoValue& v) { return v.is_container(); })) {
                return value;
            }
        }
        return deep_value_of(value);
    }
    return value;
}

KivoValue DocState::get_container_deep_value_with_id(ContainerIdx idx, std::optional<ContainerID> id) {
    const ContainerID cid = id ? std::move(*id) : id_of(idx);
    if (store_.get_wrapper(idx) == nullptr) {
        return default_value_of(idx);
    }
    if (idx.is_unknown()) {
        unreachable();
    }
    KivoValue value = state_mut(idx).get_value();
    const std::string cid_text = "idx:" + std::to_string(idx.to_index()) + ", id:" + cid.to_string();
    if (idx.type_code() == 3) {
        value = expand_tree(value, [&](const ContainerID& meta) {
            return get_container_deep_value(arena_.register_container(meta));
        });
    } else if (const auto* list = value.as_list()) {
        std::vector<KivoValue> out;
        for (const KivoValue& v : list->get()) {
            if (const ContainerID* c = v.as_container()) {
                out.push_back(get_container_deep_value_with_id(arena_.register_container(*c), *c));
            } else {
                out.push_back(v);
            }
        }
        value = KivoValue(std::move(out));
    } else if (const auto* map = value.as_map()) {
        KivoMapValue::Map out;
        for (const auto& [k, v] : map->get()) {
            if (const ContainerID* c = v.as_container()) {
                out.insert_or_assign(k, get_container_deep_value_with_id(arena_.register_container(*c), *c));
            } else {
                out.insert_or_assign(k, v);
            }
        }
        value = KivoValue(std::move(out));
    }
    KivoMapValue::Map wrapped;
    wrapped.insert_or_assign("cid", KivoValue(cid_text));
    wrapped.insert_or_assign("value", std::move(value));
    return KivoValue(std::move(wrapped));
}

std::optional<ContainerPath> DocState::get_path(ContainerIdx idx) {
    ContainerPath path;
    ContainerIdx current = idx;
    while (true) {
        const ContainerID id = id_of(current);
        const auto parent = arena_.try_get_parent(current);
        if (!parent) {
            if (id.is_root()) {
                path.emplace_back(
                    id, event::Index(event::Index::Key{InternalString(id.as_root()->name.to_string())}));
                std::reverse(path.begin(), path.end());
                return path;
            }
            std::cerr << "INFO Missing parent - container is deleted\n";
            return std::nullopt;
        }
        if (store_.get_wrapper(*parent) == nullptr) {
            return std::nullopt;
        }
        auto index = state_mut(*parent).get_child_index(id);
        if (!index) {
            warn_state("Missing in parent's children");
            return std::nullopt;
        }
        path.emplace_back(id, std::move(*index));
        current = *parent;
    }
}

bool DocState::is_container_attached(const ContainerID& id) {
    if (id.is_root()) {
        return true;
    }
    if (!arena_.id_to_idx(id) && !store_.contains_id(id)) {
        return false;
    }
    ContainerIdx current = arena_.register_container(id);
    while (true) {
        const ContainerID cid = id_of(current);
        const auto parent = arena_.try_get_parent(current);
        if (!parent) {
            return cid.is_root();
        }
        if (store_.get_wrapper(*parent) == nullptr) {
            return false;
        }
        if (!state_mut(*parent).contains_child(cid)) {
            return false;
        }
        current = *parent;
    }
}

std::unordered_set<ContainerID> DocState::get_all_alive_containers() {
    store_.load_all();
    std::unordered_set<ContainerID> result;
    std::vector<ContainerID> stack;
    for (ContainerIdx root : arena_.root_containers()) {
        stack.push_back(id_of(root));
    }
    std::function<void(const KivoValue&)> walk_tree = [&](const KivoValue& nodes) {
        const auto* list = nodes.as_list();
        if (list == nullptr) {
            unreachable();
        }
        for (const KivoValue& node : list->get()) {
            const auto* m = node.as_map();
            if (m == nullptr) {
                unreachable();
            }
            const KivoValue* meta = m->find("meta");
            if (meta == nullptr || !meta->as_container()) {
                unreachable();
            }
            stack.push_back(*meta->as_container());
            if (const KivoValue* children = m->find("children")) {
                walk_tree(*children);
            }
        }
    };
    while (!stack.empty()) {
        ContainerID id = std::move(stack.back());
        stack.pop_back();
        if (result.contains(id)) {
            continue;
        }
        const ContainerIdx idx = arena_.register_container(id);
        if (store_.get_wrapper(idx) != nullptr) {
            const KivoValue value = get_container_value(idx);
            if (idx.type_code() == 3) {
                walk_tree(value);
            } else if (const auto* list = value.as_list()) {
                for (const KivoValue& v : list->get()) {
                    if (const ContainerID* c = v.as_container()) {
                        stack.push_back(*c);
                    }
                }
            } else if (const auto* map = value.as_map()) {
                for (const auto& [k, v] : map->get()) {
                    if (const ContainerID* c = v.as_container()) {
                        stack.push_back(*c);
                    }
                }
            }
        }
        result.insert(std::move(id));
    }
    return result;
}

std::unordered_set<ContainerID> DocState::ensure_alive_containers() {
    std::unordered_set<ContainerID> alive = get_all_alive_containers();
    for (const ContainerID& id : alive) {
        store_.ensure_container(id);
    }
    return alive;
}

// ---- snapshot start, fork, self-check -----------------------------------------------

std::expected<void, KivoError> DocState::check_can_import_snapshot() const {
    if (in_txn_) {
        return std::unexpected(KivoError(KivoError::DecodeError{"State is in txn"}));
    }
    if (arena_.can_import_snapshot() && store_.can_import_snapshot()) {
        return {};
    }
    return std::unexpected(
        KivoError(KivoError::DecodeError{"State is not empty, cannot import snapshot directly"}));
}

void DocState::init_with_states_and_version(Frontiers frontiers, const OpLog* oplog,
                                            std::span<const ContainerIdx> containers_to_compute,
                                            bool register_parents, InternalString origin) {
    if (recorder_.recording && !recorder_.pending_diffs.empty()) {
        const DocStateDiff& last = recorder_.pending_diffs.back();
        if (last.origin != origin || last.trigger != EventTriggerKind::Import) {
            flush_pending_diffs();
        }
    }
    if (register_parents) {
        std::vector<ContainerIdx> all;
        for (auto& [idx, w] : store_.all_containers()) {
            all.push_back(idx);
        }
        for (ContainerIdx idx : all) {
            for (const ContainerID& child : state_mut(idx).get_child_containers()) {
                arena_.set_parent(arena_.register_container(child), idx);
            }
        }
    }
    if (!containers_to_compute.empty()) {
        if (oplog == nullptr) {
            panic("assertion failed: containers are computed from an op log");
        }
        std::optional<VersionVector> vv;
        if (frontiers == oplog->frontiers()) {
            vv = oplog->vv();
        } else {
            vv = oplog->dag().frontiers_to_vv(frontiers);
            if (!vv) {
                panic_missing("the version vector of the snapshot's version");
            }
        }
        const std::unordered_set<ContainerIdx> wanted(containers_to_compute.begin(),
                                                      containers_to_compute.end());
        auto calc = make_diff_calculator(false);
        auto [results, mode] =
            calc->calc_diff_internal(*oplog, VersionVector(), Frontiers(), *vv, frontiers,
                                     [&](ContainerIdx idx) { return wanted.contains(idx); });
        (void)mode;
        apply_diff(DocStateDiff{frontiers, container_state_diffs(std::move(results)), origin,
                                EventTriggerKind::Import},
                   DiffMode::Checkout);
    }
    if (recorder_.recording) {
        std::vector<ContainerIdx> all;
        for (auto& [idx, w] : store_.all_containers()) {
            all.push_back(idx);
        }
        DocStateDiff batch{frontiers, {}, origin, EventTriggerKind::Import};
        for (ContainerIdx idx : all) {
            batch.diffs.push_back(
                ContainerStateDiff{state_mut(idx).to_diff(doc_ref()), idx, false, DiffMode::Checkout});
        }
        record_diff(std::move(batch));
    }
    frontiers_ = std::move(frontiers);
}

std::expected<std::unique_ptr<DocState>, KivoError>
DocState::fork_with_new_peer_id(std::weak_ptr<const void> doc, SharedArena arena, Configure config) {
    SharedPeer peer = std::make_shared<std::atomic<PeerID>>(random_peer());
    auto store = store_.fork(arena, peer, config);
    if (!store) {
        return std::unexpected(store.error());
    }
    auto out = std::make_unique<DocState>(peer, std::move(arena), std::move(config), std::move(doc));
    out->store_ = std::move(*store);
    out->frontiers_ = frontiers_;
    return out;
}

void DocState::check_is_the_same(DocState& other) {
    auto values_of = [](DocState& s) {
        std::unordered_map<ContainerID, std::pair<ContainerIdx, KivoValue>> out;
        std::vector<ContainerIdx> all;
        for (auto& [idx, w] : s.store_.all_containers()) {
            all.push_back(idx);
        }
        for (ContainerIdx idx : all) {
            // A container that holds nothing is the same as one never
            // created: handlers create states on first access.
            State& state = s.state_mut(idx);
            if (state.is_state_empty()) {
                continue;
            }
            // A counter holds only its number: at 0 it is the same as none,
            // and a document makes one at 0 when a handler merely reads it.
            if (const CounterState* c = state.as<CounterState>(); c != nullptr && c->value == 0.0) {
                continue;
            }
            out.emplace(s.id_of(idx), std::make_pair(idx, state.get_value()));
        }
        return out;
    };
    auto mine = values_of(*this);
    auto theirs = values_of(other);
    auto path_text = [&](ContainerIdx idx) {
        auto p = get_path(idx);
        if (!p) {
            return std::string("None");
        }
        std::string out = "Some([";
        for (std::size_t i = 0; i < p->size(); ++i) {
            out +=
                (i ? ", (" : "(") + (*p)[i].first.debug_string() + ", " + (*p)[i].second.debug_string() + ")";
        }
        return out + "])";
    };
    for (auto& [id, entry] : mine) {
        auto it = theirs.find(id);
        if (it == theirs.end()) {
            std::ostringstream os;
            os << "id: " << id.debug_string() << ", path: " << path_text(entry.first)
               << " is missing, value=" << entry.second;
            panic(os.str());
        }
        if (!(it->second.second == entry.second)) {
            std::ostringstream os;
            os << "assertion failed: `(left == right)`: [self!=other] id: " << id.debug_string()
               << ", path: " << path_text(entry.first) << "\n\n"
               << entry.second << " != " << it->second.second;
            panic(os.str());
        }
        theirs.erase(it);
    }
    if (!theirs.empty()) {
        std::ostringstream os;
        os << "other has more states {";
        for (const auto& [id, entry] : theirs) {
            os << id.debug_string() << ": " << entry.second << ", ";
        }
        os << "}";
        panic(os.str());
    }
}

std::vector<ContainerStateDiff> container_state_diffs(std::vector<ContainerDiffResult> results) {
    std::vector<ContainerStateDiff> out;
    out.reserve(results.size());
    for (ContainerDiffResult& r : results) {
        ContainerStateDiff d;
        if (r.diff) {
            d.payload = std::move(r.diff);
        }
        d.idx = r.idx;
        d.emit_whole_state = r.bring_back;
        d.mode = r.diff_mode;
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace kivo
