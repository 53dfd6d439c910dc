#include "kivo-internal/delta/map_delta.h"
#include "kivo-internal/kivo_doc.h"
#include "kivo-internal/shared_arena.h"

#include <gtest/gtest.h>

#include <string>

using namespace kivo;

namespace {
using MD = BasicResolvedMapDelta<std::string>;
}

TEST(KivoMapDelta, ComposeKeepsStrictlyNewerEntries) {
    struct Row {
        IdLp a, b;
        std::string expect;
    };
    const std::vector<Row> rows = {
        {IdLp(1, 5), IdLp(2, 5), "two"}, // same Lamport, larger peer wins
        {IdLp(1, 5), IdLp(0, 5), "one"}, // smaller peer loses
        {IdLp(1, 5), IdLp(1, 5), "one"}, // a tie keeps a
        {IdLp(1, 5), IdLp(9, 4), "one"}, // smaller Lamport loses whatever the peer
        {IdLp(9, 4), IdLp(1, 5), "two"},
    };
    for (const Row& r : rows) {
        MD a;
        a.with_entry("k", "one", r.a);
        MD b;
        b.with_entry("k", "two", r.b);
        MD c = MD::compose(a, std::move(b));
        ASSERT_EQ(c.updated.size(), 1u);
        EXPECT_EQ(c.updated.at("k").value, r.expect);
        // a is only read.
        EXPECT_EQ(a.updated.at("k").value, "one");
    }
}

TEST(KivoMapDelta, ComposeWithEmptySidesAndDeletions) {
    MD a;
    a.with_entry("x", "1", IdLp(1, 1)).with_entry("y", "2", IdLp(1, 2));
    EXPECT_EQ(MD::compose(a, MD{}), a);

    MD b;
    b.with_entry("z", std::nullopt, IdLp(3, 3));
    EXPECT_EQ(MD::compose(MD{}, b), b);

    MD del;
    del.with_entry("y", std::nullopt, IdLp(2, 9));
    MD c = MD::compose(a, del);
    EXPECT_EQ(c.updated.at("y").value, std::nullopt);
    EXPECT_EQ(c.updated.at("y").idlp, IdLp(2, 9));
    EXPECT_EQ(c.updated.at("x").value, "1");

    // A newer set replaces a deletion.
    MD set;
    set.with_entry("y", "back", IdLp(1, 10));
    EXPECT_EQ(MD::compose(c, set).updated.at("y").value, "back");
}

TEST(KivoMapDelta, Transform) {
    MD a;
    a.with_entry("x", "1", IdLp(1, 1)).with_entry("y", "2", IdLp(1, 2));
    MD b;
    b.with_entry("y", "3", IdLp(2, 1)).with_entry("w", "4", IdLp(2, 2));
    MD kept = a;
    MD::transform(kept, b, true);
    EXPECT_EQ(kept, a);
    MD::transform(a, b, false);
    ASSERT_EQ(a.updated.size(), 1u);
    EXPECT_TRUE(a.updated.contains("x"));
}

TEST(KivoMapDelta, ResolveEntries) {
    KivoDoc doc;
    const SharedArena& arena = doc.arena();
    std::weak_ptr<const void> weak = doc.shared_inner();
    const IdLp at(3, 9);
    ResolvedMapValue deleted = resolve_map_value(MapValue{std::nullopt, at}, weak, arena);
    EXPECT_EQ(deleted.value, std::nullopt);
    EXPECT_EQ(deleted.idlp, at);

    const ContainerID text = ContainerID::new_normal(ID(4, 1), ContainerType::Text);
    ResolvedMapValue child = resolve_map_value(MapValue{KivoValue(text), at}, weak, arena);
    ASSERT_TRUE(child.value && child.value->is_handler());
    EXPECT_EQ(child.value->as_handler()->id(), text);
    EXPECT_EQ(child.value->as_handler()->container_idx(), arena.id_to_idx(text));
    EXPECT_EQ(
        resolve_map_value(MapValue{KivoValue(text), at}, weak, arena).value->as_handler()->container_idx(),
        child.value->as_handler()->container_idx());
    const long before = doc.use_count();
    {
        ResolvedMapValue held = resolve_map_value(MapValue{KivoValue(text), at}, weak, arena);
        EXPECT_EQ(doc.use_count(), before + 1); // keeps the document alive
    }

    ResolvedMapValue plain = resolve_map_value(MapValue{KivoValue("s"), at}, weak, arena);
    EXPECT_EQ(plain.value, ValueOrHandler(KivoValue("s")));

    child = ResolvedMapValue{};
    std::weak_ptr<const void> gone;
    {
        KivoDoc other;
        gone = other.shared_inner();
    }
    EXPECT_THROW((void)resolve_map_value(MapValue{KivoValue(1), at}, gone, arena), InternalError);
}

TEST(KivoMapDelta, IntoContainerIdSharesRootName) {
    const ContainerID root = ContainerID::new_root("a-long-root-name", ContainerType::Map);
    const auto before = root.as_root()->name.shared_count();
    ContainerID copy = into_container_id(root);
    EXPECT_EQ(copy, root);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(copy.as_root()->name.shared_count(), *before + 1);
    const ContainerID normal = ContainerID::new_normal(ID(1, 2), ContainerType::List);
    EXPECT_EQ(into_container_id(normal), normal);
}
