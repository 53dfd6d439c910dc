#pragma once

// The item of a delta rope, and the value and attribute interfaces it
// relies on.
//
// Retain {len, attr} keeps `len` units of the old sequence and composes
// `attr` onto them. Replace {value, attr, delete} inserts `value` and
// removes `delete` old units at the same place; either part may be empty.
//
//   data length   Retain: len; Replace: the value's length (what the item
//                 contributes to the output sequence)
//   delta length  Retain: len; Replace: value length + delete (how far the
//                 item reaches when the delta is walked item by item)
//
// Inside a Replace the value's units come first and the deleted units after
// them, so an output offset inside the value is also an offset of the
// item's delta length, which is the length the B-tree splits by.

#include "kivo-common/internal_error.h"

#include <concepts>
#include <cstdint>
#include <expected>
#include <ostream>
#include <utility>
#include <variant>

namespace kivo::delta_rope {

// Value operations of a delta rope. The generic form uses the value's own
// members (`length`, `can_merge`, `merge_right`, `merge_left`, `split`,
// `_slice`, optionally `try_insert`); a value type with other rules
// specialises this template next to its delta instance.
template <typename V>
struct DeltaValueOps {
    static std::uint64_t len(const V& v) { return std::uint64_t(v.length()); }
    static V make_default() { return V{}; }
    static bool can_merge(const V& a, const V& b) { return a.can_merge(b); }
    static void merge_right(V& a, const V& b) { a.merge_right(b); }
    static void merge_left(V& a, const V& b) { a.merge_left(b); }
    static V split(V& v, std::uint64_t at) { return v.split(at); }
    static V slice(const V& v, std::uint64_t start, std::uint64_t end) { return v._slice(start, end); }
    static std::expected<void, V> try_insert(V& v, std::uint64_t at, V&& other) {
        if constexpr (requires { v.try_insert(at, std::move(other)); }) {
            return v.try_insert(at, std::move(other));
        } else {
            return std::unexpected(std::move(other));
        }
    }
};

// The attributes of a rope whose items carry none.
struct NoAttr {
    friend bool operator==(const NoAttr&, const NoAttr&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const NoAttr&) {
    return os << "{}";
}

// Attribute composition: a member `compose`, or a `compose_attr` overload
// found beside the attribute type.
template <typename A>
requires requires(A& a, const A& b) {
    a.compose(b);
}
void compose_attr(A& a, const A& b) {
    a.compose(b);
}
inline void compose_attr(NoAttr&, const NoAttr&) {}

// Attribute operations: default (empty) value, emptiness, equality and the
// composition of a later set onto an earlier one.
template <typename A>
struct DeltaAttrOps {
    static bool is_empty(const A& a) {
        if constexpr (requires { a.attr_is_empty(); }) {
            return a.attr_is_empty();
        } else {
            return a == A{};
        }
    }
    static void compose(A& earlier, const A& later) { compose_attr(earlier, later); }
};

template <typename V>
concept DeltaRopeValue = std::copy_constructible<V> && requires(V v, const V cv, std::uint64_t n) {
    { DeltaValueOps<V>::len(cv) } -> std::convertible_to<std::uint64_t>;
    { DeltaValueOps<V>::make_default() } -> std::same_as<V>;
};

template <typename A>
concept DeltaAttr =
    std::default_initializable<A> && std::copy_constructible<A> && std::equality_comparable<A>;

template <DeltaRopeValue V, DeltaAttr A>
struct DeltaItem {
    using VOps = DeltaValueOps<V>;
    using AOps = DeltaAttrOps<A>;

    struct Retain {
        std::uint64_t len = 0;
        A attr{};
    };
    struct Replace {
        V value = VOps::make_default();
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
    [[nodiscard]] static DeltaItem deletion(std::uint64_t del) {
        return DeltaItem{Replace{VOps::make_default(), A{}, del}};
    }

    [[nodiscard]] bool is_retain() const { return std::holds_alternative<Retain>(v); }
    [[nodiscard]] bool is_replace() const { return std::holds_alternative<Replace>(v); }
    [[nodiscard]] Retain* as_retain() { return std::get_if<Retain>(&v); }
    [[nodiscard]] const Retain* as_retain() const { return std::get_if<Retain>(&v); }
    [[nodiscard]] Replace* as_replace() { return std::get_if<Replace>(&v); }
    [[nodiscard]] const Replace* as_replace() const { return std::get_if<Replace>(&v); }

    // A Replace with a non-empty value.
    [[nodiscard]] bool is_insert() const {
        const Replace* r = as_replace();
        return r != nullptr && VOps::len(r->value) > 0;
    }
    // A Replace with an empty value.
    [[nodiscard]] bool is_pure_delete() const {
        const Replace* r = as_replace();
        return r != nullptr && VOps::len(r->value) == 0;
    }

    [[nodiscard]] const A& attr() const {
        if (const Retain* r = as_retain()) {
            return r->attr;
        }
        return as_replace()->attr;
    }
    [[nodiscard]] A& attr_mut() {
        if (Retain* r = as_retain()) {
            return r->attr;
        }
        return as_replace()->attr;
    }

    [[nodiscard]] std::uint64_t data_len() const {
        if (const Retain* r = as_retain()) {
            return r->len;
        }
        return VOps::len(as_replace()->value);
    }
    [[nodiscard]] std::uint64_t delta_len() const {
        if (const Retain* r = as_retain()) {
            return r->len;
        }
        return VOps::len(as_replace()->value) + as_replace()->delete_;
    }
    [[nodiscard]] bool is_empty() const { return delta_len() == 0; }

