#include "kivo-internal/path_value_access.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/doc_path_value.h"

namespace kivo {

namespace {

void movable_list_for_each(const MovableListHandler& ml, const std::function<bool(ValueOrHandler)>& f) {
    std::vector<ValueOrHandler> children;
    const std::size_t n = ml.len();
    children.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (auto child = ml.get_(i)) {
            children.push_back(std::move(*child));
        }
    }
    for (ValueOrHandler& child : children) {
        if (f(std::move(child))) {
            return;
        }
    }
}

std::optional<ValueOrHandler> handler_by_index(const Handler& h, int64_t index) {
    if (const auto* list = h.as_list()) {
        const auto len = int64_t(list->len());
        const int64_t i = index < 0 ? index + len : index;
        if (i < 0) {
            return std::nullopt;
        }
        return list->get_(std::size_t(i));
    }
    if (const auto* ml = h.as_movable_list()) {
        const auto len = int64_t(ml->len());
        if (index >= 0) {
            return ml->get_(std::size_t(index));
        }
        if (-index < len) {
            return ml->get_(std::size_t(len + index));
        }
    }
    return std::nullopt;
}

std::size_t handler_length(const Handler& h) {
    if (const auto* text = h.as_text()) {
        return text->len_unicode();
    }
    if (const auto* map = h.as_map()) {
        return map->len();
    }
    if (const auto* list = h.as_list()) {
        return list->len();
    }
    if (const auto* ml = h.as_movable_list()) {
        return ml->len();
    }
    return 0;
}

void handler_for_each(const Handler& h, const std::function<bool(ValueOrHandler)>& f) {
    if (const auto* map = h.as_map()) {
        map->for_each_for_path(f);
    } else if (const auto* list = h.as_list()) {
        list->for_each_for_path(f);
    } else if (const auto* ml = h.as_movable_list()) {
        movable_list_for_each(*ml, f);
    }
}

// The doc_path steps of a real document.
class KivoPathDocument final : public PathDocument {
public:
    explicit KivoPathDocument(const KivoDoc& doc) : doc_(doc) {}
    KivoValue get_deep_value() const override { return doc_.get_deep_value(); }
    std::optional<ValueOrHandler> get_by_str_path(std::string_view path) const override {
        return doc_.get_by_str_path(path);
    }
    bool has_container(const ContainerID& id) const override { return doc_.has_container(id); }
    const SharedArena& arena() const override { return doc_.arena(); }
    std::shared_ptr<const void> shared_self() const override { return doc_.shared_inner(); }

private:
    const KivoDoc& doc_;
};

} // namespace

ValueOrHandler DocPathValue::clone_this() const {
    return doc_path::clone_this(KivoPathDocument(doc_));
}

std::optional<ValueOrHandler> DocPathValue::get_by_key(std::string_view key) const {
    return doc_path::get_by_key(KivoPathDocument(doc_), key);
}

std::optional<Handler> DocPathValue::get_child_by_id(ContainerID id) const {
    return doc_path::get_child_by_id(KivoPathDocument(doc_), std::move(id));
}

size_t DocPathValue::length_for_path() const {
    {
        auto state = doc_.inner().state.lock();
        (*state)->store().load_all();
    }
    auto state = doc_.inner().state.lock();
    return doc_.arena().root_containers().size();
}

void DocPathValue::for_each_for_path(const std::function<bool(ValueOrHandler)>& callback) const {
    {
        auto state = doc_.inner().state.lock();
        (*state)->store().load_all();
    }
    for (ContainerIdx idx : doc_.arena().root_containers()) {
        auto id = doc_.arena().get_container_id(idx);
        if (!id) {
            panic_missing("the id of a root container");
        }
        if (callback(ValueOrHandler(Handler::new_attached(*id, doc_)))) {
            return;
        }
    }
}

std::optional<ValueOrHandler> ValueOrHandlerPath::get_by_key(std::string_view key) const {
    if (const Handler* h = v_.as_handler()) {
        if (const auto* map = h->as_map()) {
            return map->get_(key);
        }
        return std::nullopt;
    }
    return KivoValuePath(*v_.as_value()).get_by_key(key);
}

std::optional<ValueOrHandler> ValueOrHandlerPath::get_by_index(int64_t index) const {
    if (const Handler* h = v_.as_handler()) {
        return handler_by_index(*h, index);
    }
    return KivoValuePath(*v_.as_value()).get_by_index(index);
}

std::optional<Handler> ValueOrHandlerPath::get_child_by_id(ContainerID id) const {
    const Handler* h = v_.as_handler();
    if (h == nullptr) {
        return std::nullopt;
    }
    if (const auto* map = h->as_map()) {
        // A map keeps a child under the text form of the child's id.
        auto child = map->get_(id.to_string());
        if (child && child->as_handler()) {
            return *child->as_handler();
        }
    }
    return std::nullopt;
}

size_t ValueOrHandlerPath::length_for_path() const {
    if (const Handler* h = v_.as_handler()) {
        return handler_length(*h);
    }
    const KivoValue& value = *v_.as_value();
    if (const auto* s = value.as_string()) {
        return s->as_str().size();
    }
    return KivoValuePath(value).length_for_path();
}

void ValueOrHandlerPath::for_each_for_path(const std::function<bool(ValueOrHandler)>& callback) const {
    if (const Handler* h = v_.as_handler()) {
        handler_for_each(*h, callback);
        return;
    }
    KivoValuePath(*v_.as_value()).for_each_for_path(callback);
}

} // namespace kivo
