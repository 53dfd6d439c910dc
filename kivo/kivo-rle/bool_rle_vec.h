#pragma once
// A run-length list of booleans: run lengths only, alternating false and
// true and starting with false (run k holds the value "k is odd"), so a
// leading true is written as an empty false run.
//
// The iterator yields one value per position. Empty runs are skipped;
// nth(n) skips n positions and then yields as next() does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kivo {

struct BoolRleVec {
    std::vector<std::uint32_t> runs;

    class Iter {
    public:
        explicit Iter(const BoolRleVec& v) : runs_(&v.runs) {}

        [[nodiscard]] std::optional<bool> next() {
            while (run_ < runs_->size() && offset_ >= (*runs_)[run_]) {
                ++run_;
                offset_ = 0;
            }
            if (run_ >= runs_->size()) {
                return std::nullopt;
            }
            ++offset_;
            return run_ % 2 == 1;
        }

        [[nodiscard]] std::optional<bool> nth(std::size_t n) {
            std::uint64_t offset = std::uint64_t(offset_) + n;
            while (run_ < runs_->size() && offset >= (*runs_)[run_]) {
                offset -= (*runs_)[run_];
                ++run_;
            }
            if (run_ >= runs_->size()) {
                return std::nullopt;
            }
            offset_ = static_cast<std::uint32_t>(offset);
            return next();
        }

    private:
        const std::vector<std::uint32_t>* runs_;
        std::size_t run_ = 0;
        std::uint32_t offset_ = 0;
    };

    [[nodiscard]] Iter iter() const { return Iter(*this); }
};

} // namespace kivo
