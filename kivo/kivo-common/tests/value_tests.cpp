#include "kivo-common/tests/stack_test_support.h"
#include "kivo-common/value.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace kivo;

namespace {
KivoValue nested_lists(size_t levels) {
    KivoValue v = KivoValue(std::vector<KivoValue>{});
    for (size_t i = 1; i < levels; ++i) {
        v = KivoValue(std::vector<KivoValue>{v});
    }
    return v;
}
} // namespace

TEST(KivoValueTest, Depth) {
    EXPECT_EQ(KivoValue(5).get_depth(), 0u);
    EXPECT_EQ(KivoValue(ContainerID::new_root("a", ContainerType::Map)).get_depth(), 0u);
    EXPECT_EQ(KivoValue(std::vector<KivoValue>{}).get_depth(), 1u);
    EXPECT_EQ(KivoValue(KivoMapValue()).get_depth(), 1u);
    EXPECT_EQ(KivoValue::list({KivoValue(std::vector<KivoValue>{}), KivoValue(KivoMapValue())}).get_depth(),
              2u);
    EXPECT_EQ(KivoValue::map({{"a", 1}, {"b", true}}).get_depth(), 1u);
    EXPECT_FALSE(nested_lists(128).is_too_deep());
    EXPECT_TRUE(nested_lists(129).is_too_deep());
}

TEST(KivoValueTest, Equality) {
    KivoValue nan_list = KivoValue::list({std::nan("")});
    KivoValue copy = nan_list;
    EXPECT_EQ(nan_list, copy);
    EXPECT_NE(nan_list, KivoValue::list({std::nan("")}));
    EXPECT_NE(KivoValue(1), KivoValue(1.0));
    EXPECT_EQ(KivoValue(0.0), KivoValue(-0.0));
    EXPECT_NE(KivoValue(std::nan("")), KivoValue(std::nan("")));
    EXPECT_EQ(KivoValue::map({{"a", 1}, {"b", 2}, {"c", 3}}), KivoValue::map({{"c", 3}, {"a", 1}, {"b", 2}}));
    EXPECT_NE(KivoValue::map({{"a", 1}}), KivoValue::map({{"a", 2}}));
    EXPECT_EQ(KivoValue("abc"), KivoValue(std::string("abc")));
    EXPECT_EQ(KivoValue::binary({1, 2}), KivoValue::binary({1, 2}));
    EXPECT_NE(KivoValue(ContainerID::new_root("a", ContainerType::Unknown(3))),
              KivoValue(ContainerID::new_root("a", ContainerType::Unknown(4))));
    EXPECT_EQ(std::hash<KivoValue>{}(KivoValue::map({{"a", 1}, {"b", 2}})),
              std::hash<KivoValue>{}(KivoValue::map({{"b", 2}, {"a", 1}})));
}

TEST(KivoValueTest, Conversions) {
    EXPECT_EQ(KivoValue(int64_t{4294967297}).into_i32(), 1);
    EXPECT_EQ(KivoValue(-1).into_i32(), -1);
    EXPECT_EQ(KivoValue(2.0).into_i32().error(), "not a i32");
    EXPECT_EQ(KivoValue(1).into_double().error(), "not a double");
    EXPECT_EQ(KivoValue(1.5).into_double(), 1.5);
    EXPECT_EQ(KivoValue(true).into_bool(), true);
    EXPECT_EQ(KivoValue(1).into_bool().error(), "not a bool");
    EXPECT_EQ(KivoValue(1).into_string().error(), "not a string");
    EXPECT_EQ(KivoValue(1).into_binary().error(), "not a binary");
    EXPECT_EQ(KivoValue(1).into_list().error(), "not a list");
    EXPECT_EQ(KivoValue(1).into_map().error(), "not a map");
    EXPECT_EQ(KivoValue(1).into_container().error(), "not a container");
    auto id = ContainerID::new_root("c", ContainerType::List);
    EXPECT_EQ(KivoValue(id).into_container(), id);
    EXPECT_EQ(KivoValue("s").into_string()->as_str(), "s");
}

