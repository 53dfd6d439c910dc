#pragma once
// A run of consecutive changes of one peer: the unit in which the change
// store keeps history. A block holds its changes parsed (Changes), encoded
// (Bytes: a change block, block_encode.h) or both (Both: parsed from those
// bytes, the two agree).
//
//   Changes --encode_in_place--> Bytes --ensure_parsed--> Both
//   any     --append-----------> Changes
//   Both    --encode_in_place--> Bytes
//
// Blocks are shared values: the store's table, iterators and lookup results
// hold the same block through shared pointers, and every change is made on
// the store's own handle copy-on-write (make_mut), so a holder of an old
// handle keeps seeing the block as it was. Changes happen under the store's
// table lock; any number of threads may read a shared block.
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kivo-common/error.h"
#include "kivo-internal/change.h"
#include "kivo-internal/oplog/app_dag_node.h"
#include "kivo-internal/oplog/change_store/block_encode.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-kv-store/shared_bytes.h"

namespace kivo {

// The limit, in estimated encoded bytes, of one block and of one change
// before the store splits it.
inline constexpr size_t BLOCK_SIZE_LIMIT = 4096;

// Sum of the ops' estimated sizes plus 4 x max(1, number of deps).
[[nodiscard]] size_t estimate_change_size(const Change& change);

// The encoded form of one block: the bytes and a cell for the block head,
// decoded on first use and shared by every copy (the cell is locked, so
// concurrent first uses decode once).
class EncodedChangesBlock {
public:
    explicit EncodedChangesBlock(SharedBytes bytes);

    [[nodiscard]] const SharedBytes& bytes() const { return bytes_; }
    [[nodiscard]] std::expected<std::shared_ptr<const BlockHead>, KivoError> head() const;
    [[nodiscard]] bool head_decoded() const;
    // Decoded head: the first and the last change's Lamport time.
    // Undecoded: the first Lamport time and the end Lamport time, read from
    // the leading numbers only.
    [[nodiscard]] std::expected<std::pair<Lamport, Lamport>, KivoError> lamport_range() const;
    // Decodes the whole block and registers the containers its ops create,
    // with their parents, in the arena.
    [[nodiscard]] std::expected<std::vector<Change>, KivoError> parse(const SharedArena& arena) const;

private:
    struct Cell {
        std::mutex mu;
        std::shared_ptr<const BlockHead> head;
    };
    SharedBytes bytes_;
    std::shared_ptr<Cell> cell_;
};

using ChangeList = std::shared_ptr<std::vector<Change>>;

struct ChangesBlockContent {
    struct Changes {
        ChangeList changes;
    };
    struct Bytes {
        EncodedChangesBlock encoded;
    };
    struct Both {
        ChangeList changes;
        EncodedChangesBlock encoded;
    };
    std::variant<Changes, Bytes, Both> v;

    [[nodiscard]] bool is_parsed() const { return !std::holds_alternative<Bytes>(v); }
    [[nodiscard]] bool is_bytes() const { return std::holds_alternative<Bytes>(v); }
    [[nodiscard]] bool is_both() const { return std::holds_alternative<Both>(v); }
    [[nodiscard]] bool is_changes() const { return std::holds_alternative<Changes>(v); }
    // The parsed list, or null in Bytes form.
    [[nodiscard]] const std::vector<Change>* changes() const;
    // One node per change, pushed merging (neighbours that continue each
    // other become one). Bytes form reads the head and parses nothing.
    [[nodiscard]] std::vector<AppDagNode> dag_nodes() const;
    // "ChangesBlockContent::Changes", "...::Bytes" or "...::Both".
    [[nodiscard]] std::string debug_string() const;
};

struct ChangesBlock {
    PeerID peer = 0;
    std::pair<Counter, Counter> counter_range{0, 0};
    // End: after the last change for built blocks; the last change's own
    // Lamport time for blocks read from bytes, until a change is appended.
    std::pair<Lamport, Lamport> lamport_range{0, 0};
    size_t estimated_size = 0;
    bool flushed = false;
    ChangesBlockContent content;

    [[nodiscard]] static ChangesBlock from_change(Change change);
    // A block read from the key-value store; the head is decoded at once.
    [[nodiscard]] static std::expected<ChangesBlock, KivoError> from_encoded(SharedBytes bytes);

    // Bytes -> Both; a parse failure is returned and the block is unchanged.
    [[nodiscard]] static std::expected<void, KivoError> ensure_parsed(std::shared_ptr<ChangesBlock>& block,
                                                                      const SharedArena& arena);
    // The encoded form; the block is left in Bytes form.
    [[nodiscard]] static EncodedChangesBlock encode_in_place(std::shared_ptr<ChangesBlock>& block,
                                                             const SharedArena& arena);
    // Appends or merges c; hands c back when it does not continue the
    // block or the block is full. Without allow_merge c stays a change of
    // its own (the pieces of a split change are kept apart).
    [[nodiscard]] static std::optional<Change>
    try_append_change(std::shared_ptr<ChangesBlock>& block, Change c, size_t size, int64_t merge_interval,
                      const SharedArena& arena, bool allow_merge = true);

    [[nodiscard]] size_t change_num() const;
    [[nodiscard]] const std::vector<Change>& parsed_changes() const;
    // Parsed content only: the last change with Lamport <= lamport.
    [[nodiscard]] std::optional<size_t> change_index_at_lamport(Lamport lamport) const;
    // Parsed content only: the change whose counters hold counter.
    [[nodiscard]] std::optional<size_t> change_index_by_counter(Counter counter) const;
    [[nodiscard]] std::shared_ptr<const BlockHead> decoded_head() const;
};

// Points the handle at a private copy when others share the block.
void make_mut(std::shared_ptr<ChangesBlock>& block);

// Pushes a graph node, merging it into the last one when it continues it
// (same peer, counters and Lamport times follow, depends only on the last
// operation before it).
void push_dag_node_merging(std::vector<AppDagNode>& nodes, AppDagNode node);

// A change inside a shared block. The block holds parsed content.
struct BlockChangeRef {
    std::shared_ptr<const ChangesBlock> block;
    size_t change_index = 0;

    [[nodiscard]] const Change& get() const;
    const Change& operator*() const { return get(); }
    const Change* operator->() const { return &get(); }
};

// An op inside a change inside a shared block.
struct BlockOpRef {
    std::shared_ptr<const ChangesBlock> block;
    size_t change_index = 0;
    size_t op_index = 0;

    [[nodiscard]] const Op& get() const;
    const Op& operator*() const { return get(); }
    const Op* operator->() const { return &get(); }
    // The change's Lamport time + (op counter - change counter).
    [[nodiscard]] Lamport lamport() const;
};

} // namespace kivo
