#pragma once

#include "VornCore/JSON/RawEnum.h"

namespace vorn {

// The part of a symbol node that a resize handle belongs to: the whole node,
// the glyph or the title. Not coded.
enum class NodeResizePart { block, icon, title };

template <>
struct RawEnum<NodeResizePart> {
    static constexpr std::string_view typeName = "NodeResizePart";
    static constexpr std::array<std::string_view, 3> rawValues{"block", "icon", "title"};
};

} // namespace vorn
