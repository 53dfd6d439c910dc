#pragma once
// The document object of the object API: the one object through which the
// application reaches a CRDT document of the engine.
//
// A KivoDoc holds one facade document (itself a shared reference to the
// engine document); several KivoDoc objects may stand for one engine
// document (the handles' doc() make new ones). It is a thin layer: each
// operation converts its arguments, calls the facade or the engine
// document and wraps the result into new objects and records. A version
// or frontiers object handed out is a copy and does not follow later
// changes.
//
// Every operation answers a Result: the engine's typed error converted
// (Error::from), or an internal error of the engine stopped here. Missing
// targets of lookups are absent results (null pointers, empty optionals),
// not errors. A failed operation leaves the document as it was, and a
// failed import leaves it editable with its automatic transaction open.
//
// Thread safety: any thread; all mutual exclusion is the engine
// document's (transaction slot, then op log, then state). Version objects
// passed in are copied under their own read locks before an engine lock is
// taken. Callbacks run on the thread of the engine operation that fires
// them, before it returns.

#include "kivo-ffi/callbacks.h"
#include "kivo-ffi/config.h"
#include "kivo-ffi/container.h"
#include "kivo-ffi/error.h"
#include "kivo-ffi/event.h"
#include "kivo-ffi/records.h"
#include "kivo-ffi/subscription.h"
#include "kivo-ffi/tree.h"
#include "kivo-ffi/value.h"
#include "kivo-ffi/value_or_container.h"
#include "kivo-ffi/version.h"
#include "kivo/kivo_doc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::ffi {

using Bytes = std::vector<std::uint8_t>;

class KivoDoc {
public:
    // A new empty document with its automatic transaction open and the
    // preset text style table (StyleConfigMap::default_rich_text_config).
    KivoDoc();
    explicit KivoDoc(kivo::facade::KivoDoc doc) : doc_(std::move(doc)) {}
    [[nodiscard]] static Result<std::shared_ptr<KivoDoc>> new_();

    // ---- creation ----
    [[nodiscard]] Result<std::shared_ptr<KivoDoc>> fork() const;
    [[nodiscard]] Result<std::shared_ptr<KivoDoc>> fork_at(const Frontiers& frontiers) const;

    // ---- peer and configuration ----
    [[nodiscard]] Result<PeerID> peer_id() const;
    // InvalidPeerID for 2^64 - 1; TransactionError while a manual
    // transaction is open. Commits pending edits first.
    [[nodiscard]] Result<void> set_peer_id(PeerID peer) const;
    [[nodiscard]] std::shared_ptr<Configure> config() const;
    // Replaces the whole style table with a copy of the given one.
    [[nodiscard]] Result<void> config_text_style(const StyleConfigMap& text_style) const;
    [[nodiscard]] Result<void> config_default_text_style(std::optional<StyleConfig> text_style) const;
    void set_record_timestamp(bool record) const;
    void set_change_merge_interval(std::int64_t interval) const;
    [[nodiscard]] Result<void> set_hide_empty_root_containers(bool hide) const;

    // ---- commits ----
    [[nodiscard]] Result<void> commit() const;
    [[nodiscard]] Result<void> commit_with(const CommitOptions& options) const;
    [[nodiscard]] Result<void> set_next_commit_message(std::string_view message) const;
    [[nodiscard]] Result<void> set_next_commit_origin(std::string_view origin) const;
    [[nodiscard]] Result<void> set_next_commit_timestamp(std::int64_t timestamp) const;
    [[nodiscard]] Result<void> set_next_commit_options(const CommitOptions& options) const;
    [[nodiscard]] Result<void> clear_next_commit_options() const;
    [[nodiscard]] Result<std::uint32_t> get_pending_txn_len() const;

