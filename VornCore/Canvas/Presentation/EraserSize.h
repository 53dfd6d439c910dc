#pragma once

// The eraser sizes. The raw value (1, 2 or 4) is what settings store; the
// drawn diameter is 20 points times it.

#include <array>
#include <optional>

namespace vorn {

enum class EraserSize { compact, regular, wide };

namespace EraserSizes {
inline constexpr std::array<EraserSize, 3> allCases{EraserSize::compact, EraserSize::regular,
                                                    EraserSize::wide};
} // namespace EraserSizes

constexpr double rawValue(EraserSize s) {
    switch (s) {
    case EraserSize::compact:
        return 1;
    case EraserSize::regular:
        return 2;
    case EraserSize::wide:
        return 4;
    }
    return 1;
}

// Exactly 1, 2 or 4; anything else is no size.
constexpr std::optional<EraserSize> eraserSize(double rawValue) {
    for (EraserSize s : EraserSizes::allCases)
        if (vorn::rawValue(s) == rawValue)
            return s;
    return std::nullopt;
}

// The id is the raw value.
constexpr double id(EraserSize s) {
    return rawValue(s);
}

constexpr double diameterPoints(EraserSize s) {
    return 20 * rawValue(s);
}

} // namespace vorn
