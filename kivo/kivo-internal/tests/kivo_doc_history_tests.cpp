#include "kivo-internal/kivo_doc.h"

#include <gtest/gtest.h>

namespace kivo {
// Named, not anonymous: the helpers share a unity batch with other test files.
namespace doc_history_tests {

std::expected<void, KivoError> set_key(const KivoDoc& doc, std::string_view key, KivoValue value,
                                       std::string_view name = "m") {
    const ContainerIdx m = doc.arena().register_container(ContainerID::new_root(name, ContainerType::Map));
    return doc.with_txn([&](Transaction& txn) {
        return txn.apply_local_op(doc.inner(), m, RawOpContent(MapSet{InternalString(key), value}),
                                  EventHint(EventHint::Map{InternalString(key), value}));
    });
}

// One committed change of one map write; a message of its own keeps it from
// merging with the change before.
ID commit_one(const KivoDoc& doc, std::string_view key, Timestamp timestamp = 0) {
    const ID id = ID(doc.peer_id(), doc.oplog_vv().get_or_zero(doc.peer_id()));
    EXPECT_TRUE(set_key(doc, key, KivoValue(1.0)).has_value());
    doc.set_next_commit_message(key);
    if (timestamp != 0) {
        doc.set_next_commit_timestamp(timestamp);
    }
    doc.commit();
    return id;
}

KivoDoc doc_of_peer(PeerID peer) {
    KivoDoc doc;
    EXPECT_TRUE(doc.set_peer_id(peer).has_value());
    doc.start_auto_commit();
    return doc;
}

// A change of one list insert put straight into the history (the walk reads
// only the history); its own message keeps it from merging with another.
ID add_change(const KivoDoc& doc, PeerID peer, Counter counter, Frontiers deps, Lamport lamport) {
    const ContainerIdx list = doc.arena().register_container(ContainerID::new_root("h", ContainerType::List));
    const std::vector<KivoValue> values{KivoValue(std::int64_t(counter))};
    auto [start, end] = doc.arena().alloc_values(values);
    Change c;
    c.id = ID(peer, counter);
    c.lamport = lamport;
    c.deps = std::move(deps);
    c.commit_msg = std::make_shared<const std::string>(c.id.to_string());
    c.ops.push(Op{counter, list,
                  InnerContent{InnerListOp{
                      InnerListOp::Insert{SliceRange{std::uint32_t(start), std::uint32_t(end)}, 0}}}});
    auto oplog = doc.inner().oplog.lock();
    (*oplog)->insert_new_change(std::move(c), false);
    return ID(peer, counter);
}

// The first ids of the visited changes, in visiting order.
std::vector<ID> visits(const KivoDoc& doc, const std::vector<ID>& ids, std::size_t stop_after = 0) {
    std::vector<ID> seen;
    auto r = doc.travel_change_ancestors(ids, [&](ChangeMeta meta) {
        seen.push_back(meta.id);
        return stop_after != 0 && seen.size() == stop_after;
    });
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().to_string());
    return seen;
}

TEST(ChangeAncestors, LinearHistoryIsVisitedNewestFirstWithItsMetadata) {
    KivoDoc doc = doc_of_peer(1);
    const ID a = commit_one(doc, "a", 100), b = commit_one(doc, "b", 200), c = commit_one(doc, "c", 300);
    EXPECT_EQ(visits(doc, {c}), (std::vector<ID>{c, b, a}));
    EXPECT_EQ(visits(doc, {b}), (std::vector<ID>{b, a}));
    EXPECT_EQ(visits(doc, {}), std::vector<ID>{});
    EXPECT_EQ(visits(doc, {c}, 1), std::vector<ID>{c});

    std::vector<ChangeMeta> metas;
    ASSERT_TRUE(doc.travel_change_ancestors({c},
                                            [&](ChangeMeta m) {
                                                metas.push_back(std::move(m));
                                                return false;
                                            })
                    .has_value());
    ASSERT_EQ(metas.size(), 3u);
    EXPECT_EQ(metas[0].timestamp, 300);
    EXPECT_EQ(metas[0].lamport, 2u);
    EXPECT_EQ(metas[0].len, 1u);
    EXPECT_EQ(metas[0].deps, Frontiers(b));
    ASSERT_TRUE(metas[0].message);
    EXPECT_EQ(*metas[0].message, "c");
    EXPECT_TRUE(metas[2].deps.empty());
    // The walk reopens the automatic transaction.
    EXPECT_TRUE(set_key(doc, "d", KivoValue(2.0)).has_value());
    EXPECT_EQ(doc.get_pending_txn_len(), 1u);
}

TEST(ChangeAncestors, ConcurrentChangesGoHigherPeerFirstAndACommonAncestorOnce) {
    KivoDoc one;
    const ID base = add_change(one, 1, 0, Frontiers(), 0);
    const ID left = add_change(one, 1, 1, Frontiers(base), 1);
    const ID right = add_change(one, 2, 0, Frontiers(base), 1);
    Frontiers both(left);
    both.push(right);
    const ID merge = add_change(one, 1, 2, both, 2);
    // left and right share their Lamport time: peer 2 first.
    EXPECT_EQ(visits(one, {merge}), (std::vector<ID>{merge, right, left, base}));
    EXPECT_EQ(visits(one, {left, right}), (std::vector<ID>{right, left, base}));
    // A start given twice is queued twice; ancestors still once.
    EXPECT_EQ(visits(one, {left, left}), (std::vector<ID>{left, left, base}));
}

TEST(ChangeAncestors, UnknownStartsFailBeforeAnyCallback) {
    KivoDoc doc = doc_of_peer(1);
    const ID a = commit_one(doc, "a");
    int calls = 0;
    auto count = [&](ChangeMeta) {
        ++calls;
        return false;
    };
    auto r = doc.travel_change_ancestors({a, ID(1, 5)}, count);
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(r.error().as<ChangeTravelError::TargetIdNotFound>());
    EXPECT_EQ(r.error().to_string(), "Target id not found 5@1");
    r = doc.travel_change_ancestors({ID(9, 0)}, count);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "Target id not found 0@9");
    EXPECT_EQ(calls, 0);
    // The failed walk reopened the automatic transaction too.
    EXPECT_TRUE(set_key(doc, "b", KivoValue(2.0)).has_value());
}

