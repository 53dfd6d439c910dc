#include "kivo-internal/handler/movable_list_handler.h"

#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/value_or_handler.h"

#include "kivo-internal/state/container_state.h"
#include "kivo-internal/state/movable_list_state.h"

#include <gtest/gtest.h>

#include <random>

namespace kivo {
namespace {

KivoValue mlh_num(std::int64_t v) {
    return KivoValue(v);
}

KivoValue mlh_list_of(std::initializer_list<std::int64_t> values) {
    std::vector<KivoValue> out;
    for (std::int64_t v : values) {
        out.push_back(mlh_num(v));
    }
    return KivoValue(std::move(out));
}

ContainerID mlh_root(std::string_view name = "ml") {
    return ContainerID::new_root(name, ContainerType::MovableList);
}

struct MlhDoc {
    KivoDoc doc;
    MovableListHandler list;
    explicit MlhDoc(PeerID peer = 1) : list(MovableListHandler::new_attached(doc, mlh_root())) {
        EXPECT_TRUE(doc.set_peer_id(peer).has_value());
        doc.start_auto_commit();
    }
    // The ops of the open transaction, as they merged.
    std::vector<Op> pending_ops() const {
        KivoDoc::TxnGuard slot = doc.inner().txn.lock();
        if (!slot->has_value()) {
            return {};
        }
        return std::vector<Op>((*slot)->local_ops().begin(), (*slot)->local_ops().end());
    }
    void fill(std::initializer_list<std::int64_t> values) const {
        for (std::int64_t v : values) {
            ASSERT_TRUE(list.push(mlh_num(v)).has_value());
        }
    }
};

const KivoError::OutOfBound* mlh_out_of_bound(const std::expected<void, KivoError>& r) {
    return r ? nullptr : r.error().as<KivoError::OutOfBound>();
}

TEST(MovableListHandler, MovesPlaceTheElementAtItsIndexAfterTheMove) {
    struct Row {
        std::size_t from, to;
        KivoValue want;
    };
    const Row rows[] = {
        {0, 2, mlh_list_of({2, 3, 1})},
        {2, 0, mlh_list_of({3, 1, 2})},
        {1, 2, mlh_list_of({1, 3, 2})},
        {1, 0, mlh_list_of({2, 1, 3})},
    };
    for (const Row& row : rows) {
        MlhDoc d;
        d.fill({1, 2, 3});
        ASSERT_TRUE(d.list.mov(row.from, row.to).has_value());
        EXPECT_EQ(d.list.get_value(), row.want) << row.from << "->" << row.to;
        const MovableListHandler detached = MovableListHandler::new_detached();
        for (std::int64_t v : {1, 2, 3}) {
            ASSERT_TRUE(detached.push(mlh_num(v)).has_value());
        }
        ASSERT_TRUE(detached.mov(row.from, row.to).has_value());
        EXPECT_EQ(detached.get_value(), row.want) << row.from << "->" << row.to;
    }
}

TEST(MovableListHandler, BoundsAreCheckedBeforeTheDetachedMisuseAndNameTheirPosition) {
    MlhDoc d;
    d.fill({1, 2, 3});
    d.doc.commit();
    const MovableListHandler detached = MovableListHandler::new_detached();
    KivoDoc::TxnGuard slot = d.doc.inner().txn.lock();
    Transaction& txn = **slot;
    struct Row {
        const char* what;
        std::expected<void, KivoError> got;
        std::size_t pos;
    };
    const Row rows[] = {
        {"insert past end", d.list.insert_with_txn(txn, 4, mlh_num(0)), 4},
        {"delete past end", d.list.delete_with_txn(txn, 2, 2), 4},
        {"set at len", d.list.set_with_txn(txn, 3, mlh_num(0)), 3},
        {"move from", d.list.move_with_txn(txn, 3, 0), 3},
        {"move to", d.list.move_with_txn(txn, 0, 3), 3},
        {"detached insert", detached.insert_with_txn(txn, 1, mlh_num(0)), 1},
    };
    for (const Row& row : rows) {
        const auto* e = mlh_out_of_bound(row.got);
        ASSERT_NE(e, nullptr) << row.what;
        EXPECT_EQ(e->pos, row.pos) << row.what;
        EXPECT_TRUE(e->info.starts_with("Position: ")) << row.what;
    }
    EXPECT_EQ(mlh_out_of_bound(d.list.insert_with_txn(txn, 4, mlh_num(0)))->len, 3u);
    // Within bounds, a detached handler names the access it lacks.
    const auto method = [](const std::expected<void, KivoError>& r) -> std::string {
        const auto* m = r ? nullptr : r.error().as<KivoError::MisuseDetachedContainer>();
        return m ? m->method : "";
    };
    ASSERT_TRUE(detached.push(mlh_num(1)).has_value());
    ASSERT_TRUE(detached.push(mlh_num(2)).has_value());
    EXPECT_EQ(method(detached.insert_with_txn(txn, 0, mlh_num(0))), "with_state");
    EXPECT_EQ(method(detached.delete_with_txn(txn, 0, 1)), "with_state");
    EXPECT_EQ(method(detached.move_with_txn(txn, 0, 1)), "with_state");
    EXPECT_EQ(method(detached.set_with_txn(txn, 0, mlh_num(0))), "inner_state");
    // No-ops need no bounds.
    EXPECT_TRUE(d.list.move_with_txn(txn, 7, 7).has_value());
    EXPECT_TRUE(d.list.delete_with_txn(txn, 9, 0).has_value());
    EXPECT_TRUE(txn.is_empty());
    // Container values: refused by insertion, taken by set.
    const KivoValue child(ContainerID::new_normal(ID(5, 0), ContainerType::Map));
    const auto refused = d.list.insert_with_txn(txn, 0, child);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "Invalid argument (Cannot insert a KivoValue::Container directly. To "
              "create child container, use insert_container)");
    EXPECT_TRUE(d.list.set_with_txn(txn, 0, child).has_value());
    EXPECT_EQ(d.list.get(0), child);
    // The detached automatic forms keep the same bounds.
    EXPECT_EQ(mlh_out_of_bound(detached.delete_(1, 2))->pos, 3u);
    EXPECT_EQ(detached.len(), 2u);
    EXPECT_EQ(mlh_out_of_bound(detached.set(2, mlh_num(0)))->pos, 2u);
    EXPECT_EQ(mlh_out_of_bound(detached.mov(0, 2))->pos, 2u);
    EXPECT_TRUE(detached.set(0, child).has_value());
    EXPECT_EQ(detached.get(0), child);
}

TEST(MovableListHandler, DeletionWritesOneOpPerElementAtShiftedOpPositions) {
    MlhDoc d;
    d.fill({1, 2, 3, 4});
    d.doc.commit();
    ASSERT_TRUE(d.list.delete_(1, 2).has_value());
    EXPECT_EQ(d.list.get_value(), mlh_list_of({1, 4}));
    const auto ops = d.pending_ops();
    // Two single deletions at op position 1; they merge into one run.
    std::size_t deleted = 0;
    for (const Op& op : ops) {
        const auto* del = std::get_if<InnerListOp::Delete>(&op.content.as_list()->v);
        ASSERT_NE(del, nullptr);
        EXPECT_EQ(del->span.span.start(), 1);
        deleted += op.atom_len();
    }
    EXPECT_EQ(deleted, 2u);
    EXPECT_EQ(d.doc.get_pending_txn_len(), 2u);
}

// Positions left behind by moves that came from other peers: the state
// holds [_, 1, _, 2, _, 3, _] (an underscore is a position no element
// points at), as a diff application leaves it.
void mlh_seed_left_behind(const MlhDoc& d) {
    auto state = d.doc.inner().state.lock();
    auto* s = (*state)->state_mut(d.list.container_idx()).as_mut<MovableListState>();
    ASSERT_NE(s, nullptr);
    for (Counter c = 0; c < 7; ++c) {
        const Lamport l = Lamport(c);
        if (c % 2 == 0) {
            s->inner.push_item(IdFull(7, c, l), std::nullopt);
        } else {
            s->inner.push_item(IdFull(7, c, l), std::make_tuple(IdLp(7, l), mlh_num(c / 2 + 1), IdLp(7, l)));
        }
    }
}

TEST(MovableListHandler, EditsBesidePositionsLeftBehindUseOpPositions) {
    MlhDoc d;
    mlh_seed_left_behind(d);
    ASSERT_EQ(d.list.get_value(), mlh_list_of({1, 2, 3}));
    EXPECT_EQ(d.list.op_index_to_user_index(0), 0u);
    EXPECT_EQ(d.list.op_index_to_user_index(2), 1u);
    EXPECT_EQ(d.list.op_index_to_user_index(3), 1u);
    EXPECT_EQ(d.list.op_index_to_user_index(6), 3u);
    EXPECT_EQ(d.list.op_index_to_user_index(50), 3u);
    // Appending goes after the last position of the sequence.
    ASSERT_TRUE(d.list.push(mlh_num(4)).has_value());
    {
        const auto ops = d.pending_ops();
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(std::get<InnerListOp::Insert>(ops[0].content.as_list()->v).pos, 7u);
    }
    ASSERT_TRUE(d.list.delete_(0, 2).has_value());
    EXPECT_EQ(d.list.get_value(), mlh_list_of({3, 4}));
    ASSERT_TRUE(d.list.insert(0, mlh_num(9)).has_value());
    ASSERT_TRUE(d.list.mov(0, 2).has_value());
    EXPECT_EQ(d.list.get_value(), mlh_list_of({3, 4, 9}));
    ASSERT_TRUE(d.list.mov(2, 1).has_value());
    ASSERT_TRUE(d.list.set(0, mlh_num(5)).has_value());
    EXPECT_EQ(d.list.get_value(), mlh_list_of({5, 9, 4}));
    d.doc.commit();
    // The cursor of an element names its current position.
    const auto c = d.list.get_cursor(0, Side::Right);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, ID(7, 5));
}

