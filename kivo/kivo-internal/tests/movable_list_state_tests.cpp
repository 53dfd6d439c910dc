#include "kivo-internal/state/movable_list_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kivo {
namespace {

using Unit = MovableListState::IndexUnit;
const ContainerIdx kMovableListIdx = ContainerIdx::from_index_and_type(3, ContainerType::MovableList);

RawOp raw(ListOp op, PeerID peer, Counter counter, Lamport lamport) {
    return RawOp{RawOpContent(std::move(op)), ID(peer, counter), lamport, kMovableListIdx};
}

void local(MovableListState& s, ListOp op, PeerID peer, Counter counter, Lamport lamport,
           std::vector<ContainerID>* deleted = nullptr) {
    auto r = s.apply_local_op(raw(std::move(op), peer, counter, lamport), Op{});
    ASSERT_TRUE(r.has_value());
    if (deleted != nullptr) {
        *deleted = r->deleted_containers;
    }
}

ListOp insert(std::vector<KivoValue> values, std::size_t pos) {
    return ListOp(ListOp::Insert{ListSlice::from_values(std::move(values)), pos});
}

std::vector<KivoValue> values_of(const MovableListState& s) {
    return s.get_value().as_list()->get();
}

// Applies a list event to the list it was made against.
std::vector<KivoValue> apply_event(std::vector<KivoValue> list, const Diff& diff) {
    const auto& items = std::get<ListDiff>(diff.v).items;
    std::size_t at = 0;
    for (const auto& item : items) {
        if (const auto* r = std::get_if<ListDiffItem::Retain>(&item.v)) {
            at += r->len;
        } else {
            const auto& rep = std::get<ListDiffItem::Replace>(item.v);
            for (const auto& v : rep.values) {
                list.insert(list.begin() + std::ptrdiff_t(at++), v.to_value());
            }
            list.erase(list.begin() + std::ptrdiff_t(at), list.begin() + std::ptrdiff_t(at + rep.delete_));
        }
    }
    return list;
}

TEST(MovableListState, EmptyStateAnswersNone) {
    const MovableListState s(kMovableListIdx);
    EXPECT_EQ(s.convert_index(0, Unit::User, Unit::Op), 0u);
    EXPECT_EQ(s.convert_index(1, Unit::User, Unit::Op), std::nullopt);
    EXPECT_EQ(s.get(0, Unit::User), nullptr);
    EXPECT_EQ(s.get_elem_id_at(0, Unit::User), std::nullopt);
    EXPECT_EQ(s.get_creator_at(0), std::nullopt);
    EXPECT_EQ(s.list_item_id_at(0), std::nullopt);
    EXPECT_TRUE(s.is_state_empty());
    EXPECT_EQ(s.get_value(), KivoValue(std::vector<KivoValue>{}));
}

TEST(MovableListState, ConvertIndexAcrossInvisiblePositions) {
    MovableListState s(kMovableListIdx);
    s.inner.push_item(IdFull(1, 0, 0), std::make_tuple(IdLp(1, 0), KivoValue("A"), IdLp(1, 0)));
    s.inner.push_item(IdFull(1, 1, 1), std::nullopt);
    s.inner.push_item(IdFull(1, 2, 2), std::nullopt);
    s.inner.push_item(IdFull(1, 3, 3), std::make_tuple(IdLp(1, 3), KivoValue("B"), IdLp(1, 3)));
    const struct {
        std::size_t i;
        Unit from, to;
        std::optional<std::size_t> want;
    } cases[] = {
        {1, Unit::User, Unit::Op, 3},
        {1, Unit::Op, Unit::User, 1},
        {2, Unit::Op, Unit::User, 1},
        {2, Unit::User, Unit::Op, 4},
        {5, Unit::Op, Unit::User, std::nullopt},
        {4, Unit::Op, Unit::User, 2},
        {0, Unit::Op, Unit::User, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.convert_index(c.i, c.from, c.to), c.want) << c.i;
    }
    EXPECT_EQ(*s.get(1, Unit::User), KivoValue("B"));
    EXPECT_EQ(s.get_elem_id_at(1, Unit::Op), std::nullopt); // invisible
    EXPECT_EQ(s.inner.list_item_by_id(IdLp(1, 9)), nullptr);
    EXPECT_NE(s.inner.list_item_by_id(IdLp(1, 2)), nullptr);
    EXPECT_EQ(s.inner.index_of_list_item(IdLp(1, 2), Unit::Op), 2u);

    MovableListState hidden(kMovableListIdx);
    hidden.inner.push_item(IdFull(1, 0, 0), std::nullopt);
    EXPECT_FALSE(hidden.is_state_empty());
}

TEST(MovableListState, LocalInsertMoveSetDelete) {
    MovableListState s(kMovableListIdx);
    local(s, insert({"a", "b"}, 0), 7, 0, 10);
    EXPECT_EQ(s.list_item_id_at(0), IdFull(7, 0, 10));
    EXPECT_EQ(s.list_item_id_at(1), IdFull(7, 1, 11));
    const auto [e, elem] = *s.element_at(1, Unit::User);
    EXPECT_EQ(e, IdLp(7, 11));
    EXPECT_EQ(elem->value_id, IdLp(7, 11));
    EXPECT_EQ(elem->pos, IdLp(7, 11));

    local(s, insert({"c"}, 2), 7, 2, 12);
    // a from 0 to user position 2: [b, c, a], three positions.
    local(s, ListOp(ListOp::Move{0, 2, IdLp(7, 10)}), 8, 0, 20);
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"b", "c", "a"}));
    EXPECT_EQ(s.inner.len(Unit::Op), 3u);
    EXPECT_EQ(s.get_creator_at(2), 7u);
    EXPECT_EQ(s.get_last_mover_at(2), 8u);
    EXPECT_EQ(s.get_last_editor_at(2), 7u);
    // a (now at 2) to 0: [a, b, c].
    local(s, ListOp(ListOp::Move{2, 0, IdLp(7, 10)}), 8, 1, 21);
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"a", "b", "c"}));

    const ContainerID child = ContainerID::new_normal(ID(3, 3), ContainerType::Map);
    local(s, ListOp(ListOp::Set{IdLp(7, 11), KivoValue(child)}), 9, 0, 30);
    EXPECT_EQ(s.get_last_editor_at(1), 9u);
    EXPECT_TRUE(s.contains_child(child));
    EXPECT_EQ(s.get_child_index(child), event::Index(event::Index::Seq{1}));
    std::vector<ContainerID> deleted;
    local(s, ListOp(ListOp::Set{IdLp(7, 11), KivoValue("B")}), 9, 1, 31, &deleted);
    EXPECT_EQ(deleted, std::vector<ContainerID>{child});
    EXPECT_FALSE(s.contains_child(child));

    local(s, ListOp(ListOp::Set{IdLp(7, 11), KivoValue(child)}), 9, 2, 32);
    local(s, ListOp::new_del(ID(7, 1), 1, 1), 9, 3, 33, &deleted);
    EXPECT_EQ(deleted, std::vector<ContainerID>{child});
    EXPECT_FALSE(s.contains_child(child));
    EXPECT_TRUE(s.get_child_containers().empty());
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"a", "c"}));
}

