#include "kivo-internal/handler/map_handler.h"
#include "kivo-internal/handler/movable_list_handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/value_or_handler.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

namespace kivo {
namespace {

KivoValue mld_num(std::int64_t v) {
    return KivoValue(v);
}

struct MldDoc {
    KivoDoc doc;
    MovableListHandler list;
    MldDoc()
        : list(MovableListHandler::new_attached(doc,
                                                ContainerID::new_root("ml", ContainerType::MovableList))) {
        EXPECT_TRUE(doc.set_peer_id(3).has_value());
        doc.start_auto_commit();
    }
    std::vector<Op> pending_ops() const {
        KivoDoc::TxnGuard slot = doc.inner().txn.lock();
        if (!slot->has_value()) {
            return {};
        }
        return std::vector<Op>((*slot)->local_ops().begin(), (*slot)->local_ops().end());
    }
    std::vector<KivoValue> values() const { return list.get_value().as_list()->get(); }
};

// The kind of each pending op, in order: I insert, D delete (one letter
// per element), M move.
std::string mld_op_kinds(const std::vector<Op>& ops) {
    std::string out;
    for (const Op& op : ops) {
        const InnerListOp* l = op.content.as_list();
        if (std::holds_alternative<InnerListOp::Insert>(l->v)) {
            out += std::string(op.atom_len(), 'I');
        } else if (std::holds_alternative<InnerListOp::Delete>(l->v)) {
            out += std::string(op.atom_len(), 'D');
        } else if (std::holds_alternative<InnerListOp::Move>(l->v)) {
            out += 'M';
        } else {
            out += '?';
        }
    }
    return out;
}

TEST(MovableListDelta, LengthIsCheckedBeforeAnythingIsWritten) {
    MldDoc d;
    for (std::int64_t v : {1, 2, 3}) {
        ASSERT_TRUE(d.list.push(mld_num(v)).has_value());
    }
    d.doc.commit();
    ContainerRemap remap;
    ListDiff delta;
    delta.retain(2).replace({mld_num(9)}, 1).retain(1);
    const auto r = d.list.apply_delta(delta, remap);
    ASSERT_FALSE(r.has_value());
    const auto* e = r.error().as<KivoError::OutOfBound>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pos, 4u);
    EXPECT_EQ(e->len, 3u);
    EXPECT_EQ(e->info, "apply_delta");
    EXPECT_EQ(d.doc.get_pending_txn_len(), 0u);
    EXPECT_TRUE(d.list.apply_delta(ListDiff{}, remap).has_value());
    EXPECT_EQ(d.doc.get_pending_txn_len(), 0u);
    const auto detached = MovableListHandler::new_detached().apply_delta(ListDiff{}, remap);
    ASSERT_FALSE(detached.has_value());
    EXPECT_NE(detached.error().as<KivoError::MisuseDetachedContainer>(), nullptr);
}

TEST(MovableListDelta, PlainValuesAreInsertedAfterTheOldOnesThenTheOldOnesDeleted) {
    MldDoc d;
    for (std::int64_t v : {1, 2, 3, 4}) {
        ASSERT_TRUE(d.list.push(mld_num(v)).has_value());
    }
    d.doc.commit();
    ContainerRemap remap;
    ListDiff delta;
    delta.replace({mld_num(7), mld_num(8)}, 3).retain(1);
    ASSERT_TRUE(d.list.apply_delta(delta, remap).has_value());
    EXPECT_EQ(d.values(), (std::vector<KivoValue>{mld_num(7), mld_num(8), mld_num(4)}));
    EXPECT_EQ(mld_op_kinds(d.pending_ops()), "IIDDD");
    const auto ops = d.pending_ops();
    EXPECT_EQ(std::get<InnerListOp::Insert>(ops[0].content.as_list()->v).pos, 3u);
    for (std::size_t i = 1; i < ops.size(); ++i) {
        EXPECT_EQ(std::get<InnerListOp::Delete>(ops[i].content.as_list()->v).span.span.start(), 0);
    }
    EXPECT_TRUE(remap.empty());
}

TEST(MovableListDelta, AChildDeletedInOnePlaceAndInsertedInAnotherIsMovedWithItsContent) {
    MldDoc d;
    for (std::int64_t v : {0, 1, 2, 3, 4}) {
        ASSERT_TRUE(d.list.push(mld_num(v)).has_value());
    }
    auto child = d.list.insert_new_container(5, ContainerType::Map);
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(MapHandler(BasicHandler::new_in(*child, d.doc)).insert("k", mld_num(42)).has_value());
    ASSERT_TRUE(d.list.push(mld_num(6)).has_value());
    d.doc.commit();
    ContainerRemap remap;
    ListDiff delta;
    delta.retain(1).replace({KivoValue(*child)}, 0, true).retain(4).replace({}, 1).retain(1);
    ASSERT_TRUE(d.list.apply_delta(delta, remap).has_value());
    EXPECT_EQ(mld_op_kinds(d.pending_ops()), "M");
    EXPECT_EQ(d.values(), (std::vector<KivoValue>{mld_num(0), KivoValue(*child), mld_num(1), mld_num(2),
                                                  mld_num(3), mld_num(4), mld_num(6)}));
    EXPECT_TRUE(remap.empty());
    EXPECT_EQ(MapHandler(BasicHandler::new_in(*child, d.doc)).get("k"), mld_num(42));

    // The spec'd example: [A, B, C] with B moved to the front.
    MldDoc e;
    ASSERT_TRUE(e.list.push(mld_num(1)).has_value());
    auto b = e.list.insert_new_container(1, ContainerType::Text);
    ASSERT_TRUE(b.has_value());
    ASSERT_TRUE(e.list.push(mld_num(3)).has_value());
    e.doc.commit();
    ListDiff front;
    front.replace({KivoValue(*b)}, 0, true).retain(1).replace({}, 1).retain(1);
    ASSERT_TRUE(e.list.apply_delta(front, remap).has_value());
    EXPECT_EQ(e.values(), (std::vector<KivoValue>{KivoValue(*b), mld_num(1), mld_num(3)}));
    EXPECT_EQ(mld_op_kinds(e.pending_ops()), "M");
}

TEST(MovableListDelta, ChildrenNotDeletedAreSkippedWhenMovedAndMadeAnewOtherwise) {
    MldDoc d;
    ASSERT_TRUE(d.list.push(mld_num(1)).has_value());
    d.doc.commit();
    const ContainerID foreign = ContainerID::new_normal(ID(77, 4), ContainerType::List);
    const ContainerID other = ContainerID::new_normal(ID(77, 9), ContainerType::Counter);
    ContainerRemap remap;
    ListDiff delta;
    delta.replace({KivoValue(foreign)}, 0, true).retain(1).replace({KivoValue(other), mld_num(5)}, 0);
    ASSERT_TRUE(d.list.apply_delta(delta, remap).has_value());
    // The moved one is skipped; the new one is an empty counter of ours; a
    // plain value with the move flag would still be inserted.
    ASSERT_EQ(remap.size(), 1u);
    const ContainerID made = remap.at(other);
    EXPECT_EQ(made.container_type(), ContainerType::Counter);
    EXPECT_EQ(made, ContainerID::new_normal(ID(3, 1), ContainerType::Counter));
    EXPECT_EQ(d.values(), (std::vector<KivoValue>{mld_num(1), KivoValue(made), mld_num(5)}));
    EXPECT_EQ(mld_op_kinds(d.pending_ops()), "II");

    ListDiff flagged;
    flagged.replace({mld_num(0)}, 0, true);
    ASSERT_TRUE(d.list.apply_delta(flagged, remap).has_value());
    EXPECT_EQ(d.list.get(0), mld_num(0));
}

TEST(MovableListDelta, AChildIsFoundThroughTheRemapTable) {
    MldDoc d;
    auto child = d.list.insert_new_container(0, ContainerType::Map);
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(d.list.push(mld_num(1)).has_value());
    d.doc.commit();
    // The delta names the child by an older id that the table redirects.
    const ContainerID old_a = ContainerID::new_normal(ID(50, 0), ContainerType::Map);
    const ContainerID old_b = ContainerID::new_normal(ID(51, 0), ContainerType::Map);
    ContainerRemap remap{{old_a, old_b}, {old_b, *child}};
    ListDiff delta;
    delta.replace({}, 1).retain(1).replace({KivoValue(old_a)}, 0, true);
    ASSERT_TRUE(d.list.apply_delta(delta, remap).has_value());
    EXPECT_EQ(d.values(), (std::vector<KivoValue>{mld_num(1), KivoValue(*child)}));
    EXPECT_EQ(mld_op_kinds(d.pending_ops()), "M");
}

TEST(MovableListDelta, IndicesOfDeletedChildrenFollowEachMove) {
    // Two adjacent Replace items (long insertions come in such pieces):
    // after C2 moves to the front, C1 stands at 1, so its own placement
    // moves nothing.
    MldDoc d;
    auto c1 = d.list.insert_new_container(0, ContainerType::Map);
    auto c2 = d.list.insert_new_container(1, ContainerType::Map);
    ASSERT_TRUE(c1.has_value() && c2.has_value());
    ASSERT_TRUE(d.list.push(mld_num(9)).has_value());
    d.doc.commit();
    ListDiff delta;
    delta.replace({KivoValue(*c2)}, 0, true).replace({KivoValue(*c1)}, 2, true).retain(1);
    ContainerRemap remap;
    ASSERT_TRUE(d.list.apply_delta(delta, remap).has_value());
    EXPECT_EQ(d.values(), (std::vector<KivoValue>{KivoValue(*c2), KivoValue(*c1), mld_num(9)}));
    EXPECT_EQ(mld_op_kinds(d.pending_ops()), "M");
    // A child standing at the insertion place stays where it is.
    ListDiff in_place;
    in_place.retain(1).replace({KivoValue(*c1)}, 0, true).replace({}, 1).retain(1);
    ASSERT_TRUE(d.list.apply_delta(in_place, remap).has_value());
    EXPECT_EQ(d.values(), (std::vector<KivoValue>{KivoValue(*c2), KivoValue(*c1), mld_num(9)}));
    EXPECT_EQ(mld_op_kinds(d.pending_ops()), "M");
    EXPECT_TRUE(remap.empty());
}

// Random deltas over lists of plain values and children: the handler's
// result is the delta applied to a vector, children that the delta deletes
// and inserts keep their ids, new ones are made and entered in the table.
TEST(MovableListDelta, RandomDeltasGiveTheDeltasResult) {
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        MldDoc d;
        const std::size_t n = rng() % 9;
        std::int64_t next = 100;
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 2 == 0) {
                ASSERT_TRUE(d.list.push(mld_num(next++)).has_value());
            } else {
                ASSERT_TRUE(d.list.insert_new_container(i, ContainerType::Map).has_value());
            }
        }
        d.doc.commit();
        const std::vector<KivoValue> before = d.values();

        // Cut the list into retained and deleted runs.
        struct Run {
            bool deleted;
            std::size_t len;
        };
        std::vector<Run> runs;
        std::vector<ContainerID> deleted_children;
        for (std::size_t p = 0; p < n;) {
            const std::size_t len = 1 + rng() % std::min<std::size_t>(3, n - p);
            const bool del = rng() % 2 == 0;
            runs.push_back({del, len});
            if (del) {
                for (std::size_t i = p; i < p + len; ++i) {
                    if (const ContainerID* c = before[i].as_container()) {
                        deleted_children.push_back(*c);
                    }
                }
            }
            p += len;
        }
        std::shuffle(deleted_children.begin(), deleted_children.end(), rng);
        std::size_t moved_next = 0;
        std::int64_t foreign = 0;
        // Entries for one Replace: new values, new children, moved children.
        const auto entries = [&](bool& from_move) {
            std::vector<ValueOrHandler> out;
            from_move = rng() % 2 == 0;
            const std::size_t count = rng() % 3;
            for (std::size_t k = 0; k < count; ++k) {
                const unsigned kind = rng() % 3;
                if (kind == 0 && moved_next < deleted_children.size()) {
                    out.emplace_back(KivoValue(deleted_children[moved_next++]));
                } else if (kind == 1) {
                    out.emplace_back(
                        KivoValue(ContainerID::new_normal(ID(90, foreign++), ContainerType::Text)));
                } else {
                    out.emplace_back(mld_num(next++));
                }
            }
            return out;
        };
        ListDiff delta;
        for (const Run& run : runs) {
            bool from_move = false;
            if (run.deleted) {
                delta.replace(entries(from_move), run.len, from_move);
            } else {
                if (rng() % 3 == 0) {
                    std::vector<ValueOrHandler> e = entries(from_move);
                    delta.replace(std::move(e), 0, from_move);
                }
                delta.retain(run.len);
            }
        }
        bool tail_move = false;
        std::vector<ValueOrHandler> tail = entries(tail_move);
        delta.replace(std::move(tail), 0, tail_move);

        ContainerRemap remap;
        ASSERT_TRUE(d.list.apply_delta(delta, remap).has_value());

        // The delta applied to the vector, each child read as it must end up.
        const std::unordered_set<ContainerID> deleted_set(deleted_children.begin(), deleted_children.end());
        std::vector<KivoValue> want;
        std::size_t p = 0;
        for (const ListDiffItem& item : delta.items) {
            if (const auto* r = std::get_if<ListDiffItem::Retain>(&item.v)) {
                want.insert(want.end(), before.begin() + std::ptrdiff_t(p),
                            before.begin() + std::ptrdiff_t(p + r->len));
                p += r->len;
                continue;
            }
            const auto& rep = std::get<ListDiffItem::Replace>(item.v);
            p += rep.delete_;
            for (const ValueOrHandler& e : rep.values) {
                const KivoValue v = e.to_value();
                const ContainerID* c = v.as_container();
                if (c == nullptr || deleted_set.contains(*c)) {
                    want.push_back(v);
                } else if (!rep.from_move) {
                    ASSERT_TRUE(remap.contains(*c));
                    want.emplace_back(remap.at(*c));
                }
            }
        }
        want.insert(want.end(), before.begin() + std::ptrdiff_t(p), before.end());
        ASSERT_EQ(d.values(), want) << d.list.log_internal_state();
        d.doc.commit();
    }
}

} // namespace
} // namespace kivo
