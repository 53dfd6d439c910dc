#include "kivo-internal/handler/list_handler.h"
#include "kivo-internal/handler/map_handler.h"
#include "kivo-internal/handler/text_handler.h"
#include "kivo-internal/handler/tree_handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/richtext/text_delta_rope.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo {
namespace {

const ContainerID kDrText = ContainerID::new_root("t", ContainerType::Text);
const ContainerID kDrMap = ContainerID::new_root("m", ContainerType::Map);
const ContainerID kDrList = ContainerID::new_root("l", ContainerType::List);

KivoDoc dr_doc(PeerID peer) {
    KivoDoc doc;
    EXPECT_TRUE(doc.set_peer_id(peer).has_value());
    doc.start_auto_commit();
    return doc;
}

TextHandler dr_text(const KivoDoc& doc) {
    return TextHandler::in_doc(doc, kDrText);
}
MapHandler dr_map(const KivoDoc& doc) {
    return MapHandler(BasicHandler::new_in(kDrMap, doc));
}
ListHandler dr_list(const KivoDoc& doc) {
    return ListHandler(BasicHandler::new_in(kDrList, doc));
}

std::vector<std::uint8_t> dr_updates(const KivoDoc& doc, VersionVector from = {}) {
    auto r = doc.export_blob(ExportMode{ExportMode::Updates{std::move(from)}});
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::vector<std::uint8_t>{};
}

std::shared_ptr<const std::string> dr_message(const KivoDoc& doc, ID id) {
    auto oplog = doc.inner().oplog.lock();
    auto change = (*oplog)->get_change_at(id);
    return change ? (*change)->commit_msg : nullptr;
}

// Three versions: v1 text and map, v2 more of every kind with a child map,
// v3 deletions.
struct DrHistory {
    KivoDoc doc = dr_doc(1);
    Frontiers v1, v2, v3;
    KivoValue value1, value2, value3;
    DrHistory() {
        // A root created later is empty, not absent, at earlier versions.
        doc.set_hide_empty_root_containers(true);
        EXPECT_TRUE(dr_text(doc).insert_unicode(0, "hello").has_value());
        EXPECT_TRUE(dr_map(doc).insert("a", KivoValue(std::int64_t(1))).has_value());
        doc.commit();
        v1 = doc.oplog_frontiers();
        value1 = doc.get_deep_value();
        EXPECT_TRUE(dr_text(doc).insert_unicode(5, " world").has_value());
        EXPECT_TRUE(dr_list(doc).push(KivoValue(std::int64_t(7))).has_value());
        auto child = dr_map(doc).insert_container("child", MapHandler::new_detached());
        EXPECT_TRUE(child.has_value());
        EXPECT_TRUE(MapHandler::from_handler(*child)->insert("x", KivoValue(true)).has_value());
        doc.commit();
        v2 = doc.oplog_frontiers();
        value2 = doc.get_deep_value();
        EXPECT_TRUE(dr_text(doc).delete_unicode(0, 6).has_value());
        EXPECT_TRUE(dr_map(doc).delete_key("a").has_value());
        doc.commit();
        v3 = doc.oplog_frontiers();
        value3 = doc.get_deep_value();
    }
};

TEST(DocDiff, ABatchBetweenVersionsTakesAnotherDocumentThereAndTheDetourIsInvisible) {
    DrHistory h;
    int events = 0;
    const Subscription sub = h.doc.subscribe_root([&](const DocDiff&) { ++events; });
    auto forward = h.doc.diff(h.v1, h.v2);
    ASSERT_TRUE(forward.has_value()) << forward.error().to_string();
    EXPECT_EQ(forward->order.size(), 4u); // text, map, list, child map
    // The document is where it was, attached and editable.
    EXPECT_EQ(h.doc.state_frontiers(), h.v3);
    EXPECT_EQ(h.doc.get_deep_value(), h.value3);
    EXPECT_FALSE(h.doc.is_detached());
    EXPECT_EQ(events, 0);
    ASSERT_TRUE(dr_map(h.doc).insert("later", KivoValue(std::int64_t(2))).has_value());
    h.doc.commit();
    EXPECT_EQ(events, 1);

    // The forward batch brings a document at v1 to v2's content.
    auto at_v1 = h.doc.fork_at(h.v1);
    ASSERT_TRUE(at_v1.has_value());
    at_v1->start_auto_commit();
    ContainerRemap remap;
    ASSERT_TRUE(at_v1->_apply_diff(std::move(*forward), remap, false).has_value());
    EXPECT_EQ(at_v1->get_deep_value(), h.value2);

    // Same version: nothing.
    auto same = h.doc.diff(h.v2, h.v2);
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->empty());
}

