#include "kivo-internal/delta/map_delta.h"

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
