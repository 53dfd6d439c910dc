#include "Vorn/Vault/Services/CanvasDocuments/StalePortalCheck.h"

#include "VornCore/JSON/detail/JSONValueCoding.h"

#include <QString>

namespace vorn {

namespace {

using jsoncoding::findMember;
using jsoncoding::textOf;

// One body for both forms of a parsed document.
template <class Json>
bool isNonEmptyString(const Json& object, std::string_view key) {
    const Json* v = findMember(object, key);
    return v && v->is_string() && !textOf(*v).empty();
}

template <class Json>
bool isNonEmptyArray(const Json& object, std::string_view key) {
    const Json* v = findMember(object, key);
    return v && v->is_array() && !v->empty();
}

template <class Json>
bool isStalePortal(const Json& node) {
    const Json* sub = findMember(node, "subcanvasRef");
    if (!sub || !sub->is_string())
        return false;
    // Blank means spaces, tabs and newlines only (QString's notion of whitespace).
    const std::string_view ref = textOf(*sub);
    if (QString::fromUtf8(ref.data(), static_cast<qsizetype>(ref.size())).trimmed().isEmpty())
        return false;
    const Json* kind = findMember(node, "kind");
    const bool staleKind = !kind || !kind->is_string() || textOf(*kind) != "portal";
    return staleKind || isNonEmptyString(node, "ref") || isNonEmptyString(node, "markdownContent") ||
           isNonEmptyArray(node, "tags") || isNonEmptyArray(node, "links");
}

template <class Json>
bool holdsStalePortalIn(const Json& storedNodes) {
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

} // namespace

bool holdsStalePortal(const nlohmann::json& storedNodes) {
    return holdsStalePortalIn(storedNodes);
}

bool holdsStalePortal(const JSONNode& storedNodes) {
    return holdsStalePortalIn(storedNodes);
}

} // namespace vorn
