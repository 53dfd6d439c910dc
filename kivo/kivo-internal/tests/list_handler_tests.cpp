#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/value_or_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo {
namespace {

struct ListDoc {
    KivoDoc doc;
    ListHandler list = *Handler::new_attached(ContainerID::new_root("l", ContainerType::List), doc).as_list();
    ListDoc() { doc.start_auto_commit(); }
    std::size_t pending() const { return doc.get_pending_txn_len(); }
};

const KivoError::OutOfBound& bound_of(const KivoError& e) {
    const auto* b = std::get_if<KivoError::OutOfBound>(&e.variant());
    if (b == nullptr) {
        ADD_FAILURE() << "not OutOfBound: " << e.to_string();
        static const KivoError::OutOfBound none{};
        return none;
    }
    return *b;
}

// The same bounds hold for both forms.
TEST(ListHandler, BoundsOfBothForms) {
    ListDoc d;
    ListHandler detached = ListHandler::new_detached();
    for (const ListHandler* l : {&d.list, &detached}) {
        SCOPED_TRACE(l->is_attached() ? "attached" : "detached");
        ASSERT_TRUE(l->insert(0, "a"));
        ASSERT_TRUE(l->insert(1, "b")); // at the length: appends
        auto past = l->insert(3, "x");
        ASSERT_FALSE(past);
        EXPECT_EQ(bound_of(past.error()).pos, 3u);
        EXPECT_EQ(bound_of(past.error()).len, 2u);
        EXPECT_TRUE(past.error().to_string().starts_with(
            "Index out of bound. The given pos is 3, but the length is 2. Position: list_handler.cpp:"))
            << past.error().to_string();

        EXPECT_TRUE(l->delete_range(5, 0)); // length 0: nothing, no bound test
        auto del = l->delete_range(1, 2);
        ASSERT_FALSE(del);
        EXPECT_EQ(bound_of(del.error()).pos, 3u);
        EXPECT_EQ(bound_of(del.error()).len, 2u);
        EXPECT_EQ(l->get_value(), KivoValue::list({"a", "b"}));
        EXPECT_EQ(l->get(2), std::nullopt);

        auto child = l->get_child_handler(0);
        ASSERT_FALSE(child);
        EXPECT_EQ(child.error().to_string(), "Invalid argument (Expected container at index 0, but found "
                                             "String(\"a\"))");
        EXPECT_EQ(bound_of(l->get_child_handler(7).error()).pos, 7u);
    }
    EXPECT_EQ(d.pending(), 2u);
}

TEST(ListHandler, DeletionNamesEachElementAtTheSamePosition) {
    ListDoc d;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(d.list.push(i));
    }
    std::vector<ID> ids;
    for (std::size_t i = 1; i <= 3; ++i) {
        ids.push_back(*d.list.get_id_at(i));
    }
    const PeerID peer = d.doc.peer_id();
    EXPECT_EQ(ids, (std::vector<ID>{ID(peer, 1), ID(peer, 2), ID(peer, 3)}));
    EXPECT_EQ(d.list.get_id_at(5), std::nullopt);

    ASSERT_TRUE(d.list.delete_range(1, 3));
    EXPECT_EQ(d.pending(), 8u); // three single deletions
    EXPECT_EQ(d.list.get_value(), KivoValue::list({0, 4}));
}

TEST(ListHandler, PopClearAndContainerValues) {
    ListDoc d;
    auto empty = d.list.pop();
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, std::nullopt);
    EXPECT_EQ(d.pending(), 0u);

    auto refused = d.list.insert(0, KivoValue(ContainerID::new_root("x", ContainerType::Map)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "Invalid argument (Cannot insert a KivoValue::Container directly. To "
                                           "create child container, use insert_container)");

    ASSERT_TRUE(d.list.push("a"));
    const Counter at = Counter(d.pending());
    auto text = d.list.insert_container(1, Handler::new_detached(ContainerType::Text));
    ASSERT_TRUE(text) << text.error().to_string();
    ASSERT_TRUE(text->as_text());
    EXPECT_EQ(text->id(), ContainerID::new_normal(ID(d.doc.peer_id(), at), ContainerType::Text));
    EXPECT_EQ(d.pending(), 2u); // one list insertion, the empty text writes nothing
    EXPECT_EQ(d.list.get_(1), std::optional<ValueOrHandler>(*text));

    auto popped = d.list.pop();
    ASSERT_TRUE(popped);
    EXPECT_EQ(*popped, std::optional<KivoValue>(KivoValue(text->id())));
    EXPECT_TRUE(text->is_deleted());
    ASSERT_TRUE(d.list.clear());
    EXPECT_TRUE(d.list.is_empty());

    ListHandler detached = ListHandler::new_detached();
    ASSERT_TRUE(detached.push(1));
    ASSERT_TRUE(detached.push(2));
    EXPECT_EQ(*detached.pop(), std::optional<KivoValue>(2));
    auto with_id = detached.get_deep_value_with_id();
    ASSERT_FALSE(with_id);
    EXPECT_EQ(with_id.error().to_string(), "The given method (inner_state) is not allowed when the container is "
                                           "detached. You should insert the container to the doc first.");
    EXPECT_EQ(detached.get_id_at(0), std::nullopt);
    EXPECT_EQ(detached.get_cursor(0, Side::Left), std::nullopt);
}

TEST(ListHandler, Cursors) {
    ListDoc d;
    const ContainerID id = d.list.id();
    EXPECT_EQ(d.list.get_cursor(3, Side::Middle), (Cursor{std::nullopt, id, Side::Left, 0}));
    EXPECT_EQ(d.list.get_cursor(0, Side::Right), (Cursor{std::nullopt, id, Side::Right, 0}));
    ASSERT_TRUE(d.list.push("a"));
    ASSERT_TRUE(d.list.push("b"));
    EXPECT_EQ(d.list.get_cursor(1, Side::Middle), (Cursor{d.list.get_id_at(1), id, Side::Middle, 1}));
    EXPECT_EQ(d.list.get_cursor(2, Side::Left), (Cursor{std::nullopt, id, Side::Right, 2}));
    EXPECT_EQ(d.list.get_cursor(9, Side::Left), (Cursor{std::nullopt, id, Side::Right, 2}));
}

TEST(ListHandler, NestedChildrenAttachInOrderAndRootsClear) {
    ListDoc d;
    ListHandler outer = ListHandler::new_detached();
    ASSERT_TRUE(outer.push("first"));
    MapHandler m = MapHandler::new_detached();
    ASSERT_TRUE(m.insert("k", 1));
    ASSERT_TRUE(outer.insert_container(1, m.to_handler()));
    ASSERT_TRUE(outer.push("last"));
    auto made = d.list.insert_container(0, outer.to_handler());
    ASSERT_TRUE(made) << made.error().to_string();
    const KivoValue expected = KivoValue::list({"first", KivoValue::map({{"k", 1}}), "last"});
    EXPECT_EQ(made->get_deep_value(), expected);
    EXPECT_EQ(outer.get_deep_value(), expected); // the detached list keeps its value
    EXPECT_EQ(d.list.get_deep_value(), KivoValue::list({expected}));

    // A root list is deleted through its handler's clear.
    d.doc.delete_root_container(d.list.id());
    EXPECT_TRUE(d.list.is_empty());
}

} // namespace
} // namespace kivo
