#pragma once
// Handles, node records and small result types of the generic B-tree.
//
// Nodes live in two generational arenas (internal nodes and leaves) and are
// addressed by `ArenaIndex`. A leaf holds exactly one element; its
// `LeafIndex` is the element's stable handle until the leaf is removed.
// Internal nodes record their position in their parent (`parent_slot`);
// leaves do not, so a leaf's entry is found by scanning its parent.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "kivo-arena/arena.h"
#include "kivo-btree/fixed_vec.h"

namespace kivo::btree {

// Fill rules. A child array holds at most MAX_CHILDREN entries; a node that
// reaches it is split before the operation returns, so between operations a
// node has at most 11. A non-root node with fewer than MIN_CHILDREN after a
// removal is repaired. A path holds at most MAX_DEPTH steps.
inline constexpr size_t MAX_CHILDREN = 12;
inline constexpr size_t MIN_CHILDREN = 6;
inline constexpr size_t MAX_DEPTH = 10;
inline constexpr uint8_t ROOT_SLOT = 255;

using ArenaIdx = ArenaSlotIndex; // Arena::Index

struct ArenaIndex {
    enum class Kind : uint8_t { Leaf, Internal };
    Kind kind = Kind::Internal;
    ArenaIdx index;

    static ArenaIndex leaf(ArenaIdx i) { return ArenaIndex{Kind::Leaf, i}; }
    static ArenaIndex internal(ArenaIdx i) { return ArenaIndex{Kind::Internal, i}; }
    bool is_leaf() const { return kind == Kind::Leaf; }
    bool is_internal() const { return kind == Kind::Internal; }

    ArenaIdx unwrap_leaf() const {
        if (!is_leaf())
            panic("unwrap_leaf on internal node");
        return index;
    }
    ArenaIdx unwrap_internal() const {
        if (!is_internal())
            panic("unwrap_internal on leaf node");
        return index;
    }
    friend bool operator==(const ArenaIndex&, const ArenaIndex&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const ArenaIndex& a) {
    return os << (a.is_leaf() ? "Leaf(" : "Internal(") << a.index << ")";
}

struct LeafIndex {
    ArenaIdx index;

    ArenaIndex arena() const { return ArenaIndex::leaf(index); }
    friend bool operator==(const LeafIndex&, const LeafIndex&) = default;
    friend auto operator<=>(const LeafIndex& a, const LeafIndex& b) { return a.index <=> b.index; }
};

inline std::ostream& operator<<(std::ostream& os, const LeafIndex& l) {
    return os << "LeafIndex(" << l.index << ")";
}

// One step of a path: a node and its position in its parent (0 for the root).
struct Idx {
    ArenaIndex arena;
    uint8_t arr = 0;
    friend bool operator==(const Idx&, const Idx&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Idx& i) {
    return os << "Idx { arena: " << i.arena << ", arr: " << unsigned(i.arr) << " }";
}

using Path = FixedVec<Idx, MAX_DEPTH>;

// A position: a leaf and an offset in its element's rle_len units; offset 0
// is before the element, offset rle_len after it.
struct Cursor {
    LeafIndex leaf;
    uint64_t offset = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "Cursor { leaf: " << c.leaf << ", offset: " << c.offset << " }";
}

struct QueryResult {
    Cursor cursor;
    bool found = false;
    friend bool operator==(const QueryResult&, const QueryResult&) = default;
};

// What a query answers at one level: the child position (or, at a leaf, the
// offset inside the element) and whether the target lies inside it.
struct FindResult {
    uint64_t index = 0;
    bool found = false;
};

template <class Trait>
struct Child {
    ArenaIndex index;
    typename Trait::Cache cache{};

    bool is_leaf() const { return index.is_leaf(); }
    bool is_internal() const { return index.is_internal(); }
};

template <class Trait>
struct InternalNode {
    std::optional<ArenaIndex> parent; // absent only for the root
    uint8_t parent_slot = ROOT_SLOT;
    FixedVec<Child<Trait>, MAX_CHILDREN> children;

    bool is_full() const { return children.size() >= MAX_CHILDREN; }
    bool is_empty() const { return children.empty(); }
    bool is_child_leaf() const { return !children.empty() && children[0].is_leaf(); }
};

template <class Trait>
struct LeafNode {
    typename Trait::Elem elem;
    ArenaIdx parent;
};

// Where content placed at a cursor belongs after the cursor's element has
// been cut (if it had to be).
struct LeafSplit {
    ArenaIndex parent;                  // holds the cursor's leaf after any pre-split
    size_t insert_pos = 0;              // where a leaf placed at the cursor goes in parent
    std::optional<Cursor> next_cursor;  // start of what followed the cursor; none at the end
    std::optional<LeafIndex> left_leaf; // previous sibling of the cursor's leaf in parent
    std::optional<LeafIndex> split_off; // the leaf that took the cut-off right part
};

using LeafList = FixedVec<LeafIndex, 2>;

} // namespace kivo::btree

template <>
struct std::hash<kivo::btree::ArenaIndex> {
    size_t operator()(const kivo::btree::ArenaIndex& a) const noexcept {
        uint64_t h = (uint64_t(a.index.slot) << 32) ^ a.index.generation.value ^ (uint64_t(a.kind) << 63);
        return std::hash<uint64_t>{}(h * 0x9E3779B97F4A7C15ull);
    }
};