TEST(MovableListState, LocalDeleteTakesInvisiblePositionsToo) {
    MovableListState s(kMovableListIdx);
    s.inner.push_item(IdFull(1, 0, 0), std::make_tuple(IdLp(1, 0), KivoValue("A"), IdLp(1, 0)));
    s.inner.push_item(IdFull(1, 1, 1), std::nullopt);
    s.inner.push_item(IdFull(1, 2, 2), std::make_tuple(IdLp(1, 2), KivoValue("B"), IdLp(1, 2)));
    local(s, ListOp::new_del(ID(1, 0), 0, 3), 2, 0, 5);
    EXPECT_TRUE(s.is_state_empty());
    EXPECT_TRUE(s.inner.id_to_list_leaf.empty());
}

// Random local edits against a vector of (element id, value).
TEST(MovableListState, RandomLocalEditsMatchVectorModel) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        MovableListState s(kMovableListIdx);
        std::vector<std::pair<IdLp, KivoValue>> model;
        Counter counter = 0;
        Lamport lamport = 0;
        for (int step = 0; step < 600; ++step) {
            const unsigned kind = model.empty() ? 0 : rng() % 4;
            if (kind == 0) {
                const std::size_t u = rng() % (model.size() + 1);
                const std::size_t n = 1 + rng() % 3;
                std::vector<KivoValue> values;
                for (std::size_t i = 0; i < n; ++i) {
                    values.emplace_back(std::int64_t(step * 10 + int(i)));
                }
                const std::size_t op_pos = *s.convert_index(u, Unit::User, Unit::Op);
                local(s, insert(values, op_pos), 1, counter, lamport);
                for (std::size_t i = 0; i < n; ++i) {
                    model.insert(model.begin() + std::ptrdiff_t(u + i),
                                 {IdLp(1, Lamport(lamport + i)), values[i]});
                }
                counter += Counter(n);
                lamport += Lamport(n);
            } else if (kind == 1) {
                const std::size_t u = rng() % model.size();
                const std::size_t op_pos = *s.convert_index(u, Unit::User, Unit::Op);
                local(s, ListOp::new_del(*s.list_item_op_id_at(u, Unit::User), std::int64_t(op_pos), 1), 1,
                      counter++, lamport++);
                model.erase(model.begin() + std::ptrdiff_t(u));
            } else if (kind == 2) {
                const std::size_t u = rng() % model.size();
                const std::size_t v = rng() % model.size();
                const auto from = std::uint32_t(*s.convert_index(u, Unit::User, Unit::Op));
                const auto to = std::uint32_t(*s.convert_index(v, Unit::User, Unit::Op));
                const IdLp e = s.element_at(u, Unit::User)->first;
                local(s, ListOp(ListOp::Move{from, to, e}), 2, counter++, lamport++);
                auto moved = model[u];
                model.erase(model.begin() + std::ptrdiff_t(u));
                model.insert(model.begin() + std::ptrdiff_t(v), moved);
            } else {
                const std::size_t u = rng() % model.size();
                const KivoValue v(std::string("set") + std::to_string(step));
                local(s, ListOp(ListOp::Set{model[u].first, v}), 3, counter++, lamport++);
                model[u].second = v;
            }
            ASSERT_EQ(s.len(), model.size()) << "seed=" << seed << " step=" << step;
        }
        s.inner.list.check();
        std::vector<KivoValue> expected;
        for (std::size_t i = 0; i < model.size(); ++i) {
            expected.push_back(model[i].second);
            EXPECT_EQ(s.get_elem_id_at(i, Unit::User), model[i].first) << "seed=" << seed << " i=" << i;
        }
        EXPECT_EQ(values_of(s), expected) << "seed=" << seed;
        // Local moves leave no invisible positions behind.
        EXPECT_EQ(s.inner.len(Unit::Op), model.size());
        EXPECT_EQ(apply_event({}, s.to_diff({})), expected);
    }
}

