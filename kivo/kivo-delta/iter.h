#pragma once

// Walks a delta rope item by item. The current item is a private copy, so
// consuming part of it (`next_with`) shortens the copy, never the rope.
// Lengths here are delta lengths. The rope must outlive the iterator and
// stay unchanged while it is walked.

#include "kivo-delta/delta_rope.h"

#include <cstdint>
#include <optional>

namespace kivo::delta_rope {

template <DeltaRopeValue V, DeltaAttr A>
class DeltaIter {
public:
    using Item = DeltaItem<V, A>;
    using VOps = DeltaValueOps<V>;

    explicit DeltaIter(const DeltaRope<V, A>& rope) : rope_(&rope), leaf_(rope.first_leaf()) { load(); }

    [[nodiscard]] const Item* peek() const { return current_ ? &*current_ : nullptr; }
    [[nodiscard]] Item* peek_mut() { return current_ ? &*current_ : nullptr; }

    // Returns the current item and moves to the following one. Requires a
    // current item.
    Item next() {
        if (!current_) {
            panic_missing("current item of the delta iterator");
        }
        Item out = std::move(*current_);
        advance();
        return out;
    }

    // Consumes `count` units from the front. Returns the units left over
    // when the items ran out (0 on success).
    std::uint64_t next_with(std::uint64_t count) {
        while (count != 0) {
            if (!current_) {
                return count;
            }
            const std::uint64_t l = current_->delta_len();
            if (count >= l) {
                count -= l;
                advance();
                continue;
            }
            if (auto* r = current_->as_retain()) {
                r->len -= count;
            } else {
                auto& rep = *current_->as_replace();
                const std::uint64_t n = VOps::len(rep.value);
                if (n > 0) {
                    if (count > n) {
                        panic("delta iterator stepped past an inserted value");
                    }
                    rep.value = VOps::slice(rep.value, count, n);
                } else {
                    rep.delete_ -= count;
                }
            }
            return 0;
        }
        return 0;
    }

private:
    void advance() {
        if (leaf_) {
            leaf_ = rope_->next_leaf(*leaf_);
        }
        load();
    }
    void load() {
        if (leaf_) {
            current_ = rope_->get_elem(*leaf_);
        } else {
            current_.reset();
        }
    }

    const DeltaRope<V, A>* rope_;
    std::optional<btree::LeafIndex> leaf_;
    std::optional<Item> current_;
};

template <DeltaRopeValue V, DeltaAttr A>
DeltaIter<V, A> DeltaRope<V, A>::iter() const {
    return DeltaIter<V, A>(*this);
}

} // namespace kivo::delta_rope
