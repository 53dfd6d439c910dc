#include "kivo-internal/handler/handler.h"
#include "kivo-internal/kivo_doc.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

struct PathsDoc {
    KivoDoc doc;
    ContainerID child_id = ContainerID::new_root("unset", ContainerType::Map);
    ContainerID text_id = ContainerID::new_root("unset", ContainerType::Text);
    PathsDoc() {
        EXPECT_TRUE(doc.set_peer_id(3).has_value());
        doc.start_auto_commit();
        const MapHandler root(BasicHandler::new_in(ContainerID::new_root("m", ContainerType::Map), doc));
        EXPECT_TRUE(root.insert("n", KivoValue(std::int64_t(5))).has_value());
        auto child = root.insert_container("child", MapHandler::new_detached());
        EXPECT_TRUE(child.has_value());
        child_id = child->id();
        const MapHandler inner = *MapHandler::from_handler(*child);
        EXPECT_TRUE(inner.insert("deep", KivoValue("yes")).has_value());
        auto list = inner.insert_container("items", ListHandler::new_detached());
        EXPECT_TRUE(list.has_value());
        const ListHandler items = *ListHandler::from_handler(*list);
        EXPECT_TRUE(items.push(KivoValue(std::int64_t(1))).has_value());
        auto text = items.insert_container(1, TextHandler::new_detached());
        EXPECT_TRUE(text.has_value());
        text_id = text->id();
        EXPECT_TRUE(TextHandler::from_handler(*text)->insert_unicode(0, "hi").has_value());
        doc.commit();
    }
};

TEST(DocPaths, PlainValuesAndContainersAreFoundByPath) {
    PathsDoc d;
    // A number, a child map's handler that reads the same content, a
    // container two levels down.
    auto n = d.doc.get_by_str_path("m/n");
    ASSERT_TRUE(n && n->as_value());
    EXPECT_EQ(*n->as_value(), KivoValue(std::int64_t(5)));
    auto child = d.doc.get_by_path(
        std::vector<event::Index>{event::Index(event::Index::Key{InternalString("m")}),
                                  event::Index(event::Index::Key{InternalString("child")})});
    ASSERT_TRUE(child && child->as_handler() && child->as_handler()->as_map());
    EXPECT_EQ(child->as_handler()->id(), d.child_id);
    EXPECT_EQ(*child->as_handler()->as_map()->get("deep"), KivoValue("yes"));
    auto text = d.doc.get_by_str_path("m/child/items/1");
    ASSERT_TRUE(text && text->as_handler() && text->as_handler()->as_text());
    EXPECT_EQ(text->as_handler()->as_text()->to_string(), "hi");
    auto root = d.doc.get_by_str_path("m");
    ASSERT_TRUE(root && root->as_handler());

    // Paths that lead nowhere.
    for (const char* nowhere :
         {"m/missing", "m/child/items/9", "m/child/items/x", "nope", "", "m/n/deeper", "m//child"}) {
        EXPECT_FALSE(d.doc.get_by_str_path(nowhere)) << nowhere;
    }

    // A stored document finds the same after a snapshot load.
    auto snapshot = d.doc.export_blob(ExportMode{ExportMode::Snapshot{}});
    ASSERT_TRUE(snapshot.has_value());
    auto loaded = KivoDoc::from_snapshot(*snapshot);
    ASSERT_TRUE(loaded.has_value());
    auto again = loaded->get_by_str_path("m/child/items/1");
    ASSERT_TRUE(again && again->as_handler() && again->as_handler()->as_text());
    EXPECT_EQ(again->as_handler()->as_text()->to_string(), "hi");
}

TEST(DocPaths, ThePathToAContainerRunsFromItsRoot) {
    PathsDoc d;
    auto path = d.doc.get_path_to_container(d.text_id);
    ASSERT_TRUE(path.has_value());
    ASSERT_EQ(path->size(), 4u);
    EXPECT_EQ((*path)[0].second, event::Index(event::Index::Key{InternalString("m")}));
    EXPECT_EQ((*path)[1].second, event::Index(event::Index::Key{InternalString("child")}));
    EXPECT_EQ((*path)[2].second, event::Index(event::Index::Key{InternalString("items")}));
    EXPECT_EQ((*path)[3].first, d.text_id);
    EXPECT_EQ((*path)[3].second, event::Index(event::Index::Seq{1}));

    // A root never seen is made present; a normal container never seen is
    // nothing and is not registered.
    const ContainerID new_root = ContainerID::new_root("fresh", ContainerType::List);
    auto root_path = d.doc.get_path_to_container(new_root);
    ASSERT_TRUE(root_path.has_value());
    EXPECT_EQ(root_path->size(), 1u);
    const ContainerID never = ContainerID::new_normal(ID(77, 1), ContainerType::Map);
    EXPECT_FALSE(d.doc.get_path_to_container(never).has_value());
    EXPECT_FALSE(d.doc.arena().id_to_idx(never).has_value());
}

} // namespace
} // namespace kivo
