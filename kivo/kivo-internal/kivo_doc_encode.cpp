// Export and import of a document as checksummed blobs.

#include "kivo-common/internal_error.h"
#include "kivo-common/overloaded.h"
#include "kivo-internal/diff_calc/history_cache.h"
#include "kivo-internal/encoding/fast_snapshot.h"
#include "kivo-internal/kivo_doc.h"

#include <algorithm>
#include <limits>
#include <set>
#include <sstream>

namespace kivo {

namespace {

// The body of a shallow snapshot (state_only: of a state-only snapshot)
// at `frontiers`; the caller holds the transaction slot and has checked
// the frontiers.
std::expected<std::vector<std::uint8_t>, KivoEncodeError>
encode_shallow_body(const KivoDoc& doc, const Frontiers& frontiers, bool state_only);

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
            filling_oplog_ = fresh_oplog_;
            body(*fresh_oplog_, store);
            filling_oplog_ = nullptr;
            return;
        }
        auto oplog = doc_.inner().oplog.lock();
        auto state = doc_.inner().state.lock();
        LiveStateStore store(**state);
        filling_oplog_ = &**oplog;
        body(**oplog, store);
        filling_oplog_ = nullptr;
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
    std::vector<std::uint8_t> export_shallow_snapshot(const Frontiers& frontiers) override {
        // export_blob takes this road itself, with its errors, before the
        // snapshot writer could ask for it.
        auto body = encode_shallow_body(doc_, frontiers, false);
        if (!body) {
            panic_err("shallow snapshot body: " + body.error().to_string());
        }
        return std::move(*body);
    }
    void set_history_shallow_root(SharedBytes bytes) override {
        // Called while the snapshot is decoded, with the op log it fills
        // held by with_oplog_and_state.
        if (filling_oplog_ == nullptr) {
            panic_missing("the op log of a shallow snapshot being decoded");
        }
        if (auto r = seed_history_from_shallow_root(*filling_oplog_, std::move(bytes), doc_.config()); !r) {
            panic_err("the shallow root state decoded once but not twice: " + r.error().to_string());
        }
    }
    Frontiers oplog_frontiers() const override {
        if (fresh_oplog_ != nullptr) {
            return fresh_oplog_->frontiers();
        }
        return doc_.oplog_frontiers();
    }
    std::expected<void, KivoError> apply_checkout_diff(const Frontiers& frontiers, bool to_shrink_frontiers,
                                                       bool flag) override {
        if (fresh_oplog_ == nullptr) {
            return doc_.checkout_without_emitting(frontiers, to_shrink_frontiers, flag);
        }
        std::unique_ptr<DiffCalculator> calc = new_doc_diff_calculator(false);
        auto moved =
            move_state_to_version(*fresh_oplog_, *fresh_state_, *calc, frontiers, to_shrink_frontiers);
        if (!moved) {
            return std::unexpected(moved.error());
        }
        if (*moved) {
            detached_ = true;
        }
        return {};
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
    // The op log with_oplog_and_state hands its body, while it runs.
    const OpLog* filling_oplog_ = nullptr;
};

std::string frontiers_text(const Frontiers& f) {
    std::ostringstream os;
    os << f;
    return os.str();
}

bool is_style_start(const OpLog& oplog, ID id) {
    auto op = oplog.get_op_at(id);
    if (!op) {
        return false;
    }
    const InnerListOp* list = op->content.as_list();
    return list != nullptr && std::holds_alternative<InnerListOp::StyleStart>(list->v) &&
           op->counter == id.counter;
}

// Where the history of a shallow or state-only export starts: one id (or
// none) in the common past of `requested` and the latest version, moved
// past a style start so that a mark's two operations stay together; the
// version vector reaches up to (not including) the start ids.
struct ShallowStartVersion {
    Frontiers frontiers;
    VersionVector vv;
};

ShallowStartVersion shallow_start_of(const OpLog& oplog, const Frontiers& requested) {
    ShallowStartVersion out;
    const AppDag& dag = oplog.dag();
    if (oplog.frontiers().empty()) {
        return out;
    }
    Frontiers common = dag::find_shared_ancestor(dag, requested, oplog.frontiers()).first;
    while (common.size() >= 2) {
        common = dag::find_shared_ancestor(dag, Frontiers(*common.begin()), oplog.frontiers()).first;
    }
    for (const ID& id : common) {
        ID start = id;
        if (is_style_start(oplog, id) && start.counter < std::numeric_limits<Counter>::max()) {
            ++start.counter;
        }
        out.frontiers.push(start);
    }
    auto vv = dag.frontiers_to_vv(out.frontiers);
    if (!vv) {
        panic_missing("the version vector of a shallow export's start");
    }
    out.vv = std::move(*vv);
    for (const ID& id : out.frontiers) {
        out.vv.insert(id.peer, id.counter);
    }
    return out;
}

std::set<SharedBytes> keys_of(const std::unordered_set<ContainerID>& ids) {
    std::set<SharedBytes> keys;
    for (const ContainerID& id : ids) {
        keys.insert(SharedBytes(id.to_bytes()));
    }
    return keys;
}

bool any_unknown(const std::unordered_set<ContainerID>& ids) {
    return std::any_of(ids.begin(), ids.end(), [](const ContainerID& id) {
        return id.container_type().kind() == ContainerType::Kind::Unknown;
    });
}

// The temporary moves of an export: back to where the state was, the
// detached flag as before when it was clear, and the recorded events of
// the moves dropped.
void restore_after_export(const KivoDoc& doc, const Frontiers& to, bool was_detached) {
    if (auto r = doc.checkout_without_emitting(to, false, false); !r) {
        panic_err("moving the state back after an export: " + r.error().to_string());
    }
    if (!was_detached) {
        doc.set_detached(false);
    }
    (void)doc.take_recorded_events();
}

std::expected<std::vector<std::uint8_t>, KivoEncodeError>
encode_shallow_body(const KivoDoc& doc, const Frontiers& frontiers, bool state_only) {
    KivoDocInner& inner = doc.inner();
    ShallowStartVersion start;
    Frontiers latest;
    fast_snapshot::Snapshot snapshot;
    std::uint64_t ops_after_start = 0;
    {
        auto oplog = inner.oplog.lock();
        start = shallow_start_of(**oplog, frontiers);
        latest = (*oplog)->frontiers();
        if (state_only) {
            VersionVector end = start.vv;
            for (const ID& id : start.frontiers) {
                end.insert(id.peer, id.counter + 1);
            }
            snapshot.oplog_bytes =
                (*oplog)->change_store().export_from(start.vv, start.frontiers, end, start.frontiers);
        } else {
            snapshot.oplog_bytes =
                (*oplog)->change_store().export_from(start.vv, start.frontiers, (*oplog)->vv(), latest);
            for (const auto& [peer, counter] : (*oplog)->vv()) {
                ops_after_start += std::uint64_t(std::max<std::int64_t>(
                    0, std::int64_t(counter) - std::int64_t(start.vv.get_or_zero(peer))));
            }
        }
    }
    const Frontiers shown = doc.state_frontiers();
    const bool was_detached = doc.is_detached();
    if (auto r = doc.checkout_without_emitting(start.frontiers, false, false); !r) {
        panic_err("moving the state to a shallow export's start: " + r.error().to_string());
    }
    std::set<SharedBytes> keep;
    std::optional<KvWrapper> root;
    {
        auto state = inner.state.lock();
        const std::unordered_set<ContainerID> alive = (*state)->get_all_alive_containers();
        if (!state_only && any_unknown(alive)) {
            state.release();
            restore_after_export(doc, shown, was_detached);
            return std::unexpected(KivoEncodeError(KivoEncodeError::UnknownContainer{}));
        }
        keep = keys_of(alive);
        (*state)->store().flush();
        root.emplace((*state)->store().get_kv().clone());
    }
    if (auto r = doc.checkout_without_emitting(latest, false, false); !r) {
        panic_err("moving the state to the latest version: " + r.error().to_string());
    }
    // Up to 256 operations after the start are cheaper to replay than to
    // store; then the state section stays empty.
    if (ops_after_start > 256) {
        auto state = inner.state.lock();
        (*state)->store().flush();
        for (auto& [idx, wrapper] : (*state)->store().all_containers()) {
            auto id = inner.arena.get_container_id(idx);
            if (!id) {
                panic_missing("the id of a stored container");
            }
            const auto creator = id->id();
            if (creator && start.frontiers.contains(*creator)) {
                continue;
            }
            keep.insert(SharedBytes(id->to_bytes()));
        }
        (*state)->store().flush();
        KvWrapper current = (*state)->store().get_kv().clone();
        current.remove_matching_entries(*root);
        current.keep_only_keys(keep);
        snapshot.state_bytes = current.export_bytes();
    }
    root->keep_only_keys(keep);
    const std::vector<std::uint8_t> fr = start.frontiers.encode();
    root->set(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("fr"), 2), SharedBytes(fr));
    snapshot.shallow_root_state_bytes = root->export_bytes();
    restore_after_export(doc, shown, was_detached);
    std::vector<std::uint8_t> out;
    fast_snapshot::write_snapshot_body(std::move(snapshot), out);
    return out;
}

