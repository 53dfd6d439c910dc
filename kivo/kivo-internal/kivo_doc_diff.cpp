// Applying diff batches to a document as local changes, and the batches
// themselves.

#include "kivo-common/internal_error.h"
#include "kivo-common/overloaded.h"
#include "kivo-internal/diff_batch.h"
#include "kivo-internal/handler/apply_diff.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/richtext/text_delta_rope.h"
#include "kivo-internal/state/richtext_state.h"

#include <cmath>
#include <limits>

namespace kivo {

namespace {

ListDeltaRope batch_list_rope(const ListDiff& diff) {
    ListDeltaRope rope;
    for (const ListDiffItem& item : diff.items) {
        if (const auto* keep = std::get_if<ListDiffItem::Retain>(&item.v)) {
            rope.push_retain(keep->len);
            continue;
        }
        const auto& rep = std::get<ListDiffItem::Replace>(item.v);
        const delta_rope::ListDeltaMeta meta{rep.from_move};
        ListDeltaChunk chunk;
        for (const ValueOrHandler& v : rep.values) {
            if (chunk.is_full()) {
                rope.push_insert(std::move(chunk), meta);
                chunk = ListDeltaChunk();
            }
            chunk.push(v);
        }
        if (!chunk.empty()) {
            rope.push_insert(std::move(chunk), meta);
        }
        rope.push_delete(rep.delete_);
    }
    return rope;
}

ListDiff batch_list_diff(const ListDeltaRope& rope) {
    ListDiff out;
    rope.for_each([&](const ListDeltaItem& item) {
        if (const auto* keep = item.as_retain()) {
            out.retain(keep->len);
            return;
        }
        const auto* rep = item.as_replace();
        std::vector<ValueOrHandler> values;
        for (std::size_t i = 0; i < rep->value.len(); ++i) {
            values.push_back(rep->value[i]);
        }
        out.replace(std::move(values), rep->delete_, rep->attr.from_move);
    });
    return out;
}

TextDeltaRope batch_text_rope(const Diff& diff) {
    if (const auto* rope = std::get_if<TextDeltaRope>(&diff.v)) {
        return *rope;
    }
    const auto* styled = std::get_if<StyledTextDiff>(&diff.v);
    if (styled == nullptr) {
        panic("a text diff met a diff of another kind");
    }
    TextDeltaRope rope;
    for (const auto& item : styled->items()) {
        if (item.is_retain()) {
            rope.push_retain(item.as_retain().retain, text_meta_of(item.as_retain().attributes));
        } else if (item.is_insert()) {
            rope.push_insert(item.as_insert().insert, text_meta_of(item.as_insert().attributes));
        } else {
            rope.push_delete(item.as_delete().delete_);
        }
    }
    return rope;
}

bool batch_is_text(const Diff& d) {
    return std::holds_alternative<StyledTextDiff>(d.v) || std::holds_alternative<TextDeltaRope>(d.v);
}

} // namespace

void Diff::transform(const Diff& other, bool left_prior) {
    if (batch_is_text(*this)) {
        if (!batch_is_text(other)) {
            return;
        }
        TextDeltaRope mine = batch_text_rope(*this);
        mine.transform(batch_text_rope(other), left_prior);
        v = std::move(mine);
        return;
    }
    if (auto* list = std::get_if<ListDiff>(&v)) {
        if (const auto* o = std::get_if<ListDiff>(&other.v)) {
            ListDeltaRope mine = batch_list_rope(*list);
            mine.transform(batch_list_rope(*o), left_prior);
            *list = batch_list_diff(mine);
        }
    } else if (auto* map = std::get_if<ResolvedMapDelta>(&v)) {
        if (const auto* o = std::get_if<ResolvedMapDelta>(&other.v)) {
            ResolvedMapDelta::transform(*map, *o, left_prior);
        }
    } else if (auto* tree = std::get_if<TreeDiff>(&v)) {
        if (const auto* o = std::get_if<TreeDiff>(&other.v)) {
            tree->transform(*o, left_prior);
        }
    }
    // Counter increments commute: a concurrent increment changes nothing
    // about this one (adding or subtracting it would make an undo take back
    // other peers' increments too).
}

std::uint64_t Diff::transform_position(std::uint64_t pos, bool left_prior) const {
    if (batch_is_text(*this)) {
        return batch_text_rope(*this).transform_pos(pos, left_prior);
    }
    if (const auto* list = std::get_if<ListDiff>(&v)) {
        return batch_list_rope(*list).transform_pos(pos, left_prior);
    }
    return pos;
}

namespace {

bool diff_composes_with(const Diff& a, const Diff& b) {
    if (batch_is_text(a)) {
        return batch_is_text(b);
    }
    if (std::holds_alternative<UnknownDiff>(a.v)) {
        return false;
    }
    return a.v.index() == b.v.index();
}

} // namespace

void Diff::compose_ref(const Diff& other) {
    if (!diff_composes_with(*this, other)) {
        panic("two diffs of one container are of different kinds");
    }
    if (batch_is_text(*this)) {
        TextDeltaRope mine = batch_text_rope(*this);
        mine.compose(batch_text_rope(other));
        v = std::move(mine);
        return;
    }
    if (auto* list = std::get_if<ListDiff>(&v)) {
        ListDeltaRope mine = batch_list_rope(*list);
        mine.compose(batch_list_rope(std::get<ListDiff>(other.v)));
        *list = batch_list_diff(mine);
    } else if (auto* map = std::get_if<ResolvedMapDelta>(&v)) {
        *map = ResolvedMapDelta::compose(*map, std::get<ResolvedMapDelta>(other.v));
    } else if (auto* tree = std::get_if<TreeDiff>(&v)) {
        tree->extend(std::get<TreeDiff>(other.v));
    } else if (auto* counter = std::get_if<CounterDiff>(&v)) {
        counter->increment += std::get<CounterDiff>(other.v).increment;
    }
}

Diff Diff::compose(Diff other) && {
    if (diff_composes_with(*this, other)) {
        compose_ref(other);
    }
    return std::move(*this);
}

bool Diff::is_empty() const {
    return std::visit(Overloaded{
                          [](const ListDiff& d) { return d.items.empty(); },
                          [](const StyledTextDiff& d) { return d.empty(); },
                          [](const ResolvedMapDelta& d) { return d.updated.empty(); },
                          [](const TreeDiff& d) { return d.items.empty(); },
                          [](const CounterDiff& d) {
                              return std::fabs(d.increment) < std::numeric_limits<double>::epsilon();
                          },
                          [](const UnknownDiff&) { return true; },
                          [](const TextDeltaRope& d) { return d.items().empty(); },
                      },
                      v);
}

void DiffBatch::transform(const DiffBatch& other, bool left_prior) {
    if (other.empty()) {
        return;
    }
    for (const ContainerID& id : order) {
        const auto theirs = other.cid_to_events.find(id);
        if (theirs != other.cid_to_events.end()) {
            cid_to_events.at(id).transform(theirs->second, left_prior);
        }
    }
}

void DiffBatch::compose(const DiffBatch& other) {
    for (const ContainerID& id : other.order) {
        const Diff& theirs = other.cid_to_events.at(id);
        if (auto mine = cid_to_events.find(id); mine != cid_to_events.end()) {
            mine->second.compose_ref(theirs);
        } else {
            push(id, theirs);
        }
    }
}

ContainerID resolve_remap(const ContainerRemap& remap, ContainerID id) {
    // A table is made of fresh ids and has no cycles; the bound only keeps
    // a broken one from hanging.
    for (std::size_t steps = 0; steps <= remap.size(); ++steps) {
        const auto next = remap.find(id);
        if (next == remap.end()) {
            return id;
        }
        id = next->second;
    }
    panic("the container remap table has a cycle");
}

void DiffBatch::push(ContainerID id, Diff diff) {
    if (!cid_to_events.emplace(id, std::move(diff)).second) {
        panic("assertion failed: old.is_none()");
    }
    order.push_back(std::move(id));
}

DiffBatch DiffBatch::from_events(const std::vector<DocDiff>& events) {
    DiffBatch batch;
    for (const DocDiff& event : events) {
        for (const ContainerDiffEvent& d : event.diffs) {
            batch.push(d.id, d.diff);
        }
    }
    return batch;
}

std::expected<void, KivoError> KivoDoc::_apply_diff(DiffBatch batch, ContainerRemap& remap,
                                                    bool skip_unreachable) const {
    if (!can_edit()) {
        return std::unexpected(KivoError(KivoError::EditWhenDetached{}));
    }
    std::expected<void, KivoError> pending;
    std::vector<ContainerID> missing;
    for (const ContainerID& named : batch.order) {
        auto entry = batch.cid_to_events.find(named);
        if (entry == batch.cid_to_events.end()) {
            panic("a diff batch names a container without its diff");
        }
        Diff diff = std::move(entry->second);
        batch.cid_to_events.erase(entry);
        const ContainerID id = resolve_remap(remap, named);
        const bool remapped = !(id == named);
        if (id.is_normal() && !inner_->arena.id_to_idx(id)) {
            auto state = inner_->state.lock();
            if (!(*state)->store().contains_id(id)) {
                missing.push_back(id);
                continue;
            }
            (*state)->store().ensure_container(id);
        }
        if (skip_unreachable && !remapped) {
            auto state = inner_->state.lock();
            if (!(*state)->is_container_attached(id)) {
                continue;
            }
        }
        if (!has_container(id)) {
            return std::unexpected(KivoError(KivoError::ContainersNotFound({id})));
        }
        if (auto r = apply_diff_to_container(*this, id, std::move(diff), remap); !r) {
            pending = std::move(r);
        }
    }
    if (!missing.empty()) {
        return std::unexpected(KivoError(KivoError::ContainersNotFound(std::move(missing))));
    }
    return pending;
}

} // namespace kivo

