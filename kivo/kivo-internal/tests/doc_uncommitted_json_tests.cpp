// The open transaction as a JSON change, and the state's cursor lookup and
// snapshot start with computed containers.
#include "kivo-internal/handler/handler.h"
#include "kivo-internal/json_schema/json_schema.h"
#include "kivo-internal/json_schema/json_writer.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/version.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

const ContainerID kUncommittedText = ContainerID::new_root("t", ContainerType::Text);
const ContainerID kUncommittedList = ContainerID::new_root("l", ContainerType::List);
const ContainerID kUncommittedMovable = ContainerID::new_root("ml", ContainerType::MovableList);

TEST(UncommittedOpsAsJson, AbsentWithoutAnOpenTransactionOrWithoutOps) {
    KivoDoc doc;
    EXPECT_FALSE(doc.get_uncommitted_ops_as_json().has_value());
    doc.start_auto_commit();
    EXPECT_FALSE(doc.get_uncommitted_ops_as_json().has_value());
    ASSERT_TRUE(TextHandler::in_doc(doc, kUncommittedText).insert_unicode(0, "x"));
    EXPECT_TRUE(doc.get_uncommitted_ops_as_json().has_value());
    doc.commit();
    EXPECT_FALSE(doc.get_uncommitted_ops_as_json().has_value());
}

TEST(UncommittedOpsAsJson, ShowsThePendingOpsAsOneChangeWithTheNextCommitsOptions) {
    KivoDoc doc;
    ASSERT_TRUE(doc.set_peer_id(7));
    doc.start_auto_commit();
    const TextHandler text = TextHandler::in_doc(doc, kUncommittedText);
    ASSERT_TRUE(text.insert_unicode(0, "ab"));
    doc.commit();

    const ListHandler list(BasicHandler::new_in(kUncommittedList, doc));
    ASSERT_TRUE(list.push(KivoValue(std::int64_t(5))));
    ASSERT_TRUE(list.push(KivoValue(std::int64_t(6))));
    ASSERT_TRUE(list.delete_range(0, 1));
    ASSERT_TRUE(text.insert_unicode(2, "c"));
    doc.set_next_commit_message("note");
    doc.set_next_commit_timestamp(42);
    EXPECT_EQ(doc.get_pending_txn_len(), 4u);

    const auto schema = doc.get_uncommitted_ops_as_json();
    ASSERT_TRUE(schema.has_value());
    EXPECT_EQ(schema->schema_version, 1);
    EXPECT_FALSE(schema->peers.has_value());
    ASSERT_EQ(schema->changes.size(), 1u);
    const json::JsonChange& c = schema->changes[0];
    EXPECT_EQ(c.id, ID(7, 2));
    EXPECT_EQ(c.lamport, 2u);
    EXPECT_EQ(c.deps, std::vector<ID>{ID(7, 1)});
    EXPECT_EQ(schema->start_version, Frontiers(ID(7, 1)));
    EXPECT_EQ(c.timestamp, 42);
    EXPECT_EQ(c.msg, std::optional<std::string>("note"));
    ASSERT_EQ(c.ops.size(), 3u);
    EXPECT_EQ(c.ops[0].container, kUncommittedList);
    EXPECT_EQ(c.ops[0].counter, 2);
    EXPECT_EQ(c.ops[0].content, json::JsonOpContent(json::ListOp{json::ListOp::Insert{
                                    0, {KivoValue(std::int64_t(5)), KivoValue(std::int64_t(6))}}}));
    EXPECT_EQ(c.ops[1].counter, 4);
    EXPECT_EQ(c.ops[1].content, json::JsonOpContent(json::ListOp{json::ListOp::Delete{0, 1, ID(7, 2)}}));
    EXPECT_EQ(c.ops[2].container, kUncommittedText);
    EXPECT_EQ(c.ops[2].counter, 5);
    EXPECT_EQ(c.ops[2].content, json::JsonOpContent(json::TextOp{json::TextOp::Insert{2, "c"}}));
    EXPECT_EQ(json::op_len(c.ops[2].content), 1u);
    EXPECT_EQ(c.op_len(), 4u);

    const std::string text_form = json::to_json_text(*schema);
    EXPECT_TRUE(text_form.starts_with(
        R"({"schema_version":1,"start_version":{"7":1},"peers":null,"changes":[{"id":"2@7","timestamp":42,)"))
        << text_form;
    // Reading the text back gives the same document.
    auto back = json::JsonSchema::try_from(text_form);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *schema);
}

