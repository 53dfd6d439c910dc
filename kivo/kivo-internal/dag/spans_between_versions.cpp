#include "kivo-internal/dag/spans_between_versions.h"

#include "kivo-internal/dag/find_shared_ancestor.h"

#include <queue>
#include <unordered_map>
#include <vector>

namespace kivo::dag {

namespace {

enum class WalkSide : std::uint8_t { From, To, Both };

struct WalkEntry {
    OrdIdSpan span;
    WalkSide side;
    friend bool operator<(const WalkEntry& a, const WalkEntry& b) {
        if (auto c = a.span <=> b.span; c != 0) {
            return c < 0;
        }
        return a.side < b.side;
    }
};

// The run of id's node from its first operation through id.
std::optional<OrdIdSpan> walk_span_through(const AppDag& dag, const ID& id) {
    auto node = dag.get(id);
    if (!node) {
        return std::nullopt;
    }
    return OrdIdSpan{(*node)->deps, id.peer, (*node)->cnt, std::uint64_t(id.counter - (*node)->cnt) + 1,
                     (*node)->lamport};
}

bool walk_same_range(const OrdIdSpan& a, const OrdIdSpan& b) {
    return a.peer == b.peer && a.start == b.start && a.len == b.len;
}

// Trims can leave an entry's start past its end; it is empty there.
void clamp_inverted(IdSpanMap& map) {
    for (auto& [peer, span] : map) {
        if (span.start > span.end) {
            span.start = span.end;
        }
    }
}

} // namespace

std::optional<VersionVectorDiff> spans_between_versions(const AppDag& dag, const Frontiers& from,
                                                        const Frontiers& to) {
    VersionVectorDiff out;
    if (from == to) {
        return out;
    }
    if (from.size() == 1 && to.size() == 1 && from.ids()[0].peer == to.ids()[0].peer) {
        const ID f = from.ids()[0];
        const ID t = to.ids()[0];
        auto nf = dag.get(f);
        auto nt = dag.get(t);
        if (!nf || !nt) {
            return std::nullopt;
        }
        auto in_node = [](const ID& id, const AppDagNode& node) {
            return id.peer == node->peer && id.counter >= node->cnt &&
                   std::int64_t(id.counter) < std::int64_t(node->cnt) + std::int64_t(node->len);
        };
        const PeerID peer = f.peer;
        if ((*nf)->cnt == (*nt)->cnt) {
            if (f.counter < t.counter) {
                out.right.emplace(peer, CounterSpan(f.counter + 1, t.counter + 1));
            } else {
                out.left.emplace(peer, CounterSpan(t.counter + 1, f.counter + 1));
            }
            return out;
        }
        if ((*nf)->deps.size() == 1 && in_node((*nf)->deps.ids()[0], *nt)) {
            out.left.emplace(peer, CounterSpan(t.counter + 1, f.counter + 1));
            return out;
        }
        if ((*nt)->deps.size() == 1 && in_node((*nt)->deps.ids()[0], *nf)) {
            out.right.emplace(peer, CounterSpan(f.counter + 1, t.counter + 1));
            return out;
        }
    }

    std::priority_queue<WalkEntry> queue;
    std::size_t from_count = 0;
    std::size_t to_count = 0;
    for (const auto& [version, side, count] :
         {std::tuple(&from, WalkSide::From, &from_count), std::tuple(&to, WalkSide::To, &to_count)}) {
        for (const ID& id : version->ids()) {
            auto span = walk_span_through(dag, id);
            if (!span) {
                return std::nullopt;
            }
            queue.push(WalkEntry{std::move(*span), side});
        }
        *count = version->size();
    }
    auto pending = [&](WalkSide side) -> std::size_t* {
        return side == WalkSide::From ? &from_count : side == WalkSide::To ? &to_count : nullptr;
    };
    std::unordered_map<PeerID, WalkSide> visited;
    std::optional<OrdIdSpan> lower_bound;
    while (!queue.empty()) {
        WalkEntry top = queue.top();
        queue.pop();
        OrdIdSpan& s = top.span;
        WalkSide d = top.side;
        if (d != WalkSide::Both) {
            --*pending(d);
            OrdIdSpan m{{}, s.peer, s.start, 1, s.lamport};
            if (!lower_bound || m < *lower_bound) {
                lower_bound = std::move(m);
            }
        }
        while (!queue.empty() && walk_same_range(queue.top().span, s)) {
            const WalkSide e = queue.top().side;
            queue.pop();
            if (std::size_t* c = pending(e)) {
                --*c;
            }
            if (e != d) {
                d = WalkSide::Both;
            }
        }
        if (auto v = visited.find(s.peer); v == visited.end()) {
            visited.emplace(s.peer, d);
        } else if (v->second == WalkSide::Both) {
            d = WalkSide::Both;
        } else if (v->second != d) {
            v->second = WalkSide::Both;
            d = WalkSide::Both;
        }
        const IdSpan r(s.peer, s.start, Counter(std::int64_t(s.start) + std::int64_t(s.len)));
        if (d == WalkSide::From) {
            version::merge(out.left, r);
            from_count += s.deps.size();
        } else if (d == WalkSide::To) {
            version::merge(out.right, r);
            to_count += s.deps.size();
        } else {
            version::subtract_start(out.left, r);
            version::subtract_start(out.right, r);
        }
        if (from_count == 0 && to_count == 0 && (!lower_bound || !(s > *lower_bound))) {
            break;
        }
        for (const ID& dep : s.deps.ids()) {
            auto span = walk_span_through(dag, dep);
            if (!span) {
                return std::nullopt;
            }
            queue.push(WalkEntry{std::move(*span), d});
        }
        if (d != WalkSide::Both && queue.empty()) {
            break;
        }
    }
    clamp_inverted(out.left);
    clamp_inverted(out.right);
    return out;
}

} // namespace kivo::dag