    // ---- containers ----
    // A text names the root container of that name; a ContainerID names
    // itself. A normal identifier the document does not hold is NotFoundError,
    // a container of another kind ArgErr; no handle is made.
    [[nodiscard]] Result<std::shared_ptr<KivoMap>> get_map(const ContainerIdLike& id) const;
    [[nodiscard]] Result<std::shared_ptr<KivoList>> get_list(const ContainerIdLike& id) const;
    [[nodiscard]] Result<std::shared_ptr<KivoText>> get_text(const ContainerIdLike& id) const;
    [[nodiscard]] Result<std::shared_ptr<KivoTree>> get_tree(const ContainerIdLike& id) const;
    [[nodiscard]] Result<std::shared_ptr<KivoMovableList>> get_movable_list(const ContainerIdLike& id) const;
    [[nodiscard]] Result<std::shared_ptr<KivoCounter>> get_counter(const ContainerIdLike& id) const;
    [[nodiscard]] Result<std::shared_ptr<KivoMap>> get_map(std::string_view name) const {
        return get_map(RootName(name));
    }
    [[nodiscard]] Result<std::shared_ptr<KivoList>> get_list(std::string_view name) const {
        return get_list(RootName(name));
    }
    [[nodiscard]] Result<std::shared_ptr<KivoText>> get_text(std::string_view name) const {
        return get_text(RootName(name));
    }
    [[nodiscard]] Result<std::shared_ptr<KivoTree>> get_tree(std::string_view name) const {
        return get_tree(RootName(name));
    }
    [[nodiscard]] Result<std::shared_ptr<KivoMovableList>> get_movable_list(std::string_view name) const {
        return get_movable_list(RootName(name));
    }
    [[nodiscard]] Result<std::shared_ptr<KivoCounter>> get_counter(std::string_view name) const {
        return get_counter(RootName(name));
    }
    // None when the document does not hold the container.
    [[nodiscard]] Result<ValueOrContainerRef> get_container(const ContainerID& id) const;
    [[nodiscard]] Result<bool> has_container(const ContainerID& id) const;
    [[nodiscard]] Result<void> delete_root_container(const ContainerID& cid) const;

    // ---- values and paths ----
    [[nodiscard]] Result<KivoValue> get_value() const;
    [[nodiscard]] Result<KivoValue> get_deep_value() const;
    [[nodiscard]] Result<KivoValue> get_deep_value_with_id() const;
    [[nodiscard]] Result<ValueOrContainerRef> get_by_path(const std::vector<Index>& path) const;
    [[nodiscard]] Result<ValueOrContainerRef> get_by_str_path(std::string_view path) const;
    [[nodiscard]] Result<std::optional<std::vector<ContainerPath>>>
    get_path_to_container(const ContainerID& id) const;
    // JsonPathError; the engine does not evaluate queries over documents yet.
    [[nodiscard]] Result<std::vector<ValueOrContainerRef>> jsonpath(std::string_view path) const;
    // CannotFindRelativePosition when the cursor cannot be placed.
    [[nodiscard]] Result<PosQueryResult> get_cursor_pos(const Cursor& cursor) const;

    // ---- versions and history size ----
    [[nodiscard]] Result<std::shared_ptr<VersionVector>> state_vv() const;
    [[nodiscard]] Result<std::shared_ptr<VersionVector>> oplog_vv() const;
    [[nodiscard]] Result<std::shared_ptr<const Frontiers>> state_frontiers() const;
    [[nodiscard]] Result<std::shared_ptr<const Frontiers>> oplog_frontiers() const;
    // None when a frontier is not in the history.
    [[nodiscard]] Result<std::shared_ptr<VersionVector>> frontiers_to_vv(const Frontiers& frontiers) const;
    [[nodiscard]] Result<std::shared_ptr<const Frontiers>> vv_to_frontiers(const VersionVector& vv) const;
    [[nodiscard]] Result<FrontiersOrID> minimize_frontiers(const Frontiers& frontiers) const;
    // None for concurrent versions; KivoError FrontiersNotIncluded when a
    // version is not in the history.
    [[nodiscard]] Result<std::optional<VvOrdering>> cmp_frontiers(const Frontiers& a,
                                                                  const Frontiers& b) const;
    [[nodiscard]] Result<VvOrdering> cmp_with_frontiers(const Frontiers& other) const;
    [[nodiscard]] Result<bool> is_shallow() const;
    [[nodiscard]] Result<std::shared_ptr<VersionVector>> shallow_since_vv() const;
    [[nodiscard]] Result<std::uint64_t> len_ops() const;
    [[nodiscard]] Result<std::uint64_t> len_changes() const;
    // None when no change holds the operation.
    [[nodiscard]] Result<std::optional<ChangeMeta>> get_change(ID id) const;

