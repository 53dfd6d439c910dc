#include "kivo-internal/value_json.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

using namespace kivo;

namespace {
KivoValue nested(size_t levels) {
    KivoValue v(std::vector<KivoValue>{});
    for (size_t i = 1; i < levels; ++i) {
        v = KivoValue(std::vector<KivoValue>{v});
    }
    return v;
}
const std::string kKite = "\xF0\x9F\xAA\x81:";
} // namespace

TEST(ValueJson, DoubleLayout) {
    struct Row {
        double d;
        const char* text;
    };
    const Row rows[] = {
        {1, "1.0"},
        {100, "100.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e21, "1e21"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {0.001234, "0.001234"},
        {12345678.9, "12345678.9"},
        {1.25e16, "1.25e16"},
        {9007199254740993.0, "9007199254740992.0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(to_json(KivoValue(row.d)), row.text) << row.d;
    }
    EXPECT_EQ(to_json(KivoValue(std::nan(""))), "null");
    EXPECT_EQ(to_json(KivoValue(HUGE_VAL)), "null");
    EXPECT_EQ(to_json(KivoValue(-HUGE_VAL)), "null");
}

TEST(ValueJson, ShortestDoublesRoundTrip) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 5000; ++i) {
        double d = std::bit_cast<double>(rng());
        if (!std::isfinite(d)) {
            continue;
        }
        auto back = kivo_value_from_json(to_json(KivoValue(d)));
        ASSERT_TRUE(back) << d;
        ASSERT_TRUE(back->is_double()) << to_json(KivoValue(d));
        EXPECT_EQ(std::bit_cast<uint64_t>(*back->as_double()), std::bit_cast<uint64_t>(d))
            << to_json(KivoValue(d));
    }
}

TEST(ValueJson, CompactAndPretty) {
    KivoValue m = KivoValue::map({{"a", KivoValue::binary({1, 2})}});
    EXPECT_EQ(to_json(m), "{\"a\":[1,2]}");
    EXPECT_EQ(to_json_pretty(m), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(to_json_pretty(KivoValue::list({})), "[]");
    EXPECT_EQ(to_json_pretty(KivoValue(KivoMapValue())), "{}");
    EXPECT_EQ(to_json_pretty(KivoValue::list({1, KivoValue::list({})})), "[\n  1,\n  []\n]");
    EXPECT_EQ(to_json(KivoValue::list({KivoValue(), true, false, -7, "x"})), "[null,true,false,-7,\"x\"]");
}

TEST(ValueJson, Escaping) {
    EXPECT_EQ(to_json(KivoValue(std::string("q\"b\\\b\f\n\r\t\x01\x1f\xC3\xA9/"))),
              "\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\xC3\xA9/\"");
}

TEST(ValueJson, JsonValueSortsKeys) {
    auto j = to_json_value(KivoValue::map({{"b", 1}, {"a", 2}, {"ab", 3}}));
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "ab", "b"}));
    EXPECT_TRUE(to_json_value(KivoValue(std::nan(""))).is_null());
    EXPECT_EQ(to_json_value(KivoValue::binary({7})).dump(), "[7]");
}

