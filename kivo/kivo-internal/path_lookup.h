#pragma once
// Document lookups that rest on the arena: the value at a path of keys,
// positions and tree nodes, whether a container exists, and whether a
// snapshot may be imported.
//
// PathStateStore is what the lookup reads of the document state's
// containers; the document state answers it from its container store,
// decoding stored containers on first use. A container's state kind is
// the one its ContainerIdx names.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo-common/value.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/state/tree_parent_id.h"

namespace kivo {

class PathStateStore {
public:
    virtual ~PathStateStore() = default;
    // Whether the container has a state (stored or already decoded).
    [[nodiscard]] virtual bool has_state(ContainerIdx idx) = 0;
    // List or movable-list element i (a movable list counts i among its
    // visible elements), or none.
    [[nodiscard]] virtual std::optional<KivoValue> list_get(ContainerIdx idx, size_t i) = 0;
    [[nodiscard]] virtual std::optional<KivoValue> map_get(ContainerIdx idx, std::string_view key) = 0;
    // Children of a tree parent in order, or none.
    [[nodiscard]] virtual std::optional<std::vector<TreeID>> tree_children(ContainerIdx idx,
                                                                           TreeParentId parent) = 0;
    // Whether the node table (live and deleted nodes) holds the node.
    [[nodiscard]] virtual bool tree_contains(ContainerIdx idx, TreeID node) = 0;
    // The whole text of a rich-text container, or none.
    [[nodiscard]] virtual std::optional<std::string> text_string(ContainerIdx idx) = 0;
};

// Never fails: every impossible step answers none. Containers met on the
// way are registered in the arena; nothing else changes.
[[nodiscard]] std::optional<KivoValue> get_value_by_path(const SharedArena& arena, PathStateStore& store,
                                                         const event::Path& path);

// True for every root; a normal container exists when the arena knows it
// and can establish its depth, or else when the store holds it.
[[nodiscard]] bool does_container_exist(const SharedArena& arena, const ContainerID& id,
                                        const std::function<bool(const ContainerID&)>& store_contains_id);

} // namespace kivo
