#pragma once
// ContainerIdx: a registered container in 32 bits.
//   bits 27..31  type code (container_kinds::to_idx_type_code)
//   bits  0..26  position in the arena's container list
// The type is recovered from the index without a lookup.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "kivo-common/container_kinds.h"

namespace kivo {

class ContainerIdx {
public:
    static constexpr uint32_t kPositionMask = 0x7FFFFFF;

    constexpr ContainerIdx() = default;
    static constexpr ContainerIdx from_raw(uint32_t raw) {
        ContainerIdx i;
        i.raw_ = raw;
        return i;
    }
    // The caller passes a position below 2^27.
    static constexpr ContainerIdx from_index_and_type(uint32_t position, ContainerType type) {
        return from_raw((container_kinds::to_idx_type_code(type) << 27) | position);
    }

    [[nodiscard]] constexpr uint32_t to_raw() const { return raw_; }
    [[nodiscard]] constexpr uint32_t to_index() const { return raw_ & kPositionMask; }
    [[nodiscard]] constexpr uint32_t type_code() const { return raw_ >> 27; }
    [[nodiscard]] constexpr ContainerType get_type() const {
        return container_kinds::from_idx_type_code(type_code());
    }
    [[nodiscard]] constexpr bool is_unknown() const { return type_code() > 5; }

    friend constexpr bool operator==(ContainerIdx, ContainerIdx) = default;
    friend constexpr auto operator<=>(ContainerIdx, ContainerIdx) = default;

    // "ContainerIdx(<type> <position>)"
    [[nodiscard]] std::string to_string() const {
        return "ContainerIdx(" + get_type().to_string() + " " + std::to_string(to_index()) + ")";
    }

private:
    uint32_t raw_ = 0;
};

inline std::ostream& operator<<(std::ostream& os, ContainerIdx i) {
    return os << i.to_string();
}

} // namespace kivo

template <>
struct std::hash<kivo::ContainerIdx> {
    size_t operator()(kivo::ContainerIdx i) const noexcept { return std::hash<uint32_t>{}(i.to_raw()); }
};
