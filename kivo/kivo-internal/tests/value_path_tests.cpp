#include "kivo-internal/value_path.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {
std::optional<KivoValue> plain(const std::optional<ValueOrHandler>& r) {
    if (!r) {
        return std::nullopt;
    }
    EXPECT_FALSE(r->is_handler());
    return *r->as_value();
}
} // namespace

TEST(ValuePathTest, IndexFromBothEnds) {
    KivoValue list = KivoValue::list({"a", "b", "c"});
    KivoValuePath p(list);
    EXPECT_EQ(plain(p.get_by_index(-1)), KivoValue("c"));
    EXPECT_EQ(plain(p.get_by_index(-2)), KivoValue("b"));
    EXPECT_EQ(plain(p.get_by_index(-3)), std::nullopt);
    EXPECT_EQ(plain(p.get_by_index(3)), std::nullopt);
    EXPECT_EQ(plain(p.get_by_index(0)), KivoValue("a"));
    EXPECT_EQ(plain(p.get_by_index(INT64_MIN)), std::nullopt);
    KivoValue one = KivoValue::list({1});
    EXPECT_EQ(plain(KivoValuePath(one).get_by_index(-1)), std::nullopt);
    KivoValue scalar(5);
    EXPECT_EQ(plain(KivoValuePath(scalar).get_by_index(0)), std::nullopt);
    EXPECT_EQ(p.length_for_path(), 3u);
}

TEST(ValuePathTest, KeysAndContainersStayPlain) {
    auto id = ContainerID::new_root("x", ContainerType::List);
    KivoValue map = KivoValue::map({{"c", id}, {"n", 1}});
    KivoValuePath p(map);
    EXPECT_EQ(plain(p.get_by_key("c")), KivoValue(id));
    EXPECT_EQ(plain(p.get_by_key("zz")), std::nullopt);
    KivoValue list = KivoValue::list({1});
    EXPECT_EQ(plain(KivoValuePath(list).get_by_key("0")), std::nullopt);
    EXPECT_FALSE(p.get_child_by_id(id));
    EXPECT_EQ(*p.clone_this().as_value(), map);
    // A copy shares the payload.
    EXPECT_TRUE(p.clone_this().as_value()->as_map()->ptr_eq(*map.as_map()));
}

TEST(ValuePathTest, ForEachStops) {
    KivoValue list = KivoValue::list({1, 2, 3, 4, 5});
    int calls = 0;
    KivoValuePath(list).for_each_for_path([&](ValueOrHandler) { return ++calls == 2; });
    EXPECT_EQ(calls, 2);
    int all = 0;
    KivoValue map = KivoValue::map({{"a", 1}, {"b", 2}});
    KivoValuePath(map).for_each_for_path([&](ValueOrHandler) {
        ++all;
        return false;
    });
    EXPECT_EQ(all, 2);
}

TEST(ValuePathTest, StorageEstimate) {
    struct Row {
        KivoValue value;
        size_t size;
    };
    const Row rows[] = {
        {KivoValue(), 1},
        {KivoValue(0), 1},
        {KivoValue(63), 1},
        {KivoValue(64), 2},
        {KivoValue(8191), 2},
        {KivoValue(8192), 3},
        {KivoValue(1048575), 3},
        {KivoValue(-1), 10},
        {KivoValue("abc"), 4},
        {KivoValue::list({}), 3},
        {KivoValue(KivoMapValue()), 3},
        {KivoValue::map({{"k", true}}), 8},
        {KivoValue::list({1.0, 2.0}), 19},
        {KivoValue(ContainerID::new_root("x", ContainerType::Map)), 6},
        {KivoValue::binary({1, 2}), 3},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(estimate_storage_size(row.value), row.size) << row.value;
    }
}

#include "kivo-internal/value_columnar.h"

TEST(ValueColumnar, ReadsFromACursor) {
    std::vector<uint8_t> bytes = KivoValue::list({1, "a"}).to_bytes();
    bytes.push_back(0x00);
    columnar::Cursor cursor(bytes);
    auto v = deserialize_value(cursor);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, KivoValue::list({1, "a"}));
    EXPECT_EQ(cursor.position(), bytes.size() - 1);
    EXPECT_EQ(deserialize_value(cursor), KivoValue());
    EXPECT_TRUE(cursor.at_end());
    std::vector<uint8_t> bad{0x01, 0x05};
    columnar::Cursor bc(bad);
    EXPECT_EQ(deserialize_value(bc).error(), DeserializeError::BadBool);
    EXPECT_EQ(bc.position(), 0u);
}
