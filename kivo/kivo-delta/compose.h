#pragma once

// Composition and transformation of delta ropes. Included by delta_rope.h;
// include that.
//
// Composition folds a later delta (which applies to this rope's output)
// into the rope in place, inside the B-tree: each later retain with
// attributes and each later deletion touches only the items of its range;
// everything past the rope's end counts as kept and is appended.
//
// Transformation rewrites a delta so that it applies after a concurrent one;
// `left_prior` decides which of two insertions at one place comes first.

#include "kivo-delta/delta_rope.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kivo::delta_rope {

// Deletion over a range: a retain becomes a deletion of the same run; a
// replacement's inserted value vanishes while its own deletions stay; pure
// deletions are passed over. `left_del_len` counts the units still to
// delete and drops by each item's data length.
template <DeltaRopeValue V, DeltaAttr A>
struct DeletionStep {
    std::uint64_t& left_del_len;

    std::optional<LenDiff> operator()(DeltaItem<V, A>& item) const {
        if (left_del_len == 0) {
            return std::nullopt;
        }
        if (auto* r = item.as_retain()) {
            const std::uint64_t len = r->len;
            if (len > left_del_len) {
                panic("assertion failed: *len <= *left_del_len");
            }
            left_del_len -= len;
            item = DeltaItem<V, A>::deletion(len);
            return LenDiff{-std::int64_t(len), 0};
        }
        auto& rep = *item.as_replace();
        const std::uint64_t n = DeltaValueOps<V>::len(rep.value);
        if (n > left_del_len) {
            panic_unreachable();
        }
        left_del_len -= n;
        rep.value = DeltaValueOps<V>::make_default();
        rep.attr = A{};
        if (n == 0) {
            return std::nullopt;
        }
        return LenDiff{-std::int64_t(n), -std::int64_t(n)};
    }
};

// Attributes over a range: every item, retain or replacement, composes the
// later attributes into its own. Lengths do not change.
template <DeltaRopeValue V, DeltaAttr A>
struct AttributeStep {
    const A& attr;

    void operator()(DeltaItem<V, A>& item) const { DeltaAttrOps<A>::compose(item.attr_mut(), attr); }
};

