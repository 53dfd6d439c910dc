// Import of blobs into a document: the header check, the choice of road
// (a snapshot into an empty document, changes into the op log otherwise),
// the report of what was applied and what waits, and batches.
//
// Bytes from outside never stop the process, and a refused import leaves
// the document as it was. The header and the body are checked and decoded
// before anything is stored; a snapshot is decoded into a fresh op log and
// state that replace the document's only on success; the op log checks
// every change against its causal graph before it inserts the first one.
// What only the state can judge (a position past the end of a list, an
// element never inserted, a style without its start, a move into a cycle)
// is found when the diff of the import moves the state: in place for an
// attached document, in the history view for a detached one. The engine
// raises an internal error there, and the importer catches it before any
// lock is given up, so no lock is poisoned. Then the op log is rebuilt from
// its own export up to the version before the import, the waiting changes
// are put back, a state the diff had begun to change is rebuilt at its
// version, and the import answers with a decode error. Rebuilding costs a
// pass over the document, but only a refused import pays it.
//
// Events are handed out after the transaction slot is released, so a
// subscriber may edit the document from inside them.

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_calc/history_cache.h"
#include "kivo-internal/encoding/fast_snapshot.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/oplog/import_changes.h"
#include "kivo-internal/state/doc_state.h"

#include <algorithm>
#include <limits>

