#pragma once
// The whole history of one document: every change, packed into blocks of
// one peer each (changes_block.h), in two tiers.
//
//   memory   mem_parsed_kv: ordered map ID -> shared block, keyed by the ID
//            of each block's first change; blocks may be parsed, encoded
//            or both. New changes always go here. Blocks are never removed.
//   durable  external_kv: a key-value store holding the encoded blocks
//            under the same keys; the loaders bring stored blocks back into
//            memory when a range of history is needed.
//
// Key-value layout:
//   12-byte key  ID.to_bytes of a block's first change (peer u64 BE, counter
//                i32 BE, so the blocks of one peer in a counter range form
//                one key range) -> the encoded block
//   "vv"         VersionVector.encode of the latest version stored
//   "fr"         Frontiers.encode of the latest frontiers stored
//   "sv", "sf"   start version and frontiers of a trimmed history; absent
//                or empty for a full history
// Readers of blocks skip entries whose key is not 12 bytes long.
//
// Block stream (updates): per block, its byte length as unsigned LEB128
// then its encoded bytes, in key order, nothing before, between or after.
//
// A ChangeStore is a handle: copies share every field. Calls are
// serialised by the owner (the op log, under the document's lock); the
// locks inside keep forks and shared handles safe and are always taken in
// the order inner -> external_kv -> external_vv.
#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kivo-common/error.h"
#include "kivo-internal/default_kv_store.h"
#include "kivo-internal/oplog/change_store/changes_block.h"
#include "kivo-internal/oplog/dag_node_source.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/version.h"

namespace kivo {

struct ChangeStoreInner {
    ImVersionVector start_vv;
    Frontiers start_frontiers;
    std::map<ID, std::shared_ptr<ChangesBlock>> mem_parsed_kv;
};

// What a whole-store import found: the latest version and, for a trimmed
// history, where it starts.
struct ChangeStoreImport {
    VersionVector vv;
    Frontiers frontiers;
    std::optional<std::pair<VersionVector, Frontiers>> start_version;
};

// A bound on block IDs for the loaders.
struct IdBound {
    enum class Kind : uint8_t { Included, Excluded, Unbounded };
    Kind kind = Kind::Unbounded;
    ID id;
    [[nodiscard]] static IdBound included(ID id) { return {Kind::Included, id}; }
    [[nodiscard]] static IdBound excluded(ID id) { return {Kind::Excluded, id}; }
    [[nodiscard]] static IdBound unbounded() { return {}; }
};

class ChangeStore final : public DagNodeSource {
public:
    using MergeInterval = std::shared_ptr<std::atomic<int64_t>>;

    [[nodiscard]] static ChangeStore new_mem(SharedArena arena, MergeInterval merge_interval);

    // ---- insertion and iteration ----
    // Adds a change that continues its peer's history. With
    // split_when_exceeds, a change estimated above BLOCK_SIZE_LIMIT is cut
    // into pieces. Atoms the store already holds in memory are skipped.
    void insert_change(Change change, bool split_when_exceeds, bool is_local);
    // Whole changes of one peer overlapping the span, in counter order.
    [[nodiscard]] std::vector<BlockChangeRef> iter_changes(IdSpan span) const;
    // Every change in block key order; the visitor runs under the inner
    // lock and must not call the store.
    void visit_all_changes(const std::function<void(const Change&)>& visitor) const;
    [[nodiscard]] size_t change_num() const;
    [[nodiscard]] size_t kv_size() const;

    // ---- lookups ----
    [[nodiscard]] std::optional<BlockChangeRef> get_change(ID id) const;
    [[nodiscard]] std::optional<BlockChangeRef> get_change_by_lamport_lte(IdLp idlp) const;
    [[nodiscard]] std::optional<std::vector<AppDagNode>> get_dag_nodes_that_contains(ID id) const override;
    [[nodiscard]] std::optional<std::vector<AppDagNode>> get_last_dag_nodes_for_peer(PeerID peer) const;

