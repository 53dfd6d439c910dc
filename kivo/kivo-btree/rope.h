#pragma once
// The tree's own text rope: UTF-8 bytes in gap-buffer leaves of at most 128
// bytes, internal nodes caching byte lengths. It remembers the leaf of its
// last insertion and that leaf's start, so a run of insertions at
// neighbouring positions (typing) edits one gap buffer without a descent.
//
// Positions are byte offsets. Neither insertion nor the cutting of text into
// pieces checks character boundaries: a position inside a multi-byte
// character leaves bytes that are not valid UTF-8, and the text form returns
// the bytes as they are.
//
// A position past the end is a caller error and stops the engine call.
// One owner; changes need exclusive access.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kivo-btree/btree.h"
#include "kivo-btree/rope_trait.h"

namespace kivo::btree {

class Rope {
public:
    struct LastLeaf {
        LeafIndex leaf;
        uint64_t start = 0; // position of the leaf's first byte
    };

    Rope() = default;

    uint64_t len() const { return tree_.root_cache(); }
    bool is_empty() const { return len() == 0; }
    void insert(uint64_t index, std::string_view text);
    // Removes the bytes [start, end). Not needed by the engine itself; used
    // to replay editing sessions.
    void delete_range(uint64_t start, uint64_t end);
    void clear();
    void check() const { tree_.check(); }
    void diagnose() const { tree_.diagnose(); }
    std::string to_string() const;

    const BTree<RopeTrait>& tree() const { return tree_; }
    const std::optional<LastLeaf>& last_leaf() const { return last_leaf_; }

private:
    bool insert_at_last_leaf(uint64_t index, std::string_view text);

    BTree<RopeTrait> tree_;
    std::optional<LastLeaf> last_leaf_;
};

} // namespace kivo::btree
