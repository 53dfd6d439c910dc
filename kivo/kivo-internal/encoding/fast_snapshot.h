#pragma once
// The two bodies behind the blob header.
//
// Snapshot body (mode 3): three sections, each a u32 little-endian length
// followed by its bytes:
//   op log          the change store as one sorted-table file
//   state           the container store as one sorted-table file; the
//                   single byte "E" means "no state" (any other content,
//                   an empty one included, is a state)
//   shallow root    the container store at a shallow history's start;
//                   empty for a full snapshot
// Nothing follows the third section.
//
// Updates body (mode 4): change blocks, each a ULEB128 byte length and the
// block, with no count and no terminator.
//
// Bodies come from other devices: every length is bounds-checked and a
// body that does not hold together is a decode error.

#include "kivo-common/error.h"
#include "kivo-internal/change.h"
#include "kivo-internal/checkout_to_latest.h"
#include "kivo-internal/encoding/blob_header.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/version.h"
#include "kivo-kv-store/shared_bytes.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kivo {

class OpLog;

// The document state as snapshot export and import use it. Its container
// store and the loading of container states belong to the document core.
class SnapshotStateStore {
public:
    virtual ~SnapshotStateStore() = default;
    [[nodiscard]] virtual bool is_in_txn() const = 0;
    // The document was itself loaded from a shallow snapshot.
    [[nodiscard]] virtual bool has_shallow_root_store() const = 0;
    // Writes every container's encoded state into the store, then exports
    // the store as one sorted-table file.
    [[nodiscard]] virtual SharedBytes flush_and_export_store() = 0;
    // "State is in txn" / "State is not empty, cannot import snapshot
    // directly".
    [[nodiscard]] virtual std::expected<void, KivoError> check_snapshot_import() const = 0;
    [[nodiscard]] virtual Frontiers frontiers() const = 0;
    [[nodiscard]] virtual std::expected<void, KivoError> import_store_bytes(SharedBytes bytes) = 0;
    // Loads the shallow root's store; gives the shallow root's frontiers.
    [[nodiscard]] virtual std::expected<Frontiers, KivoError> decode_shallow_root(SharedBytes bytes,
                                                                                  const Frontiers& start) = 0;
    [[nodiscard]] virtual std::expected<void, KivoError> decode_state(SharedBytes bytes) = 0;
    virtual void init_at_version(const Frontiers& frontiers, std::string_view origin) = 0;
};

// The document as the snapshot code sees it. The op log and the state are
// reached only through the two `with_` calls, which hold the document's
// op-log lock, then its state lock, for the length of the call.
class SnapshotDoc : public LatestCheckoutDoc {
public:
    // Takes the events queued for subscribers out of the document; gives
    // their number.
    virtual std::size_t drop_pending_events() = 0;
    [[nodiscard]] virtual bool is_detached() const = 0;
    virtual void with_oplog_and_state(const std::function<void(OpLog&, SnapshotStateStore&)>& body) = 0;
    virtual void with_state(const std::function<void(SnapshotStateStore&)>& body) = 0;
    // The sections of a shallow snapshot at the frontiers, in the body
    // layout.
    [[nodiscard]] virtual std::vector<std::uint8_t> export_shallow_snapshot(const Frontiers& frontiers) = 0;
    // After a shallow import: the shallow root's store goes to the history
    // cache too.
    virtual void set_history_shallow_root(SharedBytes bytes) = 0;
};

namespace fast_snapshot {

struct Snapshot {
    SharedBytes oplog_bytes;
    std::optional<SharedBytes> state_bytes;
    SharedBytes shallow_root_state_bytes;
};

// Appends the three sections and releases their buffers.
void write_snapshot_body(Snapshot snapshot, std::vector<std::uint8_t>& out);
// Splits a body into its sections (slices of `body`, no copy).
[[nodiscard]] std::expected<Snapshot, KivoError> read_snapshot_body(const SharedBytes& body);

void encode_snapshot(SnapshotDoc& doc, std::vector<std::uint8_t>& out);
// Into an empty document only. A failure while the state loads is
// returned; the op log may then already hold the history.
[[nodiscard]] std::expected<void, KivoError> decode_snapshot(SnapshotDoc& doc, const SharedBytes& body,
                                                             std::string_view origin);

// The log must be locked by the caller.
void encode_updates(const OpLog& oplog, const VersionVector& vv, std::vector<std::uint8_t>& out);

// The changes (or their parts) that vv does not cover, by Lamport time.
[[nodiscard]] std::expected<std::vector<Change>, KivoError>
decode_snapshot_changes(const SharedBytes& body, const SharedArena& arena, const VersionVector& vv);
[[nodiscard]] std::expected<std::vector<Change>, KivoError>
decode_updates(const SharedBytes& body, const SharedArena& arena, const VersionVector& vv);

[[nodiscard]] std::expected<ImportBlobMetadata, KivoError> decode_snapshot_meta(const SharedBytes& body);
[[nodiscard]] std::expected<ImportBlobMetadata, KivoError> decode_updates_meta(const SharedBytes& body);

// Loads an op-log section into an empty log: the change store takes the
// table, the causal graph the version it holds.
[[nodiscard]] std::expected<void, KivoError> import_oplog_section(OpLog& oplog, const SharedBytes& bytes);

} // namespace fast_snapshot

// The metadata of each blob of an import batch, in order. The first
// failure is kept for the caller and ends the walk.
class BlobMetaIter {
public:
    explicit BlobMetaIter(std::vector<SharedBytes> blobs) : blobs_(std::move(blobs)) {}

    struct Item {
        ImportBlobMetadata meta;
        SharedBytes blob;
    };
    [[nodiscard]] std::optional<Item> next();
    [[nodiscard]] const std::optional<KivoError>& error() const { return error_; }

private:
    std::vector<SharedBytes> blobs_;
    std::size_t pos_ = 0;
    std::optional<KivoError> error_;
};

} // namespace kivo