namespace kivo {

namespace {

std::expected<ParsedBlobHeader, KivoError> checked_import_header(std::span<const std::uint8_t> bytes) {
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

std::expected<std::vector<Change>, KivoError> decode_blob_changes(OpLog& oplog,
                                                                  const ParsedBlobHeader& header) {
    switch (header.mode) {
    case EncodeMode::Snapshot:
        return fast_snapshot::decode_snapshot_changes(header.body, oplog.arena(), oplog.vv());
    case EncodeMode::Updates:
        return fast_snapshot::decode_updates(header.body, oplog.arena(), oplog.vv());
    default:
        return std::unexpected(KivoError(KivoError::ImportUnsupportedEncodingMode{}));
    }
}

// Decodes changes and stores them in the op log; the state is not touched.
// `success`: what the log holds now that it did not before (released
// pending changes included); `pending`: what waits.
std::expected<KivoDoc::ImportStatus, KivoError> import_changes_into_oplog(
    OpLog& oplog, const std::function<std::expected<std::vector<Change>, KivoError>(OpLog&)>& decode) {
    auto changes = decode(oplog);
    if (!changes) {
        return std::unexpected(changes.error());
    }
    const VersionVector before = oplog.vv();
    auto imported = import_changes_to_oplog(std::move(*changes), oplog);
    if (!imported) {
        return std::unexpected(imported.error());
    }
    std::vector<IdSpan> waiting;
    waiting.reserve(imported->pending_changes.size());
    for (const Change& c : imported->pending_changes) {
        waiting.push_back(c.id_span());
    }
    auto filed = oplog.add_pending_changes(std::move(imported->pending_changes));
    auto released = oplog.apply_ready_pending(std::move(imported->latest_ids), &imported->imported);

    KivoDoc::ImportStatus status;
    for (const auto& [peer, end] : oplog.vv()) {
        const Counter start = before.get_or_zero(peer);
        if (end > start) {
            status.success.insert(peer, start, end);
        }
    }
    VersionRange pending;
    for (const IdSpan& span : waiting) {
        // Filing may apply a change whose dependency came later in the blob.
        if (!oplog.vv().includes_id(ID(span.peer, span.counter.end - 1))) {
            pending.extends_to_include_id_span(span);
        }
    }
    if (!pending.empty()) {
        status.pending = std::move(pending);
    }
    if (!filed) {
        return std::unexpected(filed.error());
    }
    if (!released) {
        return std::unexpected(released.error());
    }
    if (!imported->changes_before_shallow_root.empty()) {
        return std::unexpected(KivoError(KivoError::ImportUpdatesThatDependsOnOutdatedVersion{}));
    }
    return status;
}

// Runs `step` with the locks it needs already held by the caller, so that
// an internal error it raises unwinds past no lock guard (which would
// poison the lock); gives the error's text.
template <class Step>
std::optional<std::string> refusal_of(Step&& step) {
    try {
        step();
        return std::nullopt;
    } catch (const InternalError& e) {
        return std::string(e.what());
    }
}

// A root the stored operations reach gets a state even when they left it
// empty (a counter whose increments add up to 0, a delete of a key never
// set) or the state is at another version: the document lists the root, so
// its snapshot must carry it too.
void give_roots_a_state(DocState& state, const SharedArena& arena,
                        const std::unordered_set<ContainerIdx>& used) {
    for (const ContainerIdx idx : used) {
        if (auto id = arena.get_container_id(idx); id && id->is_root()) {
            state.store().ensure_container(*id);
        }
    }
}

// Success, or the refusal of changes that depend on a trimmed history,
// which leaves the other changes of the blob stored.
bool keeps_what_it_stored(const std::expected<KivoDoc::ImportStatus, KivoError>& result) {
    return result || result.error().is<KivoError::ImportUpdatesThatDependsOnOutdatedVersion>();
}

// Whether a batch's own report absorbs another blob's.
void merge_status(KivoDoc::ImportStatus& into, bool& any_pending, const KivoDoc::ImportStatus& part) {
    for (const auto& [peer, range] : part.success) {
        if (auto known = into.success.get(peer)) {
            into.success.insert(peer, known->first, std::max(known->second, range.second));
        } else {
            into.success.insert(peer, range.first, range.second);
        }
    }
    if (!part.pending) {
        return;
    }
    if (!into.pending) {
        into.pending.emplace();
    }
    any_pending = true;
    for (const auto& [peer, range] : *part.pending) {
        if (auto known = into.pending->get(peer)) {
            into.pending->insert(peer, std::min(known->first, range.first),
                                 std::min(known->second, range.second));
        } else {
            into.pending->insert(peer, range.first, range.second);
        }
    }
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
    emit_events();
    return result;
}

std::expected<KivoDoc::ImportStatus, KivoError>
KivoDoc::import_with_locked(std::span<const std::uint8_t> bytes, const InternalString& origin) const {
    auto header = checked_import_header(bytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    switch (header->mode) {
    case EncodeMode::OutdatedUpdates: {
        auto state = inner_->state.lock();
        if ((*state)->is_in_txn()) {
            return std::unexpected(KivoError(KivoError::ImportWhenInTxn{}));
        }
        return std::unexpected(KivoError(KivoError::ImportUnsupportedEncodingMode{}));
    }
    case EncodeMode::OutdatedSnapshot:
        return std::unexpected(KivoError(KivoError::ImportUnsupportedEncodingMode{}));
    case EncodeMode::Snapshot: {
        // The detached flag is also set for the whole of a batch, whose
        // blobs all go into the op log only.
        bool reset = false;
        {
            auto oplog = inner_->oplog.lock();
            if (!is_detached() && (*oplog)->is_empty() && inner_->arena.can_import_snapshot()) {
                auto state = inner_->state.lock();
                reset = (*state)->can_import_snapshot();
            }
        }
        if (reset) {
            return import_snapshot_locked(*header, origin);
        }
        return import_updates_locked(*header, origin);
    }
    case EncodeMode::Updates:
        return import_updates_locked(*header, origin);
    case EncodeMode::Unspecified:
        break;
    }
    panic_unreachable();
}

std::expected<KivoDoc::ImportStatus, KivoError>
KivoDoc::import_updates_locked(const ParsedBlobHeader& header, const InternalString& origin) const {
    return import_changes_locked([&](OpLog& oplog) { return decode_blob_changes(oplog, header); }, origin);
}

std::expected<KivoDoc::ImportStatus, KivoError>
KivoDoc::import_changes_locked(const DecodeChanges& decode, const InternalString& origin) const {
    auto oplog = inner_->oplog.lock();
    Frontiers state_version;
    {
        // A transaction opened by hand outside the automatic slot: the
        // state cannot take a diff now.
        auto state = inner_->state.lock();
        if (!is_detached() && (*state)->is_in_txn()) {
            return std::unexpected(KivoError(KivoError::ImportWhenInTxn{}));
        }
        state_version = (*state)->frontiers();
    }
    const VersionVector before_vv = (*oplog)->vv();
    const Frontiers before_frontiers = (*oplog)->frontiers();
    PendingChanges pending_before = (*oplog)->pending_changes();
    const std::size_t roots_before = inner_->arena.root_count();
    std::expected<ImportStatus, KivoError> result = ImportStatus{};
    std::optional<DocStateDiff> diff;
    std::optional<DiffMode> mode;
    std::unordered_set<ContainerIdx> used;
    std::optional<std::string> refusal = refusal_of([&] {
        result = import_changes_into_oplog(**oplog, decode);
        // Changes that depend on a trimmed history are refused while the
        // others of the blob stay: the only refusal that keeps anything.
        if (!keeps_what_it_stored(result) || (*oplog)->vv() == before_vv) {
            return;
        }
        if (auto checked =
                check_stored_ops(**oplog, OpLog::iter_spans_beyond((*oplog)->vv(), before_vv), used);
            !checked) {
            result = std::unexpected(checked.error());
            return;
        }
        if (is_detached()) {
            if (!inner_->batch_import) {
                check_import_in_history_view(**oplog, before_frontiers, (*oplog)->frontiers());
            }
            auto state = inner_->state.lock();
            give_roots_a_state(**state, inner_->arena, used);
            return;
        }
        std::unique_ptr<DiffCalculator> calc = new_doc_diff_calculator(false);
        auto [diffs, calc_mode] = calc->calc_diff_internal(**oplog, before_vv, before_frontiers,
                                                           (*oplog)->vv(), (*oplog)->frontiers());
        diff.emplace(DocStateDiff{(*oplog)->frontiers(), container_state_diffs(std::move(diffs)), origin,
                                  EventTriggerKind::Import});
        mode = calc_mode;
    });
    bool state_moved = false;
    if (!refusal && diff) {
        auto state = inner_->state.lock();
        state_moved = true;
        refusal = refusal_of([&] {
            (*state)->apply_diff(std::move(*diff), *mode);
            give_roots_a_state(**state, inner_->arena, used);
        });
    }
    if (refusal) {
        result = std::unexpected(
            KivoError(KivoError::DecodeError{"the update does not fit the document: " + *refusal}));
    }
    if (!keeps_what_it_stored(result)) {
        restore_refused_import(oplog, before_frontiers, std::move(pending_before), state_moved,
                               state_version);
        inner_->arena.forget_roots_after(roots_before);
    } else {
        // Roots that only waiting changes use are not listed until those
        // are applied: the document does not hold them yet.
        inner_->arena.forget_roots_after(roots_before, used);
        inner_->arena.list_roots_again(used);
    }
    return result;
}

void KivoDoc::check_import_in_history_view(const OpLog& oplog, const Frontiers& before,
                                           const Frontiers& after) const {
    auto& view = inner_->history_view;
    if (!view || view->oplog != &oplog) {
        auto state = inner_->state.lock();
        auto copy = (*state)->fork_with_new_peer_id(std::static_pointer_cast<const void>(inner_),
                                                    inner_->arena, inner_->config);
        if (!copy) {
            panic_err("copying the state to check an import: " + copy.error().to_string());
        }
        view = std::make_unique<KivoDocInner::HistoryView>(
            KivoDocInner::HistoryView{&oplog, std::move(*copy), new_doc_diff_calculator(true)});
    }
    for (const Frontiers* version : {&before, &after}) {
        if (auto r = move_state_to_version(oplog, *view->state, *view->calculator, *version, false); !r) {
            panic_err("moving the history view to check an import: " + r.error().to_string());
        }
    }
}

void KivoDoc::restore_refused_import(KivoMutexGuard<std::unique_ptr<OpLog>>& oplog, const Frontiers& before,
                                     PendingChanges pending, bool state_moved,
                                     const Frontiers& state_version) const {
    std::optional<std::pair<SharedBytes, Frontiers>> shallow_root;
    {
        auto state = inner_->state.lock();
        shallow_root = (*state)->store().encode_shallow_root();
    }
    if ((*oplog)->frontiers() != before) {
        std::unique_ptr<OpLog> copy = (*oplog)->copy_until(before);
        if (shallow_root) {
            if (auto r = seed_history_from_shallow_root(*copy, shallow_root->first, inner_->config); !r) {
                panic_err("seeding the history of a restored op log: " + r.error().to_string());
            }
        }
        *oplog = std::move(copy);
        // Both were built over the refused changes.
        inner_->history_view.reset();
        auto calc = inner_->diff_calculator.lock();
        *calc = new_doc_diff_calculator(true);
    }
    (*oplog)->restore_pending_changes(std::move(pending));
    if (!state_moved) {
        return;
    }
    auto state = inner_->state.lock();
    auto fresh = std::make_unique<DocState>(inner_->peer, inner_->arena, inner_->config,
                                            std::static_pointer_cast<const void>(inner_));
    if (shallow_root) {
        if (auto r = fresh->store().decode_shallow_root_store(shallow_root->first, shallow_root->second);
            !r) {
            panic_err("reading back the shallow start of a state: " + r.error().to_string());
        }
        if (auto r = fresh->store().decode_two(shallow_root->first, SharedBytes()); !r) {
            panic_err("reading back the shallow start of a state: " + r.error().to_string());
        }
        fresh->init_with_states_and_version(shallow_root->second, false, InternalString());
    }
    std::unique_ptr<DiffCalculator> calc = new_doc_diff_calculator(false);
    if (auto r = move_state_to_version(**oplog, *fresh, *calc, state_version, false); !r) {
        panic_err("rebuilding the state of a refused import: " + r.error().to_string());
    }
    fresh->take_recording_from(**state);
    *state = std::move(fresh);
}

std::expected<KivoDoc::ImportStatus, KivoError>
KivoDoc::import_batch(const std::vector<std::vector<std::uint8_t>>& blobs) const {
    if (blobs.empty()) {
        return ImportStatus{};
    }
    if (blobs.size() == 1) {
        return import(blobs.front());
    }
    struct Entry {
        ImportBlobMetadata meta;
        const std::vector<std::uint8_t>* blob;
    };
    std::vector<Entry> entries;
    entries.reserve(blobs.size());
    for (const auto& blob : blobs) {
        auto meta = decode_import_blob_meta(blob, false);
        if (!meta) {
            return std::unexpected(meta.error());
        }
        entries.push_back({std::move(*meta), &blob});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.meta.mode != b.meta.mode) {
            return std::uint8_t(a.meta.mode) < std::uint8_t(b.meta.mode);
        }
        return a.meta.changeNum > b.meta.changeNum;
    });

    auto [options, slot] = commit_then_stop();
    // Detached for the batch: every blob, snapshots included, goes into
    // the op log only, and the state moves once at the end. Into an
    // attached document the blobs are checked by that move; into a
    // detached one each is checked as it comes in.
    const bool was_detached = is_detached();
    set_detached(true);
    inner_->batch_import = !was_detached;
    Frontiers before;
    PendingChanges pending_before;
    {
        auto oplog = inner_->oplog.lock();
        before = (*oplog)->frontiers();
        pending_before = (*oplog)->pending_changes();
    }
    const std::size_t roots_before = inner_->arena.root_count();
    ImportStatus report;
    bool any_pending = false;
    std::optional<KivoError> error;
    const auto import_each = [&] {
        for (const Entry& e : entries) {
            auto r = import_with_locked(*e.blob, InternalString());
            if (r) {
                merge_status(report, any_pending, *r);
            } else {
                error = std::move(r.error());
            }
        }
    };
    import_each();
    inner_->batch_import = false;
    if (!was_detached) {
        std::optional<std::string> refusal;
        {
            auto oplog = inner_->oplog.lock();
            auto state = inner_->state.lock();
            auto calc = inner_->diff_calculator.lock();
            refusal = refusal_of([&] {
                if (auto r = move_state_to_version(**oplog, **state, **calc, (*oplog)->frontiers(), false);
                    !r) {
                    panic_err("checkout to the latest version: " + r.error().to_string());
                }
            });
        }
        if (refusal) {
            // Some blob does not fit: back to where the batch started, and
            // each blob again on its own, so that only the ones that do not
            // fit are refused.
            {
                auto oplog = inner_->oplog.lock();
                restore_refused_import(oplog, before, std::move(pending_before), true, before);
            }
            inner_->arena.forget_roots_after(roots_before);
            set_detached(false);
            report = ImportStatus{};
            any_pending = false;
            error.reset();
            import_each();
        }
        attach_to_latest(true);
    }
    slot.release();
    resume_auto_commit(std::move(options));
    emit_events();
    if (error) {
        return std::unexpected(std::move(*error));
    }
    if (!any_pending) {
        report.pending.reset();
    }
    return report;
}

std::expected<KivoDoc, KivoError> KivoDoc::from_snapshot(std::span<const std::uint8_t> bytes) {
    KivoDoc doc;
    auto header = checked_import_header(bytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    if (header->mode != EncodeMode::OutdatedSnapshot && header->mode != EncodeMode::Snapshot) {
        return std::unexpected(KivoError(KivoError::DecodeError{"Invalid encode mode"}));
    }
    if (header->mode == EncodeMode::OutdatedSnapshot) {
        return std::unexpected(KivoError(KivoError::ImportUnsupportedEncodingMode{}));
    }
    auto [options, slot] = doc.commit_then_stop();
    auto r = doc.import_snapshot_locked(*header, InternalString());
    slot.release();
    doc.resume_auto_commit(std::move(options));
    if (!r) {
        return std::unexpected(r.error());
    }
    return doc;
}

} // namespace kivo