TEST(MovableListHandler, CreatorMoverEditorAndCursors) {
    MlhDoc a(1), b(2);
    a.fill({1, 2});
    a.doc.commit();
    ASSERT_TRUE(b.doc.import(*a.doc.export_blob(ExportMode{ExportMode::Snapshot{}})).has_value());
    ASSERT_TRUE(b.list.mov(0, 1).has_value());
    ASSERT_TRUE(b.list.set(0, mlh_num(7)).has_value());
    EXPECT_EQ(b.list.get_value(), mlh_list_of({7, 1}));
    EXPECT_EQ(b.list.get_creator_at(1), PeerID(1));
    EXPECT_EQ(b.list.get_last_mover_at(1), PeerID(2));
    EXPECT_EQ(b.list.get_last_editor_at(1), PeerID(1));
    EXPECT_EQ(b.list.get_creator_at(0), PeerID(1));
    EXPECT_EQ(b.list.get_last_mover_at(0), PeerID(1));
    EXPECT_EQ(b.list.get_last_editor_at(0), PeerID(2));
    EXPECT_FALSE(b.list.get_creator_at(2));
    EXPECT_FALSE(b.list.get_last_mover_at(2));
    EXPECT_FALSE(b.list.get_last_editor_at(2));
    const MovableListHandler detached = MovableListHandler::new_detached();
    ASSERT_TRUE(detached.push(mlh_num(1)).has_value());
    EXPECT_FALSE(detached.get_creator_at(0));
    EXPECT_FALSE(detached.get_cursor(0, Side::Left));
    EXPECT_EQ(detached.op_index_to_user_index(5), 5u);

    // The cursor names the position, not the element: after a move the
    // position it names is left behind.
    const auto c = b.list.get_cursor(1, Side::Left);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, ID(2, 0));
    EXPECT_EQ(c->origin_pos, 1u);
    EXPECT_EQ(c->container, mlh_root());
    EXPECT_EQ(b.list.get_cursor(2, Side::Left), (Cursor{std::nullopt, mlh_root(), Side::Right, 2}));
    MlhDoc e;
    EXPECT_EQ(e.list.get_cursor(0, Side::Middle), (Cursor{std::nullopt, mlh_root(), Side::Left, 0}));
    EXPECT_EQ(e.list.get_cursor(3, Side::Right), (Cursor{std::nullopt, mlh_root(), Side::Right, 0}));
}

