#include "kivo-internal/handler/list_handler.h"
#include "kivo-internal/handler/movable_list_handler.h"
#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/handler/tree_handler.h"
#include "kivo-internal/kivo_doc.h"
#include "panic_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace kivo {
namespace doc_checkout_tests {

std::expected<void, KivoError> set_key(const KivoDoc& doc, std::string_view key, KivoValue v) {
    const ContainerIdx m = doc.arena().register_container(ContainerID::new_root("m", ContainerType::Map));
    return doc.with_txn([&](Transaction& txn) {
        return txn.apply_local_op(doc.inner(), m, RawOpContent(MapSet{InternalString(key), v}),
                                  EventHint(EventHint::Map{InternalString(key), v}));
    });
}

KivoValue key_of(const KivoDoc& doc, std::string_view key) {
    const KivoValue deep = doc.get_deep_value();
    const KivoValue* m = deep.as_map()->find("m");
    if (m == nullptr) {
        return KivoValue();
    }
    const KivoValue* v = m->as_map()->find(std::string(key));
    return v != nullptr ? *v : KivoValue();
}

KivoDoc edited_doc() {
    KivoDoc doc;
    doc.start_auto_commit();
    EXPECT_TRUE(set_key(doc, "a", KivoValue(std::int64_t(1))).has_value());
    doc.commit();
    EXPECT_TRUE(set_key(doc, "b", KivoValue(std::int64_t(2))).has_value());
    doc.commit();
    return doc;
}

TEST(KivoDocCheckout, TheCurrentVersionMovesNothingAndKeepsTheDocumentAttachedAndEditable) {
    for (bool detached_editing : {false, true}) {
        SCOPED_TRACE(detached_editing);
        KivoDoc doc = edited_doc();
        doc.set_detached_editing(detached_editing);
        const PeerID before = doc.peer_id();
        ASSERT_TRUE(set_key(doc, "c", KivoValue(std::int64_t(3))).has_value());
        // The pending edit is committed first; its version is then current.
        ASSERT_TRUE(doc.checkout(Frontiers(ID(before, 2))).has_value());
        EXPECT_FALSE(doc.is_detached());
        EXPECT_EQ(doc.state_frontiers(), Frontiers(ID(before, 2)));
        EXPECT_EQ(key_of(doc, "c"), KivoValue(std::int64_t(3)));
        EXPECT_EQ(doc.peer_id() != before, detached_editing);
        ASSERT_TRUE(set_key(doc, "d", KivoValue(std::int64_t(4))).has_value());
        EXPECT_EQ(doc.get_pending_txn_len(), 1u);
    }
}

TEST(KivoDocCheckout, UnknownVersionsAreRefusedAndTheDocumentStaysEditable) {
    KivoDoc doc = edited_doc();
    const PeerID peer = doc.peer_id();
    struct Row {
        const char* name;
        Frontiers target;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"unknown peer", Frontiers(ID(777, 0)), "The given ID (0@777) is not contained by the doc"},
        {"counter past the end", Frontiers(ID(peer, 5)),
         "The given ID (5@" + std::to_string(peer) + ") is not contained by the doc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Frontiers latest = doc.oplog_frontiers();
        auto r = doc.checkout(row.target);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().to_string(), row.text);
        EXPECT_FALSE(doc.is_detached());
        EXPECT_EQ(doc.state_frontiers(), latest);
        ASSERT_TRUE(set_key(doc, "after", KivoValue(true)).has_value());
        EXPECT_EQ(doc.get_pending_txn_len(), 1u);
        doc.commit();
    }
}

TEST(KivoDocCheckout, ShrinkingTreatsAnIdWithItsAncestorAsTheDescendant) {
    KivoDoc doc = edited_doc();
    const PeerID peer = doc.peer_id();
    Frontiers both(ID(peer, 0));
    both.push(ID(peer, 1));
    ASSERT_TRUE(doc.checkout(both).has_value());
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(doc.state_frontiers(), Frontiers(ID(peer, 1)));
}

TEST(KivoDocCheckout, CheckoutToLatestOnAnAttachedDocumentOnlyCommits) {
    KivoDoc doc = edited_doc();
    ASSERT_TRUE(set_key(doc, "c", KivoValue(std::int64_t(3))).has_value());
    ASSERT_EQ(doc.get_pending_txn_len(), 1u);
    const KivoValue value = doc.get_deep_value();
    doc.checkout_to_latest();
    EXPECT_EQ(doc.get_deep_value(), value);
    EXPECT_EQ(doc.get_pending_txn_len(), 0u);
    EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(doc.get_pending_txn_len(), 0u);
    ASSERT_TRUE(set_key(doc, "d", KivoValue(std::int64_t(4))).has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), 1u);
}