    // ---- B-tree element interface, in delta length ----
    [[nodiscard]] std::uint64_t rle_len() const { return delta_len(); }

    [[nodiscard]] bool can_merge(const DeltaItem& next) const {
        if (const Retain* a = as_retain()) {
            const Retain* b = next.as_retain();
            return b != nullptr && a->attr == b->attr;
        }
        const Replace* a = as_replace();
        const Replace* b = next.as_replace();
        return b != nullptr && a->attr == b->attr && VOps::can_merge(a->value, b->value);
    }

    void merge_right(const DeltaItem& next) {
        if (Retain* a = as_retain()) {
            a->len += next.as_retain()->len;
            return;
        }
        Replace& a = *as_replace();
        const Replace& b = *next.as_replace();
        VOps::merge_right(a.value, b.value);
        a.delete_ += b.delete_;
    }

    void merge_left(const DeltaItem& prev) {
        if (Retain* a = as_retain()) {
            a->len += prev.as_retain()->len;
            return;
        }
        Replace& a = *as_replace();
        const Replace& b = *prev.as_replace();
        VOps::merge_left(a.value, b.value);
        a.delete_ += b.delete_;
    }

    // Keeps [0, at) and returns [at, delta_len), 0 < at < delta_len. A
    // split inside the deleted part leaves the tail without value and
    // without attributes.
    [[nodiscard]] DeltaItem split(std::uint64_t at) {
        if (Retain* r = as_retain()) {
            DeltaItem tail = retain(r->len - at, r->attr);
            r->len = at;
            return tail;
        }
        Replace& rep = *as_replace();
        const std::uint64_t n = VOps::len(rep.value);
        if (at < n) {
            V tail_value = VOps::split(rep.value, at);
            DeltaItem tail = replace(std::move(tail_value), rep.attr, rep.delete_);
            rep.delete_ = 0;
            return tail;
        }
        DeltaItem tail = deletion(n + rep.delete_ - at);
        rep.delete_ = at - n;
        return tail;
    }

    [[nodiscard]] DeltaItem _slice(std::uint64_t start, std::uint64_t end) const {
        DeltaItem copy = *this;
        if (end < copy.delta_len()) {
            (void)copy.split(end);
        }
        if (start == 0) {
            return copy;
        }
        return copy.split(start);
    }

    // Takes `other` inside this item without splitting, or hands it back.
    [[nodiscard]] std::expected<void, DeltaItem> try_insert(std::uint64_t at, DeltaItem&& other) {
        if (Retain* a = as_retain()) {
            Retain* b = other.as_retain();
            if (b == nullptr || !(a->attr == b->attr)) {
                return std::unexpected(std::move(other));
            }
            a->len += b->len;
            return {};
        }
        Replace* b = other.as_replace();
        if (b == nullptr) {
            return std::unexpected(std::move(other));
        }
        Replace& a = *as_replace();
        const bool a_empty = VOps::len(a.value) == 0;
        const bool b_empty = VOps::len(b->value) == 0;
        if (a_empty && b_empty) {
            a.delete_ += b->delete_;
            return {};
        }
        if (!(a.attr == b->attr) || at > VOps::len(a.value)) {
            return std::unexpected(std::move(other));
        }
        const std::uint64_t del = b->delete_;
        auto taken = VOps::try_insert(a.value, at, std::move(b->value));
        if (!taken) {
            b->value = std::move(taken.error());
            return std::unexpected(std::move(other));
        }
        a.delete_ += del;
        return {};
    }

    friend bool operator==(const DeltaItem& x, const DeltaItem& y) requires std::equality_comparable<V> {
        if (const Retain* a = x.as_retain()) {
            const Retain* b = y.as_retain();
            return b != nullptr && a->len == b->len && a->attr == b->attr;
        }
        const Replace* a = x.as_replace();
        const Replace* b = y.as_replace();
        return b != nullptr && a->delete_ == b->delete_ && a->attr == b->attr && a->value == b->value;
    }
};

template <DeltaRopeValue V, DeltaAttr A>
std::ostream& operator<<(std::ostream& os, const DeltaItem<V, A>& item) {
    if (const auto* r = item.as_retain()) {
        os << "Retain(" << r->len;
        if constexpr (requires { os << r->attr; }) {
            if (!DeltaAttrOps<A>::is_empty(r->attr)) {
                os << ", " << r->attr;
            }
        }
        return os << ")";
    }
    const auto* rep = item.as_replace();
    os << "Replace(";
    if constexpr (requires { os << rep->value; }) {
        os << rep->value;
    } else {
        os << "len " << DeltaValueOps<V>::len(rep->value);
    }
    if constexpr (requires { os << rep->attr; }) {
        if (!DeltaAttrOps<A>::is_empty(rep->attr)) {
            os << ", " << rep->attr;
        }
    }
    return os << ", delete " << rep->delete_ << ")";
}

// The cache of every node: both lengths summed over the subtree.
struct Len {
    std::uint64_t data_len = 0;
    std::uint64_t delta_len = 0;
    friend bool operator==(const Len&, const Len&) = default;
};

struct LenDiff {
    std::int64_t data_len = 0;
    std::int64_t delta_len = 0;
    friend bool operator==(const LenDiff&, const LenDiff&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Len& l) {
    return os << "Len{data " << l.data_len << ", delta " << l.delta_len << "}";
}

} // namespace kivo::delta_rope
