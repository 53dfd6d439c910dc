#pragma once

// The text tracker's CRDT rope as a B-tree of FugueSpan, and the bulk edits
// the tracker runs on it: status updates by leaf range, the diff-status
// reset and deletion of a run.

#include "kivo-btree/btree.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_error.h"
#include "kivo-internal/richtext/fugue_span.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace kivo {

// Visible atoms below a node, and how many spans below carry a diff status.
struct CrdtRopeCache {
    std::int32_t len = 0;
    std::int32_t changed_num = 0;
    friend bool operator==(const CrdtRopeCache&, const CrdtRopeCache&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const CrdtRopeCache& c) {
    return os << "Cache { len: " << c.len << ", changed_num: " << c.changed_num << " }";
}

struct CrdtRopeTrait {
    using Elem = FugueSpan;
    using Cache = CrdtRopeCache;
    using CacheDiff = CrdtRopeCache;

    static CacheDiff calc_cache_internal(Cache& cache,
                                         std::span<const btree::Child<CrdtRopeTrait>> children) {
        Cache next;
        for (const auto& child : children) {
            next.len += child.cache.len;
            next.changed_num += child.cache.changed_num;
        }
        const CacheDiff diff = sub_cache(next, cache);
        cache = next;
        return diff;
    }
    static Cache get_elem_cache(const Elem& e) { return Cache{e.activated_len(), e.diff_status ? 1 : 0}; }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) {
        return CacheDiff{a.len - b.len, a.changed_num - b.changed_num};
    }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) {
        c.len += d.len;
        c.changed_num += d.changed_num;
    }
    static void merge_cache_diff(CacheDiff& d, const CacheDiff& o) { apply_cache_diff(d, o); }
    static std::uint64_t cache_len(const Cache& c) { return std::uint64_t(std::int64_t(c.len)); }
};

using CrdtRopeTree = btree::BTree<CrdtRopeTrait>;

// Position among the visible atoms. A boundary between two spans goes to
// the right-hand one (passing spans with no visible atoms), so a deletion
// starts on the first visible atom at or after the position; a deleted or
// future span gives offset 0.
struct ActiveLenQueryPreferRight {
    using Arg = std::int32_t;
    std::int32_t left = 0;

    static ActiveLenQueryPreferRight init(const std::int32_t& target) { return {target}; }
    btree::FindResult find_node(const std::int32_t&, std::span<const btree::Child<CrdtRopeTrait>> children) {
        if (children.empty()) {
            panic_unreachable();
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (left < children[i].cache.len) {
                return {i, true};
            }
            if (i + 1 < children.size()) {
                left -= children[i].cache.len;
            }
        }
        return {children.size() - 1, false};
    }
    btree::FindResult find_in_element(const std::int32_t&, const FugueSpan& span) {
        if (!span.status.is_activated()) {
            return {0, left == 0};
        }
        return {std::uint64_t(std::int64_t(left)), left < span.content_len()};
    }
};

// The same, but a boundary between two spans goes to the left-hand one,
// and a deleted or future span gives offset 0.
struct ActiveLenQueryPreferLeft {
    using Arg = std::int32_t;
    std::int32_t left = 0;

    static ActiveLenQueryPreferLeft init(const std::int32_t& target) { return {target}; }
    btree::FindResult find_node(const std::int32_t&, std::span<const btree::Child<CrdtRopeTrait>> children) {
        if (children.empty()) {
            panic_unreachable();
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (left <= children[i].cache.len) {
                return {i, true};
            }
            if (i + 1 < children.size()) {
                left -= children[i].cache.len;
            }
        }
        return {children.size() - 1, false};
    }
    btree::FindResult find_in_element(const std::int32_t&, const FugueSpan& span) {
        if (!span.status.is_activated()) {
            return {0, left == 0};
        }
        return {std::uint64_t(std::int64_t(left)), left < span.content_len()};
    }
};

// The argument of one status update: the id span it came from (passed
// along unread), what to add to `delete_times`, and the `future` flag to set.
struct CrdtRopeStatusArg {
    IdSpan id_span;
    std::int16_t delete_times_diff = 0;
    std::optional<bool> set_future;
};

using CrdtRopeStatusUpdate = btree::LeafRangeUpdateOf<CrdtRopeStatusArg>;

// Applies one update to a span's status, or to its diff status (starting
// from a copy of the status) while a diff is being recorded.
inline void apply_crdt_rope_status(FugueSpan& span, const CrdtRopeStatusArg& arg, bool record_diff_status) {
    Status* target = &span.status;
    if (record_diff_status) {
        if (!span.diff_status) {
            span.diff_status = span.status;
        }
        target = &*span.diff_status;
    }
    if (arg.set_future) {
        target->future = *arg.set_future;
    }
    target->delete_times =
        std::int16_t(std::uint16_t(target->delete_times) + std::uint16_t(arg.delete_times_diff));
}

// Returns the leaves that hold the pieces split off partly covered spans.
inline std::vector<btree::LeafIndex> update_crdt_rope_statuses(CrdtRopeTree& tree,
                                                               std::vector<CrdtRopeStatusUpdate> updates,
                                                               bool record_diff_status) {
    return tree.update_leaf_ranges(std::move(updates),
                                   [record_diff_status](FugueSpan& span, const CrdtRopeStatusArg& arg) {
                                       apply_crdt_rope_status(span, arg, record_diff_status);
                                   });
}

// Clears every diff status, entering only subtrees whose count is positive.
inline void reset_crdt_rope_diff_statuses(CrdtRopeTree& tree) {
    tree.reset_diff_statuses(
        [](CrdtRopeCache& cache) {
            const std::int32_t n = cache.changed_num;
            cache.changed_num = 0;
            return n;
        },
        [](FugueSpan& span) { span.diff_status.reset(); });
    // The walk clears the child entries only; the root's own cache follows.
    tree.recursive_update_cache(tree.root(), false, std::nullopt);
}

// The tracker's deletion of a run: every visible span is reported (as it
// was), marked deleted once and, when it has none, given the real id the
// deletion names it by; `next_id` advances by the length of each.
struct TrackerDeleteStep {
    ID next_id;
    std::function<void(const FugueSpan&)> on_deleted;

    std::optional<CrdtRopeCache> operator()(FugueSpan& span) {
        if (!span.status.is_activated()) {
            return std::nullopt;
        }
        if (on_deleted) {
            on_deleted(span);
        }
        span.status.delete_times = 1;
        if (!span.real_id) {
            const auto compact = CompactId::try_from(next_id);
            if (!compact) {
                panic_err();
            }
            span.real_id = *compact;
        }
        const std::int64_t next = std::int64_t(next_id.counter) + span.content_len();
        next_id.counter = Counter(std::min<std::int64_t>(next, std::numeric_limits<Counter>::max()));
        return CrdtRopeCache{-span.content_len(), 0};
    }
};

} // namespace kivo