bool loaded_from_shallow_snapshot(const KivoDoc& doc) {
    auto state = doc.inner().state.lock();
    return (*state)->store().has_shallow_root_store();
}

// The history and state as of `version`; the state ends at the latest
// version.
std::expected<std::vector<std::uint8_t>, KivoEncodeError> encode_snapshot_at_body(const KivoDoc& doc,
                                                                                  const Frontiers& version) {
    KivoDocInner& inner = doc.inner();
    const bool was_detached = doc.is_detached();
    const Frontiers latest = doc.oplog_frontiers();
    if (auto r = doc.checkout_without_emitting(version, true, false); !r) {
        panic_err("moving the state for a snapshot at a version: " + r.error().to_string());
    }
    std::expected<std::vector<std::uint8_t>, KivoEncodeError> result;
    {
        auto oplog = inner.oplog.lock();
        auto state = inner.state.lock();
        auto history = (*oplog)->export_change_store_until(version);
        if (!history) {
            result = std::unexpected(KivoEncodeError(KivoEncodeError::FrontiersNotFound{
                "frontiers: " + frontiers_text(version) + " when export in SnapshotAt mode"}));
        } else {
            const std::unordered_set<ContainerID> alive = (*state)->get_all_alive_containers();
            if (any_unknown(alive)) {
                result = std::unexpected(KivoEncodeError(KivoEncodeError::UnknownContainer{}));
            } else {
                (*state)->store().flush();
                KvWrapper kv = (*state)->store().get_kv().clone();
                kv.keep_only_keys(keys_of(alive));
                fast_snapshot::Snapshot snapshot;
                snapshot.oplog_bytes = std::move(*history);
                snapshot.state_bytes = kv.export_bytes();
                std::vector<std::uint8_t> out;
                fast_snapshot::write_snapshot_body(std::move(snapshot), out);
                result = std::move(out);
            }
        }
    }
    restore_after_export(doc, latest, was_detached);
    return result;
}

} // namespace

