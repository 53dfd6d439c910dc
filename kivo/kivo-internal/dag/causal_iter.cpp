#include "kivo-internal/dag/causal_iter.h"

#include "kivo-common/internal_error.h"

#include <algorithm>
#include <queue>
#include <tuple>

namespace kivo {

namespace {

// Smallest and largest counter a span covers; none for an empty span.
std::optional<std::pair<Counter, Counter>> covered(const CounterSpan& span) {
    if (span.is_empty()) {
        return std::nullopt;
    }
    return std::pair{span.min(), Counter(span.norm_end() - 1)};
}

} // namespace

CausalIter::CausalIter(const AppDag& dag, Frontiers start,
                       const std::unordered_map<PeerID, CounterSpan>& target)
    : graph_(&dag), position_(std::move(start)), remaining_(target) {
    std::vector<ID> work;
    for (const auto& [peer, span] : remaining_) {
        if (!span.is_empty()) {
            work.emplace_back(peer, span.min());
        }
    }
    while (!work.empty()) {
        const ID x = work.back();
        work.pop_back();
        auto node = graph_->get(x);
        if (!node) {
            panic_missing("DAG node of a span start");
        }
        std::size_t count = 0;
        for (const ID& dep : (*node)->deps.ids()) {
            auto it = remaining_.find(dep.peer);
            if (it == remaining_.end()) {
                continue;
            }
            auto range = covered(it->second);
            if (range && range->first <= dep.counter && dep.counter <= range->second) {
                ++count;
                dependents_[dep].push_back(x);
            }
        }
        waiting_counts_[x] = count;
        auto own = covered(remaining_.at(x.peer));
        if (own && (*node)->ctr_last() < own->second) {
            work.emplace_back(x.peer, (*node)->ctr_end());
        }
    }
    for (auto it = waiting_counts_.begin(); it != waiting_counts_.end();) {
        if (it->second == 0) {
            ready_.push_back(it->first);
            it = waiting_counts_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<CausalIter::Item> CausalIter::next() {
    if (ready_.empty()) {
        return std::nullopt;
    }
    const ID x = ready_.back();
    ready_.pop_back();
    auto span_it = remaining_.find(x.peer);
    auto node = graph_->get(x);
    if (span_it == remaining_.end() || !node) {
        panic_missing("DAG node or remaining span of a ready id");
    }
    CounterSpan& span = span_it->second;
    const AppDagNodeInner& n = **node;
    const Counter span_start = span.min();
    const Counter span_end = span.norm_end();
    const std::uint32_t from = n.contains_counter(span_start) ? std::uint32_t(span_start - n.cnt) : 0;
    const std::uint32_t to = std::uint32_t(std::min(n.ctr_end(), span_end) - n.cnt);
    if (to <= from) {
        panic("assertion failed: to > from");
    }
    span.set_start(n.ctr_end());
    position_ = Frontiers(ID(n.peer, Counter(n.cnt + Counter(to) - 1)));

    using Key = std::tuple<bool, PeerID, Counter>;
    std::priority_queue<Key> newly_ready;
    auto it = dependents_.lower_bound(ID(n.peer, n.cnt));
    while (it != dependents_.end() && n.contains_id(it->first)) {
        for (const ID& y : it->second) {
            auto count = waiting_counts_.find(y);
            if (count == waiting_counts_.end()) {
                continue;
            }
            if (--count->second == 0) {
                waiting_counts_.erase(count);
                newly_ready.emplace(y.peer != n.peer, y.peer, y.counter);
            }
        }
        it = dependents_.erase(it);
    }
    while (!newly_ready.empty()) {
        auto [other, peer, counter] = newly_ready.top();
        newly_ready.pop();
        ready_.emplace_back(peer, counter);
    }
    return Item{*node, from, to};
}

} // namespace kivo