// ---- diffs -----------------------------------------------------------------------

// A state [a, b, c] made by peer 1 (ids L0, L1, L2).
MovableListState abc() {
    MovableListState s(kMovableListIdx);
    local(s, insert({"a", "b", "c"}, 0), 1, 0, 0);
    return s;
}

MovableListInnerDelta positions(std::vector<std::pair<std::size_t, std::vector<IdFull>>> inserts_at) {
    MovableListInnerDelta d;
    std::size_t at = 0;
    for (auto& [pos, ids] : inserts_at) {
        d.list.retain(pos - at);
        d.list.insert(MovableListDeltaIds{MovableListDeltaValue(ids)});
        at = pos;
    }
    return d;
}

Diff apply_checked(MovableListState& s, const MovableListInnerDelta& d, DiffMode mode) {
    const auto before = values_of(s);
    MovableListState copy = s.fork({});
    const Diff ev = s.apply_diff_and_convert(d, {{}, mode});
    copy.apply_diff(d, {{}, mode});
    EXPECT_EQ(values_of(copy), values_of(s));
    EXPECT_EQ(apply_event(before, ev), values_of(s));
    return ev;
}

TEST(MovableListDiff, MoveEventIsFromMoveInsertThenDelete) {
    MovableListState s = abc();
    auto d = positions({{3, {IdFull(2, 0, 5)}}});
    d.elements[IdLp(1, 0)] = ElementDelta{IdLp(2, 5), KivoValue(), false, std::nullopt};
    const Diff ev = apply_checked(s, d, DiffMode::Import);
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"b", "c", "a"}));
    const auto& items = std::get<ListDiff>(ev.v).items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(std::get<ListDiffItem::Replace>(items[0].v).delete_, 1u); // delete a at 0
    EXPECT_EQ(std::get<ListDiffItem::Retain>(items[1].v).len, 2u);
    EXPECT_TRUE(std::get<ListDiffItem::Replace>(items[2].v).from_move);
    // The old position stays, invisible.
    EXPECT_EQ(s.inner.len(Unit::Op), 4u);
    EXPECT_EQ(s.get_last_mover_at(2), 2u);
    EXPECT_EQ(s.get_creator_at(2), 1u);
}

