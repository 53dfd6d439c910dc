#include "kivo-internal/oplog/import_changes.h"

#include "kivo-internal/encoding/tree_op_encoding.h"

#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace kivo {

namespace {

// A dry run of the import loop below: the same decisions (known, before
// the shallow root, pending, inserted) taken against the op log as it is
// plus the changes the run has inserted so far, so that a batch that
// would break the causal graph is refused before anything changes.
class ImportCheck {
public:
    explicit ImportCheck(const OpLog& oplog) : oplog_(oplog) {}

    [[nodiscard]] std::expected<void, KivoError> run(const std::vector<Change>& changes) {
        for (const Change& change : changes) {
            if (auto r = step(change); !r) {
                return r;
            }
        }
        return {};
    }

    std::expected<void, KivoError> step(const Change& change) {
        const PeerID peer = change.id.peer;
        const std::int64_t start = change.id.counter;
        const std::int64_t end = start + std::int64_t(change.atom_len());
        const auto known_end = end_of(peer);
        if ((known_end && *known_end >= end) || (!known_end && end <= 0)) {
            return {};
        }
        for (const ID& dep : change.deps.ids()) {
            // Counters are never negative; an own-peer dependency can only
            // be the operation just before.
            if (dep.counter < 0 || (dep.peer == peer && dep.counter != start - 1)) {
                return corrupt();
            }
        }
        if (oplog_.dag().is_in_trimmed_history(change.deps)) {
            return {};
        }
        for (const ID& dep : change.deps.ids()) {
            if (!known(dep)) {
                return {}; // pending: checked again when it is released
            }
        }
        // Every dependency is known but the peer's previous operation is
        // not: the change's past, closed as it is, can never reach it.
        if (start > known_end.value_or(0)) {
            return corrupt();
        }
        // Nothing of the change is known yet: it must come after its
        // peer's previous operation, directly or through its other
        // dependencies, or the graph would hold two heads of one peer.
        const bool trimmed_below =
            start - 1 < std::int64_t(oplog_.dag().shallow_since_vv().get_or_zero(peer));
        if (start > 0 && start == known_end.value_or(0) && !trimmed_below &&
            !change.deps.contains(ID(peer, Counter(start - 1))) &&
            !past_contains(change.deps, peer, start - 1)) {
            return corrupt();
        }
        const std::int64_t from = std::max(start, known_end.value_or(0));
        inserted_[peer][from] = &change;
        ends_[peer] = end;
        return {};
    }

private:
    static std::unexpected<KivoError> corrupt() {
        return std::unexpected(KivoError(KivoError::DecodeDataCorruptionError{}));
    }

    std::optional<std::int64_t> end_of(PeerID peer) const {
        if (auto it = ends_.find(peer); it != ends_.end()) {
            return it->second;
        }
        if (auto known = oplog_.vv().get(peer)) {
            return std::int64_t(*known);
        }
        return std::nullopt;
    }
    bool known(ID id) const { return id.counter < end_of(id.peer).value_or(0); }
    bool in_graph(ID id) const { return id.counter < std::int64_t(oplog_.vv().get_or_zero(id.peer)); }

    // Whether (peer, counter) lies in the causal past of `deps`, looking
    // through the graph's version vectors and the run's own changes.
    bool past_contains(const Frontiers& deps, PeerID peer, std::int64_t counter) const {
        std::vector<ID> stack(deps.begin(), deps.end());
        std::set<ID> seen;
        while (!stack.empty()) {
            const ID d = stack.back();
            stack.pop_back();
            if (!seen.insert(d).second) {
                continue;
            }
            if (d.peer == peer && d.counter >= counter) {
                return true;
            }
            if (in_graph(d)) {
                auto vv = oplog_.dag().get_vv(d);
                // A node the graph cannot place is not ours to judge.
                if (!vv || vv->get_or_zero(peer) > counter) {
                    return true;
                }
                continue;
            }
            const auto& runs = inserted_[d.peer];
            auto it = runs.upper_bound(d.counter);
            if (it == runs.begin()) {
                continue;
            }
            --it;
            for (const ID& up : it->second->deps.ids()) {
                stack.push_back(up);
            }
        }
        return false;
    }

    const OpLog& oplog_;
    std::unordered_map<PeerID, std::int64_t> ends_;
    // Per peer, the run's inserted changes by the first counter it adds.
    mutable std::unordered_map<PeerID, std::map<std::int64_t, const Change*>> inserted_;
};

} // namespace

