#pragma once

// The edit that turns the stroke order a canvas document holds into the one
// its payload asks for: the positions of a longest common subsequence stay,
// every other current position is deleted (last first) and every other
// desired id is inserted at its desired position (first first).
//
// Small orders use the full (m+1)×(n+1) table of LCS lengths, walked back
// from the end, preferring to step back in the current order on a tie. That
// table grows with the product of the two lengths (20,000 strokes on each
// side would take 1.6 GB), so above `maxTableCells` cells the common prefix
// and suffix are kept and the rest is solved by Hirschberg's method in linear
// space. The two may pick different subsequences of the same length; any
// longest one yields the same final list. Pure; any thread.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorn::CanvasStrokeOrderEdit {

// 16 Mi cells: 64 MiB of 32-bit lengths.
inline constexpr std::int64_t defaultMaxTableCells = std::int64_t{1} << 24;

// Index pairs (current, desired) of one longest common subsequence, both
// ascending.
std::vector<std::pair<std::size_t, std::size_t>>
commonPairs(const std::vector<QString>& current, const std::vector<QString>& desired,
            std::int64_t maxTableCells = defaultMaxTableCells);

} // namespace vorn::CanvasStrokeOrderEdit
