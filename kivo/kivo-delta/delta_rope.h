#pragma once

// A delta rope: a change to a sequence (the characters of a text, the
// elements of a list) as a run of items read from the start of the old
// sequence (delta_item.h). It is a B-tree with one item per leaf and the
// two lengths (Len) as the node cache; positions in the rope are positions
// of the output sequence (data length), found in logarithmic time.
//
// Appends merge into the last item whenever the item rules allow, so runs
// of typing or deleting stay one item. Composition and transformation are
// in compose.h, the item iterator in iter.h.
//
// A rope is a plain value owned by one caller; copying it copies every item
// (values share what their types share, e.g. text buffers).

#include "kivo-btree/btree.h"
#include "kivo-btree/len_finder.h"
#include "kivo-common/internal_error.h"
#include "kivo-delta/array_vec.h"
#include "kivo-delta/delta_item.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kivo::delta_rope {

template <DeltaRopeValue V, DeltaAttr A>
struct DeltaRopeTrait {
    using Elem = DeltaItem<V, A>;
    using Cache = Len;
    using CacheDiff = LenDiff;

    static CacheDiff calc_cache_internal(Cache& cache,
                                         std::span<const btree::Child<DeltaRopeTrait>> children) {
        Len sum;
        for (const auto& c : children) {
            sum.data_len += c.cache.data_len;
            sum.delta_len += c.cache.delta_len;
        }
        CacheDiff d = sub_cache(sum, cache);
        cache = sum;
        return d;
    }
    static Cache get_elem_cache(const Elem& e) { return Len{e.data_len(), e.delta_len()}; }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) {
        return LenDiff{std::int64_t(a.data_len) - std::int64_t(b.data_len),
                       std::int64_t(a.delta_len) - std::int64_t(b.delta_len)};
    }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) {
        c.data_len = std::uint64_t(std::int64_t(c.data_len) + d.data_len);
        c.delta_len = std::uint64_t(std::int64_t(c.delta_len) + d.delta_len);
    }
    static void merge_cache_diff(CacheDiff& a, const CacheDiff& b) {
        a.data_len += b.data_len;
        a.delta_len += b.delta_len;
    }
    // Positions count output units.
    static std::uint64_t cache_len(const Cache& c) { return c.data_len; }
    static std::uint64_t elem_len(const Elem& e) { return e.data_len(); }
};

// Finds an output position: in each node the first child whose data length
// exceeds the remaining position (so items of data length 0 are passed
// over), else the last child with the remainder.
template <DeltaRopeValue V, DeltaAttr A>
using DeltaLenFinder = btree::LenFinder<DeltaRopeTrait<V, A>>;

template <DeltaRopeValue V, DeltaAttr A>
class DeltaIter;

template <DeltaRopeValue V, DeltaAttr A>
class DeltaRope : public btree::BTree<DeltaRopeTrait<V, A>> {
public:
    using Tree = btree::BTree<DeltaRopeTrait<V, A>>;
    using Item = DeltaItem<V, A>;
    using Value = V;
    using Attr = A;
    using VOps = DeltaValueOps<V>;
    using AOps = DeltaAttrOps<A>;

    DeltaRope() = default;

    // The output length.
    [[nodiscard]] std::uint64_t len() const { return this->root_cache().data_len; }

    DeltaRope& push_retain(std::uint64_t n, A attr = A{}) {
        if (n == 0) {
            return *this;
        }
        if (auto last = this->last_leaf()) {
            bool grown = false;
            this->update_leaf(*last, [&](Item& item) {
                if (auto* r = item.as_retain(); r != nullptr && r->attr == attr) {
                    r->len += n;
                    grown = true;
                }
                return btree::NewElems<Item>{std::nullopt, std::nullopt, grown};
            });
            if (grown) {
                return *this;
            }
        }
        Tree::push(Item::retain(n, std::move(attr)));
        return *this;
    }

    DeltaRope& push_insert(V value, A attr = A{}) {
        if (VOps::len(value) == 0) {
            return *this;
        }
        if (auto last = this->last_leaf()) {
            bool grown = false;
            this->update_leaf(*last, [&](Item& item) {
                if (auto* r = item.as_replace();
                    r != nullptr && r->attr == attr && VOps::can_merge(r->value, value)) {
                    VOps::merge_right(r->value, value);
                    grown = true;
                }
                return btree::NewElems<Item>{std::nullopt, std::nullopt, grown};
            });
            if (grown) {
                return *this;
            }
        }
        Tree::push(Item::replace(std::move(value), std::move(attr), 0));
        return *this;
    }

    DeltaRope& push_delete(std::uint64_t n) {
        if (n == 0) {
            return *this;
        }
        if (auto last = this->last_leaf()) {
            bool grown = false;
            this->update_leaf(*last, [&](Item& item) {
                if (auto* r = item.as_replace()) {
                    r->delete_ += n;
                    grown = true;
                }
                return btree::NewElems<Item>{std::nullopt, std::nullopt, grown};
            });
            if (grown) {
                return *this;
            }
        }
        Tree::push(Item::deletion(n));
        return *this;
    }

    DeltaRope& push(Item item) {
        if (auto* r = item.as_retain()) {
            return push_retain(r->len, std::move(r->attr));
        }
        auto& rep = *item.as_replace();
        if (VOps::len(rep.value) == 0 && rep.delete_ == 0) {
            return *this;
        }
        if (auto last = this->last_leaf()) {
            bool grown = false;
            this->update_leaf(*last, [&](Item& cur) {
                if (auto* r = cur.as_replace();
                    r != nullptr && r->attr == rep.attr && VOps::can_merge(r->value, rep.value)) {
                    VOps::merge_right(r->value, rep.value);
                    r->delete_ += rep.delete_;
                    grown = true;
                }
                return btree::NewElems<Item>{std::nullopt, std::nullopt, grown};
            });
            if (grown) {
                return *this;
            }
        }
        Tree::push(std::move(item));
        return *this;
    }

