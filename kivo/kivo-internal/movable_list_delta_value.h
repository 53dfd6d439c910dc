#pragma once
// The value of movable-list deltas: the full ids of consecutive elements,
// in order. One id is kept inline, the common case, without allocating.
#include <cstddef>
#include <vector>

#include "kivo-common/id.h"
#include "kivo-common/internal_error.h"

namespace kivo {

class MovableListDeltaValue {
public:
    MovableListDeltaValue() = default;
    explicit MovableListDeltaValue(IdFull id) : inline_(id), inline_used_(true) {}
    explicit MovableListDeltaValue(std::vector<IdFull> ids) {
        for (const auto& id : ids) {
            push(id);
        }
    }

    [[nodiscard]] size_t length() const { return (inline_used_ ? 1 : 0) + rest_.size(); }
    [[nodiscard]] IdFull at(size_t i) const {
        return inline_used_ ? (i == 0 ? inline_ : rest_[i - 1]) : rest_[i];
    }
    [[nodiscard]] std::vector<IdFull> to_vec() const {
        std::vector<IdFull> out;
        out.reserve(length());
        for (size_t i = 0; i < length(); ++i) {
            out.push_back(at(i));
        }
        return out;
    }
    // Heap storage in use (beyond the inline slot).
    [[nodiscard]] bool spilled() const { return !rest_.empty(); }

    // Appends all of other's elements; always succeeds.
    void value_extend(const MovableListDeltaValue& other) {
        for (size_t i = 0; i < other.length(); ++i) {
            push(other.at(i));
        }
    }
    // Removes the first n elements and returns them; stops when n exceeds
    // the length.
    [[nodiscard]] std::vector<IdFull> take(size_t n) {
        if (n > length()) {
            internal_error("take " + std::to_string(n) + " of " + std::to_string(length()) + " elements");
        }
        std::vector<IdFull> all = to_vec();
        std::vector<IdFull> head(all.begin(), all.begin() + static_cast<long>(n));
        *this = MovableListDeltaValue(std::vector<IdFull>(all.begin() + static_cast<long>(n), all.end()));
        return head;
    }

    friend bool operator==(const MovableListDeltaValue& a, const MovableListDeltaValue& b) {
        return a.to_vec() == b.to_vec();
    }

private:
    void push(IdFull id) {
        if (!inline_used_ && rest_.empty()) {
            inline_ = id;
            inline_used_ = true;
        } else {
            rest_.push_back(id);
        }
    }
    IdFull inline_;
    bool inline_used_ = false;
    std::vector<IdFull> rest_;
};

} // namespace kivo
