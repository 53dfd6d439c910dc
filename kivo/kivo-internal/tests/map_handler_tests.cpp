#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/value_or_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kivo {
namespace {

std::string map_error_text(const KivoError& e) {
    return e.to_string();
}

std::vector<std::string> key_texts(const MapHandler& m) {
    std::vector<std::string> out;
    for (const InternalString& k : m.keys()) {
        out.emplace_back(k.as_str());
    }
    return out;
}

struct MapDoc {
    KivoDoc doc;
    MapHandler root = *Handler::new_attached(ContainerID::new_root("m", ContainerType::Map), doc).as_map();
    MapDoc() { doc.start_auto_commit(); }
    std::size_t pending() const { return doc.get_pending_txn_len(); }
};

const std::string kMisuseInnerState = "The given method (inner_state) is not allowed when the container is "
                                      "detached. You should insert the container to the doc first.";

TEST(MapHandler, DetachedMapKeepsItsEntriesAndItsPlaceholderIdentity) {
    MapHandler m = MapHandler::new_detached();
    const Handler h = m.to_handler();
    EXPECT_EQ(h.id(), ContainerID::new_normal(ID(~PeerID(0), 0), ContainerType::Map));
    EXPECT_EQ(h.container_idx().to_raw(), 0xFFFFFFFFu);
    EXPECT_FALSE(h.is_attached());
    EXPECT_FALSE(m.is_deleted());
    EXPECT_TRUE(m.is_empty());

    ASSERT_TRUE(m.insert("a", 1));
    ASSERT_TRUE(m.insert("b", "x"));
    ASSERT_TRUE(m.insert("a", 2)); // replaces
    ASSERT_TRUE(m.delete_key("never-set"));
    EXPECT_EQ(m.len(), 2u);
    EXPECT_EQ(m.get("a"), KivoValue(2));
    EXPECT_TRUE(m.contains_key("b"));
    EXPECT_EQ(m.get_last_editor("a"), std::nullopt);

    // A detached child reads back as a container value with the placeholder id.
    const Handler child = Handler::new_detached(ContainerType::List);
    ASSERT_TRUE(m.insert_container("c", child));
    EXPECT_EQ(m.get("c"), KivoValue(ContainerID::new_normal(ID(~PeerID(0), 0), ContainerType::List)));
    auto got = m.get_child_handler("c");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, child); // the same shared handle
    EXPECT_EQ(map_error_text(m.get_child_handler("a").error()),
              "Invalid argument (Expected Handler but found I64(2))");

    auto with_id = m.get_deep_value_with_id();
    ASSERT_FALSE(with_id);
    EXPECT_EQ(map_error_text(with_id.error()),
              "The given method (get_deep_value_with_id) is not allowed when the container is detached. You "
              "should insert the container to the doc first.");

    // Copies share one local value.
    MapHandler copy = m;
    ASSERT_TRUE(copy.delete_key("b"));
    EXPECT_FALSE(m.contains_key("b"));
    ASSERT_TRUE(m.clear());
    EXPECT_EQ(copy.len(), 0u);
}

TEST(MapHandler, WithTxnOperationsRefuseADetachedMap) {
    MapDoc d;
    MapHandler detached = MapHandler::new_detached();
    ASSERT_TRUE(detached.insert("same", 5));
    auto r = d.doc.with_txn([&](Transaction& txn) -> std::expected<void, KivoError> {
        // The unchanged value is accepted before the form is looked at.
        EXPECT_TRUE(detached.insert_with_txn(txn, "same", 5));
        EXPECT_EQ(map_error_text(detached.insert_with_txn(txn, "k", 1).error()), kMisuseInnerState);
        EXPECT_EQ(map_error_text(detached.delete_with_txn(txn, "k").error()), kMisuseInnerState);
        EXPECT_EQ(map_error_text(detached.clear_with_txn(txn).error()), kMisuseInnerState);
        EXPECT_EQ(map_error_text(
                      detached.insert_container_with_txn(txn, "k", MapHandler::new_detached().to_handler())
                          .error()),
                  kMisuseInnerState);
        return {};
    });
    EXPECT_TRUE(r);
    EXPECT_EQ(d.pending(), 0u);
}