TEST(DocDiff, AContainerUnderANodeDeletedMeanwhileIsLeftOutOfTheBatch) {
    const ContainerID tree_id = ContainerID::new_root("tree", ContainerType::Tree);
    KivoDoc a = dr_doc(1);
    KivoDoc b = dr_doc(2);
    const TreeHandler tree_a(BasicHandler::new_in(tree_id, a));
    const TreeHandler tree_b(BasicHandler::new_in(tree_id, b));
    auto parent = tree_a.create(TreeParentId::root());
    ASSERT_TRUE(parent.has_value());
    a.commit();
    const Frontiers start = a.oplog_frontiers();
    ASSERT_TRUE(b.import(dr_updates(a)).has_value());
    // Concurrently: a deletes the parent, b puts a child under it and
    // writes to the child's metadata.
    ASSERT_TRUE(tree_a.delete_node(*parent).has_value());
    a.commit();
    auto child = tree_b.create(TreeParentId::from_node(*parent));
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(tree_b.get_meta(*child)->insert("k", KivoValue(std::int64_t(1))).has_value());
    b.commit();
    ASSERT_TRUE(a.import(dr_updates(b)).has_value());
    const KivoValue latest = a.get_deep_value();

    // The child's metadata map is reached from no root at the latest
    // version, and a document at the start has never seen it.
    auto forward = a.diff(start, a.oplog_frontiers());
    ASSERT_TRUE(forward.has_value()) << forward.error().to_string();
    const ContainerID child_meta =
        ContainerID::new_normal(ID(child->peer, child->counter), ContainerType::Map);
    EXPECT_FALSE(forward->cid_to_events.contains(child_meta));
    EXPECT_EQ(std::count(forward->order.begin(), forward->order.end(), child_meta), 0);
    EXPECT_EQ(forward->order, std::vector<ContainerID>{tree_id});

    auto at_start = a.fork_at(start);
    ASSERT_TRUE(at_start.has_value());
    ASSERT_TRUE(at_start->set_peer_id(PeerID(3)).has_value());
    at_start->start_auto_commit();
    ContainerRemap remap;
    const auto applied = at_start->_apply_diff(std::move(*forward), remap, true);
    ASSERT_TRUE(applied.has_value()) << applied.error().to_string();
    at_start->commit();
    EXPECT_EQ(at_start->get_deep_value(), latest);

    // Nor do the events of a checkout name it.
    std::vector<ContainerID> seen;
    const Subscription sub = a.subscribe_root([&](const DocDiff& event) {
        for (const ContainerDiffEvent& d : event.diffs) {
            seen.push_back(d.id);
        }
    });
    ASSERT_TRUE(a.checkout(start).has_value());
    a.checkout_to_latest();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), child_meta), 0);
    EXPECT_FALSE(seen.empty());
}

TEST(DocDiff, UnknownVersionsAndDetachedDocuments) {
    DrHistory h;
    const auto unknown = h.doc.diff(h.v1, Frontiers(ID(9, 0)));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().to_string(), "The given ID (0@9) is not contained by the doc");
    EXPECT_EQ(h.doc.state_frontiers(), h.v3);

    ASSERT_TRUE(h.doc.checkout(h.v2).has_value());
    auto batch = h.doc.diff(h.v3, h.v1);
    ASSERT_TRUE(batch.has_value());
    EXPECT_FALSE(batch->empty());
    EXPECT_TRUE(h.doc.is_detached());
    EXPECT_EQ(h.doc.state_frontiers(), h.v2);
    EXPECT_EQ(h.doc.get_deep_value(), h.value2);
    EXPECT_EQ(h.doc.get_pending_txn_len(), 0u);
    EXPECT_FALSE(dr_map(h.doc).insert("no", KivoValue(true)).has_value());
}

