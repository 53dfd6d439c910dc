#pragma once

// The light or dark appearance the interface is drawn in. It comes from the
// theme manager's own setting.

#include <string_view>

namespace vorn {

enum class ColorScheme { light, dark };

constexpr std::string_view caseName(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "dark" : "light";
}

} // namespace vorn
