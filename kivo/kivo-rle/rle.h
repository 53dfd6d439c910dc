#pragma once

// The run-length interfaces of the engine's own elements (operations, id
// spans, counter spans, ...). They are member functions:
//
//   content_len()        number of atoms (positions) the element covers
//   is_mergable(next)    true when `next` continues the element as one run
//   merge(next)          absorbs `next`; called only after is_mergable
//   slice(from, to)      the part from position `from` to `to` (from <= to)
//
// The B-tree's leaf interfaces are separate (btree/trait.h).

#include <concepts>
#include <cstddef>

namespace kivo::rle {

template <typename T>
concept HasLength = requires(const T& t) {
    { t.content_len() } -> std::convertible_to<std::size_t>;
};

template <typename T>
concept Mergable = requires(T& a, const T& b) {
    { a.is_mergable(b) } -> std::convertible_to<bool>;
    a.merge(b);
};

template <typename T>
concept Sliceable = requires(const T& t, std::size_t from, std::size_t to) {
    { t.slice(from, to) } -> std::convertible_to<T>;
};

// A borrowed element together with a range of its positions.
template <typename T>
struct Slice {
    const T* value = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;

    [[nodiscard]] std::size_t content_len() const { return to - from; }
};

} // namespace kivo::rle
