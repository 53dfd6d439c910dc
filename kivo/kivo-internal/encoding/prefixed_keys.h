#pragma once
// A list of byte-string keys with each entry cut to what it does not share
// with the key before it (the tree snapshot stores node positions this way).
// The entries borrow from the keys, which must outlive them. Keys are taken
// in the caller's order; nothing is sorted.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kivo::arena {

struct PrefixedKey {
    std::size_t common_prefix_len = 0;
    std::span<const std::uint8_t> rest;
};

template <typename Keys>
[[nodiscard]] std::vector<PrefixedKey> encode_prefixed_keys(const Keys& keys) {
    std::vector<PrefixedKey> out;
    out.reserve(std::size(keys));
    std::span<const std::uint8_t> prev;
    for (const auto& key : keys) {
        const std::span<const std::uint8_t> k(key);
        const std::size_t n = std::min(prev.size(), k.size());
        std::size_t common = 0;
        while (common < n && prev[common] == k[common]) {
            ++common;
        }
        out.push_back(PrefixedKey{common, k.subspan(common)});
        prev = k;
    }
    return out;
}

} // namespace kivo::arena
