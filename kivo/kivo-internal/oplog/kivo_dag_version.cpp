// Node version vectors and the conversions between frontiers and version
// vectors.

#include "kivo-internal/oplog/kivo_dag.h"

#include "kivo-common/internal_error.h"

#include <algorithm>

namespace kivo {

ImVersionVector AppDag::ensure_vv_for(const AppDagNode& target) const {
    if (target->vv) {
        return *target->vv;
    }
    // An explicit stack instead of recursion: history chains can be long.
    std::vector<AppDagNode> stack;
    stack.reserve(4);
    stack.push_back(target);
    while (!stack.empty()) {
        AppDagNode n = stack.back();
        stack.pop_back();
        // A node can be pushed twice when one of its dependents' deps lies in
        // the causal past of another; the second time it is done already.
        if (n->vv) {
            continue;
        }
        if (n->deps == shallow_root_frontiers_deps_) {
            n.set_vv(shallow_since_vv_);
            continue;
        }
        std::vector<AppDagNode> dep_nodes;
        dep_nodes.reserve(n->deps.size());
        bool pushed_self = false;
        for (const ID& dep : n->deps.ids()) {
            auto dep_node = get(dep);
            if (!dep_node) {
                panic("deps should be in the dag");
            }
            if (!(*dep_node)->vv) {
                if (!pushed_self) {
                    stack.push_back(n);
                    pushed_self = true;
                }
                stack.push_back(*dep_node);
            }
            dep_nodes.push_back(std::move(*dep_node));
        }
        if (pushed_self) {
            continue;
        }
        ImVersionVector vv;
        for (std::size_t i = 0; i < dep_nodes.size(); ++i) {
            const AppDagNode& d = dep_nodes[i];
            if (i == 0) {
                vv = *d->vv;
            } else {
                vv.merge(*d->vv);
            }
            vv.extend_to_include_end_id(d->peer, Counter(n->deps.ids()[i].counter + 1));
        }
        n.set_vv(std::move(vv));
    }
    return *target->vv;
}

std::optional<ImVersionVector> AppDag::get_vv(ID id) const {
    auto node = get(id);
    if (!node) {
        return std::nullopt;
    }
    ImVersionVector vv = ensure_vv_for(*node);
    vv.insert(id.peer, Counter(id.counter + 1));
    return vv;
}

std::optional<VersionVector> AppDag::frontiers_to_vv(const Frontiers& frontiers) const {
    if (frontiers == shallow_root_frontiers_deps_) {
        return shallow_since_vv_.to_vv();
    }
    VersionVector out;
    for (const ID& id : frontiers.ids()) {
        auto node = get(id);
        if (!node) {
            return std::nullopt;
        }
        out.merge(ensure_vv_for(*node));
        out.extend_to_include_end_id(id.peer, Counter(id.counter + 1));
    }
    return out;
}

template <typename V>
Frontiers AppDag::vv_to_frontiers_impl(const V& vv) const {
    if (vv.empty()) {
        return Frontiers();
    }
    std::vector<ID> ids;
    for (const auto& [peer, end] : vv) {
        if (end <= 0) {
            continue;
        }
        const Counter last = end - 1;
        if (!shallow_since_vv_.empty() && last < shallow_since_vv_.get_or_zero(peer)) {
            continue;
        }
        ids.emplace_back(peer, last);
    }
    if (ids.empty()) {
        return shallow_since_frontiers_;
    }
    Frontiers out(std::move(ids));
    if (auto shrunk = shrink_frontiers(out, *this); !shrunk) {
        panic_err(shrunk.error().to_string());
    }
    return out;
}

Frontiers AppDag::vv_to_frontiers(const VersionVector& vv) const {
    return vv_to_frontiers_impl(vv);
}

Frontiers AppDag::im_vv_to_frontiers(const ImVersionVector& vv) const {
    return vv_to_frontiers_impl(vv);
}

std::optional<VvOrdering> AppDag::cmp_version(ID a, ID b) const {
    if (a.peer == b.peer) {
        if (a.counter < b.counter) {
            return VvOrdering::Less;
        }
        return a.counter == b.counter ? VvOrdering::Equal : VvOrdering::Greater;
    }
    auto va = get_vv(a);
    auto vb = get_vv(b);
    if (!va || !vb) {
        panic_missing("version vectors of both compared ids");
    }
    return va->partial_cmp(*vb);
}

std::expected<std::optional<VvOrdering>, FrontiersNotIncluded>
AppDag::cmp_frontiers(const Frontiers& a, const Frontiers& b) const {
    auto va = frontiers_to_vv(a);
    auto vb = frontiers_to_vv(b);
    if (!va || !vb) {
        return std::unexpected(FrontiersNotIncluded{});
    }
    return va->partial_cmp(*vb);
}

VvOrdering AppDag::cmp_with_frontiers(const Frontiers& other) const {
    if (frontiers_ == other) {
        return VvOrdering::Equal;
    }
    if (other.empty()) {
        return VvOrdering::Greater;
    }
    if (!vv_.empty() &&
        std::all_of(other.begin(), other.end(), [&](const ID& id) { return vv_.includes_id(id); })) {
        return VvOrdering::Greater;
    }
    return VvOrdering::Less;
}

bool AppDag::is_in_trimmed_history(const Frontiers& frontiers) const {
    if (shallow_since_vv_.empty()) {
        return false;
    }
    if (frontiers.empty()) {
        return true;
    }
    bool any_in_start = false;
    for (const ID& id : frontiers.ids()) {
        if (id.counter < shallow_since_vv_.get_or_zero(id.peer)) {
            return true;
        }
        any_in_start |= shallow_since_frontiers_.contains(id);
    }
    if (!any_in_start) {
        return false;
    }
    return frontiers != shallow_since_frontiers_;
}

bool AppDag::has_version(const Frontiers& frontiers) const {
    for (const ID& id : frontiers.ids()) {
        if (!vv_.includes_id(id)) {
            return false;
        }
    }
    return !is_in_trimmed_history(frontiers);
}

std::expected<void, KivoError> shrink_frontiers(Frontiers& frontiers, const AppDag& dag) {
    if (frontiers.size() < 2) {
        return {};
    }
    struct Entry {
        ID id;
        Lamport lamport;
    };
    std::vector<Entry> entries;
    for (const ID& id : frontiers.ids()) {
        auto lamport = dag.get_lamport(id);
        if (!lamport) {
            return std::unexpected(KivoError(KivoError::FrontiersNotFound{id}));
        }
        entries.push_back({id, *lamport});
    }
    // Only an id with a higher Lamport time can have another in its past.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.lamport != b.lamport ? a.lamport > b.lamport : a.id.peer > b.id.peer;
    });
    std::vector<ID> kept;
    for (const Entry& x : entries) {
        bool included = false;
        for (const ID& y : kept) {
            if (y.peer == x.id.peer) {
                included = x.id.counter <= y.counter;
            } else {
                dag.travel_ancestors(y, [&](const AppDagNode& node) {
                    if (node->lamport_last() < x.lamport) {
                        return true;
                    }
                    if (node->contains_id(x.id)) {
                        included = true;
                        return true;
                    }
                    return false;
                });
            }
            if (included) {
                break;
            }
        }
        if (!included) {
            kept.push_back(x.id);
        }
    }
    frontiers = Frontiers(std::move(kept));
    return {};
}

} // namespace kivo
