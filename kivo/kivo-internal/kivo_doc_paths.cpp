// Values and containers found by path, and the path to a container.

#include "kivo-common/internal_error.h"
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/jsonpath/evaluate.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/path_lookup.h"
#include "kivo-internal/path_value_access.h"
#include "kivo-internal/state/tree_state.h"

namespace kivo {

namespace {

// The path walk's view of the document state's containers (the caller
// holds the state lock).
class DocPathStore final : public PathStateStore {
public:
    explicit DocPathStore(DocState& state) : state_(state) {}

    bool has_state(ContainerIdx idx) override {
        const auto id = state_.arena().get_container_id(idx);
        return id && state_.store().contains_id(*id);
    }
    std::optional<KivoValue> list_get(ContainerIdx idx, size_t i) override {
        if (!has_state(idx)) {
            return std::nullopt;
        }
        const KivoValue value = state_.get_container_value(idx);
        const auto* list = value.as_list();
        if (list == nullptr || i >= list->get().size()) {
            return std::nullopt;
        }
        return list->get()[i];
    }
    std::optional<KivoValue> map_get(ContainerIdx idx, std::string_view key) override {
        if (!has_state(idx)) {
            return std::nullopt;
        }
        const KivoValue value = state_.get_container_value(idx);
        const auto* map = value.as_map();
        const KivoValue* entry = map != nullptr ? map->find(key) : nullptr;
        if (entry == nullptr) {
            return std::nullopt;
        }
        return *entry;
    }
    std::optional<std::vector<TreeID>> tree_children(ContainerIdx idx, TreeParentId parent) override {
        const TreeState* tree = tree_of(idx);
        return tree != nullptr ? tree->get_children(parent) : std::nullopt;
    }
    bool tree_contains(ContainerIdx idx, TreeID node) override {
        const TreeState* tree = tree_of(idx);
        return tree != nullptr && tree->entry(node) != nullptr;
    }
    std::optional<std::string> text_string(ContainerIdx idx) override {
        if (!has_state(idx)) {
            return std::nullopt;
        }
        const KivoValue value = state_.get_container_value(idx);
        const auto* text = value.as_string();
        return text != nullptr ? std::optional<std::string>(text->get()) : std::nullopt;
    }

private:
    const TreeState* tree_of(ContainerIdx idx) {
        if (!has_state(idx)) {
            return nullptr;
        }
        const State* s = state_.state_if_any(idx);
        return s != nullptr ? s->as<TreeState>() : nullptr;
    }
    DocState& state_;
};

} // namespace

std::optional<ValueOrHandler> KivoDoc::get_by_path(std::span<const event::Index> path) const {
    std::optional<KivoValue> found;
    {
        auto state = inner_->state.lock();
        DocPathStore store(**state);
        const event::Path steps(path.begin(), path.end());
        found = get_value_by_path(inner_->arena, store, steps);
        if (!found && !steps.empty() && steps.front().as_key() != nullptr) {
            // Roots of a stored state are known to the arena once loaded.
            (*state)->store().load_all();
            found = get_value_by_path(inner_->arena, store, steps);
        }
    }
    if (!found) {
        return std::nullopt;
    }
    if (const ContainerID* id = found->as_container()) {
        return ValueOrHandler(Handler::new_attached(*id, *this));
    }
    return ValueOrHandler(std::move(*found));
}

std::optional<ValueOrHandler> KivoDoc::get_by_str_path(std::string_view path) const {
    auto steps = event::str_to_path(path);
    if (!steps) {
        return std::nullopt;
    }
    return get_by_path(*steps);
}

std::optional<ContainerPath> KivoDoc::get_path_to_container(const ContainerID& id) const {
    auto state = inner_->state.lock();
    std::optional<ContainerIdx> idx = inner_->arena.id_to_idx(id);
    if (!idx) {
        if (id.is_root()) {
            (*state)->store().ensure_container(id);
        } else if ((*state)->store().contains_id(id)) {
            (*state)->store().ensure_container(id);
        } else {
            return std::nullopt;
        }
        idx = inner_->arena.id_to_idx(id);
    }
    if (!idx) {
        panic_missing("the index of a registered container");
    }
    return (*state)->get_path(*idx);
}

std::expected<std::vector<ValueOrHandler>, jsonpath::JsonPathError>
KivoDoc::jsonpath(std::string_view path) const {
    return jsonpath::evaluate_jsonpath(DocPathValue(*this), path);
}

} // namespace kivo
