#pragma once
// An array addressed by signed indices: the element of index i lies at
// position i + offset. The diff keeps one value per diagonal, from -d to d.
//
// An index whose position is outside the array (a negative position counts
// as outside) is a programming error: it stops with the index and length,
// never reads past the array.
#include "kivo-common/internal_error.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kivo::diff {

class OffsetVec {
public:
    OffsetVec(std::vector<std::uint64_t> data, std::int64_t offset)
        : data_(std::move(data)), offset_(offset) {}
    // Indices -d ..= d - 1, all zero.
    explicit OffsetVec(std::size_t d) : data_(2 * d, 0), offset_(std::int64_t(d)) {}

    [[nodiscard]] const std::uint64_t& index(std::int64_t i) const { return data_[checked(i)]; }
    [[nodiscard]] std::uint64_t& index_mut(std::int64_t i) { return data_[checked(i)]; }
    std::uint64_t& operator[](std::int64_t i) { return index_mut(i); }

private:
    [[nodiscard]] std::size_t checked(std::int64_t i) const {
        const auto pos = static_cast<std::uint64_t>(i + offset_);
        if (pos >= data_.size()) {
            panic("index out of bounds: the len is " + std::to_string(data_.size()) + " but the index is " +
                  std::to_string(pos));
        }
        return static_cast<std::size_t>(pos);
    }

    std::vector<std::uint64_t> data_;
    std::int64_t offset_;
};

} // namespace kivo::diff
