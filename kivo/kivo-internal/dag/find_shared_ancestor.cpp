#include "kivo-internal/dag/find_shared_ancestor.h"

#include "kivo-common/internal_error.h"

#include <algorithm>
#include <queue>

namespace kivo::dag {

std::strong_ordering operator<=>(const OrdIdSpan& a, const OrdIdSpan& b) {
    if (auto c = a.lamport_last() <=> b.lamport_last(); c != 0) {
        return c;
    }
    if (auto c = a.peer <=> b.peer; c != 0) {
        return c;
    }
    return b.len <=> a.len;
}

std::optional<std::vector<OrdIdSpan>> spans_of_frontiers(const Frontiers& f, const AppDag& dag) {
    std::vector<OrdIdSpan> out;
    out.reserve(f.size());
    for (const ID& id : f.ids()) {
        auto node = dag.get(id);
        if (!node) {
            return std::nullopt;
        }
        out.push_back(OrdIdSpan{(*node)->deps, id.peer, (*node)->cnt,
                                std::uint64_t(std::int64_t(id.counter) - (*node)->cnt + 1),
                                (*node)->lamport});
    }
    std::sort(out.begin(), out.end(), [](const OrdIdSpan& x, const OrdIdSpan& y) { return x > y; });
    return out;
}

namespace {

struct Entry {
    std::vector<OrdIdSpan> spans;
    std::uint8_t side = 0;

    friend bool operator<(const Entry& a, const Entry& b) {
        const auto c = std::lexicographical_compare_three_way(a.spans.begin(), a.spans.end(), b.spans.begin(),
                                                              b.spans.end());
        if (c != 0) {
            return c < 0;
        }
        return a.side < b.side;
    }
};

bool same_version(const Entry& x, const Entry& y) {
    if (x.spans == y.spans) {
        return true;
    }
    return x.spans.size() == 1 && y.spans.size() == 1 && x.spans[0].peer == y.spans[0].peer &&
           x.spans[0].ctr_last() == y.spans[0].ctr_last();
}

AppDagNode node_or_stop(const AppDag& dag, ID id) {
    auto node = dag.get(id);
    if (!node) {
        panic_missing("DAG node of a searched id");
    }
    return *node;
}

std::pair<Frontiers, DiffCalcMode> general_search(const AppDag& dag, const Frontiers& a, const Frontiers& b) {
    auto sa = spans_of_frontiers(a, dag);
    auto sb = spans_of_frontiers(b, dag);
    if (!sa || !sb) {
        panic_missing("spans of both frontiers in the DAG");
    }
    std::priority_queue<Entry> heap;
    heap.push(Entry{std::move(*sa), 0});
    heap.push(Entry{std::move(*sb), 1});
    for (;;) {
        Entry e = heap.top();
        heap.pop();
        while (!heap.empty() && same_version(heap.top(), e)) {
            if (heap.top().side != e.side) {
                e.side = 2;
            }
            heap.pop();
        }
        if (heap.empty()) {
            if (e.side != 2) {
                return {Frontiers(), DiffCalcMode::Checkout};
            }
            std::vector<ID> ids;
            for (const OrdIdSpan& s : e.spans) {
                ids.push_back(s.id_last());
            }
            return {Frontiers(std::move(ids)), DiffCalcMode::Checkout};
        }
        if (e.spans.size() >= 2) {
            for (std::size_t i = 1; i < e.spans.size(); ++i) {
                heap.push(Entry{{e.spans[i]}, e.side});
            }
            e.spans.resize(1);
        }
        OrdIdSpan& s = e.spans[0];
        const Entry& top = heap.top();
        const OrdIdSpan& t = top.spans[0];
        if (top.spans.size() == 1 && t.peer == s.peer && s.start <= t.ctr_last() &&
            t.ctr_last() <= s.ctr_last() && top.side != e.side) {
            s.len = std::uint64_t(std::int64_t(t.ctr_last()) - s.start + 1);
            heap.push(std::move(e));
            continue;
        }
        if (s.len > 1) {
            if (t.lamport_last() <= s.lamport) {
                s.len = 1;
            } else {
                s.len = std::min<std::uint64_t>(s.len - 1, t.lamport_last() - s.lamport);
            }
            heap.push(std::move(e));
            continue;
        }
        if (s.deps.empty()) {
            return {Frontiers(), DiffCalcMode::Checkout};
        }
        auto deps = spans_of_frontiers(s.deps, dag);
        if (!deps) {
            panic("deps on trimmed history");
        }
        e.spans = std::move(*deps);
        heap.push(std::move(e));
    }
}

} // namespace

std::pair<Frontiers, DiffCalcMode> find_shared_ancestor(const AppDag& dag, const Frontiers& a,
                                                        const Frontiers& b) {
    if (b.empty()) {
        return {Frontiers(), DiffCalcMode::Checkout};
    }
    if (a.empty()) {
        if (b.size() >= 2) {
            return {Frontiers(), DiffCalcMode::ImportGreaterUpdates};
        }
        AppDagNode node = node_or_stop(dag, b.ids()[0]);
        for (;;) {
            if (node->deps.empty()) {
                return {Frontiers(), DiffCalcMode::Linear};
            }
            if (node->deps.size() >= 2) {
                return {Frontiers(), DiffCalcMode::ImportGreaterUpdates};
            }
            node = node_or_stop(dag, node->deps.ids()[0]);
        }
    }
    if (a.size() == 1 && b.size() == 1 && a.ids()[0].peer == b.ids()[0].peer) {
        const ID ia = a.ids()[0];
        const ID ib = b.ids()[0];
        AppDagNode na = node_or_stop(dag, ia);
        AppDagNode nb = node_or_stop(dag, ib);
        if (na->id_start() == nb->id_start()) {
            if (ia.counter < ib.counter) {
                return {a, DiffCalcMode::Linear};
            }
            return {b, DiffCalcMode::Checkout};
        }
        if (na->deps.size() == 1 && nb->contains_id(na->deps.ids()[0])) {
            return {b, DiffCalcMode::Checkout};
        }
        if (nb->deps.size() == 1 && na->contains_id(nb->deps.ids()[0])) {
            return {a, DiffCalcMode::Linear};
        }
    }
    return general_search(dag, a, b);
}

} // namespace kivo::dag
