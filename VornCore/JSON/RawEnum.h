#pragma once

// Enumerations that code as their raw strings. An enumeration opts in by
// specialising RawEnum with its type name (for error texts) and its raw values
// in declaration order; its cases must be numbered 0, 1, 2, ... in that order.
//
//   template <> struct RawEnum<LineStyle> {
//       static constexpr std::string_view typeName = "LineStyle";
//       static constexpr std::array<std::string_view, 3> rawValues{"solid", "dashed", "dotted"};
//   };

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vorn {

template <class E>
struct RawEnum;

template <class E>
concept RawRepresentable = requires {
    RawEnum<E>::typeName;
    RawEnum<E>::rawValues;
};

template <RawRepresentable E>
constexpr std::string_view rawValue(E e) {
    return RawEnum<E>::rawValues[static_cast<std::size_t>(e)];
}

// Exact match only: "Card" names no case of an enumeration whose raw value is "card".
template <RawRepresentable E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < RawEnum<E>::rawValues.size(); ++i)
        if (RawEnum<E>::rawValues[i] == raw)
            return static_cast<E>(i);
    return std::nullopt;
}

template <RawRepresentable E>
constexpr auto allCases() {
    std::array<E, RawEnum<E>::rawValues.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<E>(i);
    return out;
}

} // namespace vorn
