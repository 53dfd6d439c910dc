#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "kivo-common/value.h"

using namespace kivo;

namespace {
using Bytes = std::vector<uint8_t>;

std::expected<KivoValue, DeserializeError> decode(const Bytes& bytes, size_t* consumed = nullptr) {
    size_t pos = 0;
    auto v = KivoValue::deserialize(bytes, pos);
    if (consumed) {
        *consumed = pos;
    }
    return v;
}

KivoValue random_value(std::mt19937_64& rng, int depth) {
    int pick = static_cast<int>(rng() % (depth > 3 ? 7 : 10));
    switch (pick) {
    case 0:
        return KivoValue();
    case 1:
        return KivoValue(rng() % 2 == 0);
    case 2:
        return KivoValue(std::bit_cast<double>(rng()));
    case 3:
        return KivoValue(static_cast<int64_t>(rng()));
    case 4: {
        std::string s;
        for (size_t i = rng() % 10; i > 0; --i) {
            s += static_cast<char>('a' + rng() % 26);
        }
        if (rng() % 4 == 0) {
            s += "\xC3\xA9";
        }
        return KivoValue(s);
    }
    case 5: {
        Bytes b(rng() % 6);
        for (auto& x : b) {
            x = static_cast<uint8_t>(rng());
        }
        return KivoValue(b);
    }
    case 6:
        if (rng() % 2) {
            return KivoValue(ContainerID::new_normal(ID(rng() % 1000, static_cast<Counter>(rng())),
                                                     container_kinds::from_serialized_byte(rng() % 9)));
        }
        return KivoValue(ContainerID::new_root("root" + std::to_string(rng() % 100),
                                               container_kinds::from_serialized_byte(rng() % 9)));
    case 7:
    case 8: {
        std::vector<KivoValue> items;
        for (size_t i = rng() % 4; i > 0; --i) {
            items.push_back(random_value(rng, depth + 1));
        }
        return KivoValue(items);
    }
    default: {
        KivoMapValue::Map m;
        for (size_t i = rng() % 4; i > 0; --i) {
            m["k" + std::to_string(rng() % 10)] = random_value(rng, depth + 1);
        }
        return KivoValue(m);
    }
    }
}

// Equality that treats NaN bit patterns as equal, for round trips.
bool same_bits(const KivoValue& a, const KivoValue& b) {
    if (a.is_double() && b.is_double()) {
        return std::bit_cast<uint64_t>(*a.as_double()) == std::bit_cast<uint64_t>(*b.as_double());
    }
    if (a.is_list() && b.is_list()) {
        const auto& x = a.as_list()->get();
        const auto& y = b.as_list()->get();
        if (x.size() != y.size()) {
            return false;
        }
        for (size_t i = 0; i < x.size(); ++i) {
            if (!same_bits(x[i], y[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.is_map() && b.is_map()) {
        const auto& x = a.as_map()->get();
        const auto& y = b.as_map()->get();
        if (x.size() != y.size()) {
            return false;
        }
        for (const auto& [k, v] : x) {
            auto it = y.find(k);
            if (it == y.end() || !same_bits(v, it->second)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}
} // namespace

TEST(ValueBinary, ExampleBytes) {
    struct Row {
        KivoValue value;
        Bytes bytes;
    };
    const Row rows[] = {
        {KivoValue(), {0x00}},
        {KivoValue(true), {0x01, 0x01}},
        {KivoValue(-1), {0x03, 0x01}},
        {KivoValue(300), {0x03, 0xD8, 0x04}},
        {KivoValue(1.0), {0x02, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {KivoValue("ab"), {0x04, 0x02, 0x61, 0x62}},
        {KivoValue::binary({0xFF}), {0x08, 0x01, 0xFF}},
        {KivoValue::list({KivoValue(), true}), {0x05, 0x02, 0x00, 0x01, 0x01}},
        {KivoValue(ContainerID::new_normal(ID(1, 0), ContainerType::Map)), {0x07, 0x01, 0x01, 0x00, 0x01}},
        {KivoValue(ContainerID::new_root("x", ContainerType::List)), {0x07, 0x00, 0x01, 0x78, 0x02}},
        {KivoValue(ContainerID::new_root("x", ContainerType::Unknown(7))), {0x07, 0x00, 0x01, 0x78, 0x07}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.value.to_bytes(), row.bytes) << row.value;
        size_t used = 0;
        auto back = decode(row.bytes, &used);
        ASSERT_TRUE(back) << row.value;
        EXPECT_EQ(*back, row.value);
        EXPECT_EQ(used, row.bytes.size());
    }
    auto mov = decode({0x07, 0x00, 0x01, 0x78, 0x03});
    ASSERT_TRUE(mov);
    EXPECT_EQ(mov->as_container()->container_type(), ContainerType::MovableList);
}

TEST(ValueBinary, ExtremesKeepTheirBits) {
    auto min = KivoValue(INT64_MIN).to_bytes();
    EXPECT_EQ(min.size(), 11u);
    EXPECT_EQ(decode(min), KivoValue(INT64_MIN));
    double nan = std::bit_cast<double>(0x7FF8000000000123ull);
    auto back = decode(KivoValue(nan).to_bytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(std::bit_cast<uint64_t>(*back->as_double()), 0x7FF8000000000123ull);
}

TEST(ValueBinary, RejectsMalformed) {
    struct Row {
        Bytes bytes;
        DeserializeError error;
    };
    const Row rows[] = {
        {{0x01, 0x02}, DeserializeError::BadBool},
        {{0x09}, DeserializeError::Malformed},
        {{0x04, 0x05, 0x61}, DeserializeError::UnexpectedEnd},
        {{0x04, 0x01, 0xFF}, DeserializeError::BadUtf8},
        {{}, DeserializeError::UnexpectedEnd},
        {{0x02, 0, 0}, DeserializeError::UnexpectedEnd},
        {{0x80, 0x80, 0x80, 0x80, 0x10}, DeserializeError::BadVarint},
        {{0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}, DeserializeError::BadVarint},
        {{0x07, 0x02}, DeserializeError::Malformed},
        {{0x07, 0x00, 0x01, 0x78}, DeserializeError::UnexpectedEnd},
        {{0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, DeserializeError::UnexpectedEnd},
        {{0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, DeserializeError::UnexpectedEnd},
    };
    for (const auto& row : rows) {
        auto r = decode(row.bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), row.error);
    }
    EXPECT_STREQ(deserialize_error_message(DeserializeError::UnexpectedEnd),
                 "Hit the end of buffer, expected more data");
    EXPECT_STREQ(deserialize_error_message(DeserializeError::BadBool), "Found a bool that wasn't 0 or 1");
    EXPECT_STREQ(deserialize_error_message(DeserializeError::BadUtf8), "Tried to parse invalid utf-8");
}

TEST(ValueBinary, RepeatedMapKeyKeepsTheLast) {
    Bytes bytes{0x06, 0x02, 0x01, 'a', 0x03, 0x02, 0x01, 'a', 0x03, 0x04};
    auto v = decode(bytes);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, KivoValue::map({{"a", 2}}));
}

TEST(ValueBinary, DeepNestingIsRefusedNotACrash) {
    Bytes bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes.push_back(0x05);
        bytes.push_back(0x01);
    }
    bytes.push_back(0x00);
    auto r = decode(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), DeserializeError::Malformed);
}

TEST(ValueBinary, RandomRoundTripsAndMutations) {
    const uint64_t seed = 0xC0FFEE;
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 1500; ++i) {
        KivoValue v = random_value(rng, 0);
        Bytes bytes = v.to_bytes();
        size_t used = 0;
        auto back = decode(bytes, &used);
        ASSERT_TRUE(back) << "seed " << seed << " step " << i;
        EXPECT_TRUE(same_bits(*back, v)) << "seed " << seed << " step " << i;
        EXPECT_EQ(used, bytes.size());
        for (int m = 0; m < 4; ++m) {
            Bytes mutated = bytes;
            switch (rng() % 3) {
            case 0:
                mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
                break;
            case 1:
                mutated.resize(rng() % mutated.size());
                break;
            default:
                mutated.insert(mutated.begin() + static_cast<long>(rng() % (mutated.size() + 1)),
                               static_cast<uint8_t>(rng()));
            }
            size_t pos = 0;
            auto r = KivoValue::deserialize(mutated, pos);
            if (!r) {
                EXPECT_LE(static_cast<int>(r.error()), static_cast<int>(DeserializeError::Malformed));
                continue;
            }
            EXPECT_LE(pos, mutated.size());
            // Not byte-canonical: map entries are written in the map's own
            // order and a repeated key keeps the last, so what reads is written
            // again and those bytes must read back to the same value.
            const Bytes again = r->to_bytes();
            size_t used_again = 0;
            auto back = decode(again, &used_again);
            ASSERT_TRUE(back) << "seed " << seed << " step " << i << " mutation " << m;
            EXPECT_TRUE(same_bits(*back, *r)) << "seed " << seed << " step " << i << " mutation " << m;
            EXPECT_EQ(used_again, again.size());
        }
    }
}
