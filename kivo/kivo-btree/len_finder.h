#pragma once
// Length queries: turn a position in one measure into a cursor.
//
// The common descent rule: walk the children in order keeping `left`, the
// part of the target not yet passed; take the first child whose length is
// greater than `left` (a boundary belongs to the right-hand child). When every
// child is passed, take the last one with `left` measured from its start and
// report not found.
#include <cstdint>
#include <optional>
#include <span>

#include "kivo-btree/trait.h"

namespace kivo::btree {

// Common rule over a cache measure; returns the chosen position and found.
template <class T, class Measure>
FindResult find_child_by_len(uint64_t& left, std::span<const Child<T>> children, Measure&& measure) {
    if (children.empty())
        panic_unreachable();
    for (size_t i = 0; i < children.size(); ++i) {
        uint64_t len = static_cast<uint64_t>(measure(children[i].cache));
        if (left >= len) {
            if (i + 1 == children.size())
                return FindResult{i, false};
            left -= len;
            continue;
        }
        return FindResult{i, true};
    }
    return FindResult{children.size() - 1, false};
}

// Generic length finder for element traits whose cache is a length:
// `T::cache_len(cache)` gives a child's length, `T::elem_len(elem)` (or the
// element's rle_len) an element's. Besides the cursor it reports the found
// leaf's parent (none when that is the root) and the leaf's position there,
// so an insertion can reach the leaf's neighbours without climbing again.
template <class T>
struct LenFinder {
    using Arg = uint64_t;

    uint64_t left = 0;
    std::optional<ArenaIndex> parent;
    uint8_t slot = 0;

    static LenFinder init(const uint64_t& target) {
        LenFinder f;
        f.left = target;
        return f;
    }

    FindResult find_node(const uint64_t&, std::span<const Child<T>> children) {
        bool leaves = !children.empty() && children[0].is_leaf();
        FindResult r = find_child_by_len<T>(left, children, [](const auto& c) { return T::cache_len(c); });
        if (leaves)
            slot = static_cast<uint8_t>(r.index);
        else
            parent = children[r.index].index;
        return r;
    }

    FindResult find_in_element(const uint64_t&, const typename T::Elem& e) {
        uint64_t len;
        if constexpr (requires { T::elem_len(e); })
            len = static_cast<uint64_t>(T::elem_len(e));
        else
            len = static_cast<uint64_t>(e.rle_len());
        return FindResult{left, left < len};
    }
};

} // namespace kivo::btree
