#pragma once
// The public document handle of the engine's facade.
//
// A facade KivoDoc holds one reference to an engine document (itself a
// shared handle): copies are the same document, and the last one releases
// it. Every document the facade hands out (new, from a snapshot, forked, or
// reached from a container) has its automatic transaction started, so it
// accepts edits at once. Almost every operation hands its arguments to the
// engine document unchanged; get_change, minimize_frontiers and
// get_deep_value_with_id take one engine lock themselves, and
// config_default_text_style writes the text-style configuration.
//
// Thread safety: copies may be used from several threads; all
// synchronisation is the engine document's (no lock of its own here).

#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/pre_commit.h"
#include "kivo-internal/richtext/config.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kivo::facade {

class KivoMap;
class KivoList;
class KivoText;
class KivoTree;
class KivoMovableList;
class KivoCounter;
struct DiffEvent;

class KivoDoc {
public:
    // A new empty document.
    KivoDoc();
    // Wraps an engine document and starts its automatic transaction.
    explicit KivoDoc(kivo::KivoDoc core);

    // The engine's decoding error unchanged; nothing is started on failure.
    [[nodiscard]] static std::expected<KivoDoc, KivoError> from_snapshot(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::expected<KivoDoc, kivo::KivoDoc::TransferError>
    fork_at(const Frontiers& version) const;
    // The same document (one more reference).
    [[nodiscard]] KivoDoc clone() const { return *this; }

    [[nodiscard]] bool is_shallow() const { return core_.is_shallow(); }
    [[nodiscard]] bool has_container(const ContainerID& id) const { return core_.has_container(id); }
    // The meta of the whole change that holds `id`; none for an unknown id.
    [[nodiscard]] std::optional<ChangeMeta> get_change(ID id) const;
    // The frontiers reduced to true heads, or the id the change graph lacks.
    [[nodiscard]] std::expected<Frontiers, ID> minimize_frontiers(const Frontiers& frontiers) const;
    [[nodiscard]] KivoValue get_deep_value_with_id() const;
    [[nodiscard]] KivoValue get_deep_value() const { return core_.get_deep_value(); }
    [[nodiscard]] std::size_t get_pending_txn_len() const { return core_.get_pending_txn_len(); }
    void set_next_commit_origin(std::string_view origin) const { core_.set_next_commit_origin(origin); }
    void set_next_commit_message(std::string_view message) const { core_.set_next_commit_message(message); }
    void set_next_commit_timestamp(Timestamp t) const { core_.set_next_commit_timestamp(t); }
    void set_next_commit_options(const CommitOptions& o) const { core_.set_next_commit_options(o); }
    void clear_next_commit_options() const { core_.clear_next_commit_options(); }
    void delete_root_container(const ContainerID& id) const { core_.delete_root_container(id); }
    void set_hide_empty_root_containers(bool flag) const { core_.set_hide_empty_root_containers(flag); }
    [[nodiscard]] std::optional<ContainerPath> get_path_to_container(const ContainerID& id) const {
        return core_.get_path_to_container(id);
    }
    [[nodiscard]] std::unordered_set<ContainerID> get_changed_containers_in(ID id, std::size_t len) const {
        return core_.get_changed_containers_in(id, len);
    }
    [[nodiscard]] std::expected<void, ChangeTravelError>
    travel_change_ancestors(const std::vector<ID>& ids, const std::function<bool(ChangeMeta)>& visit) const {
        return core_.travel_change_ancestors(ids, visit);
    }
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, KivoEncodeError>
    export_(const ExportMode& mode) const {
        return core_.export_blob(mode);
    }
    [[nodiscard]] std::vector<json::JsonChange> export_json_in_id_span(IdSpan span) const;
    [[nodiscard]] json::JsonSchema export_json_updates(const VersionVector& start, const VersionVector& end,
                                                       bool with_peer_compression) const;
    [[nodiscard]] std::expected<kivo::KivoDoc::ImportStatus, KivoError>
    import_json_updates(std::string_view text) const;
    [[nodiscard]] DocAnalysis analyze() const { return DocAnalysis::analyze(core_); }
    // The expand behaviour of mark keys without a configuration of their
    // own; waits for readers of the configuration.
    void config_default_text_style(std::optional<StyleConfig> style) const;

    [[nodiscard]] Subscription
    subscribe_local_update(std::function<bool(const std::vector<std::uint8_t>&)> cb) const {
        return core_.subscribe_local_update(std::move(cb));
    }
    [[nodiscard]] Subscription
    subscribe_pre_commit(std::function<bool(const PreCommitCallbackPayload&)> cb) const {
        return core_.subscribe_pre_commit(std::move(cb));
    }
    [[nodiscard]] Subscription
    subscribe_first_commit_from_peer(std::function<bool(const FirstCommitFromPeerPayload&)> cb) const {
        return core_.subscribe_first_commit_from_peer(std::move(cb));
    }
    [[nodiscard]] Subscription subscribe_peer_id_change(std::function<bool(const ID&)> cb) const {
        return core_.subscribe_peer_id_change(std::move(cb));
    }

    // ---- the least of the document's second half (import, commit,
    // version travel, root containers, events), handed to the engine ----
    [[nodiscard]] std::expected<kivo::KivoDoc::ImportStatus, KivoError>
    import(std::span<const std::uint8_t> bytes) const {
        return core_.import(bytes);
    }
    void commit() const { core_.commit(); }
    [[nodiscard]] std::expected<void, KivoError> checkout(const Frontiers& f) const {
        return core_.checkout(f);
    }
    void checkout_to_latest() const { core_.checkout_to_latest(); }
    [[nodiscard]] Frontiers oplog_frontiers() const { return core_.oplog_frontiers(); }
    [[nodiscard]] VersionVector oplog_vv() const { return core_.oplog_vv(); }
    [[nodiscard]] Frontiers state_frontiers() const { return core_.state_frontiers(); }
    [[nodiscard]] PeerID peer_id() const { return core_.peer_id(); }
    [[nodiscard]] std::expected<void, KivoError> set_peer_id(PeerID peer) const {
        return core_.set_peer_id(peer);
    }
    void set_detached_editing(bool flag) const { core_.set_detached_editing(flag); }
    // The root container of that name and kind (made known to the document).
    [[nodiscard]] KivoMap get_map(std::string_view name) const;
    [[nodiscard]] KivoList get_list(std::string_view name) const;
    [[nodiscard]] KivoText get_text(std::string_view name) const;
    [[nodiscard]] KivoTree get_tree(std::string_view name) const;
    [[nodiscard]] KivoMovableList get_movable_list(std::string_view name) const;
    [[nodiscard]] KivoCounter get_counter(std::string_view name) const;
    // Every document event, in the facade form; the event is valid only
    // during the call.
    [[nodiscard]] Subscription subscribe_root(std::function<void(const DiffEvent&)> cb) const;
    // Told when an event may have changed what the JSONPath query selects;
    // ArgErr for a query that does not parse.
    // The nodes the JSONPath query selects (kivo_internal::KivoDoc::jsonpath).
    [[nodiscard]] std::expected<std::vector<ValueOrHandler>, jsonpath::JsonPathError>
    jsonpath(std::string_view path) const {
        return core_.jsonpath(path);
    }
    [[nodiscard]] std::expected<Subscription, KivoError> subscribe_jsonpath(std::string_view path,
                                                                            std::function<void()> cb) const {
        return core_.subscribe_jsonpath(path, std::move(cb));
    }

    [[nodiscard]] const kivo::KivoDoc& core() const { return core_; }
    [[nodiscard]] bool same_doc(const KivoDoc& other) const { return core_.same_doc(other.core_); }

private:
    kivo::KivoDoc core_;
};

} // namespace kivo::facade
