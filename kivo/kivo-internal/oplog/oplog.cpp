#include "kivo-internal/oplog/oplog.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/oplog/change_store/change_slice.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>

namespace kivo {

namespace {

// Normalized bounds [lo, hi) of a forward or reversed span.
std::pair<Counter, Counter> bounds(const IdSpan& span) {
    return {span.counter.min(), span.counter.norm_end()};
}

} // namespace

OpLog::OpLog(SharedArena arena, OpLogSettings settings)
    : arena_(std::move(arena)), settings_(std::move(settings)),
      change_store_(ChangeStore::new_mem(arena_, settings_.merge_interval)),
      dag_(std::make_shared<ChangeStore>(change_store_)) {}

void OpLog::insert_new_change(Change change, bool from_local) {
    dag_.handle_new_change(change, from_local);
    {
        std::lock_guard lock(history_cache_mutex_);
        if (history_cache_) {
            history_cache_->insert_by_new_change(change, arena_);
        }
    }
    for (const Op& op : change.ops) {
        op.content.visit_created_children(arena_, [&](const ContainerID& child) {
            const ContainerIdx idx = arena_.register_container(child);
            arena_.set_parent(idx, op.container);
        });
    }
    change_store_.insert_change(std::move(change), true, from_local);
}

std::optional<Change> OpLog::trim_known_prefix(Change change) const {
    const Counter known = dag_.vv().get_or_zero(change.id.peer);
    if (change.id.counter >= known) {
        return change;
    }
    if (std::int64_t(change.id.counter) + std::int64_t(change.atom_len()) <= known) {
        return std::nullopt;
    }
    return slice_change(change, std::size_t(known - change.id.counter), change.atom_len());
}

std::optional<Change> OpLog::get_uncommitted_change_in_span(const IdSpan& span) const {
    if (!uncommitted_change_) {
        return std::nullopt;
    }
    const Change& c = *uncommitted_change_;
    if (c.id.peer != span.peer || c.atom_len() == 0) {
        return std::nullopt;
    }
    const auto [lo, hi] = bounds(span);
    const std::int64_t start = c.id.counter;
    const std::int64_t end = start + std::int64_t(c.atom_len());
    if (lo == start && hi == end) {
        return c;
    }
    const std::int64_t from = std::max<std::int64_t>(lo, start);
    const std::int64_t to = std::min<std::int64_t>(hi, end);
    if (from >= to) {
        return std::nullopt;
    }
    return slice_change(c, std::size_t(from - start), std::size_t(to - start));
}

std::expected<void, KivoError> OpLog::check_id_is_next(PeerID peer, Counter counter,
                                                       const Frontiers& frontiers) const {
    if (counter == 0 || !settings_.editable_detached_mode->load()) {
        return {};
    }
    Counter max = -1;
    for (const ID& id : frontiers.ids()) {
        if (auto vv = dag_.get_vv(id)) {
            max = std::max(max, Counter(vv->get_or_zero(peer) - 1));
        } else {
            max = std::max(max, Counter(-1));
        }
    }
    if (counter != max + 1) {
        return std::unexpected(KivoError(KivoError::ConcurrentOpsWithSamePeerID{peer, max, counter}));
    }
    return {};
}

Timestamp OpLog::get_timestamp_for_next_txn() const {
    if (!settings_.record_timestamp->load()) {
        return 0;
    }
    return seconds_from_ms(settings_.clock->now_ms());
}

std::optional<Frontiers> OpLog::get_deps_of(ID id) const {
    auto change = change_store_.get_change(id);
    if (!change) {
        return std::nullopt;
    }
    if ((*change)->id.counter == id.counter) {
        return (*change)->deps;
    }
    return Frontiers(ID(id.peer, id.counter - 1));
}

std::optional<Lamport> OpLog::get_lamport_at(ID id) const {
    auto change = change_store_.get_change(id);
    if (!change) {
        return std::nullopt;
    }
    return Lamport((*change)->lamport + Lamport(id.counter - (*change)->id.counter));
}

Lamport OpLog::get_change_lamport(ID id) const {
    auto change = change_store_.get_change(id);
    return change ? (*change)->lamport : 0;
}

Lamport OpLog::get_last_op_lamport(ID id) const {
    auto change = change_store_.get_change(id);
    if (!change || (*change)->ops.empty()) {
        return std::numeric_limits<Lamport>::max();
    }
    const Change& c = **change;
    return Lamport(c.lamport + Lamport(c.ops.last()->counter - c.id.counter));
}

std::optional<Op> OpLog::get_op_at(ID id) const {
    auto change = change_store_.get_change(id);
    if (!change) {
        return std::nullopt;
    }
    const auto ops = (*change)->ops.elements();
    auto it = std::upper_bound(ops.begin(), ops.end(), id.counter,
                               [](Counter c, const Op& op) { return c < op.counter; });
    if (it == ops.begin()) {
        return std::nullopt;
    }
    --it;
    if (std::int64_t(id.counter) >= std::int64_t(it->counter) + std::int64_t(it->atom_len())) {
        return std::nullopt;
    }
    return *it;
}

std::optional<ID> OpLog::idlp_to_id(PeerID peer, Lamport lamport) const {
    auto change = change_store_.get_change_by_lamport_lte(IdLp(peer, lamport));
    if (!change) {
        return std::nullopt;
    }
    const Change& c = **change;
    if (c.id.peer != peer || lamport < c.lamport ||
        std::uint64_t(lamport) >= std::uint64_t(c.lamport) + c.atom_len()) {
        return std::nullopt;
    }
    return ID(peer, Counter(c.id.counter + Counter(lamport - c.lamport)));
}

std::vector<std::pair<IdSpan, Frontiers>> OpLog::split_span_by_deps(const IdSpan& span) const {
    std::vector<std::pair<IdSpan, Frontiers>> out;
    const auto [lo, hi] = bounds(span);
    Counter c = lo;
    while (c < hi) {
        auto node = dag_.get(ID(span.peer, c));
        if (!node) {
            panic_missing("DAG node inside the split span");
        }
        const Counter end = std::min((*node)->ctr_end(), hi);
        Frontiers deps = c == (*node)->cnt ? (*node)->deps : Frontiers(ID(span.peer, c - 1));
        out.emplace_back(IdSpan(span.peer, c, end), std::move(deps));
        c = end;
    }
    return out;
}

std::vector<Op> OpLog::iter_ops(const IdSpan& span) const {
    std::vector<Op> out;
    const auto [lo, hi] = bounds(span);
    for (const BlockChangeRef& ref : change_store_.iter_changes(IdSpan(span.peer, lo, hi))) {
        for (const Op& op : ref->ops) {
            const std::int64_t start = op.counter;
            const std::int64_t end = start + std::int64_t(op.atom_len());
            const std::int64_t from = std::max<std::int64_t>(start, lo);
            const std::int64_t to = std::min<std::int64_t>(end, hi);
            if (from < to) {
                out.push_back(from == start && to == end
                                  ? op
                                  : op.slice(std::size_t(from - start), std::size_t(to - start)));
            }
        }
    }
    return out;
}

Timestamp OpLog::get_greatest_timestamp(const Frontiers& frontiers) const {
    Timestamp out = 0;
    for (const ID& id : frontiers.ids()) {
        auto change = change_store_.get_change(id);
        if (!change) {
            panic_missing("change in the store for a frontier id");
        }
        out = std::max(out, (*change)->timestamp);
    }
    return out;
}

Timestamp OpLog::get_timestamp_of_version(const Frontiers& frontiers) const {
    Timestamp out = 0;
    for (const ID& id : frontiers.ids()) {
        if (auto change = change_store_.get_change(id)) {
            out = std::max(out, (*change)->timestamp);
        }
    }
    return out;
}

SharedBytes OpLog::encode_change_store() {
    return change_store_.flush_and_export(dag_.vv(), dag_.frontiers());
}

std::optional<SharedBytes> OpLog::export_change_store_until(const Frontiers& frontiers) {
    auto vv = dag_.frontiers_to_vv(frontiers);
    if (!vv) {
        return std::nullopt;
    }
    return change_store_.export_until(dag_.shallow_since_vv(), frontiers, *vv);
}

std::unique_ptr<OpLog> OpLog::copy_until(const Frontiers& frontiers) {
    auto copy = std::make_unique<OpLog>(arena_, settings_);
    if (frontiers.empty() && !dag_.is_shallow()) {
        return copy;
    }
    auto bytes = export_change_store_until(frontiers);
    if (!bytes) {
        panic_missing("version vector of a version the op log holds");
    }
    auto imported = copy->change_store_.import_all(std::move(*bytes));
    if (!imported) {
        panic_err("reading back the op log's own export: " + imported.error().to_string());
    }
    std::optional<ShallowStart> start;
    if (imported->start_version) {
        start = ShallowStart{imported->start_version->first, imported->start_version->second};
    }
    if (auto r = copy->dag_.set_loaded_version(imported->vv, imported->frontiers, start); !r) {
        panic_err("loading the op log's own export: " + r.error().to_string());
    }
    return copy;
}

CausalWalk OpLog::iter_from_lca_causally(const VersionVector& before_vv, const Frontiers& before_frontiers,
                                         const VersionVector& after_vv,
                                         const Frontiers& after_frontiers) const {
    VersionVector merged = before_vv;
    merged.merge(after_vv);
    Frontiers lca;
    DiffCalcMode mode = DiffCalcMode::Checkout;
    if (!after_frontiers.empty()) {
        std::tie(lca, mode) = dag::find_shared_ancestor(dag_, before_frontiers, after_frontiers);
    }
    if (mode == DiffCalcMode::Checkout && after_vv.partial_cmp(before_vv) == VvOrdering::Greater) {
        mode = DiffCalcMode::Import;
    }
    auto lca_vv = dag_.frontiers_to_vv(lca);
    if (!lca_vv) {
        panic_missing("version vector of the common ancestor");
    }
    std::unordered_map<PeerID, CounterSpan> target;
    for (const IdSpan& s : merged.sub_iter(*lca_vv)) {
        target[s.peer] = s.counter;
    }
    CausalIter iter(dag_, lca, target);
    auto current = iter.next();
    return CausalWalk{std::move(*lca_vv), std::move(merged),  mode,
                      std::move(iter),    std::move(current), std::make_shared<VersionVector>()};
}

void OpLog::set_history_cache(std::unique_ptr<HistoryCache> cache) {
    std::lock_guard lock(history_cache_mutex_);
    history_cache_ = std::move(cache);
}

bool OpLog::has_history_cache() const {
    std::lock_guard lock(history_cache_mutex_);
    return history_cache_ != nullptr;
}

void OpLog::free_history_cache() {
    std::lock_guard lock(history_cache_mutex_);
    if (history_cache_) {
        history_cache_->free();
        history_cache_.reset();
    }
}

void OpLog::with_history_cache(const std::function<std::unique_ptr<HistoryCache>()>& make,
                               const std::function<void(HistoryCache&)>& use) const {
    std::lock_guard lock(history_cache_mutex_);
    if (!history_cache_) {
        history_cache_ = make();
        if (!history_cache_) {
            panic_missing("history cache after it was built");
        }
    }
    use(*history_cache_);
}

SizeDiagnosis OpLog::diagnose_size() const {
    SizeDiagnosis d;
    change_store_.visit_all_changes([&](const Change& c) {
        ++d.changes;
        d.ops += c.ops.size();
        d.atoms += c.atom_len();
    });
    d.dag_nodes = dag_.total_parsed_dag_node();
    std::cout << "total changes: " << d.changes << "\n"
              << "total ops: " << d.ops << "\n"
              << "total atom ops: " << d.atoms << "\n"
              << "total dag node: " << d.dag_nodes << "\n";
    return d;
}

std::string OpLog::debug_string() const {
    std::ostringstream os;
    os << "OpLog { dag: AppDag { frontiers: " << dag_.frontiers() << ", vv: " << dag_.vv() << ", nodes: ["
       << dag_.debug_dump() << "] }, pending_changes: " << pending_changes_.debug_string() << " }";
    return os.str();
}

} // namespace kivo
