#include "kivo-internal/path_lookup.h"

#include <variant>

#include "kivo-internal/encoding/tree_op_encoding.h"
#include "kivo-internal/utils/string_slice.h"

namespace kivo {

namespace {

ContainerID node_meta(TreeID node) {
    return ContainerID::new_normal(node.id(), ContainerType::Map);
}

TreeParentId parent_of(TreeID node) {
    if (node == kDeletedTreeRoot) {
        return TreeParentId{TreeParentId::Kind::Deleted, node};
    }
    return TreeParentId{TreeParentId::Kind::Node, node};
}

std::optional<TreeID> nth_child(PathStateStore& store, ContainerIdx tree, TreeParentId parent, size_t i) {
    auto children = store.tree_children(tree, parent);
    if (!children || i >= children->size()) {
        return std::nullopt;
    }
    return (*children)[i];
}

// The container a value refers to, registered in the arena.
std::optional<ContainerIdx> child_container(const SharedArena& arena, const std::optional<KivoValue>& value) {
    if (!value || !value->is_container()) {
        return std::nullopt;
    }
    return arena.register_container(*value->as_container());
}

struct AtContainer {
    ContainerIdx idx;
};
struct AtNode {
    ContainerIdx tree;
    TreeID node;
};
using Position = std::variant<AtContainer, AtNode>;

std::optional<Position> step(const SharedArena& arena, PathStateStore& store, const Position& pos,
                             const event::Index& seg) {
    if (const auto* node = std::get_if<AtNode>(&pos)) {
        if (!store.has_state(node->tree)) {
            return std::nullopt;
        }
        if (const auto* key = seg.as_key()) {
            ContainerIdx meta = arena.register_container(node_meta(node->node));
            if (!store.has_state(meta)) {
                return std::nullopt;
            }
            auto c = child_container(arena, store.map_get(meta, key->key.as_str()));
            return c ? std::optional<Position>(AtContainer{*c}) : std::nullopt;
        }
        if (const auto* seq = seg.as_seq()) {
            auto child = nth_child(store, node->tree, parent_of(node->node), seq->pos);
            return child ? std::optional<Position>(AtNode{node->tree, *child}) : std::nullopt;
        }
        TreeID m = seg.as_node()->node;
        return store.tree_contains(node->tree, m) ? std::optional<Position>(AtNode{node->tree, m})
                                                  : std::nullopt;
    }
    ContainerIdx idx = std::get<AtContainer>(pos).idx;
    if (!store.has_state(idx)) {
        return std::nullopt;
    }
    switch (idx.get_type().kind()) {
    case ContainerType::Kind::List:
    case ContainerType::Kind::MovableList:
        if (const auto* seq = seg.as_seq()) {
            auto c = child_container(arena, store.list_get(idx, seq->pos));
            return c ? std::optional<Position>(AtContainer{*c}) : std::nullopt;
        }
        return std::nullopt;
    case ContainerType::Kind::Map:
        if (const auto* key = seg.as_key()) {
            auto c = child_container(arena, store.map_get(idx, key->key.as_str()));
            return c ? std::optional<Position>(AtContainer{*c}) : std::nullopt;
        }
        return std::nullopt;
    case ContainerType::Kind::Tree:
        if (const auto* seq = seg.as_seq()) {
            auto child = nth_child(store, idx, TreeParentId{TreeParentId::Kind::Root, {}}, seq->pos);
            return child ? std::optional<Position>(AtNode{idx, *child}) : std::nullopt;
        }
        if (const auto* n = seg.as_node()) {
            return store.tree_contains(idx, n->node) ? std::optional<Position>(AtNode{idx, n->node})
                                                     : std::nullopt;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<KivoValue> last_step(const SharedArena& arena, PathStateStore& store, ContainerIdx idx,
                                   const std::optional<AtNode>& from_node, const event::Index& seg) {
    switch (idx.get_type().kind()) {
    case ContainerType::Kind::List:
    case ContainerType::Kind::MovableList:
        if (const auto* seq = seg.as_seq()) {
            return store.list_get(idx, seq->pos);
        }
        return std::nullopt;
    case ContainerType::Kind::Map:
        if (const auto* key = seg.as_key()) {
            return store.map_get(idx, key->key.as_str());
        }
        if (from_node) {
            if (const auto* seq = seg.as_seq()) {
                auto child = nth_child(store, from_node->tree, parent_of(from_node->node), seq->pos);
                return child ? std::optional<KivoValue>(KivoValue(node_meta(*child))) : std::nullopt;
            }
            return KivoValue(node_meta(seg.as_node()->node));
        }
        return std::nullopt;
    case ContainerType::Kind::Text:
        if (const auto* seq = seg.as_seq()) {
            auto text = store.text_string(idx);
            if (!text) {
                return std::nullopt;
            }
            auto start = utf8::char_to_byte(*text, seq->pos);
            auto end = utf8::char_to_byte(*text, seq->pos + 1);
            if (!start || !end) {
                return std::nullopt;
            }
            return KivoValue(text->substr(*start, *end - *start));
        }
        return std::nullopt;
    case ContainerType::Kind::Tree:
        if (const auto* n = seg.as_node()) {
            (void)arena;
            return KivoValue(node_meta(n->node));
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<KivoValue> get_value_by_path(const SharedArena& arena, PathStateStore& store,
                                           const event::Path& path) {
    if (path.empty() || !path.front().as_key()) {
        return std::nullopt;
    }
    std::string_view root_name = path.front().as_key()->key.as_str();
    std::optional<ContainerIdx> root;
    std::optional<ContainerID> root_id;
    for (ContainerType type : {ContainerType::Map, ContainerType::List, ContainerType::Text,
                               ContainerType::Tree, ContainerType::MovableList, ContainerType::Counter}) {
        ContainerID id = ContainerID::new_root(root_name, type);
        if (auto idx = arena.id_to_idx(id)) {
            root = idx;
            root_id = std::move(id);
            break;
        }
    }
    if (!root) {
        return std::nullopt;
    }
    if (path.size() == 1) {
        return KivoValue(std::move(*root_id));
    }
    Position pos = AtContainer{*root};
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        auto next = step(arena, store, pos, path[i]);
        if (!next) {
            return std::nullopt;
        }
        pos = *next;
    }
    std::optional<AtNode> from_node;
    ContainerIdx current;
    if (const auto* node = std::get_if<AtNode>(&pos)) {
        from_node = *node;
        current = arena.register_container(node_meta(node->node));
    } else {
        current = std::get<AtContainer>(pos).idx;
    }
    return last_step(arena, store, current, from_node, path.back());
}

bool does_container_exist(const SharedArena& arena, const ContainerID& id,
                          const std::function<bool(const ContainerID&)>& store_contains_id) {
    if (id.is_root()) {
        return true;
    }
    if (auto idx = arena.id_to_idx(id)) {
        if (arena.get_depth(*idx)) {
            return true;
        }
    }
    return store_contains_id && store_contains_id(id);
}

} // namespace kivo
