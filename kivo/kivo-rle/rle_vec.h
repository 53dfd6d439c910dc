#pragma once

// A vector of run-length elements that merges each pushed element into the
// last one when the two form one run, so consecutive insertions or deletions
// of one container stay one stored element.
//
// Storage: the first element lives inline; a second moves every element to
// a heap buffer. A change with a single operation thus needs no allocation.
//
// Invariant: push never leaves two neighbours that were mergeable when the
// second one arrived. Not thread-safe; owned by one change or transaction.

#include "kivo-common/internal_error.h"
#include "kivo-rle/rle.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

template <rle::Mergable T>
class RleVec {
public:
    RleVec() = default;

    // Merges `element` into the last element when it continues it (true),
    // else appends it (false).
    bool push(T element) {
        if (T* last = last_mut(); last != nullptr && last->is_mergable(element)) {
            last->merge(element);
            return true;
        }
        if (heap_.empty() && !inline_) {
            inline_.emplace(std::move(element));
        } else {
            if (inline_) {
                heap_.push_back(std::move(*inline_));
                inline_.reset();
            }
            heap_.push_back(std::move(element));
        }
        return false;
    }

    [[nodiscard]] std::size_t size() const { return inline_ ? 1 : heap_.size(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // True while the elements live in the inline slot (at most one element).
    [[nodiscard]] bool is_inline() const { return heap_.empty(); }

    [[nodiscard]] std::span<const T> elements() const {
        if (inline_) {
            return std::span<const T>(&*inline_, 1);
        }
        return heap_;
    }
    [[nodiscard]] std::span<T> elements_mut() {
        if (inline_) {
            return std::span<T>(&*inline_, 1);
        }
        return heap_;
    }
    [[nodiscard]] const T& operator[](std::size_t i) const { return elements()[i]; }
    [[nodiscard]] auto begin() const { return elements().begin(); }
    [[nodiscard]] auto end() const { return elements().end(); }
    [[nodiscard]] const T* first() const { return empty() ? nullptr : &elements().front(); }
    [[nodiscard]] const T* last() const { return empty() ? nullptr : &elements().back(); }

    // Counters spanned from the first element's counter to the end of the
    // last one, in 32-bit arithmetic; 0 when empty. For elements that carry a
    // `counter` (operations).
    [[nodiscard]] std::int32_t atom_span() const requires rle::HasLength<T> && requires(const T& t) {
        t.counter;
    }
    {
        if (empty()) {
            return 0;
        }
        const T& head = *first();
        const T& tail = *last();
        const std::size_t len = tail.content_len();
        if (len > std::size_t(std::numeric_limits<std::int32_t>::max())) {
            internal_error("RLE vector length " + std::to_string(len) + " is past INT32_MAX");
        }
        return std::int32_t(std::uint32_t(tail.counter) + std::uint32_t(len) - std::uint32_t(head.counter));
    }

    friend bool operator==(const RleVec& a, const RleVec& b) requires std::equality_comparable<T> {
        auto x = a.elements();
        auto y = b.elements();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }

private:
    T* last_mut() {
        if (inline_) {
            return &*inline_;
        }
        return heap_.empty() ? nullptr : &heap_.back();
    }

    std::optional<T> inline_;
    std::vector<T> heap_;
};

} // namespace kivo
