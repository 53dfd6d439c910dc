#include "kivo-internal/diff_calc/movable_list_diff_calc.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_calc/history_cache.h"
#include "kivo-internal/state/movable_list_delta.h"

#include <limits>

namespace kivo {

namespace {

constexpr Lamport kNoLamportLimit = std::numeric_limits<Lamport>::max();

bool fast_list_mode(DiffCalcMode mode) {
    return mode == DiffCalcMode::ImportGreaterUpdates || mode == DiffCalcMode::Linear;
}

// The candidate takes the slot when there is none yet or when it is not
// older by (Lamport, peer).
bool takes_slot(const std::optional<IdLp>& slot, IdLp candidate) {
    return !slot || *slot <= candidate;
}

bool before_shallow_root(const OpLog& oplog, ID id) {
    return id.counter < oplog.dag().shallow_since_vv().get_or_zero(id.peer);
}

// A position made before a shallow document's history starts, as its root
// state holds it; it must be there.
std::pair<Lamport, std::optional<IdLp>> shallow_position(const OpLog& oplog, ID id) {
    std::optional<std::pair<Lamport, std::optional<IdLp>>> found;
    with_container_history_cache(
        oplog, [&](ContainerHistoryCache& cache) { found = cache.shallow_movable_position(id); });
    if (!found) {
        panic_missing("movable-list position " + id.to_string() + " of the shallow root");
    }
    return *found;
}

// The full ids of the positions an inserted tracker run stands for.
void push_position_ids(const OpLog& oplog, const CrdtRopeDelta& item, std::vector<IdFull>& out) {
    const std::uint32_t n = item.chunk.len();
    if (item.id.peer == Tracker::PLACEHOLDER_PEER) {
        panic("a movable-list diff inserts content of unknown origin");
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const ID id(item.id.peer, Counter(item.id.counter + Counter(i)));
        std::optional<Lamport> lamport;
        if (item.lamport) {
            lamport = Lamport(*item.lamport + i);
        } else if (before_shallow_root(oplog, id)) {
            lamport = shallow_position(oplog, id).first;
        } else {
            lamport = oplog.get_lamport_at(id);
        }
        if (!lamport) {
            panic_missing("the op that made movable-list position " + id.to_string());
        }
        out.emplace_back(id.peer, id.counter, *lamport);
    }
}

// The element that the position made by `pos` holds: the moved element
// when the op is a move, else the element the insert created.
IdLp element_at_position(const OpLog& oplog, const std::unordered_map<ID, IdLp>& moves, IdFull pos) {
    if (auto moved = moves.find(pos.id()); moved != moves.end()) {
        return moved->second;
    }
    if (before_shallow_root(oplog, pos.id())) {
        const auto element = shallow_position(oplog, pos.id()).second;
        if (!element) {
            panic("movable-list position " + pos.id().to_string() + " of the shallow root holds no element");
        }
        return *element;
    }
    auto op = oplog.get_op_at(pos.id());
    if (!op) {
        panic_missing("the op that made movable-list position " + pos.id().to_string());
    }
    const InnerListOp* list = op->content.as_list();
    if (const auto* move = list ? std::get_if<InnerListOp::Move>(&list->v) : nullptr) {
        return move->elem_id;
    }
    return pos.idlp();
}

} // namespace

void MovableListDiffCalculator::start_tracking(const OpLog&, const VersionVector& vv, DiffCalcMode mode) {
    if (!vv.includes_vv(start_vv_) || !tracker_.applied_vv().includes_vv(vv)) {
        tracker_ = Tracker::new_with_placeholder();
        start_vv_ = vv;
    }
    tracker_.checkout(vv, false);
    mode_ = mode;
}

void MovableListDiffCalculator::record_element(const Op& op, PeerID peer, Lamport lamport,
                                               const SharedArena& arena) {
    const InnerListOp* list = op.content.as_list();
    if (!list) {
        panic("a movable-list diff calculator was given an op that is not a list op");
    }
    if (const auto* insert = std::get_if<InnerListOp::Insert>(&list->v)) {
        const std::size_t n = insert->slice.atom_len();
        for (std::size_t i = 0; i < n; ++i) {
            const IdLp element(peer, Lamport(lamport + Lamport(i)));
            auto value = arena.value_at(std::size_t(insert->slice.start) + i);
            if (!value) {
                panic_missing("arena value of movable-list element " + element.to_string());
            }
            elements_.insert_or_assign(element, ElementChange{element, element, std::move(*value), true});
        }
    } else if (const auto* move = std::get_if<InnerListOp::Move>(&list->v)) {
        const IdLp candidate(peer, lamport);
        auto [it, inserted] =
            elements_.try_emplace(move->elem_id, ElementChange{candidate, std::nullopt, KivoValue(), false});
        if (!inserted && takes_slot(it->second.position_id, candidate)) {
            it->second.position_id = candidate;
        }
    } else if (const auto* set = std::get_if<InnerListOp::Set>(&list->v)) {
        const IdLp candidate(peer, lamport);
        auto [it, inserted] =
            elements_.try_emplace(set->elem_id, ElementChange{std::nullopt, candidate, set->value, true});
        if (!inserted && takes_slot(it->second.value_id, candidate)) {
            it->second.value_id = candidate;
            it->second.value = set->value;
            it->second.value_updated = true;
        }
    } else if (!std::holds_alternative<InnerListOp::Delete>(list->v)) {
        panic("a movable-list diff calculator was given a text or style op");
    }
}

void MovableListDiffCalculator::apply_change(const OpLog& oplog, const RichOp& rich,
                                             const VersionVector* vv) {
    const bool whole = rich.start == 0 && rich.end == rich.op.atom_len();
    const Op op = whole ? rich.op : rich.op.slice(rich.start, rich.end);
    const PeerID peer = rich.peer;
    const Lamport lamport = Lamport(rich.lamport + Lamport(rich.start));
    record_element(op, peer, lamport, oplog.arena());

    if (vv) {
        tracker_.checkout(*vv, false);
    }
    const InnerListOp& list = *op.content.as_list();
    if (const auto* insert = std::get_if<InnerListOp::Insert>(&list.v)) {
        tracker_.insert(IdFull(peer, op.counter, lamport), std::uint32_t(insert->pos),
                        RichtextChunk::new_text(insert->slice.start, insert->slice.end));
    } else if (const auto* del = std::get_if<InnerListOp::Delete>(&list.v)) {
        const DeleteSpan& span = del->span.span;
        tracker_.delete_(ID(peer, op.counter), del->span.id_start, std::uint32_t(span.start()),
                         std::uint32_t(span.atom_len()), span.signed_len < 0);
    } else if (const auto* move = std::get_if<InnerListOp::Move>(&list.v)) {
        move_record_.insert_or_assign(ID(peer, op.counter), move->elem_id);
        if (tracker_.current_vv().get_or_zero(peer) > op.counter) {
            return;
        }
        ID from_id(UNKNOWN_POSITION_PEER, 0);
        if (mode_ == DiffCalcMode::Checkout) {
            std::optional<IdFull> pos;
            with_container_history_cache(oplog, [&](ContainerHistoryCache& cache) {
                pos = cache.get_checkout_index(oplog).movable_list.last_pos(
                    move->elem_id, tracker_.current_vv(), kNoLamportLimit, oplog);
            });
            if (!pos) {
                panic_missing("position of moved movable-list element " + move->elem_id.to_string());
            }
            from_id = pos->id();
        }
        tracker_.move_item(IdFull(peer, op.counter, lamport), from_id, move->from, move->to);
    }
}

std::pair<std::shared_ptr<const InternalDiff>, DiffCalcMode>
MovableListDiffCalculator::calculate_diff(const OpLog& oplog, const VersionVector& from,
                                          const VersionVector& to,
                                          const RegisterNewContainer& on_new_container) {
    auto diff = std::make_shared<MovableListInnerDelta>();
    std::unordered_map<IdLp, ElementChange> elements = std::exchange(elements_, {});
    std::unordered_map<ID, IdLp> moves = std::exchange(move_record_, {});

    for (const CrdtRopeDelta& item : tracker_.diff(from, to).collect()) {
        switch (item.kind) {
        case CrdtRopeDelta::Kind::Retain:
            diff->list.retain(item.count);
            break;
        case CrdtRopeDelta::Kind::Delete:
            diff->list.del(item.count);
            break;
        case CrdtRopeDelta::Kind::Insert: {
            if (item.chunk.start == RichtextChunk::START_STYLE_ANCHOR ||
                item.chunk.start == RichtextChunk::END_STYLE_ANCHOR) {
                panic("a movable-list tracker holds a style anchor");
            }
            if (item.chunk.is_text()) {
                for (const KivoValue& value : oplog.arena().get_values(item.chunk.start, item.chunk.end)) {
                    if (const ContainerID* child = value.as_container()) {
                        on_new_container(*child);
                    }
                }
            }
            std::vector<IdFull> ids;
            push_position_ids(oplog, item, ids);
            diff->list.insert(MovableListDeltaIds{MovableListDeltaValue(std::move(ids))});
            break;
        }
        }
    }
    // Every element whose position the edit brings in is part of the
    // diff, also when no op of this call touched it (a position moved back
    // into view).
    for (const auto& ins : diff->list.items()) {
        if (!ins.is_insert()) {
            continue;
        }
        const MovableListDeltaValue& ids = ins.as_insert().insert.ids;
        for (std::size_t i = 0; i < ids.length(); ++i) {
            elements.try_emplace(element_at_position(oplog, moves, ids.at(i)), ElementChange{});
        }
    }

    if (fast_list_mode(mode_)) {
        for (auto& [element, change] : elements) {
            if (change.position_id || change.value_id) {
                diff->elements.emplace(element, ElementDelta{change.position_id, std::move(change.value),
                                                             change.value_updated, change.value_id});
            }
        }
        return {std::move(diff), mode_};
    }
    with_container_history_cache(oplog, [&](ContainerHistoryCache& cache) {
        const MovableListHistoryCache& history = cache.get_checkout_index(oplog).movable_list;
        for (const auto& [element, change] : elements) {
            const auto pos = history.last_pos(element, to, kNoLamportLimit, oplog);
            if (!pos) {
                continue;
            }
            auto value = history.last_value(element, to, kNoLamportLimit, oplog);
            if (!value) {
                panic_missing("value of movable-list element " + element.to_string());
            }
            const auto old_pos = history.last_pos(element, from, kNoLamportLimit, oplog);
            const auto old_value = history.last_value(element, from, kNoLamportLimit, oplog);
            bool updated = false;
            if (!old_pos && !old_value) {
                updated = true;
                if (const ContainerID* child = value->value.as_container()) {
                    on_new_container(*child);
                }
            } else {
                updated = !old_value || !(old_value->value == value->value);
            }
            diff->elements.emplace(
                element, ElementDelta{pos->idlp(), std::move(value->value), updated, value->setter});
        }
    });
    return {std::move(diff), mode_};
}

} // namespace kivo
