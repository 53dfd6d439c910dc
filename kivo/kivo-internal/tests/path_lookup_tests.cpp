#include "kivo-internal/path_lookup.h"

#include <gtest/gtest.h>
#include <map>

using namespace kivo;
using event::Index;

namespace {

// States held by container index: lists, maps, texts and trees.
struct FakeStore : PathStateStore {
    std::map<uint32_t, std::vector<KivoValue>> lists;
    std::map<uint32_t, std::map<std::string, KivoValue>> maps;
    std::map<uint32_t, std::string> texts;
    struct Tree {
        std::vector<TreeID> roots;
        std::map<TreeID, std::vector<TreeID>> children;
        std::vector<TreeID> deleted;
    };
    std::map<uint32_t, Tree> trees;

    bool has_state(ContainerIdx idx) override {
        auto r = idx.to_raw();
        return lists.count(r) || maps.count(r) || texts.count(r) || trees.count(r);
    }
    std::optional<KivoValue> list_get(ContainerIdx idx, size_t i) override {
        auto it = lists.find(idx.to_raw());
        if (it == lists.end() || i >= it->second.size()) {
            return std::nullopt;
        }
        return it->second[i];
    }
    std::optional<KivoValue> map_get(ContainerIdx idx, std::string_view key) override {
        auto it = maps.find(idx.to_raw());
        if (it == maps.end()) {
            return std::nullopt;
        }
        auto e = it->second.find(std::string(key));
        return e == it->second.end() ? std::nullopt : std::optional<KivoValue>(e->second);
    }
    std::optional<std::vector<TreeID>> tree_children(ContainerIdx idx, TreeParentId parent) override {
        auto it = trees.find(idx.to_raw());
        if (it == trees.end()) {
            return std::nullopt;
        }
        if (parent.kind == TreeParentId::Kind::Root) {
            return it->second.roots;
        }
        if (parent.kind == TreeParentId::Kind::Deleted) {
            return it->second.deleted;
        }
        auto c = it->second.children.find(parent.node);
        return c == it->second.children.end() ? std::nullopt : std::optional<std::vector<TreeID>>(c->second);
    }
    bool tree_contains(ContainerIdx idx, TreeID node) override {
        auto it = trees.find(idx.to_raw());
        if (it == trees.end()) {
            return false;
        }
        const auto& t = it->second;
        for (const auto& r : t.roots) {
            if (r == node) {
                return true;
            }
        }
        return t.children.count(node) > 0;
    }
    std::optional<std::string> text_string(ContainerIdx idx) override {
        auto it = texts.find(idx.to_raw());
        return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

ContainerID meta(TreeID n) {
    return ContainerID::new_normal(n.id(), ContainerType::Map);
}

} // namespace

TEST(PathLookup, RootsAndSingleSegments) {
    SharedArena arena;
    FakeStore store;
    auto list_a = ContainerID::new_root("a", ContainerType::List);
    auto map_a = ContainerID::new_root("a", ContainerType::Map);
    arena.register_container(list_a);
    arena.register_container(map_a);
    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"a"}}), KivoValue(map_a));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"nope"}}));
    EXPECT_FALSE(get_value_by_path(arena, store, {}));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Seq{0}}));
}

TEST(PathLookup, WalksListsMapsAndText) {
    SharedArena arena;
    FakeStore store;
    auto root = arena.register_container(ContainerID::new_root("doc", ContainerType::Map));
    auto inner_list = ContainerID::new_normal(ID(1, 0), ContainerType::List);
    auto text = ContainerID::new_normal(ID(1, 1), ContainerType::Text);
    store.maps[root.to_raw()] = {{"items", KivoValue(inner_list)}, {"n", KivoValue(5)}};
    auto list_idx = arena.register_container(inner_list);
    store.lists[list_idx.to_raw()] = {KivoValue("x"), KivoValue(text)};
    auto text_idx = arena.register_container(text);
    store.texts[text_idx.to_raw()] = "h\xC3\xA9llo";

    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"doc"}, Index::Key{"n"}}), KivoValue(5));
    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"doc"}, Index::Key{"items"}, Index::Seq{0}}),
              KivoValue("x"));
    EXPECT_EQ(get_value_by_path(arena, store,
                                {Index::Key{"doc"}, Index::Key{"items"}, Index::Seq{1}, Index::Seq{1}}),
              KivoValue("\xC3\xA9"));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"doc"}, Index::Key{"items"}, Index::Seq{9}}));
    // A value that is not a container cannot be walked into.
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"doc"}, Index::Key{"n"}, Index::Seq{0}}));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"doc"}, Index::Seq{0}}));
}

TEST(PathLookup, TextRootAndCounter) {
    SharedArena arena;
    FakeStore store;
    auto t = arena.register_container(ContainerID::new_root("t", ContainerType::Text));
    store.texts[t.to_raw()] = "h\xC3\xA9llo";
    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Seq{1}}), KivoValue("\xC3\xA9"));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Seq{5}}));
    arena.register_container(ContainerID::new_root("c", ContainerType::Counter));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"c"}, Index::Seq{0}, Index::Seq{0}}));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"c"}, Index::Seq{0}}));
}

TEST(PathLookup, Trees) {
    SharedArena arena;
    FakeStore store;
    auto tree_id = ContainerID::new_root("t", ContainerType::Tree);
    auto tree = arena.register_container(tree_id);
    TreeID n(1, 0), child(1, 1), ghost(9, 9);
    store.trees[tree.to_raw()] = FakeStore::Tree{{n}, {{n, {child}}, {child, {}}}, {}};
    auto n_meta = arena.register_container(meta(n));
    store.maps[n_meta.to_raw()] = {{"x", KivoValue(7)}};

    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"t"}}), KivoValue(tree_id));
    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Node{ghost}}), KivoValue(meta(ghost)));
    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Node{n}, Index::Key{"x"}}),
              KivoValue(7));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Node{n}, Index::Key{"missing"}}));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Node{ghost}, Index::Key{"x"}}));
    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Seq{0}, Index::Seq{0}}),
              KivoValue(meta(child)));
    EXPECT_EQ(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Node{n}, Index::Node{ghost}}),
              KivoValue(meta(ghost)));
    EXPECT_FALSE(get_value_by_path(arena, store, {Index::Key{"t"}, Index::Seq{0}, Index::Seq{3}}));
}

TEST(PathLookup, ContainerExistence) {
    SharedArena arena;
    auto r = arena.register_container(ContainerID::new_root("r", ContainerType::Map));
    auto child = ContainerID::new_normal(ID(1, 1), ContainerType::List);
    auto lone = ContainerID::new_normal(ID(2, 2), ContainerType::List);
    arena.set_parent(arena.register_container(child), r);
    auto never = [](const ContainerID&) { return false; };
    EXPECT_TRUE(
        does_container_exist(arena, ContainerID::new_root("unregistered", ContainerType::Text), never));
    EXPECT_TRUE(does_container_exist(arena, child, never));
    EXPECT_FALSE(does_container_exist(arena, lone, never));
    EXPECT_TRUE(does_container_exist(arena, lone, [&](const ContainerID& id) { return id == lone; }));
}
