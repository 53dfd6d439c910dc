#include "kivo-columnar/column.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <variant>

namespace kivo::columnar {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename T>
Bytes encode_rle(const std::vector<T>& values) {
    return *RleColumn<T>::encode(values);
}
template <typename T>
Bytes encode_delta_rle(const std::vector<T>& values) {
    return *DeltaRleColumn<T>::encode(values);
}

// One step's outcome, printable: a value, "end", or the error text.
std::string step_text(const std::expected<std::optional<std::uint64_t>, ColumnarError>& r) {
    if (!r) {
        return "error: " + r.error().to_string();
    }
    return *r ? std::to_string(**r) : "end";
}

std::vector<std::string> steps(const Bytes& bytes, std::size_t limit = 8) {
    RleDecoder<std::uint64_t> decoder(bytes);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < limit; ++i) {
        auto r = decoder.try_next();
        out.push_back(step_text(r));
        if (!r || !*r) {
            break;
        }
    }
    return out;
}

const std::string kEnded =
    std::string("error: serialize error: ") + deserialize_error_message(DeserializeError::UnexpectedEnd);
const std::string kBadVarint =
    std::string("error: serialize error: ") + deserialize_error_message(DeserializeError::BadVarint);

TEST(RleDecoder, StepTable) {
    struct Row {
        Bytes bytes;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {{}, {"end"}},
        {{0x00}, {"error: `Invalid count` during rle decoding"}},
        {{0x01, 0x07}, {"7", "end"}},
        {{0x06, 0x05}, {"5", "5", "5", "end"}},
        {{0x80, 0xA8, 0xD6, 0xB9, 0x07, 0x05}, {"5", "5", "5", "5", "5", "5", "5", "5"}},
        {{0x82, 0xA8, 0xD6, 0xB9, 0x07, 0x05},
         {"error: `decode Rle count is too large : 1000000001` during rle decoding"}},
        {{0x81, 0xA8, 0xD6, 0xB9, 0x07},
         {"error: `decode Rle count is too large : 1000000001` during rle decoding"}},
        // A literal run cut short.
        {{0x05, 0x01, 0x02}, {"1", "2", kEnded}},
        // A repeated run without its value.
        {{0x06}, {kEnded}},
        // A header cut inside its varint is an error, not the end.
        {{0x01, 0x07, 0x80}, {"7", kEnded}},
        // Eleven header bytes, and a tenth byte above 1.
        {{0x01, 0x07, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x00}, {"7", kBadVarint}},
        {{0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x02}, {kBadVarint}},
        // Two groups, values of several bytes.
        {{0x04, 0xAC, 0x02, 0x01, 0xFF, 0x01}, {"300", "300", "255", "end"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(steps(row.bytes), row.expected) << ::testing::PrintToString(row.bytes);
    }
}

TEST(RleColumn, WholeColumnTable) {
    struct Row {
        Bytes bytes;
        std::variant<std::vector<std::uint64_t>, std::string> expected;
    };
    const Row rows[] = {
        {{}, std::vector<std::uint64_t>{}},
        {{0x05, 0x01, 0x02, 0x03}, std::vector<std::uint64_t>{1, 2, 3}},
        {{0x04, 0x01, 0x01, 0x02}, std::vector<std::uint64_t>{1, 1, 2}},
        {{0x01, 0x01, 0x04, 0x02}, std::vector<std::uint64_t>{1, 2, 2}},
        {{0x0A, 0x07}, std::vector<std::uint64_t>{7, 7, 7, 7, 7}},
        {{0x00}, std::string("`Invalid count` during rle decoding")},
        {{0x05, 0x01, 0x02}, kEnded.substr(7)},
        {{0x01, 0x07, 0x80}, kEnded.substr(7)},
        {{0x01, 0x07, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x00},
         kBadVarint.substr(7)},
    };
    for (const auto& row : rows) {
        auto got = RleColumn<std::uint64_t>::decode(row.bytes);
        if (std::holds_alternative<std::string>(row.expected)) {
            ASSERT_FALSE(got.has_value()) << ::testing::PrintToString(row.bytes);
            EXPECT_EQ(got.error().to_string(), std::get<std::string>(row.expected));
        } else {
            ASSERT_TRUE(got.has_value()) << got.error().to_string();
            EXPECT_EQ(*got, std::get<std::vector<std::uint64_t>>(row.expected));
        }
    }
}

TEST(RleColumn, EncoderExamplesAreByteExact) {
    EXPECT_EQ(encode_rle<std::uint64_t>({1, 2, 3}), (Bytes{0x05, 0x01, 0x02, 0x03}));
    EXPECT_EQ(encode_rle<std::uint64_t>({1, 1, 2}), (Bytes{0x04, 0x01, 0x01, 0x02}));
    EXPECT_EQ(encode_rle<std::uint64_t>({1, 2, 2}), (Bytes{0x01, 0x01, 0x04, 0x02}));
    EXPECT_EQ(encode_rle<std::uint64_t>({7, 7, 7, 7, 7}), (Bytes{0x0A, 0x07}));
    EXPECT_EQ(encode_rle<std::uint64_t>({}), Bytes{});
    EXPECT_EQ(encode_delta_rle<std::int64_t>({10, 11, 12, 13}), (Bytes{0x01, 0x14, 0x06, 0x02}));
    EXPECT_EQ(encode_delta_rle<std::int64_t>({5, 3}), (Bytes{0x03, 0x0A, 0x03}));
}

TEST(DeltaRleColumn, DecodesEachElementType) {
    auto i64 = DeltaRleColumn<std::int64_t>::decode(Bytes{0x01, 0x14, 0x06, 0x02});
    ASSERT_TRUE(i64);
    EXPECT_EQ((*i64), (std::vector<std::int64_t>{10, 11, 12, 13}));
    auto u64 = DeltaRleColumn<std::uint64_t>::decode(Bytes{0x03, 0x0A, 0x03});
    ASSERT_TRUE(u64);
    EXPECT_EQ((*u64), (std::vector<std::uint64_t>{5, 3}));
    auto i32 = DeltaRleColumn<std::int32_t>::decode(Bytes{});
    ASSERT_TRUE(i32);
    EXPECT_TRUE((*i32).empty());

    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    auto big = DeltaRleColumn<std::uint64_t>::decode(encode_delta_rle<std::uint64_t>({top, 0, top}));
    ASSERT_TRUE(big);
    EXPECT_EQ((*big), (std::vector<std::uint64_t>{top, 0, top}));
}

TEST(DeltaRleColumn, OutOfRangeSumsAreRefused) {
    // 2^31 as one delta.
    auto i32 = DeltaRleColumn<std::int32_t>::decode(encode_delta_rle<std::int64_t>({2147483648LL}));
    ASSERT_FALSE(i32);
    EXPECT_EQ(i32.error().kind, ColumnarError::Kind::RleDecodeError);
    EXPECT_EQ(i32.error().message, "2147483648 cannot be safely converted from i128");
    EXPECT_EQ(i32.error().to_string(),
              "`2147483648 cannot be safely converted from i128` during rle decoding");

    auto u64 = DeltaRleColumn<std::uint64_t>::decode(Bytes{0x01, 0x01});
    ASSERT_FALSE(u64);
    EXPECT_EQ(u64.error().message, "-1 cannot be safely converted from i128");

    auto i64 = DeltaRleColumn<std::int64_t>::decode(encode_delta_rle<std::uint64_t>({1ULL << 63}));
    ASSERT_FALSE(i64);
    EXPECT_EQ(i64.error().message, "9223372036854775808 cannot be safely converted from i128");
}

TEST(DeltaRleColumn, RunningValueSaturatesAtTheLimits) {
    RleEncoder<Int128> enc;
    enc.append(kInt128Max);
    enc.append(kInt128Max);
    Bytes up = std::move(enc).finish();
    ASSERT_EQ(up.size(), 1u + 19u);
    const std::string max_text = "170141183460469231731687303715884105727";
    for (auto message : {DeltaRleColumn<std::int32_t>::decode(up).error().message,
                         DeltaRleColumn<std::int64_t>::decode(up).error().message,
                         DeltaRleColumn<std::uint64_t>::decode(up).error().message}) {
        EXPECT_EQ(message, max_text + " cannot be safely converted from i128");
    }
    EXPECT_EQ(int128_to_string(saturating_add(kInt128Max, kInt128Max)), max_text);
    EXPECT_EQ(int128_to_string(saturating_add(kInt128Min, -1)), "-170141183460469231731687303715884105728");
    EXPECT_EQ(int128_to_string(saturating_add(kInt128Max, kInt128Min)), "-1");
}

TEST(DeltaRleColumn, NineteenByteDeltaLimit) {
    // A 19-byte varint whose last byte is 4 or more is malformed.
    Bytes bytes{0x02};
    bytes.insert(bytes.end(), 18, 0xFF);
    bytes.push_back(0x04);
    auto got = DeltaRleColumn<std::int64_t>::decode(bytes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().to_string(), kBadVarint.substr(7));
}

template <typename T>
std::vector<T> random_values(std::mt19937_64& rng, std::size_t n) {
    std::vector<T> out;
    T current = 0;
    for (std::size_t i = 0; i < n; ++i) {
        switch (rng() % 4) {
        case 0:
            current = T(rng());
            break;
        case 1:
            current = T(current + T(rng() % 3));
            break;
        case 2:
            break;
        default:
            current = T(rng() % 5);
            break;
        }
        out.push_back(current);
    }
    return out;
}

TEST(RleColumn, RandomRoundTrips) {
    const std::uint64_t seed = 0xC01;
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 400; ++round) {
        auto values = random_values<std::uint64_t>(rng, rng() % 40);
        auto rle = RleColumn<std::uint64_t>::decode(encode_rle(values));
        ASSERT_TRUE(rle) << "seed " << seed << " round " << round;
        EXPECT_EQ((*rle), values) << "seed " << seed << " round " << round;

        auto d64 = DeltaRleColumn<std::uint64_t>::decode(encode_delta_rle(values));
        ASSERT_TRUE(d64) << "seed " << seed << " round " << round;
        EXPECT_EQ((*d64), values);

        auto signed_values = random_values<std::int64_t>(rng, rng() % 40);
        auto di64 = DeltaRleColumn<std::int64_t>::decode(encode_delta_rle(signed_values));
        ASSERT_TRUE(di64);
        EXPECT_EQ((*di64), signed_values);

        auto small = random_values<std::int32_t>(rng, rng() % 40);
        auto di32 = DeltaRleColumn<std::int32_t>::decode(encode_delta_rle(small));
        ASSERT_TRUE(di32);
        EXPECT_EQ((*di32), small);
    }
}

// Mutated columns: the lazy reader and the whole-column decoder never crash
// and agree with each other, whatever the bytes.
TEST(RleColumn, MutatedInputFuzz) {
    const std::uint64_t seed = 0xF022;
    std::mt19937_64 rng(seed);
    constexpr std::size_t kCap = 4096;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = encode_rle(random_values<std::uint64_t>(rng, 1 + rng() % 20));
        const int mutations = 1 + int(rng() % 3);
        for (int m = 0; m < mutations && !bytes.empty(); ++m) {
            std::size_t at = rng() % bytes.size();
            switch (rng() % 4) {
            case 0:
                bytes[at] ^= std::uint8_t(1u << (rng() % 8));
                break;
            case 1:
                bytes.resize(at);
                break;
            case 2:
                bytes.insert(bytes.begin() + std::ptrdiff_t(at), std::uint8_t(rng()));
                break;
            default:
                bytes[at] = std::uint8_t(rng());
                break;
            }
        }
        RleDecoder<std::uint64_t> lazy(bytes);
        std::vector<std::uint64_t> seen;
        std::optional<ColumnarError> error;
        bool finished = false;
        while (seen.size() < kCap) {
            auto r = lazy.try_next();
            if (!r) {
                error = r.error();
                finished = true;
                break;
            }
            if (!*r) {
                finished = true;
                break;
            }
            seen.push_back(**r);
        }
        ASSERT_LE(lazy.cursor().position(), bytes.size());
        if (!finished) {
            continue; // a huge repeated run; the whole column would be large
        }
        auto whole = RleColumn<std::uint64_t>::decode(bytes);
        if (error) {
            ASSERT_FALSE(whole) << "seed " << seed << " round " << round;
            EXPECT_EQ(whole.error().to_string(), error->to_string());
        } else {
            ASSERT_TRUE(whole) << "seed " << seed << " round " << round;
            EXPECT_EQ((*whole), seen);
        }
        // Delta columns over the same bytes: no crash, an error or values.
        auto delta = DeltaRleColumn<std::int32_t>::decode(bytes);
        if (delta) {
            EXPECT_LE((*delta).size(), kCap);
        }
    }
}

TEST(RleColumn, EveryTruncationOfAValidColumnIsAnErrorOrACleanPrefix) {
    const std::vector<std::uint64_t> values{300, 300, 300, 1, 2, 3, 1u << 20, 9, 9};
    const Bytes full = encode_rle(values);
    // Group boundaries of the encoding: a run (3 x 300), a literal (1, 2, 3, 2^20), a run (2 x 9).
    const std::set<std::size_t> boundaries{0, 3, 3 + 1 + 1 + 1 + 1 + 3, full.size()};
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        Bytes head(full.begin(), full.begin() + std::ptrdiff_t(cut));
        auto got = RleColumn<std::uint64_t>::decode(head);
        if (boundaries.count(cut)) {
            EXPECT_TRUE(got) << "cut " << cut;
        } else {
            EXPECT_FALSE(got) << "cut " << cut;
        }
    }
}

} // namespace
} // namespace kivo::columnar