    // ---- persistence ----
    // Writes every block not yet flushed, then "vv" and "fr".
    void flush_and_compact(const VersionVector& vv, const Frontiers& frontiers);
    // Loads a whole store exported by export_all into this empty store.
    // Bytes that are not a valid store (table errors, undecodable versions
    // or block heads, stored frontiers that no block holds) are decode
    // errors, and the store is left as it was.
    [[nodiscard]] std::expected<ChangeStoreImport, KivoError> import_all(SharedBytes bytes);
    // Appends the blocks of a store (as a rule a fresh one) as a block
    // stream.
    static void write_block_stream(const ChangeStore& store, std::vector<uint8_t>& out);

    // ---- export and fork ----
    [[nodiscard]] SharedBytes flush_and_export(const VersionVector& vv, const Frontiers& frontiers);
    [[nodiscard]] SharedBytes export_from(const VersionVector& start_vv, const Frontiers& start_frontiers,
                                          const VersionVector& latest_vv,
                                          const Frontiers& latest_frontiers) const;
    // The history from start_vv to vv. A trimmed start (start_vv not
    // empty) is recorded as the export's start version, with this store's
    // start frontiers.
    [[nodiscard]] SharedBytes export_until(const ImVersionVector& start_vv, const Frontiers& frontiers,
                                           const VersionVector& vv) const;
    void write_blocks_between(const VersionVector& start_vv, const ImVersionVector& shallow_since_vv,
                              const VersionVector& latest_vv, std::vector<uint8_t>& out) const;
    void write_blocks_for_spans(std::span<const IdSpan> spans, std::vector<uint8_t>& out) const;
    [[nodiscard]] static std::expected<std::vector<Change>, KivoError>
    read_changes_from_export(SharedBytes bytes, const SharedArena& arena, const VersionVector& vv);
    [[nodiscard]] static std::expected<std::vector<Change>, KivoError>
    changes_of_block_bytes(SharedBytes bytes, const SharedArena& arena, const VersionVector& vv);
    [[nodiscard]] ChangeStore fork(SharedArena arena, MergeInterval merge_interval, const VersionVector& vv,
                                   const Frontiers& frontiers);

    // ---- state ----
    [[nodiscard]] ImVersionVector start_vv() const;
    [[nodiscard]] Frontiers start_frontiers() const;
    [[nodiscard]] VersionVector external_vv() const;
    [[nodiscard]] const SharedKvStore& external_kv() const { return external_kv_; }
    [[nodiscard]] const SharedArena& arena() const { return arena_; }
    // The blocks of the memory tier, in key order (shared handles).
    [[nodiscard]] std::vector<std::shared_ptr<const ChangesBlock>> mem_blocks() const;
    // "ChangeStore { inner, arena, external_kv, external_vv, merge_interval }"
    [[nodiscard]] std::string debug_string() const;

    // The loaders: bring stored blocks into memory (never replacing one).
    void load_blocks_in_range(IdBound start, IdBound end) const;
    void load_block_at_or_before(ID id) const;

private:
    struct InnerLock {
        std::mutex mu;
        ChangeStoreInner inner;
    };
    struct VvLock {
        std::mutex mu;
        VersionVector vv;
    };

    ChangeStore(SharedArena arena, MergeInterval merge_interval);

    void insert_change_impl(Change change, bool split_when_exceeds, bool is_local, bool allow_merge);
    void insert_split(Change change);
    Change insert_split_piece(Change piece, size_t& total, int64_t& used);
    [[nodiscard]] ChangeStore fresh() const { return new_mem(arena_, merge_interval_); }

    std::shared_ptr<InnerLock> inner_;
    SharedArena arena_;
    SharedKvStore external_kv_;
    std::shared_ptr<VvLock> external_vv_;
    MergeInterval merge_interval_;
};

} // namespace kivo