TEST(DocRevert, RevertingWritesNewChangesWithThePastContent) {
    DrHistory h;
    ASSERT_TRUE(h.doc.revert_to(h.v3).has_value());
    EXPECT_EQ(h.doc.get_pending_txn_len(), 0u);

    ASSERT_TRUE(h.doc.revert_to(h.v1).has_value());
    EXPECT_GT(h.doc.get_pending_txn_len(), 0u);
    h.doc.commit();
    EXPECT_EQ(h.doc.get_deep_value(), h.value1);
    EXPECT_NE(h.doc.oplog_frontiers(), h.v3);
    // The history before is untouched.
    auto at_v2 = h.doc.fork_at(h.v2);
    ASSERT_TRUE(at_v2.has_value());
    EXPECT_EQ(at_v2->get_deep_value(), h.value2);

    // Back again to v2: the child map is made anew with its content.
    ASSERT_TRUE(h.doc.revert_to(h.v2).has_value());
    h.doc.commit();
    EXPECT_EQ(h.doc.get_deep_value(), h.value2);
}

// Names of the live nodes in breadth-first order, with each node's parent
// name: "a<root b<a".
std::string dr_tree_names(const TreeHandler& tree) {
    std::string out;
    std::vector<std::pair<TreeID, std::string>> queue;
    for (const TreeID& r : tree.roots()) {
        queue.emplace_back(r, "root");
    }
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto name = tree.get_meta(queue[i].first)->get("name");
        const std::string label = name && name->as_string() ? name->as_string()->get() : std::string("?");
        out += (out.empty() ? "" : " ") + label + "<" + queue[i].second;
        for (const TreeID& k :
             tree.children(TreeParentId::from_node(queue[i].first)).value_or(std::vector<TreeID>{})) {
            queue.emplace_back(k, label);
        }
    }
    return out;
}

TEST(DocRevert, DeletedTreeNodesComeBackUnderFreshIdsWithTheirMetadata) {
    const ContainerID tree_id = ContainerID::new_root("tree", ContainerType::Tree);
    KivoDoc doc = dr_doc(1);
    const TreeHandler tree(BasicHandler::new_in(tree_id, doc));
    const TreeID a = *tree.create(TreeParentId::root());
    ASSERT_TRUE(tree.get_meta(a)->insert("name", "a"));
    const TreeID b = *tree.create(TreeParentId::from_node(a));
    ASSERT_TRUE(tree.get_meta(b)->insert("name", "b"));
    const TreeID c = *tree.create(TreeParentId::root());
    ASSERT_TRUE(tree.get_meta(c)->insert("name", "c"));
    doc.commit();
    const Frontiers before = doc.oplog_frontiers();
    ASSERT_TRUE(tree.delete_node(a));
    ASSERT_TRUE(tree.mov(c, TreeParentId::root()));
    doc.commit();
    const Frontiers after = doc.oplog_frontiers();
    ASSERT_EQ(dr_tree_names(tree), "c<root");

    // The batch names the old nodes and their metadata maps; a document
    // that never deleted them takes it unchanged.
    auto back = doc.diff(after, before);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    auto at_after = doc.fork_at(after);
    ASSERT_TRUE(at_after.has_value());
    ASSERT_TRUE(at_after->set_peer_id(PeerID(2)).has_value());
    at_after->start_auto_commit();
    ContainerRemap remap;
    ASSERT_TRUE(at_after->_apply_diff(*back, remap, true).has_value());
    at_after->commit();
    const TreeHandler forked(BasicHandler::new_in(tree_id, *at_after));
    EXPECT_EQ(dr_tree_names(forked), "a<root c<root b<a");
    // a and b were re-created: each old metadata map stands for a new one.
    ASSERT_EQ(remap.size(), 2u);
    for (const TreeID old : {a, b}) {
        const ContainerID made = remap.at(ContainerID::new_normal(old.id(), ContainerType::Map));
        const TreeID node{made.as_normal()->peer, made.as_normal()->counter};
        EXPECT_EQ(made.as_normal()->peer, 2u);
        EXPECT_EQ(forked.is_node_deleted(node), false);
        EXPECT_EQ(forked.is_node_deleted(old), true);
    }

    // A later batch that names the old metadata map lands on the new one.
    DiffBatch rename;
    ResolvedMapDelta name;
    name.with_entry(InternalString("name"), ValueOrHandler(KivoValue(KivoStringValue("A"))), IdLp(9, 0));
    rename.push(ContainerID::new_normal(a.id(), ContainerType::Map), Diff{std::move(name)});
    ASSERT_TRUE(at_after->_apply_diff(std::move(rename), remap, true).has_value());
    EXPECT_EQ(dr_tree_names(forked), "A<root c<root b<A");

    // Reverting does the same in the document itself.
    ASSERT_TRUE(doc.revert_to(before).has_value());
    doc.commit();
    EXPECT_EQ(dr_tree_names(tree), "a<root c<root b<a");
    EXPECT_EQ(tree.is_node_deleted(a), true);
}