namespace kivo {

DiffBatch KivoDoc::diff_via_checkout(const Frontiers& from, const Frontiers& to) const {
    if (!inner_->txn.is_locked()) {
        panic("assertion failed: self.txn.is_locked()");
    }
    auto oplog = inner_->oplog.lock();
    auto& view = inner_->history_view;
    if (!view || view->oplog != oplog->get()) {
        auto state = inner_->state.lock();
        auto copy = (*state)->fork_with_new_peer_id(std::static_pointer_cast<const void>(inner_),
                                                    inner_->arena, inner_->config);
        if (!copy) {
            panic_err("copying the state for a diff: " + copy.error().to_string());
        }
        view = std::make_unique<KivoDocInner::HistoryView>(
            KivoDocInner::HistoryView{oplog->get(), std::move(*copy), new_doc_diff_calculator(true)});
    }
    DocState& state = *view->state;
    const auto move_to = [&](const Frontiers& version) {
        if (auto r = move_state_to_version(**oplog, state, *view->calculator, version, false); !r) {
            panic_err("checkout for a diff: " + r.error().to_string());
        }
    };
    move_to(from);
    state.start_recording();
    move_to(to);
    std::vector<DocDiff> events = state.take_events();
    state.stop_and_clear_recording();
    return DiffBatch::from_events(events);
}

std::expected<DiffBatch, KivoError> KivoDoc::diff(const Frontiers& a, const Frontiers& b) const {
    {
        auto oplog = inner_->oplog.lock();
        for (const Frontiers* version : {&a, &b}) {
            for (const ID& id : *version) {
                if (!(*oplog)->vv().includes_id(id)) {
                    return std::unexpected(KivoError(KivoError::FrontiersNotFound{id}));
                }
            }
        }
    }
    auto [options, slot] = commit_then_stop();
    const bool was_detached = is_detached();
    Frontiers old;
    bool was_recording = false;
    {
        auto state = inner_->state.lock();
        old = (*state)->frontiers();
        was_recording = (*state)->is_recording();
        (*state)->stop_and_clear_recording();
    }
    // Puts everything back as it was, whatever step failed.
    const auto restore = [&] {
        if (auto r = checkout_without_emitting(old, false, false); !r) {
            panic_err("checkout back after a diff: " + r.error().to_string());
        }
        set_detached(was_detached);
        slot.release();
        if (!was_detached) {
            resume_auto_commit(std::move(options));
        }
        if (was_recording) {
            (*inner_->state.lock())->start_recording();
        }
    };
    if (auto r = checkout_without_emitting(a, true, false); !r) {
        restore();
        return std::unexpected(std::move(r.error()));
    }
    (*inner_->state.lock())->start_recording();
    if (auto r = checkout_without_emitting(b, true, false); !r) {
        (*inner_->state.lock())->stop_and_clear_recording();
        restore();
        return std::unexpected(std::move(r.error()));
    }
    std::vector<DocDiff> events;
    {
        auto state = inner_->state.lock();
        events = (*state)->take_events();
        (*state)->stop_and_clear_recording();
    }
    restore();
    return DiffBatch::from_events(events);
}

std::expected<void, KivoError> KivoDoc::revert_to(const Frontiers& target) const {
    auto batch = diff(state_frontiers(), target);
    if (!batch) {
        return std::unexpected(std::move(batch.error()));
    }
    // Containers the target no longer reaches are skipped: their diffs
    // would only be refused by a deleted container, after everything
    // visible was already written.
    ContainerRemap remap;
    return _apply_diff(std::move(*batch), remap, true);
}

std::unordered_set<ContainerID> KivoDoc::get_changed_containers_in(ID id, std::size_t len) const {
    auto [options, slot] = commit_then_stop();
    std::unordered_set<ContainerID> out;
    {
        auto oplog = inner_->oplog.lock();
        const IdSpan span(id.peer, id.counter, Counter(std::int64_t(id.counter) + std::int64_t(len)));
        for (const Op& op : (*oplog)->iter_ops(span)) {
            auto cid = inner_->arena.get_container_id(op.container);
            if (!cid) {
                panic_missing("the container id of an operation");
            }
            out.insert(std::move(*cid));
        }
    }
    slot.release();
    resume_auto_commit(std::move(options));
    return out;
}

} // namespace kivo
