#pragma once
// ContainerType and every numbering of container kinds the engine uses.
// Numberings differ between formats; keep each format on its own function.
//
//   kind              declared  code byte  ContainerIdx code
//   Text                  0        2          2
//   Map                   1        0          0
//   List                  2        1          1
//   MovableList           3        4          4
//   Tree                  4        3          3
//   Counter               5        5          5
//   Unknown(k)            6*       k          16 + (k % 16)
//
// declared:   the enumeration order; the kind byte of the compact value and
//             ContainerID serialisations (Unknown(k) written as k there),
//             and the Handler / object-API discriminants (Unknown is 6).
// code byte:  ContainerID.to_bytes (state-store keys), the change-store and
//             columnar encodings (container arena, value kind "container"
//             payloads, snapshot headers), the "Unknown(<k>)" text form.
// idx code:   the top five bits of a ContainerIdx.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kivo {

class ContainerType {
public:
    enum class Kind : uint8_t { Text, Map, List, MovableList, Tree, Counter, Unknown };

    constexpr ContainerType() = default;
    constexpr explicit ContainerType(Kind kind, uint8_t unknown_kind = 0)
        : kind_(kind), unknown_(kind == Kind::Unknown ? unknown_kind : 0) {}

    static const ContainerType Text;
    static const ContainerType Map;
    static const ContainerType List;
    static const ContainerType MovableList;
    static const ContainerType Tree;
    static const ContainerType Counter;
    static constexpr ContainerType Unknown(uint8_t kind) { return ContainerType(Kind::Unknown, kind); }

    [[nodiscard]] constexpr Kind kind() const { return kind_; }
    [[nodiscard]] constexpr bool is_unknown() const { return kind_ == Kind::Unknown; }
    // The kind number of an Unknown type (0 for known types).
    [[nodiscard]] constexpr uint8_t unknown_kind() const { return unknown_; }

    friend constexpr bool operator==(const ContainerType&, const ContainerType&) = default;

    // "Text", "Map", "List", "MovableList", "Tree", "Counter", "Unknown(<k>)".
    // The debugging text is the same.
    [[nodiscard]] std::string to_string() const;

private:
    Kind kind_ = Kind::Map;
    uint8_t unknown_ = 0;
};

inline constexpr ContainerType ContainerType::Text{ContainerType::Kind::Text};
inline constexpr ContainerType ContainerType::Map{ContainerType::Kind::Map};
inline constexpr ContainerType ContainerType::List{ContainerType::Kind::List};
inline constexpr ContainerType ContainerType::MovableList{ContainerType::Kind::MovableList};
inline constexpr ContainerType ContainerType::Tree{ContainerType::Kind::Tree};
inline constexpr ContainerType ContainerType::Counter{ContainerType::Kind::Counter};

namespace container_kinds {

// Code byte: Map 0, List 1, Text 2, Tree 3, MovableList 4, Counter 5,
// Unknown(k) k.
constexpr uint8_t to_code_byte(ContainerType t) {
    switch (t.kind()) {
    case ContainerType::Kind::Map:
        return 0;
    case ContainerType::Kind::List:
        return 1;
    case ContainerType::Kind::Text:
        return 2;
    case ContainerType::Kind::Tree:
        return 3;
    case ContainerType::Kind::MovableList:
        return 4;
    case ContainerType::Kind::Counter:
        return 5;
    case ContainerType::Kind::Unknown:
        return t.unknown_kind();
    }
    return t.unknown_kind();
}
constexpr ContainerType from_code_byte(uint8_t b) {
    switch (b) {
    case 0:
        return ContainerType::Map;
    case 1:
        return ContainerType::List;
    case 2:
        return ContainerType::Text;
    case 3:
        return ContainerType::Tree;
    case 4:
        return ContainerType::MovableList;
    case 5:
        return ContainerType::Counter;
    default:
        return ContainerType::Unknown(b);
    }
}

// Declared order: Text 0, Map 1, List 2, MovableList 3, Tree 4, Counter 5;
// Unknown(k) is written as k in the serialised kind byte.
constexpr uint8_t to_serialized_byte(ContainerType t) {
    return t.is_unknown() ? t.unknown_kind() : static_cast<uint8_t>(t.kind());
}
constexpr ContainerType from_serialized_byte(uint8_t b) {
    return b <= 5 ? ContainerType(static_cast<ContainerType::Kind>(b)) : ContainerType::Unknown(b);
}

// Handler and object-API discriminant: the declared order, Unknown 6.
constexpr uint8_t to_discriminant(ContainerType t) {
    return static_cast<uint8_t>(t.kind());
}

// ContainerIdx type code (5 bits): the code byte for known kinds,
// 16 + (k % 16) for Unknown(k).
constexpr uint32_t to_idx_type_code(ContainerType t) {
    return t.is_unknown() ? 16u + (t.unknown_kind() % 16u) : to_code_byte(t);
}
// 0..5 the known kinds; 16 and above Unknown(code - 16); 6..15 (never
// produced) Unknown(code).
constexpr ContainerType from_idx_type_code(uint32_t code) {
    if (code <= 5) {
        return from_code_byte(static_cast<uint8_t>(code));
    }
    if (code >= 16) {
        return ContainerType::Unknown(static_cast<uint8_t>(code - 16));
    }
    return ContainerType::Unknown(static_cast<uint8_t>(code));
}

// Display names of the six known kinds, in declared order.
inline constexpr std::string_view kKnownNames[6] = {"Text", "Map", "List", "MovableList", "Tree", "Counter"};

} // namespace container_kinds

inline std::ostream& operator<<(std::ostream& os, const ContainerType& t) {
    return os << t.to_string();
}

} // namespace kivo