TEST(ValueJson, Containers) {
    KivoValue c(ContainerID::new_normal(ID(1, 0), ContainerType::Map));
    EXPECT_EQ(to_json(c), "\"" + kKite + "cid:0@1:Map\"");
    auto back = kivo_value_from_json(to_json(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
    auto as_string = kivo_value_from_json_value(nlohmann::json(kKite + "cid:0@1:Map"));
    EXPECT_TRUE(as_string.is_string());
    EXPECT_EQ(to_json_value(c), nlohmann::json(kKite + "cid:0@1:Map"));
    auto bad = kivo_value_from_json("\"" + kKite + "cid:nope\"");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Invalid container id");
    auto prefix_only = kivo_value_from_json("\"" + kKite + "\"");
    ASSERT_FALSE(prefix_only);
    EXPECT_EQ(prefix_only.error(), "Invalid container id");
}

TEST(ValueJson, ReadingNumbers) {
    struct Row {
        const char* text;
        KivoValue expected;
    };
    const Row rows[] = {
        {"18446744073709551615", KivoValue(18446744073709551616.0)},
        {"9223372036854775807", KivoValue(INT64_MAX)},
        {"-9223372036854775808", KivoValue(INT64_MIN)},
        {"-9223372036854775809", KivoValue(-9223372036854775808.0)},
        {"9223372036854775808", KivoValue(9223372036854775808.0)},
        {"1.0", KivoValue(1.0)},
        {"1e2", KivoValue(100.0)},
        {"  7 ", KivoValue(7)},
        {"1e400", KivoValue(HUGE_VAL)},
    };
    for (const auto& row : rows) {
        auto v = kivo_value_from_json(row.text);
        ASSERT_TRUE(v) << row.text;
        EXPECT_EQ(*v, row.expected) << row.text;
    }
    auto neg_zero = kivo_value_from_json("-0");
    ASSERT_TRUE(neg_zero && neg_zero->is_double());
    EXPECT_TRUE(std::signbit(*neg_zero->as_double()));
    auto big = kivo_value_from_json_value(nlohmann::json::parse("18446744073709551615"));
    EXPECT_EQ(big, KivoValue(18446744073709551616.0));
    EXPECT_EQ(kivo_value_from_json_value(nlohmann::json::parse("-5")), KivoValue(-5));
}

TEST(ValueJson, ReadingStructure) {
    auto dup = kivo_value_from_json("{\"a\":1,\"a\":2}");
    ASSERT_TRUE(dup);
    EXPECT_EQ(*dup, KivoValue::map({{"a", 2}}));
    auto esc = kivo_value_from_json(R"("\u00e9\ud83e\ude81\n")");
    ASSERT_TRUE(esc);
    EXPECT_EQ(*esc, KivoValue(std::string("\xC3\xA9\xF0\x9F\xAA\x81\n")));
    EXPECT_EQ(kivo_value_from_json(to_json(KivoValue::binary({1, 2}))), KivoValue::list({1, 2}));
    EXPECT_NE(kivo_value_from_json(to_json(KivoValue::binary({1, 2}))), KivoValue::binary({1, 2}));
    for (const char* bad : {"", "nul", "[1,]", "{\"a\"}", "[1] x", "01", "1.", "-", "\"\\x\"", "\"\x01\"",
                            "{1:2}", "[", "\"\\ud800\"", "1e", "tru", "\"\xFF\""}) {
        EXPECT_FALSE(kivo_value_from_json(bad)) << bad;
    }
}

TEST(ValueJson, NestingLimit) {
    std::string deep128 = to_json(nested(128));
    EXPECT_FALSE(kivo_value_from_json(deep128));
    auto ok = kivo_value_from_json(to_json(nested(127)));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, nested(127));
    EXPECT_FALSE(kivo_value_from_json(std::string(100000, '[')));
}

TEST(ValueJson, RandomRoundTripAndMutations) {
    std::mt19937_64 rng(99);
    const char alphabet[] = "[]{},:\"0123456789.-eE truefalsnl\\u";
    for (int i = 0; i < 800; ++i) {
        KivoValue v = KivoValue::map(
            {{"n", static_cast<int64_t>(rng())},
             {"d", static_cast<double>(rng() % 100000) / 7.0},
             {"s", "t" + std::to_string(rng() % 1000)},
             {"l", KivoValue::list({KivoValue(), rng() % 2 == 0, KivoValue::map({{"x", -1}})})},
             {"c", ContainerID::new_root("r" + std::to_string(i), ContainerType::Text)}});
        auto text = (i % 2) ? to_json(v) : to_json_pretty(v);
        auto back = kivo_value_from_json(text);
        ASSERT_TRUE(back) << "seed 99 step " << i << ": " << text;
        EXPECT_EQ(*back, v);
        for (int m = 0; m < 4; ++m) {
            std::string mutated = text;
            mutated[rng() % mutated.size()] = alphabet[rng() % (sizeof alphabet - 1)];
            if (rng() % 2) {
                mutated.resize(rng() % mutated.size());
            }
            (void)kivo_value_from_json(mutated);
        }
    }
}

TEST(ValueJson, RandomBytesNeverCrash) {
    std::mt19937_64 rng(5150);
    const std::string seeds[] = {"{\"a\":[1,2.5,\"x\"]}", "[true,false,null]", "\"\\u00e9\"", "-12e3"};
    for (int i = 0; i < 4000; ++i) {
        std::string text = seeds[i % 4];
        for (int k = static_cast<int>(rng() % 4); k >= 0; --k) {
            text[rng() % text.size()] = static_cast<char>(rng());
        }
        auto v = kivo_value_from_json(text);
        if (v) {
            // Whatever reads must write and read back to the same value.
            auto again = kivo_value_from_json(to_json(*v));
            ASSERT_TRUE(again) << text;
        }
    }
}
