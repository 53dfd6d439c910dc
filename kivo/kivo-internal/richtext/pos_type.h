#pragma once

// The units a text position can be counted in. Stored as one byte.
//   Bytes    UTF-8 bytes; a style anchor counts 0
//   Unicode  Unicode scalar values; an anchor counts 0
//   Utf16    UTF-16 code units (2 for a character at or above U+10000)
//   Event    the unit of events and deltas; counts like Unicode
//   Entity   the rope's own unit: one per character and one per anchor

#include <cstdint>
#include <ostream>

namespace kivo {

enum class PosType : std::uint8_t { Bytes = 0, Unicode = 1, Utf16 = 2, Event = 3, Entity = 4 };

inline std::ostream& operator<<(std::ostream& os, PosType t) {
    switch (t) {
    case PosType::Bytes:
        return os << "Bytes";
    case PosType::Unicode:
        return os << "Unicode";
    case PosType::Utf16:
        return os << "Utf16";
    case PosType::Event:
        return os << "Event";
    case PosType::Entity:
        return os << "Entity";
    }
    return os << "PosType(" << unsigned(t) << ")";
}

} // namespace kivo