TEST(KivoDocCheckout, TheCoreInsistsOnTheHeldTransactionSlot) {
    KivoDoc doc = edited_doc();
    EXPECT_EQ(test::panic_text([&] { (void)doc.checkout_without_emitting(Frontiers(), false, false); }),
              "assertion failed: self.txn.is_locked()");
}

TEST(KivoDocCheckout, AShallowDocumentRefusesVersionsBeforeItsStart) {
    KivoDoc doc = edited_doc();
    auto blob = doc.export_blob(ExportMode{ExportMode::ShallowSnapshot{doc.oplog_frontiers()}});
    ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
    auto shallow = KivoDoc::from_snapshot(*blob);
    ASSERT_TRUE(shallow.has_value()) << shallow.error().to_string();
    ASSERT_TRUE(shallow->is_shallow());
    EXPECT_EQ(shallow->get_deep_value(), doc.get_deep_value());
    const PeerID peer = doc.peer_id();
    for (const Frontiers& before : {Frontiers(), Frontiers(ID(peer, 0))}) {
        auto r = shallow->checkout(before);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().to_string(),
                  "You cannot switch a document to a version before the shallow history's start version.");
    }
    EXPECT_TRUE(shallow->checkout(shallow->shallow_since_frontiers()).has_value());
    EXPECT_FALSE(shallow->is_detached());
    // A shallow history has no full snapshot of an older version.
    auto at = shallow->export_blob(ExportMode{ExportMode::SnapshotAt{shallow->oplog_frontiers()}});
    ASSERT_FALSE(at.has_value());
    EXPECT_TRUE(at.error().as<KivoEncodeError::ShallowSnapshotIncompatibleWithOldFormat>() != nullptr);
    auto fork = shallow->fork_at(shallow->oplog_frontiers());
    ASSERT_FALSE(fork.has_value());
    EXPECT_EQ(KivoDoc::to_string(fork.error()),
              "Shallow snapshot incompatible with old snapshot format. Use new snapshot format or avoid "
              "shallow snapshots for storage.");
}

TEST(KivoDocCheckout, ANestedSelfCheckReturnsAtOnce) {
    KivoDoc doc = edited_doc();
    ASSERT_TRUE(set_key(doc, "c", KivoValue(std::int64_t(3))).has_value());
    int nested = 0;
    // The pre-commit subscribers run while the check commits, with the
    // transaction slot held: a second check that did not return at once
    // would take the slot again.
    Subscription sub = doc.subscribe_pre_commit([&](const PreCommitCallbackPayload&) {
        doc.check_state_diff_calc_consistency_slow();
        ++nested;
        return true;
    });
    doc.check_state_diff_calc_consistency_slow();
    EXPECT_EQ(nested, 1);
}

// A shallow document holds no operations before its start; the values
// written there come from its root state, so a checkout to a version after
// the start still shows them.
TEST(KivoDocCheckout, AShallowDocumentKeepsValuesWrittenBeforeItsStart) {
    KivoDoc doc = edited_doc();
    auto blob = doc.export_blob(ExportMode{ExportMode::ShallowSnapshot{doc.oplog_frontiers()}});
    ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
    auto shallow = KivoDoc::from_snapshot(*blob);
    ASSERT_TRUE(shallow.has_value()) << shallow.error().to_string();
    shallow->start_auto_commit();
    const Frontiers start = shallow->oplog_frontiers();
    ASSERT_TRUE(set_key(*shallow, "a", KivoValue(std::int64_t(5))).has_value());
    shallow->commit();
    ASSERT_TRUE(set_key(*shallow, "c", KivoValue(std::int64_t(7))).has_value());
    shallow->commit();
    const Frontiers between = shallow->oplog_frontiers();
    ASSERT_TRUE(set_key(*shallow, "b", KivoValue()).has_value());
    shallow->commit();

    struct Row {
        Frontiers at;
        std::int64_t a, b, c; // 0: absent or null
    };
    const std::vector<Row> rows = {{start, 1, 2, 0}, {between, 5, 2, 7}, {start, 1, 2, 0}};
    const auto int_or_zero = [](const KivoValue& v) { return v.is_null() ? 0 : *v.as_i64(); };
    for (const Row& row : rows) {
        ASSERT_TRUE(shallow->checkout(row.at).has_value());
        EXPECT_EQ(int_or_zero(key_of(*shallow, "a")), row.a) << row.at;
        EXPECT_EQ(int_or_zero(key_of(*shallow, "b")), row.b) << row.at;
        EXPECT_EQ(int_or_zero(key_of(*shallow, "c")), row.c) << row.at;
    }
    shallow->checkout_to_latest();
    EXPECT_EQ(key_of(*shallow, "a"), KivoValue(std::int64_t(5)));
    EXPECT_EQ(key_of(*shallow, "b"), KivoValue());
}