TEST(DocDiff, ChangedContainersOfARunAreEachNamedOnce) {
    KivoDoc doc = dr_doc(1);
    ASSERT_TRUE(dr_text(doc).insert_unicode(0, "ab").has_value());
    ASSERT_TRUE(dr_map(doc).insert("k", KivoValue(std::int64_t(1))).has_value());
    doc.commit();
    ASSERT_TRUE(dr_text(doc).insert_unicode(2, "cd").has_value());
    doc.commit();
    // Counters 0..1 text, 2 map, 3..4 text again.
    EXPECT_EQ(doc.get_changed_containers_in(ID(1, 0), 5), (std::unordered_set<ContainerID>{kDrText, kDrMap}));
    EXPECT_EQ(doc.get_changed_containers_in(ID(1, 3), 2), (std::unordered_set<ContainerID>{kDrText}));
    EXPECT_EQ(doc.get_changed_containers_in(ID(1, 2), 1), (std::unordered_set<ContainerID>{kDrMap}));
    // The automatic transaction is open again.
    ASSERT_TRUE(dr_map(doc).insert("j", KivoValue(true)).has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), 1u);
}

TEST(DocDiffBatch, ComposeAndTransformPerContainerKind) {
    // Text: insert "ab" at 0, then insert "X" at 1, composes to "aXb".
    TextDeltaRope first;
    first.push_insert(StringSlice(std::string("ab")));
    TextDeltaRope second;
    second.push_retain(1);
    second.push_insert(StringSlice(std::string("X")));
    DiffBatch a;
    a.push(kDrText, Diff{first});
    a.push(ContainerID::new_root("c", ContainerType::Counter), Diff{CounterDiff{1.5}});
    DiffBatch b;
    b.push(kDrText, Diff{second});
    b.push(ContainerID::new_root("c", ContainerType::Counter), Diff{CounterDiff{2}});
    ListDiff list;
    list.replace({KivoValue(std::int64_t(1))}, 0);
    b.push(kDrList, Diff{list});
    a.compose(b);
    EXPECT_EQ(a.order.size(), 3u);
    KivoValue text(KivoStringValue(""));
    apply_diff(text, std::span<const Diff>(&a.cid_to_events.at(kDrText), 1));
    EXPECT_EQ(text, KivoValue(KivoStringValue("aXb")));
    EXPECT_EQ(std::get<CounterDiff>(a.cid_to_events.at(ContainerID::new_root("c", ContainerType::Counter)).v)
                  .increment,
              3.5);

    // A list deletion of element 1 transformed over a concurrent insertion
    // at 0 deletes element 2.
    ListDiff del;
    del.retain(1).replace({}, 1);
    ListDiff ins;
    ins.replace({KivoValue(std::int64_t(9))}, 0);
    DiffBatch mine;
    mine.push(kDrList, Diff{del});
    DiffBatch theirs;
    theirs.push(kDrList, Diff{ins});
    mine.transform(theirs, true);
    ListDiff expected;
    expected.retain(2).replace({}, 1);
    EXPECT_EQ(std::get<ListDiff>(mine.cid_to_events.at(kDrList).v), expected);
}