// ---- export -------------------------------------------------------------------

std::expected<std::vector<std::uint8_t>, KivoEncodeError> KivoDoc::export_blob(const ExportMode& mode) const {
    auto [options, slot] = commit_then_stop();
    std::expected<std::vector<std::uint8_t>, KivoEncodeError> result = std::vector<std::uint8_t>();
    auto check = [&](const Frontiers& f) -> std::optional<KivoEncodeError> {
        auto oplog = inner_->oplog.lock();
        if (!(*oplog)->dag().has_version(f)) {
            return KivoEncodeError(KivoEncodeError::FrontiersNotFound{frontiers_text(f)});
        }
        return std::nullopt;
    };
    // Header of mode 3, then the body.
    auto with_header = [&](std::expected<std::vector<std::uint8_t>, KivoEncodeError> body) {
        if (!body) {
            result = std::unexpected(body.error());
            return;
        }
        std::vector<std::uint8_t> out;
        out.reserve(22 + body->size());
        begin_blob(out, EncodeMode::Snapshot);
        out.insert(out.end(), body->begin(), body->end());
        finish_blob_checksum(out);
        result = std::move(out);
    };
    std::visit(Overloaded{
                   [&](const ExportMode::Snapshot&) {
                       if (loaded_from_shallow_snapshot(*this)) {
                           // A document loaded from a shallow snapshot
                           // exports one from the same start.
                           with_header(encode_shallow_body(*this, shallow_since_frontiers(), false));
                           return;
                       }
                       std::vector<std::uint8_t> out;
                       begin_blob(out, EncodeMode::Snapshot);
                       SnapshotAdapter adapter(*this, nullptr, nullptr);
                       fast_snapshot::encode_snapshot(adapter, out);
                       finish_blob_checksum(out);
                       result = std::move(out);
                   },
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
                       with_header(encode_shallow_body(*this, s.frontiers, false));
                   },
                   [&](const ExportMode::StateOnly& s) {
                       const Frontiers f = s.frontiers.value_or(oplog_frontiers());
                       if (auto e = check(f)) {
                           result = std::unexpected(*e);
                           return;
                       }
                       with_header(encode_shallow_body(*this, f, true));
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
                       with_header(encode_snapshot_at_body(*this, s.version));
                   },
               },
               mode.v);
    slot.release();
    resume_auto_commit(std::move(options));
    return result;
}