TEST(MovableListHandler, PopEmptyWritesNothingAndChildrenComeBackAsHandlersOrValues) {
    MlhDoc d;
    EXPECT_EQ(d.list.pop().value(), std::optional<KivoValue>());
    EXPECT_EQ(d.list.pop_().value(), std::optional<ValueOrHandler>());
    EXPECT_EQ(d.doc.get_pending_txn_len(), 0u);
    d.fill({1});
    auto child = d.list.insert_new_container(1, ContainerType::Map);
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(*child, ContainerID::new_normal(ID(1, 1), ContainerType::Map));
    auto child2 = d.list.insert_new_container(2, ContainerType::Text);
    ASSERT_TRUE(child2.has_value());
    const auto h = d.list.get_child_handler(1);
    ASSERT_TRUE(h.has_value());
    ASSERT_TRUE(h->is_handler());
    EXPECT_EQ(h->as_handler()->id(), *child);
    const auto plain = d.list.get_child_handler(0);
    ASSERT_FALSE(plain.has_value());
    EXPECT_NE(plain.error().to_string().find("Expected container at index 0, but found "), std::string::npos);
    EXPECT_EQ(d.list.get_child_handler(3).error().as<KivoError::OutOfBound>()->pos, 3u);

    auto popped = d.list.pop_();
    ASSERT_TRUE(popped.has_value() && popped->has_value());
    ASSERT_TRUE((*popped)->is_handler());
    EXPECT_EQ((*popped)->as_handler()->id(), *child2);
    EXPECT_EQ(d.list.pop().value(), std::optional<KivoValue>(KivoValue(*child)));
    EXPECT_EQ(d.list.get_value(), mlh_list_of({1}));
}

