#pragma once
// Where a node of a movable tree hangs: under another node, at the top level
// (Root), under the hidden root of deleted nodes (Deleted), or nowhere
// (Unexist, which diff code uses for a node that does not exist and which a
// tree state never stores as a parent).
//
// The discriminants are fixed: Node 0, Root 1, Deleted 2, Unexist 3. The
// deleted root has the id 2147483647@18446744073709551615; an operation that
// names it as parent means Deleted.

#include "kivo-common/id.h"
#include "kivo-common/internal_error.h"
#include "kivo-internal/encoding/tree_op_encoding.h" // kDeletedTreeRoot

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

namespace kivo {

struct TreeParentId {
    enum class Kind : uint8_t { Node = 0, Root = 1, Deleted = 2, Unexist = 3 };
    Kind kind = Kind::Root;
    // Meaningful for Node only (path lookups also set it for Deleted).
    TreeID node;

    [[nodiscard]] static constexpr TreeParentId root() { return TreeParentId{Kind::Root, {}}; }
    [[nodiscard]] static constexpr TreeParentId deleted() {
        return TreeParentId{Kind::Deleted, kDeletedTreeRoot};
    }
    [[nodiscard]] static constexpr TreeParentId unexist() { return TreeParentId{Kind::Unexist, {}}; }
    [[nodiscard]] static constexpr TreeParentId from_node(TreeID id) { return TreeParentId{Kind::Node, id}; }
    // The parent as an operation names it: none is the root, the deleted
    // root's id is Deleted.
    [[nodiscard]] static constexpr TreeParentId from_op_parent(std::optional<TreeID> parent) {
        if (!parent) {
            return root();
        }
        if (*parent == kDeletedTreeRoot) {
            return deleted();
        }
        return from_node(*parent);
    }

    [[nodiscard]] constexpr bool is_node() const { return kind == Kind::Node; }
    [[nodiscard]] constexpr bool is_root() const { return kind == Kind::Root; }
    [[nodiscard]] constexpr bool is_deleted() const { return kind == Kind::Deleted; }
    [[nodiscard]] constexpr bool is_unexist() const { return kind == Kind::Unexist; }
    // Node(id) gives id, Root none, Deleted the deleted root's id; Unexist
    // has none to give (internal error).
    [[nodiscard]] std::optional<TreeID> tree_id() const {
        switch (kind) {
        case Kind::Node:
            return node;
        case Kind::Root:
            return std::nullopt;
        case Kind::Deleted:
            return kDeletedTreeRoot;
        case Kind::Unexist:
            break;
        }
        panic("TreeParentId::Unexist has no tree id");
    }

    friend constexpr bool operator==(const TreeParentId& a, const TreeParentId& b) {
        return a.kind == b.kind && (a.kind != Kind::Node || a.node == b.node);
    }
};

inline std::ostream& operator<<(std::ostream& os, const TreeParentId& p) {
    switch (p.kind) {
    case TreeParentId::Kind::Node:
        return os << "Node(" << p.node << ")";
    case TreeParentId::Kind::Root:
        return os << "Root";
    case TreeParentId::Kind::Deleted:
        return os << "Deleted";
    case TreeParentId::Kind::Unexist:
        return os << "Unexist";
    }
    return os;
}

} // namespace kivo

template <>
struct std::hash<kivo::TreeParentId> {
    size_t operator()(const kivo::TreeParentId& p) const noexcept {
        if (p.kind != kivo::TreeParentId::Kind::Node) {
            return 0x51ED270B27u + static_cast<size_t>(p.kind);
        }
        return std::hash<kivo::TreeID>{}(p.node);
    }
};
