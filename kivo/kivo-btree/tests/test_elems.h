#pragma once
// Element kinds used by the B-tree tests.
//
// Seg: the consecutive integers start, start+1, ...; two runs merge when the
// second continues the first. Never takes another run in.
// Chars: a short string of at most 8 characters; merges and takes others in
// while the total stays within 8, like a small gap buffer.
#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "kivo-btree/btree.h"

namespace kivo::btree::testing {

struct Seg {
    int64_t start = 0;
    uint64_t len = 0;

    uint64_t rle_len() const { return len; }
    int64_t value_sum() const { return int64_t(len) * start + int64_t(len) * (int64_t(len) - 1) / 2; }
    Seg split(uint64_t offset) {
        Seg right{start + int64_t(offset), len - offset};
        len = offset;
        return right;
    }
    Seg _slice(uint64_t s, uint64_t e) const { return Seg{start + int64_t(s), e - s}; }
    bool can_merge(const Seg& next) const { return start + int64_t(len) == next.start; }
    void merge_right(const Seg& next) { len += next.len; }
    void merge_left(const Seg& prev) {
        start = prev.start;
        len += prev.len;
    }
    friend bool operator==(const Seg&, const Seg&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Seg& r) {
    return os << "Seg(" << r.start << "+" << r.len << ")";
}

struct LenSum {
    int64_t len = 0;
    int64_t sum = 0; // additive under cuts and joins
    friend bool operator==(const LenSum&, const LenSum&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const LenSum& c) {
    return os << "{len: " << c.len << ", sum: " << c.sum << "}";
}

template <class Self, class E>
struct LenSumTrait {
    using Elem = E;
    using Cache = LenSum;
    using CacheDiff = LenSum;

    static CacheDiff calc_cache_internal(Cache& cache, std::span<const Child<Self>> children) {
        Cache next;
        for (const auto& c : children) {
            next.len += c.cache.len;
            next.sum += c.cache.sum;
        }
        CacheDiff d = sub_cache(next, cache);
        cache = next;
        return d;
    }
    static Cache get_elem_cache(const Elem& e) { return Cache{int64_t(e.rle_len()), e.value_sum()}; }
    static CacheDiff sub_cache(const Cache& a, const Cache& b) { return {a.len - b.len, a.sum - b.sum}; }
    static void apply_cache_diff(Cache& c, const CacheDiff& d) {
        c.len += d.len;
        c.sum += d.sum;
    }
    static void merge_cache_diff(CacheDiff& a, const CacheDiff& b) { apply_cache_diff(a, b); }
    static uint64_t cache_len(const Cache& c) { return uint64_t(c.len); }
};

struct SegTrait : LenSumTrait<SegTrait, Seg> {};

// n runs of the given length that never merge with each other: start values
// 0, 1000, 2000, ...
inline std::vector<Seg> units(size_t n, uint64_t len = 1) {
    std::vector<Seg> v;
    for (size_t i = 0; i < n; ++i)
        v.push_back(Seg{int64_t(i) * 1000, len});
    return v;
}

struct Chars {
    std::string s;
    static constexpr size_t CAP = 8;

    uint64_t rle_len() const { return s.size(); }
    int64_t value_sum() const {
        int64_t t = 0;
        for (unsigned char ch : s)
            t += ch;
        return t;
    }
    Chars split(uint64_t offset) {
        Chars right{s.substr(offset)};
        s.resize(offset);
        return right;
    }
    Chars _slice(uint64_t a, uint64_t b) const { return Chars{s.substr(a, b - a)}; }
    bool can_merge(const Chars& o) const { return s.size() + o.s.size() <= CAP; }
    void merge_right(const Chars& o) { s += o.s; }
    void merge_left(const Chars& o) { s = o.s + s; }
    std::expected<void, Chars> try_insert(uint64_t offset, Chars&& o) {
        if (s.size() + o.s.size() > CAP)
            return std::unexpected(std::move(o));
        s.insert(offset, o.s);
        return {};
    }
    friend bool operator==(const Chars&, const Chars&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Chars& c) {
    return os << '"' << c.s << '"';
}

struct CharsTrait : LenSumTrait<CharsTrait, Chars> {};

} // namespace kivo::btree::testing
