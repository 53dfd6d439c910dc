#include "kivo-internal/diff_calc/list_diff_calc.h"

#include "kivo-common/internal_error.h"

#include <algorithm>

namespace kivo {

Op rich_op_slice(const RichOp& op) {
    if (op.start == 0 && op.end == op.op.atom_len()) {
        return op.op;
    }
    return op.op.slice(op.start, op.end);
}

IdFull rich_op_first_id(const RichOp& op) {
    return IdFull(op.peer, Counter(op.op.counter + Counter(op.start)),
                  Lamport(op.lamport + Lamport(op.start)));
}

bool tracker_covers(const Tracker& tracker, const VersionVector& start_vv, const VersionVector& vv) {
    if (!vv.includes_vv(start_vv)) {
        return false;
    }
    // Everything the tracker stands for: the content at its start version
    // (its placeholder) and every operation applied since.
    for (const auto& [peer, end] : vv) {
        if (end > std::max(start_vv.get_or_zero(peer), tracker.applied_vv().get_or_zero(peer))) {
            return false;
        }
    }
    return true;
}

bool ListTracking::start_tracking(const VersionVector& vv) {
    bool replaced = false;
    if (!tracker_covers(tracker_, start_vv_, vv)) {
        tracker_ = Tracker::new_with_placeholder();
        start_vv_ = vv;
        replaced = true;
    }
    tracker_.checkout(vv, false);
    return replaced;
}

void ListTracking::apply_insert_or_delete(const RichOp& rich, const VersionVector* vv) {
    if (vv != nullptr) {
        tracker_.checkout(*vv, false);
    }
    const Op op = rich_op_slice(rich);
    const IdFull id = rich_op_first_id(rich);
    const InnerListOp* list = op.content.as_list();
    if (list == nullptr) {
        panic_unreachable("a list calculator got an operation that is not a list operation");
    }
    if (const auto* ins = std::get_if<InnerListOp::Insert>(&list->v)) {
        tracker_.insert(id, std::uint32_t(ins->pos),
                        RichtextChunk::new_text(ins->slice.start, ins->slice.end));
    } else if (const auto* del = std::get_if<InnerListOp::Delete>(&list->v)) {
        const DeleteSpan& span = del->span.span;
        tracker_.delete_(id.id(), del->span.id_start, std::uint32_t(span.start()),
                         std::uint32_t(span.atom_len()), span.signed_len < 0);
    } else {
        panic_unreachable("a list calculator got a list operation other than insert or delete");
    }
}

namespace {

using ListDelta = delta::Delta<SliceWithId, delta::NoAttr>;

void report_list_containers(const OpLog& oplog, std::uint32_t start, std::uint32_t end,
                            const RegisterNewContainer& on_new_container) {
    if (end <= start) {
        return;
    }
    for (const KivoValue& value : oplog.arena().get_values(start, end)) {
        if (const ContainerID* child = value.as_container()) {
            on_new_container(*child);
        }
    }
}

void push_list_insert(ListDelta& delta, SliceWithId slice) {
    delta.push(delta::DeltaItem<SliceWithId, delta::NoAttr>::insert(std::move(slice)));
}

} // namespace

void handle_unknown_list_run(ListDelta& delta, ContainerIdx idx, PeerID peer, Counter counter,
                             std::uint32_t len, const OpLog& oplog,
                             const RegisterNewContainer& on_new_container,
                             const ShallowListResolver& shallow) {
    if (peer == PEER_ID_MAX) {
        panic("an unknown list run of the placeholder peer " + std::to_string(peer) + " reached a diff");
    }
    const std::int64_t end = std::int64_t(counter) + len;
    const std::int64_t since = oplog.dag().shallow_since_vv().get_or_zero(peer);
    if (counter < since) {
        const Counter below_end = Counter(std::min(end, since));
        std::vector<ShallowListElem> elems;
        if (shallow) {
            elems = shallow(oplog, idx, IdSpan(peer, counter, below_end));
        }
        std::erase_if(elems, [&](const ShallowListElem& e) {
            return e.id.peer != peer || e.id.counter < counter || e.id.counter >= below_end;
        });
        std::sort(elems.begin(), elems.end(), [](const ShallowListElem& a, const ShallowListElem& b) {
            return a.id.counter < b.id.counter;
        });
        for (ShallowListElem& e : elems) {
            if (const ContainerID* child = e.value.as_container()) {
                on_new_container(*child);
            }
            push_list_insert(delta, SliceWithId{std::move(e.value), e.id, std::nullopt});
        }
    }
    const std::int64_t from = std::max<std::int64_t>(counter, since);
    if (from >= end) {
        return;
    }
    for (const Op& op : oplog.iter_ops(IdSpan(peer, Counter(from), Counter(end)))) {
        const auto lamport = oplog.get_lamport_at(ID(peer, op.counter));
        if (!lamport) {
            panic_missing("change of an unknown list run");
        }
        const IdFull id(peer, op.counter, *lamport);
        const InnerListOp* list = op.content.as_list();
        if (list == nullptr) {
            panic_unreachable("an unknown list run covers an operation that is not a list operation");
        }
        if (const auto* ins = std::get_if<InnerListOp::Insert>(&list->v)) {
            report_list_containers(oplog, ins->slice.start, ins->slice.end, on_new_container);
            push_list_insert(delta, SliceWithId{ins->slice, id, std::nullopt});
        } else if (std::holds_alternative<InnerListOp::Move>(list->v)) {
            push_list_insert(delta, SliceWithId{KivoValue(), id, std::nullopt});
        } else {
            panic_unreachable("an unknown list run covers an operation that inserts no element");
        }
    }
}

ListInternalDiff ListTracking::build_delta(ContainerIdx idx, const OpLog& oplog, const VersionVector& from,
                                           const VersionVector& to,
                                           const RegisterNewContainer& on_new_container,
                                           const ShallowListResolver& shallow) {
    ListDelta delta;
    CrdtRopeDiff diff = tracker_.diff(from, to);
    while (const std::optional<CrdtRopeDelta> item = diff.diff_step()) {
        switch (item->kind) {
        case CrdtRopeDelta::Kind::Retain:
            if (item->count > 0) {
                delta.push(delta::DeltaItem<SliceWithId, delta::NoAttr>::retain(item->count));
            }
            break;
        case CrdtRopeDelta::Kind::Delete:
            if (item->count > 0) {
                delta.push(delta::DeltaItem<SliceWithId, delta::NoAttr>::del(item->count));
            }
            break;
        case CrdtRopeDelta::Kind::Insert: {
            const RichtextChunk& chunk = item->chunk;
            if (chunk.is_unknown()) {
                handle_unknown_list_run(delta, idx, item->id.peer, item->id.counter, chunk.len(), oplog,
                                        on_new_container, shallow);
            } else if (chunk.start == RichtextChunk::MOVE_ANCHOR) {
                if (!item->lamport) {
                    panic("a moved element " + item->id.to_string() +
                          " reached a list diff without its Lamport");
                }
                push_list_insert(delta, SliceWithId{KivoValue(),
                                                    IdFull(item->id.peer, item->id.counter, *item->lamport),
                                                    std::nullopt});
            } else if (chunk.is_text()) {
                if (!item->lamport) {
                    panic("an insert of a list diff has no id: " + item->id.to_string());
                }
                report_list_containers(oplog, chunk.start, chunk.end, on_new_container);
                push_list_insert(delta, SliceWithId{SliceRange{chunk.start, chunk.end},
                                                    IdFull(item->id.peer, item->id.counter, *item->lamport),
                                                    std::nullopt});
            } else {
                panic_unreachable("a style anchor in a list");
            }
            break;
        }
        }
    }
    return ListInternalDiff(std::move(delta));
}

void ListDiffCalculator::start_tracking(const OpLog& /*oplog*/, const VersionVector& vv,
                                        DiffCalcMode /*mode*/) {
    (void)tracking_.start_tracking(vv);
}

void ListDiffCalculator::apply_change(const OpLog& /*oplog*/, const RichOp& op, const VersionVector* vv) {
    tracking_.apply_insert_or_delete(op, vv);
}

std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
ListDiffCalculator::calculate_diff(const OpLog& oplog, const VersionVector& from, const VersionVector& to,
                                   const RegisterNewContainer& on_new_container) {
    auto diff = std::make_shared<ListInternalDiff>(
        tracking_.build_delta(idx_, oplog, from, to, on_new_container, shallow_));
    return {std::move(diff), DiffCalcMode::Checkout};
}

std::unique_ptr<ContainerDiffCalculator> make_list_diff_calculator(ContainerIdx idx,
                                                                   ShallowListResolver shallow) {
    return std::make_unique<ListDiffCalculator>(idx, std::move(shallow));
}

} // namespace kivo
