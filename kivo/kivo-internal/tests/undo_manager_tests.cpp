#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kivo {
namespace {

class FakeUndoClock final : public WallClock {
public:
    std::int64_t now_ms() const override { return now; }
    mutable std::int64_t now = 1'000'000;
};

struct UndoPeer {
    KivoDoc doc;
    TextHandler text;
    explicit UndoPeer(PeerID id)
        : text(TextHandler::in_doc(doc, ContainerID::new_root("t", ContainerType::Text))) {
        EXPECT_TRUE(doc.set_peer_id(id));
        doc.start_auto_commit();
    }
    void type(std::size_t pos, std::string_view s) {
        ASSERT_TRUE(text.insert_unicode(pos, s));
        doc.commit();
    }
};

void undo_sync(const UndoPeer& from, const UndoPeer& to) {
    auto blob = from.doc.export_blob(ExportMode{ExportMode::Updates{to.doc.oplog_vv()}});
    ASSERT_TRUE(blob);
    ASSERT_TRUE(to.doc.import(*blob));
}

// Increments commute: undoing one's own increment takes back exactly that
// amount, whatever other peers added meanwhile.
TEST(UndoManager, CounterUndoTakesBackOnlyTheOwnIncrement) {
    UndoPeer a(1);
    UndoPeer b(2);
    const ContainerID id = ContainerID::new_root("n", ContainerType::Counter);
    const CounterHandler ca{BasicHandler::new_in(id, a.doc)};
    const CounterHandler cb{BasicHandler::new_in(id, b.doc)};
    UndoManager undo(a.doc);
    ASSERT_TRUE(ca.increment(5));
    a.doc.commit();
    undo_sync(a, b);
    ASSERT_TRUE(cb.increment(3));
    b.doc.commit();
    undo_sync(b, a);
    ASSERT_TRUE(ca.increment(10));
    a.doc.commit();
    EXPECT_EQ(ca.get_value(), KivoValue(18.0));
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(ca.get_value(), KivoValue(8.0));
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(ca.get_value(), KivoValue(3.0));
    ASSERT_EQ(undo.redo(), true);
    EXPECT_EQ(ca.get_value(), KivoValue(8.0));
}

TEST(UndoManager, OwnEditsAreUndoneWhileRemoteEditsStay) {
    UndoPeer a(1);
    UndoPeer b(2);
    UndoManager undo(a.doc);
    a.type(0, "hello");
    undo_sync(a, b);
    b.type(0, "<");
    b.type(6, ">");
    undo_sync(b, a);
    a.type(6, "!");
    EXPECT_EQ(a.text.to_string(), "<hello!>");
    EXPECT_EQ(undo.undo_count(), 2u);

    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(a.text.to_string(), "<hello>");
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(a.text.to_string(), "<>");
    EXPECT_EQ(undo.undo(), false);
    EXPECT_EQ(undo.redo_count(), 2u);
    ASSERT_EQ(undo.redo(), true);
    ASSERT_EQ(undo.redo(), true);
    EXPECT_EQ(a.text.to_string(), "<hello!>");

    // A new commit clears the redo stack.
    ASSERT_EQ(undo.undo(), true);
    a.type(0, "x");
    EXPECT_EQ(undo.redo(), false);
}

TEST(UndoManager, MergeIntervalGroupsExcludedOriginsAndLimits) {
    auto clock = std::make_shared<FakeUndoClock>();
    UndoPeer a(1);
    UndoManager undo(a.doc, clock);
    std::vector<std::int64_t> pushed;
    undo.set_on_push([&](UndoOrRedo, CounterSpan span, const DocDiff*) {
        UndoItemMeta m;
        m.set_value(KivoValue(static_cast<std::int64_t>(span.start)));
        pushed.push_back(span.start);
        return m;
    });
    undo.set_merge_interval(100);
    a.type(0, "a");
    clock->now += 50;
    a.type(1, "b"); // merged into the first item, which keeps its meta
    EXPECT_EQ(undo.undo_count(), 1u);
    EXPECT_EQ(undo.top_undo_value(), KivoValue(std::int64_t{0}));
    EXPECT_EQ(pushed.size(), 2u);
    clock->now += 500;
    a.type(2, "c");
    EXPECT_EQ(undo.undo_count(), 2u);

    undo.set_merge_interval(0);
    ASSERT_TRUE(undo.group_start());
    EXPECT_FALSE(undo.group_start());
    for (int i = 0; i < 5; ++i) {
        a.type(0, "g");
    }
    undo.group_end();
    undo.group_end();
    EXPECT_EQ(undo.undo_count(), 3u);
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(a.text.to_string(), "abc");

    undo.add_exclude_origin_prefix("sys");
    a.doc.set_next_commit_origin("sys:auto");
    ASSERT_TRUE(a.text.insert_unicode(0, "S"));
    a.doc.commit();
    EXPECT_EQ(undo.undo_count(), 2u);
    EXPECT_EQ(undo.redo_count(), 1u); // left intact
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(a.text.to_string(), "Sab");

    undo.set_max_undo_steps(1);
    a.type(0, "1");
    a.type(0, "2");
    a.type(0, "3");
    EXPECT_EQ(undo.undo_count(), 1u);
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(undo.undo(), false);
    EXPECT_EQ(a.text.to_string(), "21Sab");

    UndoItemMeta m;
    m.set_value(KivoValue("top"));
    a.type(0, "z");
    undo.set_top_undo_meta(m);
    EXPECT_EQ(undo.top_undo_meta(), m);
}

TEST(UndoManager, CursorsComeBackMovedThroughRemoteInsertions) {
    UndoPeer a(1);
    UndoPeer b(2);
    UndoManager undo(a.doc);
    a.type(0, "abc");
    undo_sync(a, b);
    undo.set_on_push([&](UndoOrRedo, CounterSpan, const DocDiff*) {
        UndoItemMeta m;
        if (auto c = a.text.get_cursor(2, Side::Middle)) {
            m.add_cursor(*c);
        }
        return m;
    });
    a.type(3, "d");
    b.type(0, "XY");
    undo_sync(b, a);
    std::vector<std::size_t> popped_pos;
    undo.set_on_pop([&](UndoOrRedo, CounterSpan, UndoItemMeta meta) {
        for (const CursorWithPos& c : meta.cursors) {
            popped_pos.push_back(c.pos.pos);
        }
    });
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(a.text.to_string(), "XYabc");
    ASSERT_EQ(popped_pos.size(), 1u);
    EXPECT_EQ(popped_pos[0], 4u);
}

TEST(UndoManager, ACheckoutClearsBothStacks) {
    UndoPeer a(1);
    UndoManager undo(a.doc);
    a.type(0, "abc");
    a.type(3, "d");
    EXPECT_EQ(undo.undo_count(), 2u);
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(a.text.to_string(), "abc");

    // The first commit after a checkout is not undoable; the second is.
    ASSERT_TRUE(a.doc.checkout(Frontiers(ID(1, 1))));
    a.doc.checkout_to_latest();
    EXPECT_EQ(undo.undo_count(), 0u);
    EXPECT_EQ(undo.redo_count(), 0u);
    a.type(0, "x");
    a.type(0, "y");
    EXPECT_EQ(undo.undo_count(), 1u);
}

// A document shown at a past version (without detached editing) refuses
// an undo step with EditWhenDetached and stays as it was; attached again,
// the same step succeeds.
TEST(UndoManager, UndoInternalRefusesADetachedDocument) {
    UndoPeer a(1);
    a.type(0, "abc");
    a.type(3, "d");
    ASSERT_TRUE(a.doc.checkout(Frontiers(ID(1, 2))).has_value());
    ContainerRemap remap;
    auto r = a.doc.undo_internal(IdSpan(1, 3, 4), remap, std::nullopt, nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<KivoError::EditWhenDetached>()) << r.error().to_string();
    EXPECT_EQ(a.text.to_string(), "abc");
    EXPECT_TRUE(a.doc.is_detached());
    a.doc.checkout_to_latest();
    auto again = a.doc.undo_internal(IdSpan(1, 3, 4), remap, std::nullopt, nullptr);
    ASSERT_TRUE(again.has_value()) << again.error().to_string();
    again->reset();
    EXPECT_EQ(a.text.to_string(), "abc");
}

// An undo the document refuses keeps its item on its stack and returns
// the error, and local commits are recorded as before afterwards. Here the
// document edits a past version with detached editing, which is then
// switched off: the open edits are committed and the document is read-only.
TEST(UndoManager, ARefusedStepKeepsItsItemAndReturnsTheError) {
    UndoPeer a(1);
    a.type(0, "abc");
    a.doc.set_detached_editing(true);
    ASSERT_TRUE(a.doc.checkout(Frontiers(ID(1, 1))).has_value());
    UndoManager undo(a.doc);
    a.type(2, "d");
    a.type(3, "e");
    ASSERT_TRUE(a.text.insert_unicode(4, "f"));
    ASSERT_TRUE(a.doc.is_detached());

    a.doc.set_detached_editing(false);
    EXPECT_EQ(a.doc.get_pending_txn_len(), 0u);
    EXPECT_FALSE(a.text.insert_unicode(0, "x"));
    ASSERT_EQ(undo.undo_count(), 3u);
    // Twice: the first refusal put the item back.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto r = undo.undo();
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().is<KivoError::EditWhenDetached>()) << r.error().to_string();
        EXPECT_EQ(undo.undo_count(), 3u);
        EXPECT_EQ(undo.redo_count(), 0u);
    }
    EXPECT_EQ(a.text.to_string(), "abdef");

    // Editable again: the document takes a new peer, which empties both
    // stacks; its own edits are recorded afresh.
    a.doc.set_detached_editing(true);
    EXPECT_EQ(undo.undo_count(), 0u);
    a.type(0, "x");
    a.type(0, "y");
    EXPECT_EQ(undo.undo_count(), 2u);
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(a.text.to_string(), "xabdef");
}

