#include "Vorn/Vault/Services/CanvasDocuments/StalePortalCheck.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace vorn {

namespace {

bool isNonEmptyString(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

bool isNonEmptyArray(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_array() && !it->empty();
}

bool isStalePortal(const nlohmann::json& node) {
    const auto sub = node.find("subcanvasRef");
    if (sub == node.end() || !sub->is_string())
        return false;
    // Blank means spaces, tabs and newlines only (QString's notion of whitespace).
    if (QString::fromStdString(sub->get_ref<const std::string&>()).trimmed().isEmpty())
        return false;
    const auto kind = node.find("kind");
    const bool staleKind =
        kind == node.end() || !kind->is_string() || kind->get_ref<const std::string&>() != "portal";
    return staleKind || isNonEmptyString(node, "ref") || isNonEmptyString(node, "markdownContent") ||
           isNonEmptyArray(node, "tags") || isNonEmptyArray(node, "links");
}

} // namespace

bool holdsStalePortal(const nlohmann::json& storedNodes) {
    if (!storedNodes.is_array())
        return false;
    for (const auto& node : storedNodes)
        if (!node.is_object())
            return false;
    for (const auto& node : storedNodes)
        if (isStalePortal(node))
            return true;
    return false;
}

} // namespace vorn
