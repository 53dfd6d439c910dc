// Undo and redo steps applied as local changes.

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_batch.h"
#include "kivo-internal/kivo_doc.h"

namespace kivo {

namespace {

ID undo_last_id(const IdSpan& span) {
    return ID(span.peer,
              span.counter.is_reversed() ? span.counter.start : Counter(span.counter.norm_end() - 1));
}

} // namespace

std::expected<std::unique_ptr<CommitWhenDrop>, KivoError>
KivoDoc::undo_internal(const IdSpan& span, ContainerRemap& remap, std::optional<DiffBatch> base,
                       const std::function<void(const DiffBatch&)>& on_diff) const {
    if (!can_edit()) {
        return std::unexpected(KivoError(KivoError::EditWhenDetached{}));
    }
    auto [options, slot] = commit_then_stop();
    const ID last = undo_last_id(span);
    std::vector<std::pair<IdSpan, Frontiers>> pieces;
    {
        auto oplog = inner_->oplog.lock();
        if (span.counter.is_empty() || !(*oplog)->vv().includes_id(last)) {
            oplog.release();
            slot.release();
            resume_auto_commit(std::move(options));
            return std::unexpected(KivoError(KivoError::UndoInvalidIdSpan{last}));
        }
    }
    bool was_recording = false;
    Frontiers before;
    {
        auto state = inner_->state.lock();
        was_recording = (*state)->is_recording();
        (*state)->stop_and_clear_recording();
        before = (*state)->frontiers();
    }
    pieces = (*inner_->oplog.lock())->split_span_by_deps(span);
    if (pieces.empty()) {
        panic("undo of an empty span");
    }

    std::optional<DiffBatch> accumulated;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& [piece, piece_base] = pieces[i];
        const Frontiers piece_last(undo_last_id(piece));
        // The inverse of this piece alone, then what came after it.
        DiffBatch inverse = diff_via_checkout(piece_last, piece_base);
        DiffBatch after;
        if (i + 1 < pieces.size()) {
            after = diff_via_checkout(piece_last, Frontiers(undo_last_id(pieces[i + 1].first)));
        } else if (base) {
            after = std::move(*base);
        } else {
            after = diff_via_checkout(piece_last, before);
        }
        if (accumulated) {
            accumulated->transform(inverse, true);
            inverse.compose(*accumulated);
        }
        accumulated = std::move(inverse);
        if (i + 1 == pieces.size() && on_diff) {
            on_diff(*accumulated);
        }
        accumulated->transform(after, true);
    }

    if (auto r = checkout_without_emitting(before, false, false); !r) {
        slot.release();
        resume_auto_commit(std::move(options));
        return std::unexpected(std::move(r.error()));
    }
    set_detached(false);
    if (was_recording) {
        (*inner_->state.lock())->start_recording();
    }
    slot.release();
    start_auto_commit();

    auto applied = _apply_diff(std::move(*accumulated), remap, true);
    if (options) {
        set_next_commit_options(*options);
    }
    if (!applied) {
        // What was written before the failure stays in the automatic
        // transaction; the caller learns that the step did not complete.
        return std::unexpected(std::move(applied.error()));
    }
    CommitOptions undo;
    undo.origin = InternalString("undo");
    undo.immediate_renew = true;
    return std::make_unique<CommitWhenDrop>(*this, std::move(undo));
}

} // namespace kivo
