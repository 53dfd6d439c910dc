#include "kivo-internal/path_value_access.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

struct PathFixture {
    KivoDoc doc;
    MapHandler map{BasicHandler::new_in(ContainerID::new_root("a", ContainerType::Map), doc)};
    ListHandler list{BasicHandler::new_in(ContainerID::new_root("b", ContainerType::List), doc)};
    MovableListHandler movable{
        BasicHandler::new_in(ContainerID::new_root("c", ContainerType::MovableList), doc)};
    TextHandler text = TextHandler::in_doc(doc, ContainerID::new_root("d", ContainerType::Text));

    PathFixture() {
        doc.start_auto_commit();
        EXPECT_TRUE(map.insert("b", KivoValue(std::int64_t(2))));
        EXPECT_TRUE(map.insert("a", KivoValue(std::int64_t(1))));
        EXPECT_TRUE(map.insert("gone", KivoValue(std::int64_t(0))));
        EXPECT_TRUE(map.delete_key("gone"));
        for (std::int64_t v : {10, 20, 30}) {
            EXPECT_TRUE(list.push(KivoValue(v)));
            EXPECT_TRUE(movable.push(KivoValue(v)));
        }
        EXPECT_TRUE(text.insert_unicode(0, "h\xC3\xA9llo"));
        doc.commit();
    }
};

std::vector<KivoValue> children_of(const PathValue& p) {
    std::vector<KivoValue> out;
    p.for_each_for_path([&](ValueOrHandler v) {
        out.push_back(v.is_handler() ? KivoValue(v.as_handler()->id()) : *v.as_value());
        return false;
    });
    return out;
}

TEST(PathValueAccess, DocumentWalksItsRootsInRegistrationOrder) {
    PathFixture f;
    const DocPathValue doc(f.doc);
    EXPECT_EQ(doc.length_for_path(), 4u);
    EXPECT_EQ(children_of(doc), (std::vector<KivoValue>{KivoValue(f.map.id()), KivoValue(f.list.id()),
                                                        KivoValue(f.movable.id()), KivoValue(f.text.id())}));
    EXPECT_FALSE(doc.get_by_index(0).has_value());
    EXPECT_EQ(doc.get_by_key("a/a"), ValueOrHandler(KivoValue(std::int64_t(1))));
    EXPECT_TRUE(doc.get_child_by_id(f.list.id()).has_value());
    EXPECT_FALSE(doc.get_child_by_id(ContainerID::new_normal(ID(5, 5), ContainerType::List)).has_value());
}

TEST(PathValueAccess, IndexesCountFromTheEndDifferentlyForListsAndMovableLists) {
    PathFixture f;
    const ValueOrHandler list(Handler(f.list));
    const ValueOrHandler movable(Handler(f.movable));
    struct Row {
        const ValueOrHandler* node;
        std::int64_t index;
        std::optional<std::int64_t> expected;
    };
    const Row rows[] = {
        {&list, -1, 30},    {&list, -3, 10},    {&list, -4, std::nullopt},    {&list, 3, std::nullopt},
        {&movable, -1, 30}, {&movable, -2, 20}, {&movable, -3, std::nullopt}, {&movable, 0, 10},
    };
    for (const Row& r : rows) {
        auto got = ValueOrHandlerPath(*r.node).get_by_index(r.index);
        if (!r.expected) {
            EXPECT_FALSE(got.has_value()) << r.index;
        } else {
            ASSERT_TRUE(got.has_value()) << r.index;
            EXPECT_EQ(got->to_value(), KivoValue(*r.expected)) << r.index;
        }
    }
}

TEST(PathValueAccess, LengthsAndChildrenByKind) {
    PathFixture f;
    const ValueOrHandler text(Handler(f.text));
    const ValueOrHandler plain_text(KivoValue(std::string("h\xC3\xA9llo")));
    const ValueOrHandler number(KivoValue(std::int64_t(3)));
    const ValueOrHandler map(Handler(f.map));
    EXPECT_EQ(ValueOrHandlerPath(text).length_for_path(), 5u);
    EXPECT_EQ(ValueOrHandlerPath(plain_text).length_for_path(), 6u);
    EXPECT_EQ(ValueOrHandlerPath(number).length_for_path(), 0u);
    EXPECT_TRUE(children_of(ValueOrHandlerPath(number)).empty());
    EXPECT_TRUE(children_of(ValueOrHandlerPath(text)).empty());
    // Keys in order, the deleted key left out.
    EXPECT_EQ(children_of(ValueOrHandlerPath(map)),
              (std::vector<KivoValue>{KivoValue(std::int64_t(1)), KivoValue(std::int64_t(2))}));
    EXPECT_EQ(ValueOrHandlerPath(map).get_by_key("b"), ValueOrHandler(KivoValue(std::int64_t(2))));
    EXPECT_FALSE(ValueOrHandlerPath(text).get_by_key("b").has_value());
    EXPECT_EQ(children_of(ValueOrHandlerPath(ValueOrHandler(Handler(f.movable)))),
              (std::vector<KivoValue>{KivoValue(std::int64_t(10)), KivoValue(std::int64_t(20)),
                                      KivoValue(std::int64_t(30))}));
}

TEST(PathValueAccess, StoppingAtTheFirstChildCallsOnce) {
    PathFixture f;
    for (const ValueOrHandler& node : {ValueOrHandler(Handler(f.list)), ValueOrHandler(Handler(f.movable))}) {
        int calls = 0;
        ValueOrHandlerPath(node).for_each_for_path([&](ValueOrHandler) {
            ++calls;
            return true;
        });
        EXPECT_EQ(calls, 1);
    }
}

} // namespace
} // namespace kivo
