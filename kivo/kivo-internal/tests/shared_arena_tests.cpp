#include "kivo-internal/shared_arena.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

#include "kivo-common/internal_error.h"

using namespace kivo;

namespace {
ContainerID root(const char* name, ContainerType t = ContainerType::Map) {
    return ContainerID::new_root(name, t);
}
ContainerID normal(PeerID p, Counter c, ContainerType t = ContainerType::Map) {
    return ContainerID::new_normal(ID(p, c), t);
}
} // namespace

TEST(SharedArenaTest, RegistrationIsIdempotent) {
    SharedArena arena;
    auto a = arena.register_container(root("a"));
    auto b = arena.register_container(normal(1, 0, ContainerType::Text));
    EXPECT_EQ(arena.register_container(root("a")), a);
    EXPECT_EQ(arena.len(), 2u);
    EXPECT_EQ(a.to_index(), 0u);
    EXPECT_EQ(b.to_index(), 1u);
    EXPECT_EQ(b.get_type(), ContainerType::Text);
    EXPECT_EQ(arena.id_to_idx(root("a")), a);
    EXPECT_FALSE(arena.id_to_idx(root("zz")));
    EXPECT_EQ(arena.get_container_id(b), normal(1, 0, ContainerType::Text));
    EXPECT_FALSE(arena.get_container_id(ContainerIdx::from_index_and_type(2, ContainerType::Map)));
    EXPECT_EQ(arena.root_containers(), std::vector<ContainerIdx>{a});
    EXPECT_EQ(arena.into_container_id(b, ContainerType::Text), normal(1, 0, ContainerType::Text));
    EXPECT_THROW((void)arena.into_container_id(b, ContainerType::Map), InternalError);
}

TEST(SharedArenaTest, RootAndNormalDepths) {
    SharedArena arena;
    auto r = arena.register_container(root("r"));
    auto n = arena.register_container(normal(1, 1));
    EXPECT_EQ(arena.get_depth(r), 1);
    EXPECT_FALSE(arena.get_depth(n));
    auto parents = arena.export_parents();
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_FALSE(parents[0]);
    EXPECT_FALSE(parents[1]);
    EXPECT_EQ(arena.get_parent(r), std::nullopt);
    EXPECT_THROW((void)arena.get_parent(n), InternalError);
    try {
        (void)arena.get_parent(n);
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Parent is not registered");
    }
    arena.set_parent(n, r);
    EXPECT_EQ(arena.get_depth(n), 2);
    EXPECT_EQ(arena.get_parent(n), r);
    EXPECT_EQ(arena.export_parents()[1], r);
}

TEST(SharedArenaTest, DepthBecomesKnownLater) {
    SharedArena arena;
    auto p = arena.register_container(normal(1, 1));
    auto c = arena.register_container(normal(1, 2));
    arena.set_parent(c, p);
    EXPECT_FALSE(arena.get_depth(c));
    auto r = arena.register_container(root("r"));
    arena.set_parent(p, r);
    EXPECT_EQ(arena.get_depth(c), 3);
    std::vector<ContainerIdx> seen;
    arena.for_each_ancestor(c, [&](ContainerIdx i) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<ContainerIdx>{c, p, r}));
}

TEST(SharedArenaTest, ResolverFillsParents) {
    SharedArena arena;
    // child (1,2) -> (1,1) -> root "top"
    arena.set_parent_resolver([](const ContainerID& id) -> std::optional<ContainerID> {
        if (id == ContainerID::new_normal(ID(1, 2), ContainerType::List)) {
            return ContainerID::new_normal(ID(1, 1), ContainerType::Map);
        }
        if (id == ContainerID::new_normal(ID(1, 1), ContainerType::Map)) {
            return ContainerID::new_root("top", ContainerType::Map);
        }
        return std::nullopt;
    });
    auto child = arena.register_container(normal(1, 2, ContainerType::List));
    EXPECT_EQ(arena.get_depth(child), 3);
    // The depth walk registers parents but records no link.
    auto mid = arena.id_to_idx(normal(1, 1));
    ASSERT_TRUE(mid);
    EXPECT_FALSE(arena.export_parents()[child.to_index()]);
    EXPECT_EQ(arena.get_parent(child), mid);
    EXPECT_EQ(arena.export_parents()[child.to_index()], mid);
    auto orphan = arena.register_container(normal(9, 9));
    EXPECT_FALSE(arena.get_depth(orphan));
    EXPECT_THROW((void)arena.get_parent(orphan), InternalError);
}

