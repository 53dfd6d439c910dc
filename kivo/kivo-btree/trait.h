#pragma once
// The two contracts the tree is generic over.
//
// An element trait names the leaf element, the cache (the summary of a
// subtree) and the cache difference, and supplies their arithmetic:
//
//   struct MyTrait {
//       using Elem = ...; using Cache = ...; using CacheDiff = ...;
//       // Recompute an internal node's cache from its children; new - old.
//       static CacheDiff calc_cache_internal(Cache&, std::span<const Child<MyTrait>>);
//       static Cache get_elem_cache(const Elem&);
//       static CacheDiff sub_cache(const Cache& a, const Cache& b); // a - b
//       static void apply_cache_diff(Cache&, const CacheDiff&);
//       static void merge_cache_diff(CacheDiff&, const CacheDiff&);
//       // Optional: static constexpr bool use_diff = false; for caches that
//       // cannot be adjusted by a difference (every level is recomputed).
//   };
//
// The element implements the leaf-element interfaces:
//   uint64_t rle_len() const;                       // btree::HasLength
//   Elem split(uint64_t offset);                    // btree::Sliceable: keep [0, offset)
//   Elem _slice(uint64_t start, uint64_t end) const;
//   bool can_merge(const Elem& next) const;         // Mergeable
//   void merge_right(const Elem& next);  void merge_left(const Elem& prev);
//   std::expected<void, Elem> try_insert(uint64_t offset, Elem&&);  // TryInsert, optional
//
// A query type Q carries its own running state:
//   using Arg = ...;
//   static Q init(const Arg&);
//   FindResult find_node(const Arg&, std::span<const Child<Trait>>);
//   FindResult find_in_element(const Arg&, const Elem&);   // index = offset
#include <concepts>
#include <cstdint>
#include <expected>
#include <span>
#include <sstream>
#include <string>
#include <utility>

#include "kivo-btree/types.h"

namespace kivo::btree {

template <class T>
concept BTreeTrait = requires {
    typename T::Elem;
    typename T::Cache;
    typename T::CacheDiff;
}
&&requires(typename T::Cache& c, const typename T::Cache& cc, std::span<const Child<T>> ch,
           const typename T::Elem& e, typename T::CacheDiff& d, const typename T::CacheDiff& cd) {
    { T::calc_cache_internal(c, ch) } -> std::same_as<typename T::CacheDiff>;
    { T::get_elem_cache(e) } -> std::same_as<typename T::Cache>;
    { T::sub_cache(cc, cc) } -> std::same_as<typename T::CacheDiff>;
    T::apply_cache_diff(c, cd);
    T::merge_cache_diff(d, cd);
    { e.rle_len() } -> std::convertible_to<uint64_t>;
};

template <class T>
constexpr bool trait_uses_diff() {
    if constexpr (requires { T::use_diff; })
        return T::use_diff;
    else
        return true;
}

template <class Elem>
std::string elem_debug(const Elem& e) {
    if constexpr (requires(std::ostream & os) { os << e; }) {
        std::ostringstream os;
        os << e;
        return os.str();
    } else {
        return "<elem>";
    }
}

template <class Cache>
std::string cache_debug(const Cache& c) {
    if constexpr (requires(std::ostream & os) { os << c; }) {
        std::ostringstream os;
        os << c;
        return os.str();
    } else {
        return "<cache>";
    }
}

// Element operations that not every element kind has.
template <class Elem>
bool elem_can_merge(const Elem& a, const Elem& b) {
    if constexpr (requires { a.can_merge(b); })
        return a.can_merge(b);
    else
        return false;
}

// Offers `other` to `e` at `offset`; hands it back when refused.
template <class Elem>
std::expected<void, Elem> elem_try_insert(Elem& e, uint64_t offset, Elem&& other) {
    if constexpr (requires { e.try_insert(offset, std::move(other)); })
        return e.try_insert(offset, std::move(other));
    else
        return std::unexpected(std::move(other));
}

} // namespace kivo::btree
