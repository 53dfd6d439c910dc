// Export and import of a document as checksummed blobs.

#include "kivo-common/internal_error.h"
#include "kivo-common/overloaded.h"
#include "kivo-internal/encoding/fast_snapshot.h"
#include "kivo-internal/kivo_doc.h"

#include <sstream>

namespace kivo {

namespace {

// The document's own op log and state, behind its locks, as the snapshot
// writer reads them.
class LiveStateStore final : public SnapshotStateStore {
public:
    explicit LiveStateStore(DocState& state) : state_(state) {}
    bool is_in_txn() const override { return state_.is_in_txn(); }
    bool has_shallow_root_store() const override { return state_.store().has_shallow_root_store(); }
    SharedBytes flush_and_export_store() override { return state_.store().encode(); }
    std::expected<void, KivoError> check_snapshot_import() const override {
        return state_.check_can_import_snapshot();
    }
    Frontiers frontiers() const override { return state_.frontiers(); }
    std::expected<void, KivoError> import_store_bytes(SharedBytes bytes) override {
        auto r = state_.store().decode(std::move(bytes));
        if (!r) {
            return std::unexpected(r.error());
        }
        return {};
    }
    std::expected<Frontiers, KivoError> decode_shallow_root(SharedBytes bytes,
                                                            const Frontiers& start) override {
        shallow_root_ = bytes;
        auto r = state_.store().decode_shallow_root_store(std::move(bytes), start);
        if (!r) {
            return std::unexpected(r.error());
        }
        return r->value_or(start);
    }
    std::expected<void, KivoError> decode_state(SharedBytes bytes) override {
        return state_.store().decode_two(shallow_root_, std::move(bytes));
    }
    void init_at_version(const Frontiers& frontiers, std::string_view origin) override {
        state_.init_with_states_and_version(frontiers, false, InternalString(origin));
    }

private:
    DocState& state_;
    SharedBytes shallow_root_;
};

// The snapshot codec's view of a document. For export it reads the
// document under its locks; for import it fills a fresh op log and state
// that the document takes over only when everything decoded.
class SnapshotAdapter final : public SnapshotDoc {
public:
    SnapshotAdapter(KivoDoc doc, OpLog* fresh_oplog, DocState* fresh_state)
        : doc_(std::move(doc)), fresh_oplog_(fresh_oplog), fresh_state_(fresh_state),
          detached_(doc_.is_detached()) {}