TEST(UncommittedOpsAsJson, TimestampIsZeroWhenTimestampsAreNotRecorded) {
    KivoDoc doc;
    doc.start_auto_commit();
    ASSERT_TRUE(TextHandler::in_doc(doc, kUncommittedText).insert_unicode(0, "x"));
    const auto schema = doc.get_uncommitted_ops_as_json();
    ASSERT_TRUE(schema.has_value());
    EXPECT_EQ(schema->changes.at(0).timestamp, 0);
    EXPECT_FALSE(schema->changes.at(0).msg.has_value());
}

TEST(JsonExport, IdSpanCutsStoredChangesAndReadsBackwardSpansForward) {
    KivoDoc doc;
    ASSERT_TRUE(doc.set_peer_id(1));
    doc.start_auto_commit();
    ASSERT_TRUE(TextHandler::in_doc(doc, kUncommittedText).insert_unicode(0, "abc"));
    doc.commit();

    const auto forward = doc.export_json_in_id_span(IdSpan(1, 1, 3));
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(forward[0].id, ID(1, 1));
    EXPECT_EQ(forward[0].lamport, 1u);
    EXPECT_EQ(forward[0].deps, std::vector<ID>{ID(1, 0)});
    ASSERT_EQ(forward[0].ops.size(), 1u);
    EXPECT_EQ(forward[0].ops[0].content, json::JsonOpContent(json::TextOp{json::TextOp::Insert{1, "bc"}}));
    EXPECT_EQ(doc.export_json_in_id_span(IdSpan(1, 2, 0)), forward);
    EXPECT_TRUE(doc.export_json_in_id_span(IdSpan(99, 0, 5)).empty());
    // Beyond the history nothing more is selected.
    EXPECT_EQ(doc.export_json_in_id_span(IdSpan(1, 0, 50)).at(0).op_len(), 3u);
}

TEST(JsonExport, UpdatesCommitFirstAndCompressPeers) {
    KivoDoc a;
    ASSERT_TRUE(a.set_peer_id(5));
    a.start_auto_commit();
    ASSERT_TRUE(TextHandler::in_doc(a, kUncommittedText).insert_unicode(0, "ab"));
    a.commit();
    KivoDoc b;
    ASSERT_TRUE(b.set_peer_id(3));
    b.start_auto_commit();
    auto blob = a.export_blob(ExportMode{ExportMode::Updates{}});
    ASSERT_TRUE(blob.has_value());
    ASSERT_TRUE(b.import(*blob));
    ASSERT_TRUE(TextHandler::in_doc(b, kUncommittedText).insert_unicode(2, "c")); // not committed

    const json::JsonSchema plain = b.export_json_updates(VersionVector(), b.oplog_vv(), false);
    EXPECT_FALSE(plain.peers.has_value());
    EXPECT_EQ(plain.start_version, Frontiers());
    ASSERT_EQ(plain.changes.size(), 2u);
    EXPECT_EQ(plain.changes[0].id, ID(5, 0));
    EXPECT_EQ(plain.changes[1].id, ID(3, 0));
    EXPECT_EQ(plain.changes[1].deps, std::vector<ID>{ID(5, 1)});

    const json::JsonSchema packed = b.export_json_updates(VersionVector(), b.oplog_vv(), true);
    EXPECT_EQ(packed.peers, (std::optional<std::vector<PeerID>>(std::vector<PeerID>{5, 3})));
    EXPECT_EQ(packed.changes.at(0).id, ID(0, 0));
    EXPECT_EQ(packed.changes.at(1).id, ID(1, 0));
    EXPECT_EQ(packed.changes.at(1).deps, std::vector<ID>{ID(0, 1)});

    // From a version at or above the end: no change, the start still named.
    const json::JsonSchema none = b.export_json_updates(b.oplog_vv(), b.oplog_vv(), true);
    EXPECT_TRUE(none.changes.empty());
    EXPECT_EQ(none.peers, (std::optional<std::vector<PeerID>>(std::vector<PeerID>{})));
    EXPECT_EQ(none.start_version, b.oplog_frontiers());
}

std::optional<std::size_t> relative_position(const KivoDoc& doc, const Cursor& cursor) {
    auto state = doc.inner().state.lock();
    return (*state)->get_relative_position(cursor, true);
}

