#pragma once
// The peer table of the container snapshot bodies: a LEB128 count, then
// each peer as 8 little-endian bytes.

#include "kivo-common/id.h"
#include "kivo-common/leb128.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kivo {

inline void write_peer_table(std::vector<std::uint8_t>& out, std::span<const PeerID> peers) {
    write_varint(out, peers.size());
    for (PeerID p : peers) {
        for (int b = 0; b < 8; ++b) {
            out.push_back(static_cast<std::uint8_t>(p >> (8 * b)));
        }
    }
}

// No table when the count or a peer does not fit in the bytes left.
[[nodiscard]] inline std::optional<std::vector<PeerID>> read_peer_table(ByteReader& reader) {
    const auto count = reader.read_varint64();
    if (!count || *count > reader.remaining() / 8) {
        return std::nullopt;
    }
    std::vector<PeerID> peers;
    peers.reserve(static_cast<std::size_t>(*count));
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto bytes = reader.take(8);
        if (!bytes) {
            return std::nullopt;
        }
        PeerID p = 0;
        for (int b = 7; b >= 0; --b) {
            p = (p << 8) | (*bytes)[static_cast<std::size_t>(b)];
        }
        peers.push_back(p);
    }
    return peers;
}

} // namespace kivo
