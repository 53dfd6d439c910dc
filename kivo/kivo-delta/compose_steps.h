#pragma once

// The two steps that composing a delta rope A with a later delta B runs over
// A's items (through BTree::update_range), and the two calls that run them
// over a produced range of A.
//
// Deletion (a replacement of B removes units of A): a retain of A becomes a
// deletion of the same run; a replacement's inserted value vanishes while
// its own deletions stay; pure deletions are passed over. `left_del_len`
// counts the units still to delete and drops by each item's produced length.
//
// Attributes (a retain of B with attributes passes over A): every item in the
// range, retain or replacement, composes B's attributes into its own
// (`A::compose`). Lengths do not change.

#include "kivo-common/internal_error.h"
#include "kivo-delta/delta_rope.h"

#include <algorithm>
#include <optional>

namespace kivo::delta_rope {

template <RopeValue V, std::default_initializable A>
struct DeletionStep {
    std::uint64_t& left_del_len;

    std::optional<LenDiff> operator()(DeltaItem<V, A>& item) const {
        if (left_del_len == 0) {
            return std::nullopt;
        }
        if (auto* r = item.as_retain()) {
            const std::uint64_t len = r->len;
            if (len > left_del_len) {
                internal_error("assertion failed: *len <= *left_del_len");
            }
            left_del_len -= len;
            item = DeltaItem<V, A>::replace(V{}, A{}, len);
            return LenDiff{-std::int64_t(len), 0};
        }
        auto& rep = *item.as_replace();
        const std::uint64_t n = rep.value.length();
        if (n > left_del_len) {
            internal_error("internal error: entered unreachable code");
        }
        left_del_len -= n;
        rep.value = V{};
        rep.attr = A{};
        if (n == 0) {
            return std::nullopt;
        }
        return LenDiff{-std::int64_t(n), -std::int64_t(n)};
    }
};

// Attribute composition: a member `compose`, or a `compose_attr` overload
// found beside the attribute type.
template <typename A>
requires requires(A& a, const A& b) {
    a.compose(b);
}
void compose_attr(A& a, const A& b) {
    a.compose(b);
}

template <RopeValue V, std::default_initializable A>
requires requires(A& a, const A& b) {
    compose_attr(a, b);
}
struct AttributeStep {
    const A& attr;

    void operator()(DeltaItem<V, A>& item) const {
        if (auto* r = item.as_retain()) {
            compose_attr(r->attr, attr);
        } else {
            compose_attr(item.as_replace()->attr, attr);
        }
    }
};

namespace detail {

// Cursors of the produced range [from, to) of the rope, to clamped to its
// end; none when the range is empty there.
template <RopeValue V, std::default_initializable A>
std::optional<std::pair<btree::Cursor, btree::Cursor>> produced_range(const DeltaRope<V, A>& rope,
                                                                      std::uint64_t from, std::uint64_t to) {
    to = std::min(to, rope.root_cache().data_len);
    if (from >= to) {
        return std::nullopt;
    }
    auto [start, q1] = rope.template query<DeltaLenFinder<V, A>>(from);
    auto [end, q2] = rope.template query<DeltaLenFinder<V, A>>(to);
    if (!start || !end) {
        return std::nullopt;
    }
    return std::pair{start->cursor, end->cursor};
}

} // namespace detail

// Deletes up to `left_del_len` produced units of the rope from position
// `from`, fewer when the rope ends first; `left_del_len` keeps what found no
// unit. Returns the leaves that the boundary splits created.
template <RopeValue V, std::default_initializable A>
btree::LeafList delete_produced(DeltaRope<V, A>& rope, std::uint64_t from, std::uint64_t& left_del_len) {
    auto range = detail::produced_range(rope, from, from + left_del_len);
    if (!range) {
        return {};
    }
    return rope.update_range(range->first, range->second, DeletionStep<V, A>{left_del_len});
}

// Composes `attr` into every item over the produced units [from, from + len).
template <RopeValue V, std::default_initializable A>
btree::LeafList compose_attributes(DeltaRope<V, A>& rope, std::uint64_t from, std::uint64_t len,
                                   const A& attr) {
    auto range = detail::produced_range(rope, from, from + len);
    if (!range) {
        return {};
    }
    return rope.update_range(range->first, range->second, AttributeStep<V, A>{attr});
}

} // namespace kivo::delta_rope
