#pragma once

// The block type of a line of Markdown, stored in styled text under
// "vorn.blockType" as its raw text.

#include <QString>
#include <optional>

namespace vorn {

enum class VornBlockType {
    paragraph,
    heading1,
    heading2,
    heading3,
    heading4,
    heading5,
    heading6,
    blockquote,
    bulletList,
    orderedList,
    taskList,
    taskListChecked,
    codeBlock,
};

QString rawValue(VornBlockType type);
// Exact, case-sensitive match of one of the thirteen raw values.
std::optional<VornBlockType> vornBlockTypeFromRawValue(const QString& raw);

inline bool isListType(VornBlockType t) {
    return t == VornBlockType::bulletList || t == VornBlockType::orderedList ||
           t == VornBlockType::taskList || t == VornBlockType::taskListChecked;
}
inline bool isHeadingType(VornBlockType t) {
    return t >= VornBlockType::heading1 && t <= VornBlockType::heading6;
}

} // namespace vorn