    std::size_t drop_pending_events() override {
        if (fresh_state_ != nullptr) {
            return fresh_state_->take_events().size();
        }
        return doc_.take_recorded_events().size();
    }
    bool is_detached() const override { return detached_; }
    void with_oplog_and_state(const std::function<void(OpLog&, SnapshotStateStore&)>& body) override {
        if (fresh_oplog_ != nullptr) {
            LiveStateStore store(*fresh_state_);
            body(*fresh_oplog_, store);
            return;
        }
        auto oplog = doc_.inner().oplog.lock();
        auto state = doc_.inner().state.lock();
        LiveStateStore store(**state);
        body(**oplog, store);
    }
    void with_state(const std::function<void(SnapshotStateStore&)>& body) override {
        if (fresh_state_ != nullptr) {
            LiveStateStore store(*fresh_state_);
            body(store);
            return;
        }
        auto state = doc_.inner().state.lock();
        LiveStateStore store(**state);
        body(store);
    }
    std::vector<std::uint8_t> export_shallow_snapshot(const Frontiers&) override {
        panic("a shallow document's snapshot needs version travel");
    }
    void set_history_shallow_root(SharedBytes) override {}
    Frontiers oplog_frontiers() const override {
        if (fresh_oplog_ != nullptr) {
            return fresh_oplog_->frontiers();
        }
        return doc_.oplog_frontiers();
    }
    std::expected<void, KivoError> apply_checkout_diff(const Frontiers&, bool, bool) override {
        return std::unexpected(KivoError(KivoError::NotImplemented{"moving the state between versions"}));
    }
    void emit_events() override {}
    bool detached_editing() const override { return doc_.is_detached_editing_enabled(); }
    void new_random_peer() override { doc_.set_random_peer(); }
    void set_detached(bool detached) override { detached_ = detached; }

private:
    KivoDoc doc_;
    OpLog* fresh_oplog_;
    DocState* fresh_state_;
    bool detached_;
};

std::string frontiers_text(const Frontiers& f) {
    std::ostringstream os;
    os << f;
    return os.str();
}

} // namespace

// ---- export -------------------------------------------------------------------

std::expected<std::vector<std::uint8_t>, KivoEncodeError> KivoDoc::export_blob(const ExportMode& mode) const {
    auto [options, slot] = commit_then_stop();
    std::expected<std::vector<std::uint8_t>, KivoEncodeError> result = std::vector<std::uint8_t>();
    auto check = [&](const Frontiers& f) -> std::optional<KivoEncodeError> {
        auto oplog = inner_->oplog.lock();
        const auto& dag = (*oplog)->dag();
        for (const ID& id : f) {
            if (!dag.contains(id) || (dag.is_shallow() && dag.shallow_since_vv().get(id.peer) &&
                                      id.counter < *dag.shallow_since_vv().get(id.peer))) {
                return KivoEncodeError(KivoEncodeError::FrontiersNotFound{frontiers_text(f)});
            }
        }
        return std::nullopt;
    };
    auto snapshot = [&]() {
        std::vector<std::uint8_t> out;
        begin_blob(out, EncodeMode::Snapshot);
        SnapshotAdapter adapter(*this, nullptr, nullptr);
        fast_snapshot::encode_snapshot(adapter, out);
        finish_blob_checksum(out);
        return out;
    };
    std::visit(Overloaded{
                   [&](const ExportMode::Snapshot&) { result = snapshot(); },
                   [&](const ExportMode::Updates& u) {
                       auto oplog = inner_->oplog.lock();
                       std::vector<std::uint8_t> out;
                       begin_blob(out, EncodeMode::Updates);
                       fast_snapshot::encode_updates(**oplog, u.from, out);
                       finish_blob_checksum(out);
                       result = std::move(out);
                   },
                   [&](const ExportMode::UpdatesInRange& r) {
                       auto oplog = inner_->oplog.lock();
                       std::vector<std::uint8_t> out;
                       begin_blob(out, EncodeMode::Updates);
                       (*oplog)->change_store().write_blocks_for_spans(r.spans, out);
                       finish_blob_checksum(out);
                       result = std::move(out);
                   },
                   [&](const ExportMode::ShallowSnapshot& s) {
                       if (auto e = check(s.frontiers)) {
                           result = std::unexpected(*e);
                           return;
                       }
                       panic("a shallow snapshot needs version travel");
                   },
                   [&](const ExportMode::StateOnly& s) {
                       const Frontiers f = s.frontiers.value_or(oplog_frontiers());
                       if (auto e = check(f)) {
                           result = std::unexpected(*e);
                           return;
                       }
                       panic("a state-only snapshot needs version travel");
                   },
                   [&](const ExportMode::SnapshotAt& s) {
                       if (auto e = check(s.version)) {
                           result = std::unexpected(*e);
                           return;
                       }
                       if (is_shallow()) {
                           // No road: a shallow history cannot give the
                           // full history up to an older version.
                           result = std::unexpected(
                               KivoEncodeError(KivoEncodeError::ShallowSnapshotIncompatibleWithOldFormat{}));
                           return;
                       }
                       if (s.version == oplog_frontiers() && !is_detached()) {
                           result = snapshot();
                           return;
                       }
                       panic("a snapshot of an older version needs version travel");
                   },
               },
               mode.v);
    slot.release();
    resume_auto_commit(std::move(options));
    return result;
}

// ---- import ---------------------------------------------------------------------

namespace {

std::expected<ParsedBlobHeader, KivoError> checked_header(std::span<const std::uint8_t> bytes) {
    auto header = parse_blob_header(SharedBytes::copy_from(bytes), true);
    if (!header) {
        return header;
    }
    if (header->mode == EncodeMode::Unspecified) {
        // No writer produces the automatic mode and no road reads it.
        return std::unexpected(
            KivoError(KivoError::IncompatibleFutureEncodingError{std::size_t(EncodeMode::Unspecified)}));
    }
    return header;
}

} // namespace

std::expected<KivoDoc::ImportStatus, KivoError> KivoDoc::import(std::span<const std::uint8_t> bytes) const {
    return import_with(bytes, "");
}

std::expected<KivoDoc::ImportStatus, KivoError> KivoDoc::import_with(std::span<const std::uint8_t> bytes,
                                                                     std::string_view origin) const {
    auto [options, slot] = commit_then_stop();
    auto result = import_with_locked(bytes, InternalString(origin));
    slot.release();
    resume_auto_commit(std::move(options));
    return result;
}

std::expected<KivoDoc::ImportStatus, KivoError>
KivoDoc::import_with_locked(std::span<const std::uint8_t> bytes, const InternalString& origin) const {
    auto header = checked_header(bytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    auto road = [&]() -> std::expected<ImportStatus, KivoError> {
        switch (header->mode) {
        case EncodeMode::OutdatedUpdates: {
            auto state = inner_->state.lock();
            if ((*state)->is_in_txn()) {
                return std::unexpected(KivoError(KivoError::ImportWhenInTxn{}));
            }
            return std::unexpected(KivoError(KivoError::ImportUnsupportedEncodingMode{}));
        }
        case EncodeMode::OutdatedSnapshot:
        case EncodeMode::Snapshot: {
            bool reset = false;
            {
                auto oplog = inner_->oplog.lock();
                if (!is_detached() && (*oplog)->is_empty() && inner_->arena.can_import_snapshot()) {
                    auto state = inner_->state.lock();
                    reset = (*state)->can_import_snapshot();
                }
            }
            if (header->mode == EncodeMode::OutdatedSnapshot) {
                return std::unexpected(KivoError(KivoError::ImportUnsupportedEncodingMode{}));
            }
            if (!reset) {
                break;
            }
            // Decoded into a fresh op log and state; the document takes
            // them over only when everything decoded.
            auto fresh_oplog = std::make_unique<OpLog>(inner_->arena, inner_->config.oplog_settings());
            auto fresh_state = std::make_unique<DocState>(inner_->peer, inner_->arena, inner_->config,
                                                          std::static_pointer_cast<const void>(inner_));
            {
                auto state = inner_->state.lock();
                if ((*state)->is_recording()) {
                    fresh_state->start_recording();
                }
            }
            SnapshotAdapter adapter(*this, fresh_oplog.get(), fresh_state.get());
            if (auto r = fast_snapshot::decode_snapshot(adapter, header->body, origin.to_string()); !r) {
                return std::unexpected(r.error());
            }
            ImportStatus status;
            status.success = VersionRange::from_vv(fresh_oplog->vv());
            auto oplog = inner_->oplog.lock();
            auto state = inner_->state.lock();
            *oplog = std::move(fresh_oplog);
            *state = std::move(fresh_state);
            return status;
        }
        case EncodeMode::Updates:
        case EncodeMode::Unspecified:
            break;
        }
        // Changes into a document with history need the state moved along
        // by a diff calculation, which version travel brings.
        return std::unexpected(
            KivoError(KivoError::NotImplemented{"importing changes into a document with history"}));
    };
    auto result = road();
    emit_events();
    return result;
}

std::expected<KivoDoc, KivoError> KivoDoc::from_snapshot(std::span<const std::uint8_t> bytes) {
    KivoDoc doc;
    auto header = checked_header(bytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    if (header->mode != EncodeMode::OutdatedSnapshot && header->mode != EncodeMode::Snapshot) {
        return std::unexpected(KivoError(KivoError::DecodeError{"Invalid encode mode"}));
    }
    auto [options, slot] = doc.commit_then_stop();
    auto r = doc.import_with_locked(bytes, InternalString());
    slot.release();
    doc.resume_auto_commit(std::move(options));
    if (!r) {
        return std::unexpected(r.error());
    }
    return doc;
}

std::expected<ImportBlobMetadata, KivoError>
KivoDoc::decode_import_blob_meta(std::span<const std::uint8_t> bytes, bool check_checksum) {
    auto header = parse_blob_header(SharedBytes::copy_from(bytes), check_checksum);
    if (!header) {
        return std::unexpected(header.error());
    }
    switch (header->mode) {
    case EncodeMode::OutdatedUpdates:
    case EncodeMode::OutdatedSnapshot:
        return std::unexpected(KivoError(KivoError::ImportUnsupportedEncodingMode{}));
    case EncodeMode::Snapshot:
        return fast_snapshot::decode_snapshot_meta(header->body);
    case EncodeMode::Updates:
        return fast_snapshot::decode_updates_meta(header->body);
    case EncodeMode::Unspecified:
        break;
    }
    return std::unexpected(
        KivoError(KivoError::IncompatibleFutureEncodingError{std::size_t(EncodeMode::Unspecified)}));
}

} // namespace kivo