TEST(KivoValueTest, KeyLookup) {
    KivoValue null;
    EXPECT_TRUE(null["x"].is_null());
    EXPECT_EQ(null.get_by_key("x"), nullptr);
    KivoValue m = KivoValue::map({{"a", 1}});
    EXPECT_TRUE(m["missing"].is_null());
    EXPECT_EQ(m.get_by_key("missing"), nullptr);
    ASSERT_NE(m.get_by_key("a"), nullptr);
    EXPECT_EQ(*m.get_by_key("a"), KivoValue(1));
    KivoValue dup =
        KivoValue(KivoMapValue(std::vector<std::pair<std::string, KivoValue>>{{"a", 1}, {"a", 2}}));
    ASSERT_EQ(dup.as_map()->size(), 1u);
    EXPECT_EQ(dup["a"], KivoValue(2));
    std::map<std::string, int> ordered{{"x", 1}, {"y", 2}};
    EXPECT_EQ(KivoValue(KivoMapValue::from_map(ordered)), KivoValue::map({{"y", 2}, {"x", 1}}));
}

TEST(KivoValueTest, VisitChildren) {
    std::vector<KivoValue> seen;
    KivoValue::list({1, "a", KivoValue::list({})}).visit_children([&](const KivoValue& v) {
        seen.push_back(v);
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], KivoValue("a"));
    size_t n = 0;
    KivoValue(3).visit_children([&](const KivoValue&) { ++n; });
    EXPECT_EQ(n, 0u);
}

TEST(KivoValueTest, CopyOnWrite) {
    KivoListValue a(std::vector<KivoValue>{1, 2});
    KivoListValue b = a;
    b.make_mut().push_back(3);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 3u);
    const KivoValue* before = &b[0];
    b.make_mut().push_back(4);
    (void)before;
    EXPECT_EQ(b.use_count(), 1);
    KivoListValue solo(std::vector<KivoValue>{1});
    const auto* storage = &solo.get();
    solo.make_mut().push_back(2);
    EXPECT_EQ(&solo.get(), storage);

    KivoMapValue m(std::vector<std::pair<std::string, KivoValue>>{{"k", 1}});
    const auto* entries = &m.get();
    auto unwrapped = std::move(m).unwrap();
    EXPECT_EQ(unwrapped.size(), 1u);
    (void)entries;
    KivoMapValue shared(std::vector<std::pair<std::string, KivoValue>>{{"k", 1}});
    KivoMapValue other = shared;
    auto copy = std::move(shared).unwrap();
    copy["z"] = KivoValue(5);
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(copy.size(), 2u);

    KivoStringValue s("abc");
    KivoStringValue t = s;
    t.make_mut() += "d";
    EXPECT_EQ(s.as_str(), "abc");
    EXPECT_EQ(t.as_str(), "abcd");
    KivoBinaryValue bin(std::vector<uint8_t>{1});
    KivoBinaryValue bin2 = bin;
    bin2.make_mut().push_back(2);
    EXPECT_EQ(bin.size(), 1u);
    EXPECT_EQ(std::move(bin2).unwrap(), (std::vector<uint8_t>{1, 2}));
}

TEST(KivoValueTest, DefaultValues) {
    EXPECT_EQ(default_value(ContainerType::Counter), KivoValue(0.0));
    EXPECT_EQ(default_value(ContainerType::Tree), KivoValue(std::vector<KivoValue>{}));
    EXPECT_EQ(default_value(ContainerType::Text), KivoValue(""));
    EXPECT_EQ(default_value(ContainerType::Map), KivoValue(KivoMapValue()));
    EXPECT_FALSE(default_value(ContainerType::Unknown(9)));
}

TEST(KivoValueTest, DebugText) {
    EXPECT_EQ(KivoValue(5).debug_string(), "I64(5)");
    EXPECT_EQ(KivoValue(1.0).debug_string(), "Double(1.0)");
    EXPECT_EQ(KivoValue::list({KivoValue(), true}).debug_string(), "List([Null, Bool(true)])");
}

namespace {

enum class Nest { Lists, Maps, Alternating };

// `levels` containers around `leaf`, built without recursion.
KivoValue nested(Nest shape, std::size_t levels, KivoValue leaf) {
    KivoValue v = std::move(leaf);
    for (std::size_t i = 0; i < levels; ++i) {
        if (shape == Nest::Lists || (shape == Nest::Alternating && i % 2 == 0)) {
            std::vector<KivoValue> items;
            items.push_back(std::move(v));
            v = KivoValue(std::move(items));
        } else {
            KivoMapValue::Map entries;
            entries.emplace("k", std::move(v));
            v = KivoValue(KivoMapValue(std::move(entries)));
        }
    }
    return v;
}

} // namespace