TEST(MovableListHandler, AReadOnlyDetachedDocumentRefusesChanges) {
    MlhDoc d;
    d.fill({1, 2});
    d.doc.commit();
    {
        auto [options, slot] = d.doc.commit_then_stop();
        slot.release();
    }
    d.doc.set_detached(true);
    const auto r = d.list.push(mlh_num(3));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().as<KivoError::AutoCommitNotStarted>(), nullptr);
    EXPECT_EQ(d.list.len(), 2u);
}

// Random single-element edits on an attached list, a detached list and a
// vector must agree after every step.
TEST(MovableListHandler, RandomEditsAgreeWithAVectorAttachedAndDetached) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        MlhDoc d;
        const MovableListHandler detached = MovableListHandler::new_detached();
        std::vector<KivoValue> model;
        std::int64_t next = 0;
        for (int step = 0; step < 300; ++step) {
            const std::size_t n = model.size();
            const unsigned kind = rng() % 10;
            if (n == 0 || kind < 4) {
                const std::size_t pos = rng() % (n + 1);
                const KivoValue v = mlh_num(next++);
                ASSERT_TRUE(d.list.insert(pos, v).has_value());
                ASSERT_TRUE(detached.insert(pos, v).has_value());
                model.insert(model.begin() + std::ptrdiff_t(pos), v);
            } else if (kind < 6) {
                const std::size_t pos = rng() % n;
                const std::size_t len = 1 + rng() % std::min<std::size_t>(3, n - pos);
                ASSERT_TRUE(d.list.delete_(pos, len).has_value());
                ASSERT_TRUE(detached.delete_(pos, len).has_value());
                model.erase(model.begin() + std::ptrdiff_t(pos), model.begin() + std::ptrdiff_t(pos + len));
            } else if (kind < 8) {
                const std::size_t from = rng() % n, to = rng() % n;
                ASSERT_TRUE(d.list.mov(from, to).has_value());
                ASSERT_TRUE(detached.mov(from, to).has_value());
                KivoValue v = model[from];
                model.erase(model.begin() + std::ptrdiff_t(from));
                model.insert(model.begin() + std::ptrdiff_t(to), v);
            } else {
                const std::size_t at = rng() % n;
                const KivoValue v = mlh_num(next++);
                ASSERT_TRUE(d.list.set(at, v).has_value());
                ASSERT_TRUE(detached.set(at, v).has_value());
                model[at] = v;
            }
            if (step % 37 == 0) {
                d.doc.commit();
            }
            ASSERT_EQ(d.list.len(), model.size()) << "step " << step;
            ASSERT_EQ(d.list.get_value(), KivoValue(model)) << "step " << step;
            ASSERT_EQ(detached.get_value(), KivoValue(model)) << "step " << step;
            if (!model.empty()) {
                const std::size_t at = rng() % model.size();
                ASSERT_EQ(d.list.get(at), model[at]);
            }
        }
        d.doc.commit();
        // The committed state travels whole.
        MlhDoc other(9);
        const auto blob = d.doc.export_blob(ExportMode{ExportMode::Snapshot{}});
        ASSERT_TRUE(blob.has_value()) << blob.error();
        const auto imported = other.doc.import(*blob);
        ASSERT_TRUE(imported.has_value()) << imported.error();
        EXPECT_EQ(other.list.get_value(), KivoValue(model));
    }
}