TEST(MapHandler, AttachedWritesRecordOnlyChanges) {
    MapDoc d;
    ASSERT_TRUE(d.root.insert("b", 1));
    ASSERT_TRUE(d.root.insert("a", 2));
    EXPECT_EQ(d.pending(), 2u);
    ASSERT_TRUE(d.root.insert("a", 2)); // the value it already holds
    EXPECT_EQ(d.pending(), 2u);
    EXPECT_EQ(key_texts(d.root), (std::vector<std::string>{"a", "b"}));

    auto refused = d.root.insert("c", KivoValue(ContainerID::new_root("x", ContainerType::Map)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(map_error_text(refused.error()),
              "Invalid argument (Cannot insert a KivoValue::Container directly. To "
              "create child container, use insert_container)");

    ASSERT_TRUE(d.root.delete_key("a"));
    EXPECT_EQ(d.root.len(), 1u);
    EXPECT_EQ(key_texts(d.root), std::vector<std::string>{"b"});
    EXPECT_EQ(d.root.get("a"), std::nullopt);
    ASSERT_TRUE(d.root.delete_key("never-set")); // recorded all the same
    EXPECT_EQ(d.pending(), 4u);
    ASSERT_TRUE(d.root.insert("a", 2)); // under a deleted key: a new set
    EXPECT_EQ(d.pending(), 5u);
    EXPECT_EQ(d.root.get_last_editor("a"), d.doc.peer_id());

    d.doc.commit();
    const VersionVector before = d.doc.oplog_vv();
    ASSERT_TRUE(d.root.insert("b", 1));
    d.doc.commit();
    EXPECT_EQ(d.doc.oplog_vv(), before); // no new version

    // Clear deletes every key the state holds, also those already deleted.
    ASSERT_TRUE(d.root.clear());
    EXPECT_EQ(d.pending(), 3u); // a, b, never-set
    EXPECT_TRUE(d.root.is_empty());
}

TEST(MapHandler, InsertContainerWritesTheDetachedSubtreeInOneTransaction) {
    MapDoc d;
    MapHandler child = MapHandler::new_detached();
    ASSERT_TRUE(child.insert("n", 1));
    ListHandler list = ListHandler::new_detached();
    ASSERT_TRUE(list.push("x"));
    ASSERT_TRUE(list.push("y"));
    ASSERT_TRUE(child.insert_container("list", list.to_handler()));
    MapHandler grand = MapHandler::new_detached();
    ASSERT_TRUE(grand.insert("deep", true));
    ASSERT_TRUE(list.insert_container(1, grand.to_handler()));

    ASSERT_TRUE(d.root.insert("before", 0));
    const Counter counter = d.doc.get_pending_txn_len();
    auto made = d.root.insert_container("child", child.to_handler());
    ASSERT_TRUE(made) << made.error().to_string();
    ASSERT_TRUE(made->as_map());
    EXPECT_EQ(made->id(), ContainerID::new_normal(ID(d.doc.peer_id(), counter), ContainerType::Map));
    // root set, child's two entries, three list elements, grand's one entry
    EXPECT_EQ(d.pending(), 1u + 1 + 2 + 3 + 1);

    const KivoValue expected =
        KivoValue::map({{"n", 1}, {"list", KivoValue::list({"x", KivoValue::map({{"deep", true}}), "y"})}});
    EXPECT_EQ(made->get_deep_value(), expected);
    EXPECT_EQ(d.root.get_child_handler("child")->get_deep_value(), expected);
    // The detached handle now knows its attached container; it keeps its own value.
    ASSERT_TRUE(child.get_attached());
    EXPECT_EQ(child.get_attached()->id(), made->id());
    EXPECT_FALSE(child.is_attached());
    EXPECT_EQ(child.len(), 2u);

    d.doc.commit(); // one change holds all eight operations
    EXPECT_EQ(d.doc.oplog_vv().get(d.doc.peer_id()), std::optional<Counter>(8));

    // Inserting again makes another container.
    auto again = d.root.insert_container("other", child.to_handler());
    ASSERT_TRUE(again);
    EXPECT_NE(again->id(), made->id());
    EXPECT_EQ(again->get_deep_value(), expected);
}

TEST(MapHandler, CopyingAnAttachedMapIntoItselfEnds) {
    MapDoc d;
    ASSERT_TRUE(d.root.insert("a", 1));
    auto sub = d.root.insert_container("sub", MapHandler::new_detached().to_handler());
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->as_map()->insert("b", 2));

    // The root copied under its own key: the copy is the root as it was.
    auto self = d.root.insert_container("self", d.root.to_handler());
    ASSERT_TRUE(self) << self.error().to_string();
    EXPECT_EQ(self->get_deep_value(), KivoValue::map({{"a", 1}, {"sub", KivoValue::map({{"b", 2}})}}));
    // The root copied into a descendant.
    auto deeper = sub->as_map()->insert_container("up", d.root.to_handler());
    ASSERT_TRUE(deeper) << deeper.error().to_string();
    EXPECT_EQ(deeper->as_map()->get("a"), KivoValue(1));
    EXPECT_TRUE(deeper->as_map()->contains_key("self"));

    // A detached map holding itself (here one level down) is refused before
    // anything is recorded.
    MapHandler loop = MapHandler::new_detached();
    ListHandler between = ListHandler::new_detached();
    ASSERT_TRUE(between.insert_container(0, loop.to_handler()));
    ASSERT_TRUE(loop.insert_container("me", between.to_handler()));
    const std::size_t before = d.pending();
    auto refused = d.root.insert_container("loop", loop.to_handler());
    ASSERT_FALSE(refused);
    EXPECT_EQ(map_error_text(refused.error()),
              "Invalid argument (A detached container cannot be inserted into itself)");
    EXPECT_EQ(d.pending(), before);
    EXPECT_FALSE(d.root.contains_key("loop"));
    ASSERT_TRUE(loop.clear()); // the handle held itself
}

TEST(MapHandler, ChangesNeedAnEditableDocument) {
    KivoDoc doc;
    MapHandler m = *Handler::new_attached(ContainerID::new_root("m", ContainerType::Map), doc).as_map();
    doc.set_detached(true); // as if checked out at an earlier version
    auto refused = m.insert("k", 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(map_error_text(refused.error()),
              "Auto commit has not started. The doc is readonly when detached and "
              "detached editing is not enabled.");
    doc.set_detached_editing(true);
    EXPECT_TRUE(m.insert("k", 1));
    EXPECT_EQ(m.get("k"), KivoValue(1));

    // After a commit the next change opens a new automatic transaction.
    KivoDoc fresh;
    MapHandler n = *Handler::new_attached(ContainerID::new_root("m", ContainerType::Map), fresh).as_map();
    ASSERT_TRUE(n.insert("k", 1));
    fresh.commit();
    ASSERT_TRUE(n.insert("k", 2));
    EXPECT_EQ(fresh.get_pending_txn_len(), 1u);
}

TEST(MapHandler, DeletedContainersAndForeignTransactionsAreRefused) {
    MapDoc d;
    auto child = d.root.insert_container("c", MapHandler::new_detached().to_handler());
    ASSERT_TRUE(child);
    ASSERT_TRUE(d.root.insert("c", "replaced"));
    EXPECT_TRUE(child->is_deleted());
    auto deleted = child->as_map()->insert("k", 1);
    ASSERT_FALSE(deleted);
    EXPECT_TRUE(std::holds_alternative<KivoError::ContainerDeleted>(deleted.error().variant()));

    MapDoc other;
    auto r = other.doc.with_txn([&](Transaction& txn) { return d.root.insert_with_txn(txn, "x", 1); });
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<KivoError::UnmatchedContext>(r.error().variant()));
}

TEST(MapHandler, FrameReadsOfAttachedHandlers) {
    MapDoc d;
    // A registered container without state reads as its kind's empty value.
    const Handler counter = Handler::new_attached(ContainerID::new_root("n", ContainerType::Counter), d.doc);
    EXPECT_EQ(counter.get_value(), KivoValue(0.0));
    const Handler map = Handler::new_attached(ContainerID::new_root("empty", ContainerType::Map), d.doc);
    EXPECT_EQ(map.get_value(), KivoValue(KivoMapValue::Map{}));
    EXPECT_EQ(map.basic()->parent(), std::nullopt);

    // A map created inside a list has the list as its parent.
    const Handler list = Handler::new_attached(ContainerID::new_root("l", ContainerType::List), d.doc);
    auto inner = list.as_list()->insert_container(0, MapHandler::new_detached().to_handler());
    ASSERT_TRUE(inner);
    auto parent = inner->basic()->parent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(*parent, list);

    // A counter child's deep value is its number.
    CounterHandler detached_counter = CounterHandler::new_detached();
    auto attached_counter = d.root.insert_container("count", detached_counter.to_handler());
    ASSERT_TRUE(attached_counter);
    auto entry = d.root.get_("count");
    ASSERT_TRUE(entry && entry->is_handler());
    EXPECT_EQ(entry->get_deep_value(), KivoValue(0.0));
    EXPECT_EQ(entry->to_value(), KivoValue(attached_counter->id()));

    // Handlers of one container compare equal; c_type follows the kind.
    EXPECT_EQ(*d.root.get_child_handler("count"), *attached_counter);
    EXPECT_EQ(attached_counter->c_type(), ContainerType::Counter);
    EXPECT_FALSE(Handler::new_detached(ContainerType::Text).is_deleted());
}

} // namespace
} // namespace kivo
