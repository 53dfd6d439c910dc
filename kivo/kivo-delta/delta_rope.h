#pragma once

// A delta rope: a B-tree of delta items that describes a change to a
// sequence. A retain keeps `len` units of the old sequence (possibly giving
// them attributes); a replacement inserts a value and removes `delete` old
// units.
//
// Two measures:
//   data_len   what the items produce: a retain's len, a replacement's value
//              length (the removed units produce nothing)
//   delta_len  the items' total length: a retain's len, or a replacement's
//              value length plus its delete
// Positions in the rope are counted in data_len. Inside one replacement the
// value's units come first and its deleted units after them, so a produced
// offset is also an offset of the item's own length (delta_len), which is
// the length the tree splits by. An item whose delta_len is 0 is empty.
//
// Values (V): default-constructed is the empty value; `length()` counts
// units; `take(n)` splits off the first n units. Attributes (A):
// default-constructed is "no attributes".

#include "btree/btree.h"
#include "btree/len_finder.h"
#include "kivo-common/internal_error.h"

#include <concepts>
#include <cstdint>
#include <ostream>
#include <span>
#include <utility>
#include <variant>

namespace kivo::delta_rope {

template <typename V>
concept RopeValue = std::default_initializable<V> && std::copy_constructible<V> &&
    requires(V v, const V cv, std::size_t n) {
    { cv.length() } -> std::convertible_to<std::size_t>;
    { v.take(n) } -> std::same_as<V>;
};

// The attributes of a rope whose items carry none.
struct NoAttr {
    friend bool operator==(const NoAttr&, const NoAttr&) = default;
};

template <RopeValue V, std::default_initializable A>
struct DeltaItem {
    struct Retain {
        std::uint64_t len = 0;
        A attr{};
    };
    struct Replace {
        V value{};
        A attr{};
        std::uint64_t delete_ = 0;
    };

    std::variant<Retain, Replace> v;

    [[nodiscard]] static DeltaItem retain(std::uint64_t len, A attr = A{}) {
        return DeltaItem{Retain{len, std::move(attr)}};
    }
    [[nodiscard]] static DeltaItem replace(V value, A attr = A{}, std::uint64_t del = 0) {
        return DeltaItem{Replace{std::move(value), std::move(attr), del}};
    }

    [[nodiscard]] Retain* as_retain() { return std::get_if<Retain>(&v); }
    [[nodiscard]] const Retain* as_retain() const { return std::get_if<Retain>(&v); }
    [[nodiscard]] Replace* as_replace() { return std::get_if<Replace>(&v); }
    [[nodiscard]] const Replace* as_replace() const { return std::get_if<Replace>(&v); }

    [[nodiscard]] std::uint64_t data_len() const {
        if (const Retain* r = as_retain()) {
            return r->len;
        }
        return as_replace()->value.length();
    }
    [[nodiscard]] std::uint64_t delta_len() const {
        if (const Retain* r = as_retain()) {
            return r->len;
        }
        return as_replace()->value.length() + as_replace()->delete_;
    }
    [[nodiscard]] bool is_empty() const { return delta_len() == 0; }

    // B-tree element interface, in the item's own length (delta_len).
    [[nodiscard]] std::uint64_t rle_len() const { return delta_len(); }

    // Keeps [0, offset) and returns [offset, rle_len).
    DeltaItem split(std::uint64_t offset) {
        if (Retain* r = as_retain()) {
            DeltaItem right = retain(r->len - offset, r->attr);
            r->len = offset;
            return right;
        }
        Replace& rep = *as_replace();
        const std::uint64_t n = rep.value.length();
        if (offset <= n) {
            V head = rep.value.take(offset);
            DeltaItem right = replace(std::move(rep.value), rep.attr, rep.delete_);
            rep.value = std::move(head);
            rep.delete_ = 0;
            return right;
        }
        const std::uint64_t kept = offset - n;
        DeltaItem right = replace(V{}, rep.attr, rep.delete_ - kept);
        rep.delete_ = kept;
        return right;
    }

    // Neighbouring items are not joined inside the tree (composition joins
    // them itself); only an empty item gives way to its neighbour.
    [[nodiscard]] bool can_merge(const DeltaItem&) const { return false; }
    void merge_right(DeltaItem&& next) { absorb(std::move(next)); }
    void merge_left(DeltaItem&& prev) { absorb(std::move(prev)); }

    [[nodiscard]] DeltaItem _slice(std::uint64_t start, std::uint64_t end) const {
        DeltaItem copy = *this;
        DeltaItem rest = copy.split(start);
        rest.split(end - start);
        return rest;
    }

private:
    void absorb(DeltaItem&& other) {
        if (other.is_empty()) {
            return;
        }
        if (!is_empty()) {
            internal_error("delta items are not merged in the tree");
        }
        *this = std::move(other);
    }
};

template <RopeValue V, typename A>
std::ostream& operator<<(std::ostream& os, const DeltaItem<V, A>& item) {
    if (const auto* r = item.as_retain()) {
        return os << "Retain(" << r->len << ")";
    }
    const auto* rep = item.as_replace();
    return os << "Replace(len " << rep->value.length() << ", delete " << rep->delete_ << ")";
}

// The rope's cache: both measures, summed over a subtree.
struct Len {
    std::uint64_t data_len = 0;
    std::uint64_t delta_len = 0;
    friend bool operator==(const Len&, const Len&) = default;
};

// A change of Len, field by field.
struct LenDiff {
    std::int64_t data_len = 0;
    std::int64_t delta_len = 0;
    friend bool operator==(const LenDiff&, const LenDiff&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Len& l) {
    return os << "Len{data " << l.data_len << ", delta " << l.delta_len << "}";
}

template <RopeValue V, std::default_initializable A>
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
    // The measure that positions count in, for the length finder.
    static std::uint64_t cache_len(const Cache& c) { return c.data_len; }
    static std::uint64_t elem_len(const Elem& e) { return e.data_len(); }
};

template <RopeValue V, std::default_initializable A>
using DeltaRope = btree::BTree<DeltaRopeTrait<V, A>>;

// Finds a produced position: the common descent rule over data_len, found at
// a leaf when the offset is below the item's produced length. Reports the
// found leaf's parent and its slot there like the generic length finder.
template <RopeValue V, std::default_initializable A>
using DeltaLenFinder = btree::LenFinder<DeltaRopeTrait<V, A>>;

} // namespace kivo::delta_rope