TEST(SharedArenaTest, CyclicParentsDoNotHang) {
    SharedArena arena;
    auto a = arena.register_container(normal(1, 1));
    auto b = arena.register_container(normal(1, 2));
    arena.set_parent(a, b);
    arena.set_parent(b, a);
    EXPECT_FALSE(arena.get_depth(a));
    size_t visits = 0;
    arena.for_each_ancestor(a, [&](ContainerIdx) { ++visits; });
    EXPECT_GT(visits, 2u);
}

TEST(SharedArenaTest, UnknownKindsShareTypeCodes) {
    SharedArena arena;
    auto a = arena.register_container(normal(1, 1, ContainerType::Unknown(3)));
    auto b = arena.register_container(normal(1, 2, ContainerType::Unknown(19)));
    EXPECT_EQ(a.type_code(), 19u);
    EXPECT_EQ(b.type_code(), 19u);
    EXPECT_EQ(b.get_type(), ContainerType::Unknown(3));
    EXPECT_EQ(arena.get_container_id(b)->container_type(), ContainerType::Unknown(19));
}

TEST(SharedArenaTest, TextAndValues) {
    SharedArena arena;
    EXPECT_TRUE(arena.can_import_snapshot());
    arena.register_container(root("r"));
    EXPECT_TRUE(arena.can_import_snapshot());
    auto [slice, range] = arena.alloc_str_with_slice("");
    EXPECT_EQ(slice.start(), slice.end());
    EXPECT_EQ(range.first, range.second);
    EXPECT_TRUE(arena.can_import_snapshot());
    EXPECT_EQ(arena.alloc_str("h\xC3\xA9llo"), (std::pair<uint32_t, uint32_t>(0, 5)));
    EXPECT_FALSE(arena.can_import_snapshot());
    auto [s2, r2] = arena.alloc_str_with_slice("\xF0\x9F\xAA\x81!");
    EXPECT_EQ(r2, (std::pair<uint32_t, uint32_t>(5, 7)));
    EXPECT_EQ(s2.as_str(), "\xF0\x9F\xAA\x81!");
    EXPECT_EQ(arena.str()->len_bytes(), 11u);
    EXPECT_EQ(arena.str()->len_utf16(), 8u);
    EXPECT_EQ(arena.str()->len_unicode(), 7u);
    EXPECT_EQ(arena.text_slice_by_unicode_range(1, 6).as_str(), "\xC3\xA9llo\xF0\x9F\xAA\x81");
    EXPECT_EQ(arena.str()->unicode_to_byte_index(2), 3u);
    EXPECT_EQ(arena.str()->unicode_to_byte_index(7), 11u);
    EXPECT_THROW((void)arena.str()->unicode_to_byte_index(8), InternalError);
    EXPECT_THROW(arena.alloc_str_fast("\xFF"), InternalError);

    SharedArena values;
    std::vector<KivoValue> run{1, "two", KivoValue::list({3})};
    EXPECT_EQ(values.alloc_values(run), (std::pair<size_t, size_t>(0, 3)));
    EXPECT_EQ(values.alloc_values({}), (std::pair<size_t, size_t>(3, 3)));
    EXPECT_EQ(values.alloc_values(std::vector<KivoValue>{4}), (std::pair<size_t, size_t>(3, 4)));
    EXPECT_FALSE(values.can_import_snapshot());
    EXPECT_EQ(values.value_at(3), KivoValue(4));
    EXPECT_FALSE(values.value_at(4));
    EXPECT_EQ(values.get_values(1, 3), (std::vector<KivoValue>{"two", KivoValue::list({3})}));
    EXPECT_TRUE(values.get_values(4, 4).empty());
    EXPECT_THROW((void)values.get_values(3, 2), InternalError);
    EXPECT_THROW((void)values.get_values(0, 5), InternalError);
    auto view = values.values_view(0, 2);
    EXPECT_EQ(view.size(), 2u);
    EXPECT_EQ(view[1], KivoValue("two"));
}

TEST(SharedArenaTest, ForkSharesTextOnly) {
    SharedArena arena;
    auto r = arena.register_container(root("r"));
    auto [before, br] = arena.alloc_str_with_slice("abc");
    SharedArena fork = arena.fork();
    EXPECT_EQ(fork.id_to_idx(root("r")), r);
    auto x = fork.register_container(root("only-in-fork"));
    EXPECT_FALSE(arena.id_to_idx(root("only-in-fork")));
    auto y = arena.register_container(root("only-in-origin"));
    EXPECT_EQ(x.to_index(), y.to_index());
    auto [after, ar] = fork.alloc_str_with_slice("def");
    EXPECT_EQ(arena.text_slice_by_unicode_range(ar.first, ar.second).as_str(), "def");
    EXPECT_EQ(fork.text_slice_by_unicode_range(br.first, br.second).as_str(), "abc");
    EXPECT_EQ(after.as_str(), "def");
    fork.alloc_values(std::vector<KivoValue>{1});
    EXPECT_FALSE(arena.value_at(0));
}