TEST(DiffOps, ComposeTransformAndEmptinessFollowTheirKinds) {
    auto counter = [](double x) { return Diff{CounterDiff{x}}; };
    auto increment = [](const Diff& d) { return std::get<CounterDiff>(d.v).increment; };
    Diff sum = counter(2.5);
    sum.compose_ref(counter(-2.5));
    EXPECT_TRUE(sum.is_empty());
    EXPECT_TRUE(counter(1e-17).is_empty());
    EXPECT_FALSE(counter(1e-10).is_empty());
    for (const bool prior : {true, false}) {
        Diff c = counter(5);
        c.transform(counter(3), prior);
        EXPECT_EQ(increment(c), 5); // increments commute
    }

    struct Entry {
        const char* key;
        std::optional<std::int64_t> value;
        Lamport lamport;
        PeerID peer;
    };
    auto map = [](std::vector<Entry> entries) {
        ResolvedMapDelta m;
        for (const Entry& e : entries) {
            std::optional<ValueOrHandler> v;
            if (e.value) {
                v = ValueOrHandler(KivoValue(*e.value));
            }
            m.updated.emplace(InternalString(e.key), ResolvedMapValue{v, IdLp(e.peer, e.lamport)});
        }
        return Diff{m};
    };
    struct ComposeRow {
        Entry later;
        std::optional<std::int64_t> wins;
    };
    const ComposeRow compose_rows[] = {
        {{"a", 2, 6, 1}, 2},             // greater Lamport time
        {{"a", 2, 5, 2}, 2},             // equal time, greater peer
        {{"a", 2, 5, 1}, 1},             // equal write: the earlier stays
        {{"a", 2, 4, 9}, 1},             // older write
        {{"a", std::nullopt, 7, 1}, {}}, // a later delete keeps the key, without a value
    };
    for (const ComposeRow& row : compose_rows) {
        Diff d = map({{"a", 1, 5, 1}});
        d.compose_ref(map({row.later}));
        const auto& entry = std::get<ResolvedMapDelta>(d.v).updated.at(InternalString("a"));
        if (row.wins) {
            EXPECT_EQ(entry.value, ValueOrHandler(KivoValue(*row.wins))) << row.later.lamport;
        } else {
            EXPECT_FALSE(entry.value.has_value());
        }
    }
    for (const bool prior : {true, false}) {
        Diff d = map({{"a", 1, 1, 1}, {"b", 1, 1, 1}});
        d.transform(map({{"b", 2, 1, 2}, {"c", 2, 1, 2}}), prior);
        EXPECT_EQ(std::get<ResolvedMapDelta>(d.v).updated.size(), prior ? 2u : 1u);
        EXPECT_TRUE(std::get<ResolvedMapDelta>(d.v).updated.contains(InternalString("a")));
    }

    auto item = [](TreeDiffItem::Action action, Counter target) {
        TreeDiffItem i;
        i.target = TreeID(1, target);
        i.action = action;
        return i;
    };
    using A = TreeDiffItem::Action;
    Diff tree{TreeDiff{{item(A::Create, 1), item(A::Move, 1), item(A::Move, 2)}}};
    tree.transform(Diff{TreeDiff{{item(A::Move, 2)}}}, false);
    EXPECT_EQ(std::get<TreeDiff>(tree.v).items, (std::vector<TreeDiffItem>{item(A::Move, 1)}));

    // Kinds that do not pair: owned composition gives this diff back,
    // transformation leaves it, in-place composition is a broken contract.
    TextDeltaRope text;
    text.push_insert(StringSlice(std::string("ab")));
    const Diff text_diff{text};
    EXPECT_EQ(Diff(text_diff).compose(map({{"a", 1, 1, 1}})), text_diff);
    EXPECT_EQ(Diff{UnknownDiff{}}.compose(Diff{UnknownDiff{}}), Diff{UnknownDiff{}});
    Diff unchanged = text_diff;
    unchanged.transform(counter(1), true);
    EXPECT_EQ(unchanged, text_diff);
    Diff broken = text_diff;
    EXPECT_THROW(broken.compose_ref(counter(1)), InternalError);
    EXPECT_THROW(Diff{UnknownDiff{}}.compose_ref(Diff{UnknownDiff{}}), InternalError);
    EXPECT_TRUE(Diff{UnknownDiff{}}.is_empty());

    // Positions move through inserts before them; other kinds keep them.
    EXPECT_EQ(text_diff.transform_position(1, false), 3u);
    EXPECT_EQ(text_diff.transform_position(0, true), 2u);
    EXPECT_EQ(text_diff.transform_position(0, false), 0u);
    EXPECT_EQ(counter(4).transform_position(7, true), 7u);
}

// B's change sits between two of A's: undoing A's run takes two pieces.
struct DrInterleaved {
    KivoDoc a = dr_doc(1);
    KivoDoc b = dr_doc(2);
    DrInterleaved() {
        EXPECT_TRUE(dr_text(a).insert_unicode(0, "aa").has_value());
        a.commit();
        EXPECT_TRUE(b.import(dr_updates(a)).has_value());
        EXPECT_TRUE(dr_text(b).insert_unicode(2, "BB").has_value());
        b.commit();
        EXPECT_TRUE(a.import(dr_updates(b, a.oplog_vv())).has_value());
        EXPECT_TRUE(dr_text(a).insert_unicode(0, "cc").has_value());
        a.commit();
    }
};