// Every container kind with content from before a shallow document's start,
// edited after it: moving to any later version, and reverting to it, gives
// what the document showed there.
// A new document knows no style key; the marks of these tests need "bold".
void checkout_use_rich_text_styles(const KivoDoc& doc) {
    const Configure& config = doc.config();
    std::unique_lock lock(*config.text_style_lock);
    *config.text_style_config = StyleConfigMap::default_rich_text_config();
}

TEST(KivoDocCheckout, AShallowDocumentKeepsEveryKindOfContentWrittenBeforeItsStart) {
    const ContainerID list_id = ContainerID::new_root("list", ContainerType::List);
    const ContainerID mlist_id = ContainerID::new_root("mlist", ContainerType::MovableList);
    const ContainerID text_id = ContainerID::new_root("text", ContainerType::Text);
    const ContainerID tree_id = ContainerID::new_root("tree", ContainerType::Tree);
    KivoDoc origin;
    checkout_use_rich_text_styles(origin);
    ASSERT_TRUE(origin.set_peer_id(1).has_value());
    origin.start_auto_commit();
    {
        const ListHandler list(BasicHandler::new_in(list_id, origin));
        const MovableListHandler mlist = MovableListHandler::new_attached(origin, mlist_id);
        const TextHandler text = TextHandler::in_doc(origin, text_id);
        const TreeHandler tree(BasicHandler::new_in(tree_id, origin));
        for (std::int64_t v : {1, 2, 3, 4}) {
            ASSERT_TRUE(list.push(KivoValue(v)).has_value());
            ASSERT_TRUE(mlist.push(KivoValue(v * 10)).has_value());
        }
        ASSERT_TRUE(mlist.mov(0, 3).has_value());
        ASSERT_TRUE(mlist.set(1, KivoValue("set")).has_value());
        ASSERT_TRUE(text.insert_unicode(0, "hello world").has_value());
        ASSERT_TRUE(text.mark(0, 5, "bold", KivoValue(true)).has_value());
        const TreeID a = *tree.create(TreeParentId::root());
        const TreeID b = *tree.create(TreeParentId::from_node(a));
        const TreeID c = *tree.create(TreeParentId::root());
        const TreeID gone = *tree.create(TreeParentId::root());
        ASSERT_TRUE(tree.get_meta(b)->insert("name", "b").has_value());
        ASSERT_TRUE(tree.mov(c, TreeParentId::from_node(a)).has_value());
        ASSERT_TRUE(tree.delete_node(gone).has_value());
        origin.commit();
        ASSERT_TRUE(set_key(origin, "k", KivoValue(std::int64_t(1))).has_value());
        origin.commit();
    }
    auto blob = origin.export_blob(ExportMode{ExportMode::ShallowSnapshot{origin.oplog_frontiers()}});
    ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
    auto shallow = KivoDoc::from_snapshot(*blob);
    ASSERT_TRUE(shallow.has_value()) << shallow.error().to_string();
    ASSERT_TRUE(shallow->set_peer_id(2).has_value());
    checkout_use_rich_text_styles(*shallow); // reverting marks the text again
    shallow->start_auto_commit();
    const KivoDoc& doc = *shallow;
    const ListHandler list(BasicHandler::new_in(list_id, doc));
    const MovableListHandler mlist = MovableListHandler::new_attached(doc, mlist_id);
    const TextHandler text = TextHandler::in_doc(doc, text_id);
    const TreeHandler tree(BasicHandler::new_in(tree_id, doc));

    const auto shown = [&] { return std::make_pair(doc.get_deep_value(), text.get_richtext_value()); };
    std::vector<std::pair<Frontiers, std::pair<KivoValue, KivoValue>>> versions;
    versions.emplace_back(doc.oplog_frontiers(), shown());
    const auto step = [&](const std::function<void()>& edit) {
        edit();
        doc.commit();
        versions.emplace_back(doc.oplog_frontiers(), shown());
    };
    step([&] {
        ASSERT_TRUE(list.delete_range(1, 2).has_value());
        ASSERT_TRUE(mlist.mov(2, 0).has_value());
        ASSERT_TRUE(text.delete_unicode(3, 5).has_value());
        const TreeID first = tree.roots().at(0);
        const TreeID child = tree.children(TreeParentId::from_node(first))->at(0);
        ASSERT_TRUE(tree.mov(child, TreeParentId::root()).has_value());
    });
    step([&] {
        ASSERT_TRUE(list.insert(0, KivoValue(std::int64_t(9))).has_value());
        ASSERT_TRUE(mlist.set(0, KivoValue("again")).has_value());
        ASSERT_TRUE(mlist.delete_(3, 1).has_value());
        ASSERT_TRUE(text.insert_unicode(0, ">").has_value());
        ASSERT_TRUE(tree.delete_node(tree.roots().at(0)).has_value());
    });
    step([&] {
        ASSERT_TRUE(list.delete_range(0, list.len()).has_value());
        ASSERT_TRUE(mlist.delete_(0, mlist.len()).has_value());
        ASSERT_TRUE(text.delete_unicode(0, text.len_unicode()).has_value());
        for (const TreeID& r : tree.roots()) {
            ASSERT_TRUE(tree.delete_node(r).has_value());
        }
    });
    ASSERT_FALSE(HasFatalFailure());

    // Back and forth between every pair of versions.
    for (std::size_t i = 0; i < versions.size(); ++i) {
        for (std::size_t j : {versions.size() - 1 - i, i}) {
            ASSERT_TRUE(doc.checkout(versions[j].first).has_value()) << j;
            EXPECT_EQ(shown(), versions[j].second) << "version " << j << " after " << i;
        }
    }
    doc.checkout_to_latest();
    EXPECT_EQ(shown(), versions.back().second);
    // Reverting diffs the latest version against each earlier one.
    for (std::size_t i = versions.size(); i-- > 0;) {
        const auto reverted = doc.revert_to(versions[i].first);
        ASSERT_TRUE(reverted.has_value()) << i << ": " << reverted.error().to_string();
        doc.commit();
        EXPECT_EQ(shown().second, versions[i].second.second) << "text after reverting to " << i;
        EXPECT_EQ(list.get_deep_value(), versions[i].second.first.as_map()->get().at("list")) << i;
        EXPECT_EQ(mlist.get_deep_value(), versions[i].second.first.as_map()->get().at("mlist")) << i;
    }
}