TEST(SharedArenaTest, GuardsRegisterAndLink) {
    SharedArena arena;
    {
        auto g = arena.get_arena_guards();
        auto parent = g.register_container(root("p"));
        auto child = g.register_container(normal(2, 0));
        g.set_parent(child, parent);
        EXPECT_EQ(g.get_depth(child), 2);
    }
    EXPECT_EQ(arena.get_depth(*arena.id_to_idx(normal(2, 0))), 2);
}

TEST(SharedArenaTest, LogsEveryContainer) {
    SharedArena arena;
    arena.register_container(root("r"));
    arena.register_container(normal(1, 2, ContainerType::Text));
    std::vector<std::string> lines;
    arena.log_all_containers([&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "container 0 Root(\"r\" Map)");
    EXPECT_EQ(lines[3], "container 1 Normal(Text 2@1)");
}

TEST(SharedArenaTest, ConvertsOperations) {
    SharedArena arena;
    auto text = arena.register_container(root("t", ContainerType::Text));
    RawOpContent ins{
        ListOp{ListOp::Insert{ListSlice{ListSlice::RawStr{std::string_view("h\xC3\xA9"), 2}}, 4}}};
    Op op = arena.inner_convert_op(std::move(ins), 7, text);
    EXPECT_EQ(op.counter, 7);
    EXPECT_EQ(op.container, text);
    const auto& it = std::get<InnerListOp::InsertText>(std::get<InnerListOp>(op.content.v).v);
    EXPECT_EQ(it.slice.as_str(), "h\xC3\xA9");
    EXPECT_EQ(it.unicode_start, 0u);
    EXPECT_EQ(it.unicode_len, 2u);
    EXPECT_EQ(it.pos, 4u);

    std::vector<KivoValue> vals{1, 2, 3};
    RawOpContent list_ins{
        ListOp{ListOp::Insert{ListSlice{ListSlice::RawValues{std::span<const KivoValue>(vals)}}, 0}}};
    Op op2 = arena.convert_single_op(root("l", ContainerType::List), 1, std::move(list_ins));
    const auto& li = std::get<InnerListOp::Insert>(std::get<InnerListOp>(op2.content.v).v);
    EXPECT_EQ(li.slice.start, 0u);
    EXPECT_EQ(li.slice.end, 3u);
    EXPECT_EQ(arena.get_values(0, 3), vals);
    EXPECT_EQ(op2.container, *arena.id_to_idx(root("l", ContainerType::List)));

    Op counter = arena.inner_convert_op(RawOpContent{RawOpContent::Counter{2.5}}, 3, text);
    EXPECT_EQ(std::get<FutureInnerContent::Counter>(std::get<FutureInnerContent>(counter.content.v).v).value,
              2.5);
    Op unknown = arena.inner_convert_op(RawOpContent{RawOpContent::Unknown{9, KivoValue("x")}}, 3, text);
    const auto& u = std::get<FutureInnerContent::Unknown>(std::get<FutureInnerContent>(unknown.content.v).v);
    EXPECT_EQ(u.prop, 9);
    EXPECT_EQ(*u.value, KivoValue("x"));
    auto tree = std::make_shared<const TreeOp>(TreeOp{TreeOp::Kind::Delete, TreeID(1, 1), std::nullopt, {}});
    Op t = arena.inner_convert_op(RawOpContent{tree}, 4, text);
    EXPECT_EQ(std::get<std::shared_ptr<const TreeOp>>(t.content.v).get(), tree.get());
    Op m = arena.inner_convert_op(RawOpContent{MapSet{InternalString("k"), KivoValue(1)}}, 5, text);
    EXPECT_EQ(std::get<MapSet>(m.content.v).key, InternalString("k"));
}

TEST(SharedArenaTest, ConcurrentRegistration) {
    SharedArena arena;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&arena, t] {
            for (int i = 0; i < 500; ++i) {
                auto idx = arena.register_container(ContainerID::new_normal(ID(1, i), ContainerType::List));
                ASSERT_EQ(arena.get_container_id(idx),
                          ContainerID::new_normal(ID(1, i), ContainerType::List));
                if (i % 50 == 0) {
                    arena.alloc_str("t" + std::to_string(t));
                    (void)arena.get_depth(idx);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(arena.len(), 500u);
}
