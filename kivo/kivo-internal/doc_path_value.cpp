#include "kivo-internal/doc_path_value.h"

namespace kivo::doc_path {

ValueOrHandler clone_this(const PathDocument& doc) {
    return ValueOrHandler(doc.get_deep_value());
}

std::optional<ValueOrHandler> get_by_key(const PathDocument& doc, std::string_view key) {
    return doc.get_by_str_path(key);
}

std::optional<ChildHandler> get_child_by_id(const PathDocument& doc, ContainerID id) {
    if (!doc.has_container(id)) {
        return std::nullopt;
    }
    const ContainerIdx idx = doc.arena().register_container(id);
    return ChildHandler{std::move(id), idx, doc.shared_self()};
}

} // namespace kivo::doc_path