TEST(DocStateRelativePosition, FollowsTheAnchorAndAnswersAnchorlessCursorsAtTheEnds) {
    KivoDoc doc;
    doc.start_auto_commit();
    const ListHandler list(BasicHandler::new_in(kUncommittedList, doc));
    for (std::int64_t v : {1, 2, 3}) {
        ASSERT_TRUE(list.push(KivoValue(v)));
    }
    const auto at_two = list.get_cursor(1, Side::Left);
    ASSERT_TRUE(at_two && at_two->id);
    EXPECT_EQ(relative_position(doc, *at_two), 1u);
    ASSERT_TRUE(list.delete_range(0, 1));
    EXPECT_EQ(relative_position(doc, *at_two), 0u);
    ASSERT_TRUE(list.delete_range(0, 1));
    EXPECT_EQ(relative_position(doc, *at_two), std::nullopt);

    EXPECT_EQ(relative_position(doc, Cursor{std::nullopt, kUncommittedList, Side::Left, 0}), 0u);
    EXPECT_EQ(relative_position(doc, Cursor{std::nullopt, kUncommittedList, Side::Right, 0}), 1u);
    // A container without state has no position.
    const ContainerID never = ContainerID::new_root("never", ContainerType::List);
    EXPECT_EQ(relative_position(doc, Cursor{std::nullopt, never, Side::Left, 0}), std::nullopt);

    const TextHandler text = TextHandler::in_doc(doc, kUncommittedText);
    ASSERT_TRUE(text.insert_unicode(0, "hello"));
    const auto at_l = text.get_cursor(2, Side::Left);
    ASSERT_TRUE(at_l && at_l->id);
    ASSERT_TRUE(text.insert_unicode(0, ">>"));
    EXPECT_EQ(relative_position(doc, *at_l), 4u);
    EXPECT_EQ(relative_position(doc, Cursor{std::nullopt, kUncommittedText, Side::Right, 0}), 7u);
}

TEST(DocStateRelativePosition, MovableListCountsOnlyItemsThatHoldAnElement) {
    KivoDoc doc;
    doc.start_auto_commit();
    const MovableListHandler ml(BasicHandler::new_in(kUncommittedMovable, doc));
    for (std::int64_t v : {1, 2, 3}) {
        ASSERT_TRUE(ml.push(KivoValue(v)));
    }
    const auto first = ml.get_cursor(0, Side::Middle);
    ASSERT_TRUE(first && first->id);
    EXPECT_EQ(relative_position(doc, *first), 0u);
    const auto third = ml.get_cursor(2, Side::Middle);
    ASSERT_TRUE(third && third->id);
    ASSERT_TRUE(ml.mov(0, 2));
    // The move dropped the element's old list item, so its cursor is not
    // found in the state any more; the item behind it counts the items
    // before it that still hold an element.
    EXPECT_EQ(relative_position(doc, *first), std::nullopt);
    EXPECT_EQ(relative_position(doc, *third), 1u);
    const auto moved = ml.get_cursor(2, Side::Middle);
    ASSERT_TRUE(moved && moved->id);
    EXPECT_EQ(relative_position(doc, *moved), 2u);
    ASSERT_TRUE(ml.delete_(0, 1));
    EXPECT_EQ(relative_position(doc, *moved), 1u);
}

TEST(DocStateInit, ComputesTheListedContainersFromTheHistory) {
    KivoDoc doc;
    doc.start_auto_commit();
    const TextHandler text = TextHandler::in_doc(doc, kUncommittedText);
    ASSERT_TRUE(text.insert_unicode(0, "abc"));
    const ListHandler list(BasicHandler::new_in(kUncommittedList, doc));
    ASSERT_TRUE(list.push(KivoValue(std::int64_t(1))));
    doc.commit();
    ASSERT_TRUE(text.delete_unicode(0, 1));
    doc.commit();

    auto oplog = doc.inner().oplog.lock();
    const SharedArena& arena = doc.arena();
    DocState fresh(std::make_shared<std::atomic<PeerID>>(PeerID(99)), arena, doc.config(), {});
    const ContainerIdx text_idx = arena.register_container(kUncommittedText);
    const std::vector<ContainerIdx> wanted{text_idx};
    fresh.init_with_states_and_version((*oplog)->frontiers(), oplog->get(), wanted, false,
                                       InternalString("snap"));
    EXPECT_EQ(fresh.frontiers(), (*oplog)->frontiers());
    EXPECT_EQ(fresh.get_container_value(text_idx), KivoValue(std::string("bc")));
    // Only the listed containers are computed.
    const ContainerIdx list_idx = arena.register_container(kUncommittedList);
    EXPECT_EQ(fresh.state_if_any(list_idx), nullptr);
}

} // namespace
} // namespace kivo
