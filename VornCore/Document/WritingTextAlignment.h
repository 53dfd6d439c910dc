#pragma once

// The text alignment of marks and excerpts; codes as its raw text.

#include "VornCore/JSON/RawEnum.h"

#include <array>

namespace vorn {

enum class WritingTextAlignment { left, center, right, justified };

template <>
struct RawEnum<WritingTextAlignment> {
    static constexpr std::string_view typeName = "WritingTextAlignment";
    static constexpr std::array<std::string_view, 4> rawValues{"left", "center", "right", "justified"};
};

} // namespace vorn
