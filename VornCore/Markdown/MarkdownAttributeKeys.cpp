#include "VornCore/Markdown/MarkdownAttributeKeys.h"

namespace vorn {

bool attributeFlag(const AttributeDictionary& a, const QString& key) {
    const auto it = a.constFind(key);
    return it != a.constEnd() && it->typeId() == QMetaType::Bool && it->toBool();
}

std::optional<QString> attributeText(const AttributeDictionary& a, const QString& key) {
    const auto it = a.constFind(key);
    if (it == a.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace vorn
