#include "kivo-common/internal_error.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/txn.h"

namespace kivo {

Transaction::Transaction(KivoDocInner* doc, TxnOps ops, Frontiers frontiers, Timestamp min_timestamp,
                         InternalString origin, bool peer_known)
    : doc_(doc), ops_(std::move(ops)), frontiers_(std::move(frontiers)), min_timestamp_(min_timestamp),
      peer_known_(peer_known) {
    fields_.origin = std::move(origin);
}

Transaction::Transaction(Transaction&& o) noexcept
    : doc_(o.doc_), ops_(std::move(o.ops_)), frontiers_(std::move(o.frontiers_)),
      min_timestamp_(o.min_timestamp_), fields_(std::move(o.fields_)), on_commit_(std::move(o.on_commit_)),
      peer_known_(o.peer_known_), first_appearance_(o.first_appearance_),
      finished_(std::exchange(o.finished_, true)) {}

Transaction& Transaction::operator=(Transaction&& o) noexcept {
    if (this != &o) {
        doc_ = o.doc_;
        ops_ = std::move(o.ops_);
        frontiers_ = std::move(o.frontiers_);
        min_timestamp_ = o.min_timestamp_;
        fields_ = std::move(o.fields_);
        on_commit_ = std::move(o.on_commit_);
        peer_known_ = o.peer_known_;
        first_appearance_ = o.first_appearance_;
        finished_ = std::exchange(o.finished_, true);
    }
    return *this;
}

Transaction::~Transaction() {
    if (finished_ || doc_ == nullptr) {
        return;
    }
    try {
        (void)commit(*doc_);
    } catch (const InternalError& e) {
        abort_on_internal_error(e, "committing a dropped transaction");
    }
}

Transaction Transaction::new_with_origin(KivoDocInner& doc, InternalString origin) {
    auto oplog = doc.oplog.lock();
    auto state = doc.state.lock();
    if ((*state)->is_in_txn()) {
        // Refused before anything changed: the locks are released first so
        // that the open transaction and the document stay usable.
        state.release();
        oplog.release();
        panic("Cannot start a transaction while another one is in progress");
    }
    (*state)->start_txn(origin, EventTriggerKind::Local);
    // The change goes on top of the version the state shows. On a detached
    // document that is not the op log's latest one, and the latest heads the
    // change does not descend from stay heads.
    const PeerID peer = (*state)->peer();
    Frontiers frontiers = (*state)->frontiers();
    const Counter start = (*oplog)->next_id(peer).counter;
    const Lamport lamport = (*oplog)->dag().next_lamport_of_frontiers(frontiers);
    const Timestamp min_timestamp = (*oplog)->get_greatest_timestamp(frontiers);
    const bool known = (*oplog)->vv().get(peer).has_value();
    return Transaction(&doc, TxnOps(peer, start, lamport), std::move(frontiers), min_timestamp,
                       std::move(origin), known);
}

std::expected<void, KivoError> Transaction::apply_local_op(KivoDocInner& doc, ContainerIdx container,
                                                           RawOpContent content, EventHint hint) {
    if (&doc != doc_) {
        return std::unexpected(KivoError(KivoError::UnmatchedContext{ops_.peer(), doc.peer->load()}));
    }
    if (finished_) {
        return std::unexpected(
            KivoError(KivoError::TransactionError{"the transaction is already committed"}));
    }
    const std::size_t len = TxnOps::checked_len(content);
    auto oplog = doc.oplog.lock();
    auto state = doc.state.lock();
    if ((*state)->is_container_deleted(container)) {
        auto id = doc.arena.get_container_id(container);
        if (!id) {
            panic_missing("the container id of a registered index");
        }
        return std::unexpected(KivoError(KivoError::ContainerDeleted(*id)));
    }
    const ID id = ops_.next_id();
    RawOp raw{content, id, ops_.next_lamport(), container};
    Op op =
        doc.arena.inner_convert_op(std::move(content), id.peer, id.counter, ops_.next_lamport(), container);
    if (auto r = (*state)->apply_local_op(raw, op); !r) {
        return r;
    }
    const Frontiers deps = ops_.is_empty() ? frontiers_ : Frontiers(ID(id.peer, id.counter - 1));
    (*oplog)->dag().record_pending_local_ops(deps, id.peer, id.counter, ops_.next_lamport(), len);
    ops_.record(std::move(op), std::move(hint));
    if (!peer_known_) {
        first_appearance_ = true;
        peer_known_ = true;
    }
    return {};
}

std::expected<std::optional<CommitOptions>, KivoError> Transaction::commit(KivoDocInner& doc) {
    if (finished_) {
        return std::optional<CommitOptions>();
    }
    finished_ = true;
    if (ops_.is_empty()) {
        auto state = doc.state.lock();
        (*state)->abort_txn();
        return std::optional<CommitOptions>(fields_.empty_commit_options());
    }
    Timestamp timestamp = 0;
    {
        auto oplog = doc.oplog.lock();
        timestamp = choose_commit_timestamp(fields_.timestamp, doc.config.get_record_timestamp(),
                                            *(*oplog)->settings().clock, min_timestamp_);
    }
    const ID first(ops_.peer(), ops_.start_counter());
    PreCommitCallbackPayload payload;
    payload.change_meta =
        ChangeMeta{ops_.start_lamport(), first,      timestamp,
                   fields_.msg,          frontiers_, std::size_t(ops_.next_counter() - ops_.start_counter())};
    payload.origin = fields_.origin.to_string();
    doc.pre_commit_subscribers.emit(payload);

    Change change;
    change.id = first;
    change.lamport = ops_.start_lamport();
    change.deps = frontiers_;
    change.timestamp = timestamp;
    change.commit_msg = fields_.msg;
    payload.modifier.modify_change(change);
    std::vector<Op> ops(ops_.local_ops().begin(), ops_.local_ops().end());
    change.ops = ops_.take_local_ops();

    auto oplog = doc.oplog.lock();
    auto state = doc.state.lock();
    if (auto r = (*oplog)->check_id_is_next(first.peer, first.counter, frontiers_); !r) {
        (*state)->abort_txn();
        return std::unexpected(r.error());
    }
    (*oplog)->import_local_change(std::move(change));
    // The state shows the new change on top of the version it was made at,
    // which is not the op log's latest one when editing a detached document.
    const Frontiers shown(ID(first.peer, Counter(ops_.next_counter() - 1)));
    std::optional<DocStateDiff> diff;
    if ((*state)->is_recording()) {
        const CommitChangeView view{first.peer, first.counter, ops_.start_lamport(), ops};
        DocStateDiff batch{shown, {}, fields_.origin, EventTriggerKind::Local};
        for (ContainerDiffEntry& e :
             change_to_diff(view, ops_.take_event_hints(), doc.arena, (*state)->doc_ref().doc.lock())) {
            batch.diffs.push_back(
                ContainerStateDiff{std::move(e.diff), e.container, false, DiffMode::Linear});
        }
        diff = std::move(batch);
    }
    (*state)->commit_txn(shown, std::move(diff));
    return std::optional<CommitOptions>();
}

} // namespace kivo
