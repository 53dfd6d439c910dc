#include "kivo-internal/doc_path_value.h"

namespace kivo::doc_path {

ValueOrHandler clone_this(const PathDocument& doc) {
    return ValueOrHandler(doc.get_deep_value());
}

std::optional<ValueOrHandler> get_by_key(const PathDocument& doc, std::string_view key) {
    return doc.get_by_str_path(key);
}

std::optional<Handler> get_child_by_id(const PathDocument& doc, ContainerID id) {
    if (!doc.has_container(id)) {
        return std::nullopt;
    }
    ValueOrHandler child =
        ValueOrHandler::from_value(KivoValue(std::move(id)), doc.arena(), doc.shared_self());
    if (const Handler* h = child.as_handler()) {
        return *h;
    }
    return std::nullopt;
}

} // namespace kivo::doc_path