// Releasing a deeply nested value walks a work list: 100,000 levels are
// freed on a default 8 MB thread stack (a recursive release overflows it
// under the sanitizers at about 10,000). The leaf string is shared with the
// test, so its count shows that every level was freed.
TEST(KivoValueTest, DeepValuesAreReleasedWithoutRecursion) {
    constexpr std::size_t kLevels = 100'000;
    struct Row {
        const char* name;
        Nest shape;
    };
    const std::vector<Row> rows = {
        {"lists", Nest::Lists},
        {"maps", Nest::Maps},
        {"lists and maps in turn", Nest::Alternating},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::run_with_stack(test::kDefaultThreadStack, [&] {
            const KivoValue leaf("leaf");
            const KivoStringValue& leaf_payload = *leaf.as_string();
            {
                KivoValue deep = nested(row.shape, kLevels, leaf);
                EXPECT_EQ(deep.get_depth(), kLevels);
                EXPECT_EQ(leaf_payload.use_count(), 2);
            }
            EXPECT_EQ(leaf_payload.use_count(), 1);

            // A shared copy keeps the whole value; the last holder frees it.
            std::optional<KivoValue> first = nested(row.shape, kLevels, leaf);
            KivoValue second = *first;
            first.reset();
            EXPECT_EQ(second.get_depth(), kLevels);
            EXPECT_EQ(leaf_payload.use_count(), 2);
            // Assigning over the last holder frees the old value.
            second = KivoValue(1);
            EXPECT_EQ(leaf_payload.use_count(), 1);

            // A value taken out of the list it sat in.
            KivoValue outer = nested(row.shape, kLevels, leaf);
            if (outer.is_map()) {
                outer = KivoValue(std::move(*outer.as_map_mut()).unwrap().at("k"));
            } else {
                outer = KivoValue(std::move(*outer.as_list_mut()).unwrap().at(0));
            }
            EXPECT_EQ(outer.get_depth(), kLevels - 1);
            outer = KivoValue();
            EXPECT_EQ(leaf_payload.use_count(), 1);
        });
    }
}

// Random values with shared subtrees, deep chains and wide levels: after the
// last holder goes, every payload is freed (the shared leaves' counts are
// back to the test's own) and the copies held elsewhere still read the same.
TEST(KivoValueTest, RandomNestedValuesAreFreedByTheirLastHolder) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    test::run_with_stack(test::kDefaultThreadStack, [&] {
        const std::vector<KivoValue> leaves = {KivoValue("a"), KivoValue("b"), KivoValue("c")};
        for (int round = 0; round < 40; ++round) {
            std::vector<KivoValue> pool(leaves.begin(), leaves.end());
            pool.emplace_back(std::int64_t(round));
            const int steps = 200 + int(rng() % 2000);
            for (int s = 0; s < steps; ++s) {
                const KivoValue& a = pool[rng() % pool.size()];
                switch (rng() % 4) {
                case 0:
                    pool.push_back(KivoValue::list({a, pool[rng() % pool.size()]}));
                    break;
                case 1:
                    pool.push_back(
                        KivoValue::map({{"x", a}, {std::to_string(s), pool[rng() % pool.size()]}}));
                    break;
                case 2:
                    pool.back() = KivoValue::list({pool.back()}); // one level deeper
                    break;
                default:
                    if (pool.size() > leaves.size() + 1) {
                        pool.erase(pool.begin() + std::ptrdiff_t(leaves.size() + 1 +
                                                                 rng() % (pool.size() - leaves.size() - 1)));
                    }
                }
            }
            const KivoValue kept = pool.back();
            const std::size_t depth = kept.get_depth();
            const KivoValue kept_copy = kept;
            pool.clear();
            EXPECT_EQ(kept.get_depth(), depth);
            EXPECT_EQ(kept, kept_copy);
        }
        for (const KivoValue& leaf : leaves) {
            EXPECT_EQ(leaf.as_string()->use_count(), 1);
        }
    });
}