// ---- import: the snapshot road ------------------------------------------------------

std::expected<KivoDoc::ImportStatus, KivoError>
KivoDoc::import_snapshot_locked(const ParsedBlobHeader& header, const InternalString& origin) const {
    // Decoded into a fresh op log and state; the document takes them over
    // only when everything decoded.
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
    // The fresh parts take no lock of the document, so an internal error
    // raised while they are filled poisons none; it refuses the snapshot,
    // and the roots its decoding registered are no longer listed.
    const std::size_t roots_before = inner_->arena.root_count();
    std::expected<void, KivoError> decoded;
    try {
        decoded = fast_snapshot::decode_snapshot(adapter, header.body, origin.to_string());
    } catch (const InternalError& e) {
        decoded = std::unexpected(KivoError(
            KivoError::DecodeError{std::string("the snapshot does not hold together: ") + e.what()}));
    }
    if (!decoded) {
        inner_->arena.forget_roots_after(roots_before);
        return std::unexpected(decoded.error());
    }
    ImportStatus status;
    status.success = VersionRange::from_vv(fresh_oplog->vv());
    auto oplog = inner_->oplog.lock();
    auto state = inner_->state.lock();
    *oplog = std::move(fresh_oplog);
    *state = std::move(fresh_state);
    return status;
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

// ---- fork and merge --------------------------------------------------------------

namespace kivo {

std::string KivoDoc::to_string(const TransferError& e) {
    return std::visit([](const auto& v) { return v.to_string(); }, e);
}

std::expected<KivoDoc, KivoDoc::TransferError> KivoDoc::fork() const {
    if (is_detached()) {
        return fork_at(state_frontiers());
    }
    std::vector<std::uint8_t> body;
    {
        auto [options, slot] = commit_then_stop();
        if (loaded_from_shallow_snapshot(*this)) {
            auto shallow = encode_shallow_body(*this, shallow_since_frontiers(), false);
            if (!shallow) {
                slot.release();
                resume_auto_commit(std::move(options));
                return std::unexpected(TransferError(shallow.error()));
            }
            body = std::move(*shallow);
        } else {
            SnapshotAdapter adapter(*this, nullptr, nullptr);
            fast_snapshot::encode_snapshot(adapter, body);
        }
        slot.release();
        resume_auto_commit(std::move(options));
    }
    KivoDoc doc;
    {
        ParsedBlobHeader header;
        header.mode = EncodeMode::Snapshot;
        header.body = SharedBytes(std::move(body));
        auto [options, slot] = doc.commit_then_stop();
        auto r = doc.import_snapshot_locked(header, InternalString());
        if (!r) {
            // Written by this engine a moment ago.
            panic_err("decoding the snapshot body of a fork: " + r.error().to_string());
        }
        slot.release();
    }
    doc.adopt_config(inner_->config);
    if (auto_commit_started()) {
        doc.start_auto_commit();
    }
    return doc;
}

std::expected<KivoDoc, KivoDoc::TransferError> KivoDoc::fork_at(const Frontiers& version) const {
    auto blob = export_blob(ExportMode{ExportMode::SnapshotAt{version}});
    if (!blob) {
        return std::unexpected(TransferError(blob.error()));
    }
    KivoDoc doc;
    doc.adopt_config(inner_->config);
    if (auto_commit_started()) {
        doc.start_auto_commit();
    }
    if (auto r = doc.import_with(*blob, ""); !r) {
        return std::unexpected(TransferError(r.error()));
    }
    return doc;
}

std::expected<KivoDoc::ImportStatus, KivoDoc::TransferError> KivoDoc::merge(const KivoDoc& other) const {
    const VersionVector vv = oplog_vv();
    auto blob = other.export_blob(ExportMode{ExportMode::Updates{vv}});
    if (!blob) {
        return std::unexpected(TransferError(blob.error()));
    }
    auto r = import_with(*blob, "");
    if (!r) {
        return std::unexpected(TransferError(r.error()));
    }
    return std::move(*r);
}

} // namespace kivo