TEST(DocAnalysis, CountsAtomsLastEditsDepthAndDroppedContainers) {
    KivoDoc doc = doc_of_peer(1);
    const ContainerID m = ContainerID::new_root("m", ContainerType::Map);
    commit_one(doc, "a", 50);
    commit_one(doc, "b", 40); // an older timestamp does not lower the last edit
    // A child map set under "c", then "c" overwritten: the child is dropped.
    std::optional<ContainerID> child;
    ASSERT_TRUE(doc.with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
                       child = ContainerID::new_normal(txn.next_id(), ContainerType::Map);
                       const ContainerIdx root = doc.arena().register_container(m);
                       const KivoValue ref(*child);
                       if (auto set = txn.apply_local_op(doc.inner(), root,
                                                         RawOpContent(MapSet{InternalString("c"), ref}),
                                                         EventHint(EventHint::Map{InternalString("c"), ref}));
                           !set) {
                           return set;
                       }
                       const ContainerIdx inside = doc.arena().register_container(*child);
                       const KivoValue one(1.0);
                       return txn.apply_local_op(doc.inner(), inside,
                                                 RawOpContent(MapSet{InternalString("k"), one}),
                                                 EventHint(EventHint::Map{InternalString("k"), one}));
                   })
                    .has_value());
    doc.set_next_commit_message("child");
    doc.commit();
    // Three list elements in one operation count three atoms.
    const ContainerID list = ContainerID::new_root("l", ContainerType::List);
    ASSERT_TRUE(doc.with_txn([&](Transaction& txn) {
                       const ContainerIdx l = doc.arena().register_container(list);
                       return txn.apply_local_op(
                           doc.inner(), l,
                           RawOpContent(ListOp(ListOp::Insert{
                               ListSlice::from_values({KivoValue(1.0), KivoValue(2.0), KivoValue(3.0)}), 0})),
                           EventHint(EventHint::InsertList{3, 0}));
                   })
                    .has_value());
    doc.set_next_commit_message("list");
    doc.commit();
    ASSERT_TRUE(set_key(doc, "c", KivoValue(4.0)).has_value());
    doc.set_next_commit_message("over");
    doc.commit();
    // A container touched only by the open transaction has no history yet.
    ASSERT_TRUE(set_key(doc, "k", KivoValue(5.0), "open").has_value());

    const DocAnalysis analysis = DocAnalysis::analyze(doc);
    const ContainerAnalysis& root = analysis.containers.at(m);
    EXPECT_EQ(root.op_count, 4u);
    EXPECT_EQ(root.depth, 1u);
    EXPECT_FALSE(root.dropped);
    EXPECT_EQ(root.last_edit_timestamp, 50);
    EXPECT_GT(root.stored_size, 0u);
    const ContainerAnalysis& l = analysis.containers.at(list);
    EXPECT_EQ(l.op_count, 3u);
    ASSERT_TRUE(child);
    ASSERT_TRUE(analysis.containers.contains(*child));
    EXPECT_TRUE(analysis.containers.at(*child).dropped);
    EXPECT_EQ(analysis.containers.at(*child).depth, 2u);
    EXPECT_EQ(analysis.containers.at(*child).op_count, 1u);
    const ContainerAnalysis& open = analysis.containers.at(ContainerID::new_root("open", ContainerType::Map));
    EXPECT_EQ(open.op_count, 0u);
    EXPECT_EQ(open.last_edit_timestamp, 0);
    EXPECT_EQ(analysis.dropped_len(), 1u);
    // The analysis changes nothing: the open transaction still holds its write.
    EXPECT_EQ(doc.get_pending_txn_len(), 1u);
}

TEST(DocAnalysis, SizeClassesAreBelow128AndFrom1024Bytes) {
    DocAnalysis analysis;
    std::uint32_t n = 0;
    for (std::uint32_t size : {0u, 127u, 128u, 1023u, 1024u, 5000u}) {
        ContainerAnalysis a;
        a.stored_size = size;
        analysis.containers.emplace(ContainerID::new_root("c" + std::to_string(n++), ContainerType::Map), a);
    }
    EXPECT_EQ(analysis.tiny_container_len(), 2u);
    EXPECT_EQ(analysis.large_container_len(), 2u);
    EXPECT_EQ(analysis.dropped_len(), 0u);
}

} // namespace doc_history_tests
} // namespace kivo