    // Removes trailing retains without attributes: positions past a rope's
    // end count as kept, so the change is the same.
    DeltaRope& chop() {
        while (auto last = this->last_leaf()) {
            const Item& item = this->get_elem(*last);
            const auto* r = item.as_retain();
            if (r == nullptr || !AOps::is_empty(r->attr)) {
                break;
            }
            this->remove_leaf(*last);
        }
        return *this;
    }

    // Inserts one value at an output position (after any pure deletions
    // there); a position past the end is reached by a retain first.
    void insert_value(std::uint64_t pos, V value) {
        if (pos > len()) {
            push_retain(pos - len());
        }
        if (pos == len()) {
            Tree::push(Item::replace(std::move(value), A{}, 0));
            return;
        }
        this->template insert_by_query_result<DeltaLenFinder<V, A>>(pos,
                                                                    Item::replace(std::move(value), A{}, 0));
    }

    // A rope holding one insertion of a run of list elements, cut into
    // vectors of at most their capacity.
    template <typename T>
    requires std::same_as<V, ArrayVec<T, V::CAPACITY>>
    [[nodiscard]] static DeltaRope from_values(std::vector<T> elements) {
        DeltaRope rope;
        V chunk;
        for (T& e : elements) {
            chunk.push(std::move(e));
            if (chunk.is_full()) {
                rope.Tree::push(Item::replace(std::move(chunk), A{}, 0));
                chunk = V{};
            }
        }
        if (!chunk.empty()) {
            rope.Tree::push(Item::replace(std::move(chunk), A{}, 0));
        }
        return rope;
    }

    [[nodiscard]] std::vector<Item> items() const { return this->to_vec(); }

    [[nodiscard]] DeltaIter<V, A> iter() const;

    // ---- compose.h ----
    void compose(const DeltaRope& later);
    void compose_replace(std::uint64_t& pos, V value, std::uint64_t del);
    void delete_range(std::uint64_t pos, std::uint64_t count) {
        compose_replace(pos, VOps::make_default(), count);
    }
    void transform(const DeltaRope& other, bool left_prior);
    [[nodiscard]] std::uint64_t transform_pos(std::uint64_t pos, bool left_prior) const;

    friend bool operator==(const DeltaRope& a, const DeltaRope& b) requires std::equality_comparable<Item> {
        return a.to_vec() == b.to_vec();
    }

private:
    void compose_replace_in_range(std::uint64_t& index, const V& value, const A& attr, std::uint64_t d);
};

template <DeltaRopeValue V, DeltaAttr A>
std::ostream& operator<<(std::ostream& os, const DeltaRope<V, A>& rope) {
    os << "[";
    bool first = true;
    rope.for_each([&](const DeltaItem<V, A>& item) {
        if (!first) {
            os << ", ";
        }
        first = false;
        os << item;
    });
    return os << "]";
}

// Builds a rope from a plain list of items with the append rules applied to
// the end of the list; `build` appends them by the tree's push, which joins
// neighbours that can merge.
template <DeltaRopeValue V, DeltaAttr A>
class DeltaRopeBuilder {
public:
    using Item = DeltaItem<V, A>;
    using VOps = DeltaValueOps<V>;

    DeltaRopeBuilder& retain(std::uint64_t n, A attr = A{}) {
        if (n == 0) {
            return *this;
        }
        if (!items_.empty()) {
            if (auto* r = items_.back().as_retain(); r != nullptr && r->attr == attr) {
                r->len += n;
                return *this;
            }
        }
        items_.push_back(Item::retain(n, std::move(attr)));
        return *this;
    }

    DeltaRopeBuilder& delete_(std::uint64_t n) {
        if (n == 0) {
            return *this;
        }
        if (!items_.empty()) {
            if (auto* r = items_.back().as_replace()) {
                r->delete_ += n;
                return *this;
            }
        }
        items_.push_back(Item::deletion(n));
        return *this;
    }

    DeltaRopeBuilder& insert(V value, A attr = A{}) {
        if (VOps::len(value) == 0) {
            return *this;
        }
        if (!items_.empty()) {
            if (auto* r = items_.back().as_replace();
                r != nullptr && r->attr == attr && VOps::can_merge(r->value, value)) {
                VOps::merge_right(r->value, value);
                return *this;
            }
        }
        items_.push_back(Item::replace(std::move(value), std::move(attr), 0));
        return *this;
    }

    template <typename T>
    requires std::same_as<V, ArrayVec<T, V::CAPACITY>> DeltaRopeBuilder& insert_many(std::vector<T> elements,
                                                                                     A attr = A{}) {
        V chunk;
        for (T& e : elements) {
            chunk.push(std::move(e));
            if (chunk.is_full()) {
                insert(std::move(chunk), attr);
                chunk = V{};
            }
        }
        if (!chunk.empty()) {
            insert(std::move(chunk), attr);
        }
        return *this;
    }

    [[nodiscard]] DeltaRope<V, A> build() {
        DeltaRope<V, A> rope;
        for (Item& item : items_) {
            rope.Tree::push(std::move(item));
        }
        items_.clear();
        return rope;
    }

private:
    std::vector<Item> items_;
};

} // namespace kivo::delta_rope

#include "kivo-delta/compose.h"
#include "kivo-delta/iter.h"