// The document's undo step refuses a span its op log does not hold, and
// leaves the document editable.
TEST(UndoManager, UndoInternalRefusesASpanTheLogDoesNotHold) {
    UndoPeer a(1);
    a.type(0, "ab");
    struct Row {
        IdSpan span;
        std::string text;
    };
    const std::vector<Row> rows = {
        {IdSpan(1, 2, 5), "The given ID (4@1) is not contained by the doc"},
        {IdSpan(7, 0, 1), "The given ID (0@7) is not contained by the doc"},
    };
    for (const Row& row : rows) {
        ContainerRemap remap;
        auto r = a.doc.undo_internal(row.span, remap, std::nullopt, nullptr);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().to_string(), row.text);
        EXPECT_TRUE(remap.empty());
    }
    a.type(2, "c");
    EXPECT_EQ(a.text.to_string(), "abc");
}

// Random local edits on one peer interleaved with remote edits of another;
// undoing every local edit leaves exactly the remote edits' text.
TEST(UndoManager, UndoingEveryLocalEditLeavesTheRemoteOnes) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        UndoPeer a(1);
        UndoPeer b(2);
        UndoManager undo(a.doc);
        std::size_t local = 0;
        for (int step = 0; step < 40; ++step) {
            UndoPeer& p = rng() % 2 ? a : b;
            const std::string s(1, static_cast<char>(&p == &a ? 'a' : 'B'));
            const std::size_t len = p.text.len_unicode();
            p.type(rng() % (len + 1), s);
            local += &p == &a ? 1 : 0;
            if (rng() % 3 == 0) {
                undo_sync(a, b);
                undo_sync(b, a);
            }
        }
        undo_sync(b, a);
        EXPECT_EQ(undo.undo_count(), local) << "seed " << seed;
        while (true) {
            auto r = undo.undo();
            ASSERT_TRUE(r) << "seed " << seed;
            if (!*r) {
                break;
            }
        }
        const std::string left = a.text.to_string();
        const std::string remote = b.text.to_string();
        EXPECT_EQ(left.find('a'), std::string::npos) << "seed " << seed << ": " << left;
        EXPECT_EQ(std::count(left.begin(), left.end(), 'B'), std::count(remote.begin(), remote.end(), 'B'))
            << "seed " << seed;
    }
}