namespace detail {

// Cursors of the output range [from, to) of the rope, `to` clamped to its
// end; none when the range is empty there.
template <DeltaRopeValue V, DeltaAttr A>
std::optional<std::pair<btree::Cursor, btree::Cursor>> produced_range(const DeltaRope<V, A>& rope,
                                                                      std::uint64_t from, std::uint64_t to) {
    to = std::min(to, rope.len());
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

// Deletes up to `left_del_len` output units from position `from`, fewer when
// the rope ends first; `left_del_len` keeps what found no unit. Returns the
// leaves that the boundary splits created.
template <DeltaRopeValue V, DeltaAttr A>
btree::LeafList delete_produced(DeltaRope<V, A>& rope, std::uint64_t from, std::uint64_t& left_del_len) {
    auto range = detail::produced_range(rope, from, from + left_del_len);
    if (!range) {
        return {};
    }
    return rope.update_range(range->first, range->second, DeletionStep<V, A>{left_del_len});
}

// Composes `attr` into every item over the output units [from, from + len).
template <DeltaRopeValue V, DeltaAttr A>
btree::LeafList compose_attributes(DeltaRope<V, A>& rope, std::uint64_t from, std::uint64_t len,
                                   const A& attr) {
    auto range = detail::produced_range(rope, from, from + len);
    if (!range) {
        return {};
    }
    return rope.update_range(range->first, range->second, AttributeStep<V, A>{attr});
}

template <DeltaRopeValue V, DeltaAttr A>
void DeltaRope<V, A>::compose(const DeltaRope& later) {
    if (this->is_empty()) {
        *this = later;
        return;
    }
    if (later.is_empty()) {
        return;
    }
    std::uint64_t index = 0;
    DeltaIter<V, A> it = later.iter();
    while (it.peek() != nullptr) {
        if (index >= len()) {
            push_retain(index - len());
            while (it.peek() != nullptr) {
                push(it.next());
            }
            return;
        }
        Item item = it.next();
        if (auto* r = item.as_retain()) {
            if (index + r->len > len()) {
                push_retain(index + r->len - len());
            }
            if (r->len > 0 && !AOps::is_empty(r->attr)) {
                compose_attributes(*this, index, r->len, r->attr);
            }
            index += r->len;
        } else {
            auto& rep = *item.as_replace();
            compose_replace_in_range(index, rep.value, rep.attr, rep.delete_);
        }
    }
}

template <DeltaRopeValue V, DeltaAttr A>
void DeltaRope<V, A>::compose_replace(std::uint64_t& pos, V value, std::uint64_t del) {
    if (pos >= len()) {
        push_retain(pos - len());
        const std::uint64_t n = VOps::len(value);
        push(Item::replace(std::move(value), A{}, del));
        pos += n;
        return;
    }
    compose_replace_in_range(pos, value, A{}, del);
}

// One later Replace {value, attr, d} at output position `index` < len.
template <DeltaRopeValue V, DeltaAttr A>
void DeltaRope<V, A>::compose_replace_in_range(std::uint64_t& index, const V& value, const A& attr,
                                               std::uint64_t d) {
    const std::uint64_t vlen = VOps::len(value);
    std::uint64_t remaining = d;
    if (d > 0) {
        const std::uint64_t end = std::min(len(), index + d);
        auto [r1, q1] = this->template query<DeltaLenFinder<V, A>>(index);
        auto [r2, q2] = this->template query<DeltaLenFinder<V, A>>(end);
        if (!r1 || !r2) {
            panic_missing("query result for an end of the replaced range");
        }
        if (r1->cursor.leaf == r2->cursor.leaf) {
            // The whole deletion lies in one item: rewrite it in place.
            const std::uint64_t o1 = r1->cursor.offset;
            const std::uint64_t o2 = r2->cursor.offset;
            this->update_leaf(r1->cursor.leaf, [&](Item& item) {
                std::vector<Item> pieces;
                if (auto* r = item.as_retain()) {
                    if (o1 > 0) {
                        pieces.push_back(Item::retain(o1, r->attr));
                    }
                    pieces.push_back(Item::replace(value, attr, d));
                    if (r->len > o2) {
                        pieces.push_back(Item::retain(r->len - o2, r->attr));
                    }
                } else {
                    auto& rep = *item.as_replace();
                    const std::uint64_t n = VOps::len(rep.value);
                    const std::uint64_t removed = o2 - o1;
                    const std::uint64_t total_del = rep.delete_ + (d > removed ? d - removed : 0);
                    if (o1 > 0) {
                        pieces.push_back(Item::replace(VOps::slice(rep.value, 0, o1), rep.attr, 0));
                    }
                    if (vlen > 0) {
                        pieces.push_back(Item::replace(value, attr, 0));
                    }
                    if (n > o2) {
                        pieces.push_back(Item::replace(VOps::slice(rep.value, o2, n), rep.attr, 0));
                    }
                    if (pieces.empty()) {
                        pieces.push_back(Item::deletion(total_del));
                    } else {
                        pieces.back().as_replace()->delete_ += total_del;
                    }
                }
                // Join neighbouring pieces that merge.
                std::vector<Item> joined;
                for (Item& p : pieces) {
                    if (p.is_empty()) {
                        continue;
                    }
                    if (!joined.empty() && joined.back().can_merge(p)) {
                        joined.back().merge_right(p);
                    } else {
                        joined.push_back(std::move(p));
                    }
                }
                btree::NewElems<Item> out;
                if (joined.empty()) {
                    item = Item::deletion(0);
                    return out;
                }
                item = std::move(joined[0]);
                if (joined.size() > 1) {
                    out.first = std::move(joined[1]);
                }
                if (joined.size() > 2) {
                    out.second = std::move(joined[2]);
                }
                return out;
            });
            index += vlen;
            return;
        }
        delete_produced(*this, index, remaining);
    }
    if (vlen == 0 && remaining == 0) {
        return;
    }
    Item ins = vlen == 0 ? Item::deletion(remaining) : Item::replace(value, attr, remaining);
    if (this->is_empty()) {
        Tree::push(std::move(ins));
    } else {
        this->template insert_by_query_result<DeltaLenFinder<V, A>>(index, std::move(ins));
    }
    index += vlen;
}

template <DeltaRopeValue V, DeltaAttr A>
void DeltaRope<V, A>::transform(const DeltaRope& other, bool left_prior) {
    constexpr std::uint64_t UNBOUNDED = std::numeric_limits<std::uint64_t>::max();
    DeltaRope out;
    DeltaIter<V, A> a = iter();
    DeltaIter<V, A> b = other.iter();
    while (a.peek() != nullptr || b.peek() != nullptr) {
        const Item* x = a.peek();
        const Item* y = b.peek();
        const bool x_ins = x != nullptr && x->is_insert();
        const bool y_ins = y != nullptr && y->is_insert();
        if (x_ins && (left_prior || !y_ins)) {
            const auto& rep = *x->as_replace();
            const std::uint64_t k = VOps::len(rep.value);
            out.push_insert(rep.value, rep.attr);
            a.next_with(k);
            continue;
        }
        if (y_ins) {
            const std::uint64_t k = y->data_len();
            out.push_retain(k);
            b.next_with(k);
            continue;
        }
        const std::uint64_t m = std::min(x ? x->delta_len() : UNBOUNDED, y ? y->delta_len() : UNBOUNDED);
        const bool other_deletes = y != nullptr && y->is_pure_delete();
        if (!other_deletes) {
            if (x == nullptr) {
                out.push_retain(m);
            } else if (const auto* r = x->as_retain()) {
                out.push_retain(m, r->attr);
            } else {
                out.push_delete(m);
            }
        }
        (void)a.next_with(m);
        (void)b.next_with(m);
    }
    out.chop();
    *this = std::move(out);
}

template <DeltaRopeValue V, DeltaAttr A>
std::uint64_t DeltaRope<V, A>::transform_pos(std::uint64_t pos, bool left_prior) const {
    DeltaIter<V, A> it = iter();
    std::uint64_t b = 0;
    std::uint64_t p = pos;
    while (const Item* cur = it.peek()) {
        if (const auto* r = cur->as_retain()) {
            b += r->len;
            it.next();
            if (p > b || (p == b && left_prior)) {
                continue;
            }
            return p;
        }
        const auto& rep = *cur->as_replace();
        const std::uint64_t k = VOps::len(rep.value);
        if (k == 0) {
            const std::uint64_t d = rep.delete_;
            it.next();
            p = d > p ? 0 : p - d;
            if (p < b) {
                return b;
            }
            continue;
        }
        if (!left_prior && p == b) {
            return p;
        }
        it.next_with(k);
        b += k;
        p += k;
    }
    return p;
}

} // namespace kivo::delta_rope
