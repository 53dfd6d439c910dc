#include "kivo-internal/change.h"
#include "kivo-internal/kivo_doc.h"

#include <queue>
#include <unordered_set>

namespace kivo {

namespace {

// The walk's order: the higher last Lamport time (32-bit, wrapping) first,
// then the higher peer.
struct NewestLast {
    static Lamport last_lamport(const ChangeMeta& m) {
        return Lamport(std::uint32_t(m.lamport) + std::uint32_t(m.len) - 1u);
    }
    bool operator()(const ChangeMeta& a, const ChangeMeta& b) const {
        const std::uint32_t la = last_lamport(a), lb = last_lamport(b);
        if (la != lb) {
            return la < lb;
        }
        return std::uint64_t(a.id.peer) < std::uint64_t(b.id.peer);
    }
};

std::optional<ChangeMeta> meta_of_change_at(KivoDocInner& inner, ID id) {
    auto oplog = inner.oplog.lock();
    const auto change = (*oplog)->get_change_at(id);
    if (!change) {
        return std::nullopt;
    }
    return ChangeMeta::from_change(**change);
}

// The walk itself: the starting changes (each id's, as often as given),
// then every dependency's change once, newest first.
void walk_ancestors(KivoDocInner& inner, const std::vector<ID>& ids,
                    const std::function<bool(ChangeMeta)>& callback) {
    std::priority_queue<ChangeMeta, std::vector<ChangeMeta>, NewestLast> queue;
    for (const ID& id : ids) {
        if (auto meta = meta_of_change_at(inner, id)) {
            queue.push(std::move(*meta));
        }
    }
    std::unordered_set<ID> visited;
    while (!queue.empty()) {
        ChangeMeta next = queue.top();
        queue.pop();
        const Frontiers deps = next.deps;
        if (callback(std::move(next))) {
            break;
        }
        for (const ID& dep : deps) {
            auto meta = meta_of_change_at(inner, dep);
            if (!meta || !visited.insert(meta->id).second) {
                continue;
            }
            queue.push(std::move(*meta));
        }
    }
}

} // namespace

ChangeMeta ChangeMeta::from_change(const Change& change) {
    return ChangeMeta{change.lamport,    change.id,   change.timestamp,
                      change.commit_msg, change.deps, change.atom_len()};
}

std::string ChangeTravelError::to_string() const {
    if (const auto* missing = as<TargetIdNotFound>()) {
        return "Target id not found " + missing->id.to_string();
    }
    return "The shallow history of the doc doesn't include the target version";
}

std::expected<void, ChangeTravelError>
KivoDoc::travel_change_ancestors(const std::vector<ID>& ids,
                                 const std::function<bool(ChangeMeta)>& callback) const {
    auto [options, slot] = commit_then_stop();
    slot.release();
    for (const ID& id : ids) {
        std::optional<ChangeTravelError> failure;
        {
            auto oplog = inner_->oplog.lock();
            const std::optional<Counter> end = (*oplog)->vv().get(id.peer);
            const ImVersionVector& shallow = (*oplog)->dag().shallow_since_vv();
            if (!end || id.counter >= *end) {
                failure = ChangeTravelError::TargetIdNotFound{id};
            } else if (const auto start = shallow.get(id.peer);
                       (*oplog)->dag().is_shallow() && start && id.counter < *start) {
                failure = ChangeTravelError::TargetVersionNotIncluded{};
            }
        }
        if (failure) {
            resume_auto_commit(std::move(options));
            return std::unexpected(std::move(*failure));
        }
    }
    try {
        walk_ancestors(*inner_, ids, callback);
    } catch (...) {
        resume_auto_commit(std::move(options));
        throw;
    }
    resume_auto_commit(std::move(options));
    return {};
}

} // namespace kivo