// The node a step brings back is a new node; later steps that name the old
// one (its metadata, its deletion) reach the new one through the remap.
TEST(UndoManager, UndoOfATreeDeleteBringsTheNodeBackAndLaterStepsFollowIt) {
    KivoDoc doc;
    ASSERT_TRUE(doc.set_peer_id(1));
    doc.start_auto_commit();
    const TreeHandler tree(BasicHandler::new_in(ContainerID::new_root("tree", ContainerType::Tree), doc));
    UndoManager undo(doc);
    const auto names = [&] {
        std::string out;
        std::vector<TreeID> queue = tree.roots();
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const auto name = tree.get_meta(queue[i])->get("name");
            out += (name && name->as_string() ? name->as_string()->get() : std::string("?")) + " ";
            // A node that never had a child has no child list at all.
            if (const auto kids = tree.children(TreeParentId::from_node(queue[i]))) {
                queue.insert(queue.end(), kids->begin(), kids->end());
            }
        }
        return out;
    };
    const TreeID a = *tree.create(TreeParentId::root());
    ASSERT_TRUE(tree.get_meta(a)->insert("name", "a"));
    const TreeID b = *tree.create(TreeParentId::from_node(a));
    ASSERT_TRUE(tree.get_meta(b)->insert("name", "b"));
    doc.commit();
    ASSERT_TRUE(tree.get_meta(a)->insert("name", "a2"));
    doc.commit();
    ASSERT_TRUE(tree.delete_node(a));
    doc.commit();
    EXPECT_EQ(names(), "");

    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(names(), "a2 b ");
    const TreeID back = tree.roots().at(0);
    EXPECT_NE(back, a);
    EXPECT_EQ(tree.is_node_deleted(a), true);
    // Undoing the rename writes to the node that stands for `a` now.
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(names(), "a b ");
    ASSERT_EQ(undo.redo(), true);
    ASSERT_EQ(undo.redo(), true);
    EXPECT_EQ(names(), "");
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(names(), "a2 b ");
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(names(), "a b ");
    // Undoing the creation deletes the node that stands for `a`.
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(names(), "");
    EXPECT_EQ(undo.undo(), false);
}

// A document loaded from a shallow snapshot undoes its own edits, also those
// that change content from before its history starts.
TEST(UndoManager, AShallowDocumentUndoesEditsOfContentFromBeforeItsStart) {
    UndoPeer a(1);
    a.type(0, "before the start");
    auto blob = a.doc.export_blob(ExportMode{ExportMode::ShallowSnapshot{a.doc.oplog_frontiers()}});
    ASSERT_TRUE(blob);
    auto loaded = KivoDoc::from_snapshot(*blob);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->set_peer_id(3));
    loaded->start_auto_commit();
    const TextHandler text = TextHandler::in_doc(*loaded, ContainerID::new_root("t", ContainerType::Text));
    UndoManager undo(*loaded);
    ASSERT_TRUE(text.delete_unicode(0, 7));
    loaded->commit();
    ASSERT_TRUE(text.insert_unicode(0, "after "));
    loaded->commit();
    EXPECT_EQ(text.to_string(), "after the start");
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(text.to_string(), "the start");
    ASSERT_EQ(undo.undo(), true);
    EXPECT_EQ(text.to_string(), "before the start");
    ASSERT_EQ(undo.redo(), true);
    EXPECT_EQ(text.to_string(), "the start");
}

} // namespace
} // namespace kivo
