#pragma once

// Small pieces the diff calculation shares with its per-container
// calculators: which calculator a container gets, and the order of the map
// history cache's entries.

#include "kivo-common/container_idx.h"
#include "kivo-common/id.h"

#include <compare>
#include <cstdint>

namespace kivo {

enum class CalculatorKind : std::uint8_t { Map, List, RichText, Tree, MovableList, Counter, Unknown };

// By the type code in the index's top 5 bits: 0 map, 1 list, 2 rich
// text, 3 tree, 4 movable list, 5 counter, anything else (the unknown
// kinds from 16 up included) the unknown-container calculator.
[[nodiscard]] constexpr CalculatorKind calculator_kind_for(ContainerIdx idx) {
    switch (idx.to_raw() >> 27) {
    case 0:
        return CalculatorKind::Map;
    case 1:
        return CalculatorKind::List;
    case 2:
        return CalculatorKind::RichText;
    case 3:
        return CalculatorKind::Tree;
    case 4:
        return CalculatorKind::MovableList;
    case 5:
        return CalculatorKind::Counter;
    default:
        return CalculatorKind::Unknown;
    }
}

// One map operation in the map history cache, searched for a key's latest
// operation at a version. Ordered by container, key, Lamport time, then
// peer, all unsigned; the value reference and the counter take no part.
struct MapHistoryCacheEntry {
    ContainerIdx container;
    std::uint32_t key_idx = 0;
    Lamport lamport = 0;
    PeerID peer = 0;
    // 0: the value is the operation's, read from the change store.
    std::uint32_t value = 0;
    // The operation's counter: the entry is visible at a version vector
    // whose entry for the peer lies above it.
    Counter counter = 0;

    friend std::strong_ordering operator<=>(const MapHistoryCacheEntry& a, const MapHistoryCacheEntry& b) {
        if (auto c = a.container.to_raw() <=> b.container.to_raw(); c != 0) {
            return c;
        }
        if (auto c = a.key_idx <=> b.key_idx; c != 0) {
            return c;
        }
        if (auto c = a.lamport <=> b.lamport; c != 0) {
            return c;
        }
        return a.peer <=> b.peer;
    }
    friend bool operator==(const MapHistoryCacheEntry& a, const MapHistoryCacheEntry& b) {
        return (a <=> b) == 0;
    }
};

} // namespace kivo