TEST(MovableListDiff, ImportComparesTimestamps) {
    MovableListState s = abc();
    // A move to a new position whose timestamp is below the current one:
    // the element at L2 sits at {1, 2}; {0, 2} is older (smaller peer).
    MovableListState older = abc();
    MovableListInnerDelta d;
    d.list.insert(MovableListDeltaIds{MovableListDeltaValue(IdFull(0, 0, 2))});
    d.elements[IdLp(1, 2)] = ElementDelta{IdLp(0, 2), KivoValue(), false, std::nullopt};
    const Diff ev = apply_checked(older, d, DiffMode::Import);
    EXPECT_EQ(values_of(older), (std::vector<KivoValue>{"a", "b", "c"}));
    EXPECT_TRUE(std::get<ListDiff>(ev.v).items.empty());
    MovableListState linear = abc();
    (void)apply_checked(linear, d, DiffMode::Linear);
    EXPECT_EQ(values_of(linear), (std::vector<KivoValue>{"c", "a", "b"}));

    // Value sets: same Lamport as the current value id, smaller peer loses.
    MovableListInnerDelta set;
    set.elements[IdLp(1, 1)] = ElementDelta{std::nullopt, KivoValue("B0"), true, IdLp(0, 1)};
    (void)apply_checked(s, set, DiffMode::Import);
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"a", "b", "c"}));
    set.elements[IdLp(1, 1)] = ElementDelta{std::nullopt, KivoValue("B2"), true, IdLp(2, 1)};
    const Diff applied = apply_checked(s, set, DiffMode::Import);
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"a", "B2", "c"}));
    const auto& items = std::get<ListDiff>(applied.v).items;
    ASSERT_EQ(items.size(), 2u);
    const auto& rep = std::get<ListDiffItem::Replace>(items[1].v);
    EXPECT_EQ(rep.delete_, 1u);
    EXPECT_FALSE(rep.from_move);
    EXPECT_EQ(s.get_last_editor_at(1), 2u);
}