TEST(DocUndo, UndoOfOneChangeRestoresTheContentAndCommitsAsUndo) {
    KivoDoc doc = dr_doc(1);
    ASSERT_TRUE(dr_text(doc).insert_unicode(0, "keep").has_value());
    doc.commit();
    ASSERT_TRUE(dr_text(doc).insert_unicode(4, " drop").has_value());
    ASSERT_TRUE(dr_map(doc).insert("k", KivoValue(std::int64_t(1))).has_value());
    doc.commit();
    std::string origin;
    const Subscription sub = doc.subscribe_root([&](const DocDiff& e) { origin = e.origin.to_string(); });
    ContainerRemap remap;
    int calls = 0;
    {
        auto guard =
            doc.undo_internal(IdSpan(1, 4, 10), remap, std::nullopt, [&](const DiffBatch&) { ++calls; });
        ASSERT_TRUE(guard.has_value()) << guard.error().to_string();
        EXPECT_EQ(dr_text(doc).to_string(), "keep");
        EXPECT_FALSE(dr_map(doc).get("k"));
        EXPECT_GT(doc.get_pending_txn_len(), 0u);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(doc.get_pending_txn_len(), 0u);
    EXPECT_EQ(origin, "undo");
    EXPECT_FALSE(doc.is_detached());
}

TEST(DocUndo, ARunAcrossAnotherPeersChangeIsUndoneByPieces) {
    DrInterleaved d;
    EXPECT_EQ(dr_text(d.a).to_string(), "ccaaBB");
    ContainerRemap remap;
    int calls = 0;
    {
        auto guard =
            d.a.undo_internal(IdSpan(1, 0, 4), remap, std::nullopt, [&](const DiffBatch&) { ++calls; });
        ASSERT_TRUE(guard.has_value()) << guard.error().to_string();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dr_text(d.a).to_string(), "BB");
}

TEST(DocUndo, RefusedSpansAndDocumentsLeaveTheDocumentEditable) {
    DrInterleaved d;
    ContainerRemap remap;
    const auto invalid = d.a.undo_internal(IdSpan(1, 0, 50), remap, std::nullopt, nullptr);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().to_string(), "The given ID (49@1) is not contained by the doc");
    ASSERT_TRUE(dr_text(d.a).insert_unicode(0, "!").has_value());
    d.a.commit();

    ASSERT_TRUE(d.a.checkout(Frontiers(ID(1, 1))).has_value());
    const Frontiers shown = d.a.state_frontiers();
    const auto detached = d.a.undo_internal(IdSpan(1, 0, 2), remap, std::nullopt, nullptr);
    ASSERT_FALSE(detached.has_value());
    EXPECT_EQ(detached.error().to_string(), "Edit is not allowed when the doc is in the detached mode.");
    EXPECT_EQ(d.a.state_frontiers(), shown);
}

TEST(DocUndo, AFailedApplicationIsReportedAndPendingOptionsComeBack) {
    KivoDoc doc = dr_doc(1);
    ASSERT_TRUE(dr_text(doc).insert_unicode(0, "abc").has_value());
    doc.commit();
    // A base batch claiming ten characters came before the text: the
    // inverse lands past its end.
    TextDeltaRope phantom;
    phantom.push_insert(StringSlice(std::string("0123456789")));
    DiffBatch base;
    base.push(kDrText, Diff{phantom});
    CommitOptions pending;
    pending.set_commit_msg("pending note");
    doc.set_next_commit_options(pending);
    ContainerRemap remap;
    const auto r = doc.undo_internal(IdSpan(1, 2, 3), remap, std::move(base), nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().as<KivoError::OutOfBound>(), nullptr);
    EXPECT_EQ(dr_text(doc).to_string(), "abc");
    // The options set before the call are set again.
    ASSERT_TRUE(dr_map(doc).insert("k", KivoValue(true)).has_value());
    doc.commit();
    const auto msg = dr_message(doc, ID(1, 3));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(*msg, "pending note");
}

} // namespace
} // namespace kivo