std::expected<void, KivoError> check_stored_ops(const OpLog& oplog, const std::vector<IdSpan>& spans,
                                                std::unordered_set<ContainerIdx>& used) {
    for (const IdSpan& span : spans) {
        for (const BlockChangeRef& ref : oplog.change_store().iter_changes(span)) {
            const Change& change = *ref;
            std::optional<VersionVector> deps_vv;
            // Whether `made` is an operation of the change's past: earlier on
            // its own peer, or in the version its dependencies name.
            const auto before = [&](ID made, ID at) {
                if (made.peer == at.peer) {
                    return made.counter < at.counter;
                }
                if (!deps_vv) {
                    deps_vv = oplog.dag().frontiers_to_vv(change.deps).value_or(VersionVector());
                }
                return deps_vv->includes_id(made);
            };
            for (const Op& op : change.ops) {
                used.insert(op.container);
                const ID at(change.id.peer, op.counter);
                const auto refuse = [&](const std::string& what) {
                    return std::unexpected(
                        KivoError(KivoError::DecodeError{"the operation " + at.to_string() + " " + what}));
                };
                if (op.container.get_type().is_unknown()) {
                    const ContainerID id =
                        oplog.arena().into_container_id(op.container, op.container.get_type());
                    if (id.is_root()) {
                        return refuse("acts on the root container " + id.to_string() + " of an unknown kind");
                    }
                }
                if (const auto* tree = std::get_if<std::shared_ptr<const TreeOp>>(&op.content.v);
                    tree && *tree) {
                    // A node is made by the operation whose id it has.
                    const auto made = [&](TreeID node, bool self) {
                        const ID id(node.peer, node.counter);
                        if (self && id == at) {
                            return true;
                        }
                        const std::optional<Op> creating = oplog.get_op_at(id);
                        const auto* t = creating
                                            ? std::get_if<std::shared_ptr<const TreeOp>>(&creating->content.v)
                                            : nullptr;
                        return t != nullptr && *t != nullptr && creating->container == op.container &&
                               (*t)->target == node && before(id, at);
                    };
                    const TreeOp& t = **tree;
                    if (!made(t.target, t.kind == TreeOp::Kind::Create)) {
                        return refuse("acts on a tree node never created");
                    }
                    if (t.kind != TreeOp::Kind::Delete && t.parent && *t.parent != kDeletedTreeRoot &&
                        !made(*t.parent, false)) {
                        return refuse("moves a tree node under a node never created");
                    }
                    continue;
                }
                const InnerListOp* list = op.content.as_list();
                if (list == nullptr) {
                    continue;
                }
                if (std::holds_alternative<InnerListOp::StyleEnd>(list->v)) {
                    // The style start is the operation just before, in the
                    // same text.
                    const std::optional<Op> start =
                        at.counter > 0 ? oplog.get_op_at(ID(at.peer, at.counter - 1)) : std::nullopt;
                    if (!start || start->container != op.container || start->content.as_list() == nullptr ||
                        !std::holds_alternative<InnerListOp::StyleStart>(start->content.as_list()->v)) {
                        return refuse("ends a style that does not start just before it");
                    }
                    continue;
                }
                const IdLp* elem = nullptr;
                if (const auto* move = std::get_if<InnerListOp::Move>(&list->v)) {
                    elem = &move->elem_id;
                } else if (const auto* set = std::get_if<InnerListOp::Set>(&list->v)) {
                    elem = &set->elem_id;
                }
                if (elem == nullptr) {
                    continue;
                }
                const std::optional<ID> made = oplog.idlp_to_id(elem->peer, elem->lamport);
                const std::optional<Op> insert = made ? oplog.get_op_at(*made) : std::nullopt;
                if (!insert || insert->container != op.container || insert->content.as_list() == nullptr ||
                    !std::holds_alternative<InnerListOp::Insert>(insert->content.as_list()->v) ||
                    !before(*made, at)) {
                    return refuse("names a movable-list element never inserted");
                }
            }
        }
    }
    return {};
}

std::expected<void, KivoError> check_change_fits(const Change& change, const OpLog& oplog) {
    return ImportCheck(oplog).step(change);
}

std::expected<ImportChangesResult, KivoError> import_changes_to_oplog(std::vector<Change> changes,
                                                                      OpLog& oplog) {
    if (auto checked = ImportCheck(oplog).run(changes); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    ImportChangesResult result;
    for (Change& change : changes) {
        const PeerID peer = change.id.peer;
        const std::int64_t start = change.id.counter;
        const std::int64_t end = start + std::int64_t(change.atom_len());
        const auto known = oplog.vv().get(peer);
        if ((known && *known >= end) || (!known && end <= 0)) {
            continue;
        }
        if (oplog.dag().is_in_trimmed_history(change.deps)) {
            result.changes_before_shallow_root.push_back(std::move(change));
            continue;
        }
        result.latest_ids.emplace_back(
            peer, Counter(std::min<std::int64_t>(end - 1, std::numeric_limits<Counter>::max())));
        auto lamport = oplog.dag().get_change_lamport_from_deps(change.deps);
        // A change that does not continue its peer's known counters waits
        // for the ones before it, even when its deps are known.
        if (!lamport || start > known.value_or(0)) {
            result.pending_changes.push_back(std::move(change));
            continue;
        }
        change.lamport = *lamport;
        auto rest = oplog.trim_known_prefix(std::move(change));
        if (!rest) {
            continue;
        }
        result.imported.extends_to_include_id_span(rest->id_span());
        oplog.insert_new_change(std::move(*rest), false);
    }
    return result;
}

} // namespace kivo