TEST(MovableListDiff, DeletedAndMovedInOneDiffReappears) {
    MovableListState s = abc();
    MovableListInnerDelta d;
    d.list.del(1); // a's position
    d.list.retain(2);
    d.list.insert(MovableListDeltaIds{MovableListDeltaValue(IdFull(2, 0, 9))});
    d.elements[IdLp(1, 0)] = ElementDelta{IdLp(2, 9), KivoValue(), false, std::nullopt};
    const Diff ev = apply_checked(s, d, DiffMode::Import);
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"b", "c", "a"}));
    bool marked = false;
    for (const auto& item : std::get<ListDiff>(ev.v).items) {
        if (const auto* r = std::get_if<ListDiffItem::Replace>(&item.v); r && !r->values.empty()) {
            marked = r->from_move;
        }
    }
    EXPECT_TRUE(marked);
    EXPECT_EQ(s.inner.elements.size(), 3u);
}

TEST(MovableListDiff, MoveToMissingPositionDeletes) {
    MovableListState s = abc();
    MovableListInnerDelta d;
    d.elements[IdLp(1, 1)] = ElementDelta{IdLp(5, 50), KivoValue(), false, std::nullopt};
    const Diff ev = apply_checked(s, d, DiffMode::Linear);
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"a", "c"}));
    EXPECT_EQ(s.inner.elements.size(), 2u);
    (void)ev;
}

TEST(MovableListDiff, NewElementsAndDeletions) {
    MovableListState s = abc();
    MovableListInnerDelta d;
    d.list.retain(1);
    d.list.del(1);
    d.list.insert(
        MovableListDeltaIds{MovableListDeltaValue(std::vector<IdFull>{IdFull(4, 0, 7), IdFull(4, 1, 8)})});
    d.elements[IdLp(4, 7)] = ElementDelta{IdLp(4, 7), KivoValue("x"), true, IdLp(4, 7)};
    d.elements[IdLp(4, 8)] = ElementDelta{IdLp(4, 8), KivoValue("y"), true, IdLp(4, 8)};
    (void)apply_checked(s, d, DiffMode::Import);
    EXPECT_EQ(values_of(s), (std::vector<KivoValue>{"a", "x", "y", "c"}));
    EXPECT_EQ(s.inner.elements.size(), 4u);
    // Another kind of diff changes nothing.
    class Other : public InternalDiff {
    public:
        bool is_empty() const override { return true; }
    };
    EXPECT_TRUE(std::get<ListDiff>(s.apply_diff_and_convert(Other{}, {}).v).items.empty());
}

// Concurrent sets and moves of one element by several peers, delivered in
// every order under Import: one result, the greatest timestamps win.
TEST(MovableListDiff, ConcurrentSetsAndMovesConverge) {
    struct Edit {
        PeerID peer;
        Lamport lamport;
        bool move;
    };
    const std::vector<Edit> edits{{2, 5, false}, {3, 5, true}, {4, 6, false}, {5, 4, true}, {6, 6, true}};
    std::vector<std::size_t> order(edits.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::optional<std::vector<KivoValue>> result;
    do {
        MovableListState s = abc();
        for (std::size_t i : order) {
            const Edit& e = edits[i];
            MovableListInnerDelta d;
            if (e.move) {
                // Each move's new position: at the front of all positions.
                d.list.insert(MovableListDeltaIds{MovableListDeltaValue(IdFull(e.peer, 0, e.lamport))});
                d.elements[IdLp(1, 1)] =
                    ElementDelta{IdLp(e.peer, e.lamport), KivoValue(), false, std::nullopt};
            } else {
                d.elements[IdLp(1, 1)] = ElementDelta{std::nullopt, KivoValue(std::int64_t(e.peer)), true,
                                                      IdLp(e.peer, e.lamport)};
            }
            (void)apply_checked(s, d, DiffMode::Import);
        }
        const auto v = values_of(s);
        if (!result) {
            result = v;
        }
        EXPECT_EQ(v, *result);
    } while (std::next_permutation(order.begin(), order.end()));
    // Value: peer 4 (Lamport 6); position: peer 6's move (Lamport 6), which
    // stands before peer 3's and peer 5's positions at the front.
    EXPECT_EQ(*result, (std::vector<KivoValue>{std::int64_t(4), "a", "c"}));
}

} // namespace
} // namespace kivo