// Two peers' texts merged, then a commit made while checked out to an older
// version: the latest version keeps the head the commit does not descend
// from, so going back to it shows every peer's text with the new edit.
TEST(KivoDocCheckout, ADetachedCommitKeepsTheOtherPeersHeads) {
    const ContainerID text_id = ContainerID::new_root("text", ContainerType::Text);
    KivoDoc a;
    KivoDoc b;
    ASSERT_TRUE(a.set_peer_id(1).has_value());
    ASSERT_TRUE(b.set_peer_id(2).has_value());
    a.start_auto_commit();
    b.start_auto_commit();
    const auto sync = [](const KivoDoc& from, const KivoDoc& to) {
        auto blob = from.export_blob(ExportMode{ExportMode::Updates{to.oplog_vv()}});
        ASSERT_TRUE(blob.has_value()) << blob.error().to_string();
        ASSERT_TRUE(to.import(*blob).has_value());
    };
    ASSERT_TRUE(TextHandler::in_doc(a, text_id).insert_unicode(0, "base").has_value());
    a.commit();
    const Frontiers base = a.oplog_frontiers();
    sync(a, b);
    ASSERT_TRUE(TextHandler::in_doc(a, text_id).insert_unicode(4, " one").has_value());
    a.commit();
    ASSERT_TRUE(TextHandler::in_doc(b, text_id).insert_unicode(0, "two ").has_value());
    b.commit();
    sync(b, a);
    const Frontiers merged = a.oplog_frontiers();
    ASSERT_EQ(merged.size(), 2u);
    ASSERT_EQ(TextHandler::in_doc(a, text_id).to_string(), "two base one");

    a.set_detached_editing(true);
    ASSERT_TRUE(a.checkout(base).has_value());
    ASSERT_TRUE(TextHandler::in_doc(a, text_id).insert_unicode(2, ">").has_value());
    a.commit();
    const PeerID detached_peer = a.peer_id();
    EXPECT_EQ(TextHandler::in_doc(a, text_id).to_string(), "ba>se");
    // Both merged heads stay beside the new change, which builds on `base`.
    const Frontiers latest = a.oplog_frontiers();
    EXPECT_EQ(latest.size(), 3u) << latest;
    for (const ID& head : merged.ids()) {
        EXPECT_TRUE(latest.contains(head)) << head;
    }
    EXPECT_TRUE(latest.contains(ID(detached_peer, 0))) << latest;

    a.checkout_to_latest();
    EXPECT_FALSE(a.is_detached());
    EXPECT_EQ(TextHandler::in_doc(a, text_id).to_string(), "two ba>se one");
    // A peer that receives everything shows the same.
    sync(a, b);
    EXPECT_EQ(TextHandler::in_doc(b, text_id).to_string(), "two ba>se one");
}

} // namespace doc_checkout_tests
} // namespace kivo