    // ---- import and export ----
    [[nodiscard]] Result<ImportStatus> import(std::span<const std::uint8_t> bytes) const;
    [[nodiscard]] Result<ImportStatus> import_with(std::span<const std::uint8_t> bytes,
                                                   std::string_view origin) const;
    [[nodiscard]] Result<ImportStatus> import_batch(const std::vector<Bytes>& bytes) const;
    [[nodiscard]] Result<Bytes> export_snapshot() const;
    [[nodiscard]] Result<Bytes> export_updates(const VersionVector& vv) const;
    [[nodiscard]] Result<Bytes> export_updates_in_range(const std::vector<IdSpan>& spans) const;
    [[nodiscard]] Result<Bytes> export_shallow_snapshot(const Frontiers& frontiers) const;
    [[nodiscard]] Result<Bytes> export_state_only(const Frontiers* frontiers) const;
    [[nodiscard]] Result<Bytes> export_snapshot_at(const Frontiers& frontiers) const;
    [[nodiscard]] Result<std::string> export_json_updates(const VersionVector& start_vv,
                                                          const VersionVector& end_vv) const;
    [[nodiscard]] Result<std::string>
    export_json_updates_without_peer_compression(const VersionVector& start_vv,
                                                 const VersionVector& end_vv) const;
    [[nodiscard]] Result<std::vector<std::string>> export_json_in_id_span(IdSpan id_span) const;
    // InvalidJsonSchema for text that is not a change document; nothing is
    // committed then.
    [[nodiscard]] Result<ImportStatus> import_json_updates(std::string_view json) const;
    // The document is never touched.
    [[nodiscard]] Result<std::string> redact_json_updates(std::string_view json,
                                                          const VersionRange& version_range) const;
    [[nodiscard]] Result<void> travel_change_ancestors(const std::vector<ID>& ids,
                                                       std::shared_ptr<ChangeAncestorsTraveler> f) const;
    [[nodiscard]] Result<std::vector<ContainerID>> get_changed_containers_in(ID id, std::uint32_t len) const;

    // ---- subscriptions ----
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe(const ContainerID& container_id, std::shared_ptr<Subscriber> subscriber) const;
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe_root(std::shared_ptr<Subscriber> subscriber) const;
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe_local_update(std::shared_ptr<LocalUpdateCallback> callback) const;
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe_pre_commit(std::shared_ptr<PreCommitCallback> callback) const;
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe_first_commit_from_peer(std::shared_ptr<FirstCommitFromPeerCallback> callback) const;
    // The engine's error for a query that does not parse.
    [[nodiscard]] Result<std::shared_ptr<Subscription>>
    subscribe_jsonpath(std::string_view jsonpath, std::shared_ptr<JsonPathSubscriber> callback) const;

    // ---- history navigation ----
    [[nodiscard]] Result<void> checkout(const Frontiers& frontiers) const;
    [[nodiscard]] Result<void> checkout_to_latest() const;
    [[nodiscard]] Result<void> attach() const { return checkout_to_latest(); }
    [[nodiscard]] Result<void> detach() const;
    [[nodiscard]] Result<bool> is_detached() const;
    [[nodiscard]] Result<void> revert_to(const Frontiers& version) const;
    [[nodiscard]] Result<std::shared_ptr<DiffBatch>> diff(const Frontiers& a, const Frontiers& b) const;
    [[nodiscard]] Result<void> apply_diff(const DiffBatch& diff) const;
    [[nodiscard]] Result<VersionVectorDiff> find_id_spans_between(const Frontiers& from,
                                                                  const Frontiers& to) const;
    [[nodiscard]] Result<bool> has_history_cache() const;
    [[nodiscard]] Result<void> free_history_cache() const;
    [[nodiscard]] Result<void> free_diff_calculator() const;
    [[nodiscard]] Result<void> compact_change_store() const;
    [[nodiscard]] Result<void> check_state_correctness_slow() const;

    [[nodiscard]] const kivo::facade::KivoDoc& facade() const { return doc_; }

private:
    template <class H>
    [[nodiscard]] Result<std::shared_ptr<H>> typed_container(const ContainerIdLike& like,
                                                             ContainerType kind) const;
    [[nodiscard]] Result<Bytes> export_mode(kivo::ExportMode mode) const;
    [[nodiscard]] Result<std::string> export_json(const VersionVector& start_vv, const VersionVector& end_vv,
                                                  bool with_peer_compression) const;
    // Commits the open transaction and runs `f` holding the transaction
    // slot, then reopens the automatic transaction with the kept options.
    template <class F>
    void while_stopped(F&& f) const;

    kivo::facade::KivoDoc doc_;
};

// Reads the header and metadata of a blob without importing it.
[[nodiscard]] Result<ImportBlobMetadata> decode_import_blob_meta(std::span<const std::uint8_t> bytes,
                                                                 bool check_checksum);
// The engine's version: "major.minor.patch".
[[nodiscard]] std::string get_version();

template <class Self, class F>
Result<std::shared_ptr<KivoDoc>> HandleBase<Self, F>::doc() const {
    return guard([&]() -> std::shared_ptr<KivoDoc> {
        auto d = f_.doc();
        return d ? std::make_shared<KivoDoc>(std::move(*d)) : nullptr;
    });
}

} // namespace kivo::ffi