// A detached movable list with plain values and detached children, put
// into a map: the whole tree is written in one transaction, the detached
// handle learns its attached list, and a peer reads the same tree.
TEST(MovableListHandlerFrame, DetachedListWithChildrenAttachesThroughAMap) {
    const MovableListHandler d = MovableListHandler::new_detached();
    ASSERT_TRUE(d.push(mlh_num(1)).has_value());
    ASSERT_TRUE(d.push(mlh_num(2)).has_value());
    const Handler text = Handler::new_detached(ContainerType::Text);
    ASSERT_TRUE(text.as_text()->insert_unicode(0, "hi").has_value());
    ASSERT_TRUE(d.insert_container(1, text).has_value());
    const Handler inner = Handler::new_detached(ContainerType::MovableList);
    ASSERT_TRUE(inner.as_movable_list()->push(mlh_num(7)).has_value());
    ASSERT_TRUE(d.insert_container(3, inner).has_value());
    EXPECT_EQ(d.get_deep_value(),
              KivoValue(std::vector<KivoValue>{mlh_num(1), KivoValue("hi"), mlh_num(2), mlh_list_of({7})}));
    EXPECT_EQ(d.get_attached(), std::nullopt);

    KivoDoc doc;
    ASSERT_TRUE(doc.set_peer_id(3).has_value());
    doc.start_auto_commit();
    const MapHandler root =
        *Handler::new_attached(ContainerID::new_root("m", ContainerType::Map), doc).as_map();
    auto made = root.insert_container("l", d.to_handler());
    ASSERT_TRUE(made.has_value());
    const MovableListHandler* list = made->as_movable_list();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->is_attached());
    EXPECT_EQ(list->get_deep_value(), d.get_deep_value());
    ASSERT_TRUE(d.get_attached().has_value());
    EXPECT_TRUE(d.get_attached()->same_as(*list));
    EXPECT_TRUE(text.as_text()->get_attached().has_value());
    // The attached list moves its elements; the detached one keeps its own.
    ASSERT_TRUE(list->mov(0, 3).has_value());
    EXPECT_EQ(d.get(0), mlh_num(1));
    doc.commit();

    KivoDoc other;
    ASSERT_TRUE(other.import(*doc.export_blob(ExportMode{ExportMode::Snapshot{}})).has_value());
    EXPECT_EQ(other.get_deep_value(), doc.get_deep_value());
}

// insert_container on an attached list gives the attached child; copying an
// attached movable list writes its current elements into the new one.
TEST(MovableListHandlerFrame, InsertContainerAndCopyOfAnAttachedList) {
    MlhDoc d;
    d.fill({1, 2});
    auto child = d.list.insert_container(1, Handler::new_detached(ContainerType::Map));
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(child->is_attached());
    ASSERT_TRUE(child->as_map()->insert("k", mlh_num(5)).has_value());
    EXPECT_EQ(d.list.get(1), KivoValue(child->id()));
    auto got = d.list.get_child_handler(1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got->as_handler(), *child);

    const MapHandler root =
        *Handler::new_attached(ContainerID::new_root("m", ContainerType::Map), d.doc).as_map();
    auto copy = root.insert_container("copy", d.list.to_handler());
    ASSERT_TRUE(copy.has_value());
    EXPECT_FALSE(copy->as_movable_list()->same_as(d.list));
    EXPECT_EQ(copy->get_deep_value(), d.list.get_deep_value());
    EXPECT_EQ(d.list.get_deep_value(),
              KivoValue(std::vector<KivoValue>{mlh_num(1), KivoValue(KivoMapValue::Map{{"k", mlh_num(5)}}),
                                               mlh_num(2)}));

    // Out of range and detached forms.
    EXPECT_TRUE(d.list.insert_container(9, Handler::new_detached(ContainerType::List))
                    .error()
                    .is<KivoError::OutOfBound>());
    const MovableListHandler detached = MovableListHandler::new_detached();
    // Through the document's open transaction: the state holds one at a time.
    const auto misuse = d.doc.with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
        auto r = detached.insert_container_with_txn(txn, 0, Handler::new_detached(ContainerType::Map));
        if (!r) {
            return std::unexpected(r.error());
        }
        return {};
    });
    ASSERT_FALSE(misuse.has_value());
    EXPECT_TRUE(misuse.error().is<KivoError::MisuseDetachedContainer>());
}

} // namespace
} // namespace kivo
