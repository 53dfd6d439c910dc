#pragma once
// Stable cursors: a position in a text, list or movable list that sticks to
// an element (by its ID) and a side of it instead of an index.
//
// Encoded form (fields in declaration order, no header or checksum; bytes
// after the last field are ignored when reading):
//   id presence   1 byte: 0 none, 1 an ID follows
//   id            peer u64 varint, counter zigzag varint (ID.serialize)
//   container     ContainerID.serialize (variant 0 root / 1 normal ...)
//   side          varint index: Left 0, Middle 1, Right 2
//   origin_pos    u64 varint
// Example: element 2@1 of the root "t" (Text), Left, origin 5
//   = 01 01 04 00 01 74 00 00 05.

#include "kivo-common/container_id.h"
#include "kivo-common/id.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace kivo {

// Discriminants are the signed sides; the wire uses the index (value + 1).
enum class Side : std::int8_t { Left = -1, Middle = 0, Right = 1 };

struct AbsolutePosition {
    std::size_t pos = 0;
    Side side = Side::Middle;
    bool operator==(const AbsolutePosition&) const = default;
};

struct Cursor {
    std::optional<ID> id;
    ContainerID container;
    Side side = Side::Middle;
    std::size_t origin_pos = 0;

    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    // The reader's description of the fault on bytes that are not a cursor.
    [[nodiscard]] static std::expected<Cursor, std::string> decode(std::span<const std::uint8_t> bytes);

    bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Cursor& c);

} // namespace kivo
