// KivoDoc::query_pos: where a cursor points now.
//
// The state answers a cursor whose anchor element still stands. When the
// anchor is gone, the history is searched, newest change first, for the
// operation that removed it (a deletion whose span holds the anchor id),
// and the container's history from just before that removal to the latest
// version is replayed into a private diff calculator. Its tracker still
// holds the removed atom, in document order among the atoms of the latest
// version; the atoms visible there before it give the gap the anchor left.
//
// A movable-list position is also removed by a move of its element, which
// names no position. When no deletion holds such an anchor, the replay
// starts just before the position was made, so the tracker sees both its
// making and its removal.

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff_calc/calculators.h"
#include "kivo-internal/diff_calc/list_diff_calc.h"
#include "kivo-internal/diff_calc/movable_list_diff_calc.h"
#include "kivo-internal/diff_calc/richtext_diff_calc.h"
#include "kivo-internal/handler/basic_handler.h"
#include "kivo-internal/handler/list_handler.h"
#include "kivo-internal/handler/movable_list_handler.h"
#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/state/movable_list_state.h"

namespace kivo {

namespace {

// Where the tracker's atom with element id `anchor` stands in the version
// its last diff ended at (each run's diff status, or its status where the
// diff left none): the atoms visible there before it. `visible_before`
// counts the atoms of one visible run; none when no run holds the id,
// either as its own id or as the real id a deletion gave content from
// before tracking began.
struct CursorAtomPlace {
    std::size_t before = 0;
    bool visible = false;
};

std::optional<CursorAtomPlace>
cursor_atom_place(const Tracker& tracker, ID anchor,
                  const std::function<std::size_t(const FugueSpan&)>& visible_before) {
    const CrdtRopeTree& tree = tracker.rope().tree();
    std::size_t before = 0;
    for (auto leaf = tree.first_leaf(); leaf; leaf = tree.next_leaf(*leaf)) {
        const FugueSpan& run = tree.get_elem(*leaf);
        const Status status = run.diff_status.value_or(run.status);
        std::optional<ID> first;
        if (run.id.peer != Tracker::PLACEHOLDER_PEER) {
            first = run.id.id();
        } else if (run.real_id) {
            first = run.real_id->to_id();
        }
        const std::int64_t len = run.content_len();
        if (first && first->peer == anchor.peer && anchor.counter >= first->counter &&
            std::int64_t(anchor.counter) < std::int64_t(first->counter) + len) {
            if (!status.is_activated()) {
                return CursorAtomPlace{before, false};
            }
            // A visible run: count its atoms before the anchor one by one.
            FugueSpan head = run._slice(0, std::uint64_t(anchor.counter - first->counter));
            return CursorAtomPlace{before + (head.content_len() > 0 ? visible_before(head) : 0), true};
        }
        if (status.is_activated()) {
            before += visible_before(run);
        }
    }
    return std::nullopt;
}

// The version just before the operation `id`, as frontiers: the
// dependencies of its change run when it starts one, else the operation
// before it; empty when the graph does not hold it.
Frontiers version_before_op(const AppDag& dag, ID id) {
    const auto node = dag.get(id);
    if (!node) {
        return Frontiers();
    }
    if ((*node)->cnt == id.counter) {
        return (*node)->deps;
    }
    return Frontiers(ID(id.peer, Counter(id.counter - 1)));
}

// The newest deletion in container `idx` whose deleted span holds `anchor`.
std::optional<ID> find_removing_delete(const OpLog& oplog, ContainerIdx idx, ID anchor,
                                       const VersionVector& from) {
    auto changes = oplog.iter_changes_rev(from, oplog.vv());
    while (auto change_ref = changes.next()) {
        const Change& change = **change_ref;
        const auto ops = change.ops.elements();
        for (auto op = ops.rbegin(); op != ops.rend(); ++op) {
            if (op->container != idx) {
                continue;
            }
            const InnerListOp* list = op->content.as_list();
            const auto* del = list != nullptr ? std::get_if<InnerListOp::Delete>(&list->v) : nullptr;
            if (del == nullptr) {
                continue;
            }
            const ID start = del->span.id_start;
            if (start.peer == anchor.peer && anchor.counter >= start.counter &&
                std::int64_t(anchor.counter) <
                    std::int64_t(start.counter) + std::int64_t(del->span.atom_len())) {
                return ID(change.id.peer, op->counter);
            }
        }
    }
    return std::nullopt;
}

// Whether `anchor` is an op of the movable list `idx` that made a position:
// an insertion or a move.
bool makes_movable_position(const OpLog& oplog, ContainerIdx idx, ID anchor) {
    if (!oplog.vv().includes_id(anchor)) {
        return false;
    }
    const auto op = oplog.get_op_at(anchor);
    if (!op || op->container != idx) {
        return false;
    }
    const InnerListOp* list = op->content.as_list();
    return list != nullptr && (std::holds_alternative<InnerListOp::Insert>(list->v) ||
                               std::holds_alternative<InnerListOp::Move>(list->v));
}

const Tracker* tracker_of(ContainerDiffCalculator* calc) {
    if (auto* list = dynamic_cast<ListDiffCalculator*>(calc)) {
        return &list->tracking().tracker();
    }
    if (auto* text = dynamic_cast<RichtextDiffCalculator*>(calc)) {
        return text->is_linear() ? nullptr : &text->tracker();
    }
    if (auto* movable = dynamic_cast<MovableListDiffCalculator*>(calc)) {
        return &movable->tracker();
    }
    return nullptr;
}

// The lookups' common checks.
void expect_existing(const KivoDoc& doc, const ContainerID& id, ContainerType kind) {
    if (!doc.has_container(id)) {
        panic("assertion failed: self.has_container(&id)");
    }
    if (id.container_type() != kind) {
        panic_unreachable("a handler lookup of a container of another kind");
    }
    (void)doc.arena().register_container(id);
}

} // namespace

TextHandler KivoDoc::text_handler(const ContainerID& id) const {
    expect_existing(*this, id, ContainerType::Text);
    return TextHandler::in_doc(*this, id);
}

ListHandler KivoDoc::list_handler(const ContainerID& id) const {
    expect_existing(*this, id, ContainerType::List);
    return ListHandler(BasicHandler::new_in(id, *this));
}

MovableListHandler KivoDoc::movable_list_handler(const ContainerID& id) const {
    expect_existing(*this, id, ContainerType::MovableList);
    return MovableListHandler::new_attached(*this, id);
}

std::expected<PosQueryResult, CannotFindRelativePosition> KivoDoc::query_pos(const Cursor& cursor) const {
    using Fail = CannotFindRelativePosition;
    const ContainerType kind = cursor.container.container_type();
    // Only sequences hold cursors; anything else (a map, a tree, a counter,
    // a container of an unknown kind decoded from bytes) has no position.
    if (kind != ContainerType::List && kind != ContainerType::Text && kind != ContainerType::MovableList) {
        return std::unexpected(Fail::IdNotFound);
    }
    if (!has_container(cursor.container)) {
        return std::unexpected(Fail::IdNotFound);
    }
    {
        auto state = inner_->state.lock();
        if (auto pos = (*state)->get_relative_position(cursor, true)) {
            return PosQueryResult{std::nullopt, AbsolutePosition{*pos, cursor.side}};
        }
    }
    if (!cursor.id) {
        // An anchorless cursor lacks a position only when its container has
        // no state at all: it is empty, so both ends are 0.
        return PosQueryResult{std::nullopt, AbsolutePosition{0, cursor.side}};
    }
    const ID anchor = *cursor.id;

    auto [options, slot] = commit_then_stop();
    const auto answer = [&]() -> std::expected<PosQueryResult, Fail> {
        auto oplog_guard = inner_->oplog.lock();
        const OpLog& oplog = **oplog_guard;
        const AppDag& dag = oplog.dag();

        std::optional<ContainerIdx> known = inner_->arena.id_to_idx(cursor.container);
        if (!known) {
            auto state = inner_->state.lock();
            if (!cursor.container.is_root() && !(*state)->store().contains_id(cursor.container)) {
                return std::unexpected(Fail::ContainerDeleted);
            }
            known = inner_->arena.register_container(cursor.container);
            (*state)->store().ensure_container(cursor.container);
        }
        const ContainerIdx idx = *known;

        VersionVector from;
        if (auto vv = dag.frontiers_to_vv(Frontiers(anchor))) {
            from = std::move(*vv);
        } else {
            from = dag.shallow_since_vv().to_vv();
        }
        Frontiers start;
        if (const auto removal = find_removing_delete(oplog, idx, anchor, from)) {
            start = version_before_op(dag, *removal);
        } else if (dag.is_shallow() && anchor.counter < dag.shallow_since_vv().get_or_zero(anchor.peer)) {
            return std::unexpected(Fail::HistoryCleared);
        } else if (kind == ContainerType::MovableList && makes_movable_position(oplog, idx, anchor)) {
            start = version_before_op(dag, anchor);
        } else {
            return std::unexpected(Fail::IdNotFound);
        }
        const auto start_vv = dag.frontiers_to_vv(start);
        if (!start_vv) {
            panic_missing("the version vector of the version before a cursor's removal");
        }

        // A calculator of our own, in checkout mode so that text keeps its
        // tracker; the one of the cursor's container is kept aside.
        ContainerDiffCalculator* target = nullptr;
        DiffCalculator calc(true, [&](ContainerIdx c) {
            auto made = new_container_diff_calculator(c);
            if (c == idx) {
                target = made.get();
            }
            return made;
        });
        (void)calc.calc_diff_internal(oplog, *start_vv, start, oplog.vv(), oplog.frontiers(),
                                      [idx](ContainerIdx c) { return c == idx; });
        const Tracker* tracker = target != nullptr ? tracker_of(target) : nullptr;
        if (tracker == nullptr) {
            panic_missing("the tracker of a cursor's container after its replay");
        }

        const auto all_atoms = [](const FugueSpan& run) { return std::size_t(run.content_len()); };
        if (kind == ContainerType::MovableList) {
            // Elements, not positions: a position counts when the state has
            // an element there. Positions that predate the replay are known
            // to the tracker only by count; they hold their elements, since
            // a move of one after the replay began shows as its removal.
            auto state = inner_->state.lock();
            State* s = (*state)->state_if_any(idx);
            const auto* movable = s != nullptr ? s->as<MovableListState>() : nullptr;
            const auto holds_element = [&](const FugueSpan& run) {
                if (run.id.peer == Tracker::PLACEHOLDER_PEER) {
                    return std::size_t(run.content_len());
                }
                std::size_t n = 0;
                for (std::int32_t k = 0; k < run.content_len() && movable != nullptr; ++k) {
                    const IdLp position(run.id.peer, Lamport(run.id.lamport + Lamport(k)));
                    const auto at =
                        movable->inner.index_of_list_item(position, MovableListState::IndexUnit::Op);
                    n += at && movable->get_elem_id_at(*at, MovableListState::IndexUnit::Op) ? 1 : 0;
                }
                return n;
            };
            const auto place = cursor_atom_place(*tracker, anchor, holds_element);
            if (!place) {
                return std::unexpected(Fail::IdNotFound);
            }
            state.release();
            const Side side = place->visible ? Side::Middle : Side::Left;
            const auto handler = movable_list_handler(cursor.container);
            return PosQueryResult{handler.get_cursor(place->before, side),
                                  AbsolutePosition{place->before, side}};
        }
        const auto place = cursor_atom_place(*tracker, anchor, all_atoms);
        if (!place) {
            panic_missing("the tracker's atom of a removed cursor anchor");
        }
        const Side side = place->visible ? Side::Middle : Side::Left;
        if (kind == ContainerType::List) {
            const ListHandler handler = list_handler(cursor.container);
            return PosQueryResult{handler.get_cursor(place->before, side),
                                  AbsolutePosition{place->before, side}};
        }
        const TextHandler handler = text_handler(cursor.container);
        const std::size_t pos = handler.event_index_of_entity(place->before);
        return PosQueryResult{handler.cursor_at_pos(pos, side, true), AbsolutePosition{pos, side}};
    }();
    resume_auto_commit_locked(std::move(options), std::move(slot));
    return answer;
}

} // namespace kivo
