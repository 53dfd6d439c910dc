#include "kivo-columnar/column.h"
#include "kivo-columnar/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>

namespace kivo::columnar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes dod(const std::vector<std::int64_t>& values) {
    auto bytes = DeltaOfDeltaColumn::encode(values);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : Bytes{};
}

TEST(BoolRle, EncoderExamplesAndDecoding) {
    EXPECT_EQ(*BoolRleColumn::encode(std::vector<bool>{true, true, false}), (Bytes{0x00, 0x02, 0x01}));
    EXPECT_EQ(*BoolRleColumn::encode(std::vector<bool>{false, false, true}), (Bytes{0x02, 0x01}));
    EXPECT_EQ(*BoolRleColumn::encode(std::vector<bool>{}), Bytes{});
    EXPECT_EQ(*BoolRleColumn::decode(Bytes{0x00, 0x00, 0x03}), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(*BoolRleColumn::decode(Bytes{0x00, 0x03}), (std::vector<bool>{true, true, true}));
    auto big = BoolRleColumn::decode(Bytes{0x81, 0x94, 0xEB, 0xDC, 0x03});
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message, "decode Rle count is too large : 1000000001");
}

TEST(BoolRle, LazyIterEndsAtTheEndAndFailsOnBadVarints) {
    const Bytes cut_bytes{0x01, 0x80};
    BoolRleIter cut(cut_bytes);
    EXPECT_EQ(*cut.next(), std::optional<bool>(false));
    EXPECT_EQ(*cut.next(), std::optional<bool>{});
    Bytes bad{0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x02};
    BoolRleIter it(bad);
    EXPECT_FALSE(it.next());
    BoolRleDecoder lenient(bad);
    EXPECT_EQ(*lenient.try_next(), std::optional<bool>{});
}

TEST(BoolRle, TakeNFinalize) {
    Bytes bytes{0x02, 0x01, 0xEE};
    auto got = BoolRleDecoder(bytes).take_n_finalize(3);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, (std::vector<bool>{false, false, true}));
    ASSERT_EQ(got->second.size(), 1u);
    EXPECT_EQ(got->second[0], 0xEE);
    auto short_ = BoolRleDecoder(Bytes{0x01}).take_n_finalize(2);
    ASSERT_FALSE(short_);
    EXPECT_EQ(short_.error().message, "The elements of decoder is less than n(2)");
}

TEST(RleTakeN, ReturnsTheRestAndFailsWhenShort) {
    Bytes bytes{0x06, 0x07, 0xAB, 0xCD};
    auto got = RleDecoder<std::uint64_t>(bytes).take_n_finalize(3);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, (std::vector<std::uint64_t>{7, 7, 7}));
    EXPECT_EQ(Bytes(got->second.begin(), got->second.end()), (Bytes{0xAB, 0xCD}));
    auto short_ = RleDecoder<std::uint64_t>(Bytes{0x02, 0x07}).take_n_finalize(2);
    ASSERT_FALSE(short_);
    EXPECT_EQ(short_.error().message, "The elements of decoder is less than n(2)");
}

TEST(RleColumn, U8ValuesAreRawBytes) {
    EXPECT_EQ(*RleColumn<std::uint8_t>::encode(std::vector<std::uint8_t>{0x85, 0x85}), (Bytes{0x04, 0x85}));
    EXPECT_EQ(*RleColumn<std::uint8_t>::decode(Bytes{0x03, 0x90, 0x01}),
              (std::vector<std::uint8_t>{0x90, 0x01}));
    // A 32-bit varint whose fifth byte is above 15 is malformed.
    EXPECT_FALSE(RleColumn<std::uint32_t>::decode(Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}));
    EXPECT_EQ(*RleColumn<std::uint32_t>::decode(Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
              (std::vector<std::uint32_t>{0xFFFFFFFFu}));
}

TEST(DeltaRle, UnsignedColumnBelowZeroFails) {
    auto bytes = *DeltaRleColumn<std::int64_t>::encode(std::vector<std::int64_t>{3, 1, -1});
    auto got = DeltaRleColumn<std::uint32_t>::decode(bytes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "-1 cannot be safely converted from i128");
}

TEST(DeltaOfDelta, EncoderExamplesAreByteExact) {
    EXPECT_EQ(dod({5, 7, 9, 12}), (Bytes{0x01, 0x0A, 0x03, 0xA0, 0xA8, 0x00}));
    EXPECT_EQ(dod({0, 1, 2, 3, 4}), (Bytes{0x01, 0x00, 0x04, 0xA0, 0x00}));
    EXPECT_EQ(dod({100, 100}), (Bytes{0x01, 0xC8, 0x01, 0x01, 0x00}));
    EXPECT_EQ(dod({5}), (Bytes{0x01, 0x0A, 0x00}));
    EXPECT_EQ(dod({}), (Bytes{0x00, 0x00}));
    // A difference that needs the 64-bit code: 5 + 64 bits, bit count 5, 9 bytes.
    Bytes wide = dod({0, std::int64_t(1) << 40});
    EXPECT_EQ(wide.size(), 2u + 1u + 9u);
    EXPECT_EQ(wide[2], 5);
}

TEST(DeltaOfDelta, OverflowsAreEncodeErrors) {
    DeltaOfDeltaEncoder enc;
    ASSERT_TRUE(enc.append(INT64_MIN));
    auto r = enc.append(INT64_MAX);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "`delta overflow 64 bits` during rle encoding");
    DeltaOfDeltaEncoder enc2;
    ASSERT_TRUE(enc2.append(0));
    ASSERT_TRUE(enc2.append(INT64_MAX));
    auto r2 = enc2.append(-1);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().message, "delta of delta overflow 64 bits");
}

TEST(DeltaOfDelta, DecoderErrors) {
    EXPECT_EQ(DeltaOfDeltaDecoder::new_(Bytes{}).error().kind, ColumnarError::Kind::SerializeError);
    EXPECT_EQ(DeltaOfDeltaDecoder::new_(Bytes{0x02, 0x00}).error().message, kBadOptionMessage);
    EXPECT_EQ(DeltaOfDeltaDecoder::new_(Bytes{0x00}).error().message, "Invalid DeltaOfDelta input");
    const Bytes two = dod({1, 2});
    auto d = DeltaOfDeltaDecoder::new_(two);
    ASSERT_TRUE(d);
    auto r = std::move(*d).take_n_finalize(3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "The elements of decoder is less than n (3)");
    const Bytes minus_one = dod({-1});
    auto neg = DeltaOfDeltaDecoder::new_(minus_one);
    EXPECT_EQ(std::move(*neg).take_n_finalize(1).error().message, "-1 cannot be safely converted from i128");
}

TEST(DeltaOfDelta, RandomRoundTripsWithTrailingData) {
    const std::uint64_t seed = 0xD0D;
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::int64_t> values;
        std::int64_t v = std::int64_t(rng() % 1000);
        const std::size_t n = rng() % 40;
        for (std::size_t i = 0; i < n; ++i) {
            switch (rng() % 4) {
            case 0:
                v += std::int64_t(rng() % 3);
                break;
            case 1:
                v += std::int64_t(rng() % 5000);
                break;
            case 2:
                v += std::int64_t(rng() % 3'000'000);
                break;
            default:
                v = std::int64_t(rng() % 0xFFFFFFFFull);
                break;
            }
            values.push_back(v);
        }
        Bytes bytes = dod(values);
        const Bytes tail{0x12, 0x34};
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        auto d = DeltaOfDeltaDecoder::new_(bytes);
        ASSERT_TRUE(d) << "seed " << seed << " round " << round;
        auto got = std::move(*d).take_n_finalize_i64(values.size());
        ASSERT_TRUE(got) << "seed " << seed << " round " << round << " " << got.error().to_string();
        EXPECT_EQ(got->first, values) << "seed " << seed << " round " << round;
        EXPECT_EQ(Bytes(got->second.begin(), got->second.end()), tail)
            << "seed " << seed << " round " << round;
    }
}

// A step past the i64 range is corrupt input, not a wrapped value: the
// writer refuses such a column, so it would never encode again.
TEST(DeltaOfDelta, StepPastTheI64RangeIsADecodeError) {
    struct Case {
        std::int64_t head;
        std::expected<std::vector<std::int64_t>, std::string> expected;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    for (const Case& c : {Case{max - 1, std::vector<std::int64_t>{max - 1, max}},
                          Case{max, std::unexpected(std::string("delta overflow 64 bits"))}}) {
        // head, 9 stream bits: code 10 and 7 bits of dod + 63 for a step of +1.
        ColumnarEncoder enc;
        enc.write_u8(1);
        enc.write_i64(c.head);
        for (std::uint8_t b : {0x01, 0xA0, 0x00}) {
            enc.write_u8(b);
        }
        auto d = DeltaOfDeltaDecoder::new_(enc.bytes());
        ASSERT_TRUE(d);
        auto got = std::move(*d).take_n_finalize_i64(2);
        if (c.expected) {
            ASSERT_TRUE(got) << got.error().debug_string();
            EXPECT_EQ(got->first, *c.expected);
        } else {
            ASSERT_FALSE(got) << "head " << c.head;
            EXPECT_EQ(got.error().kind, ColumnarError::Kind::RleDecodeError);
            EXPECT_EQ(got.error().message, c.expected.error());
        }
    }
}

// A mutated column reads back as values or as the decoder's own error: a
// SerializeError from the head, an RleDecodeError when the bit count byte is
// missing or the bit stream ends early or overflows. The stream is not
// byte-canonical (a small step may sit in a wider code), so what decodes is
// checked by encoding it again and decoding that to the same values.
TEST(DeltaOfDelta, MutatedInputIsAValueOrADecodeError) {
    const std::uint64_t seed = 77;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::int64_t> values;
        for (std::size_t i = 0, n = rng() % 20; i < n; ++i) {
            values.push_back(std::int64_t(rng() % 100000));
        }
        Bytes bytes = dod(values);
        if (!bytes.empty()) {
            bytes[rng() % bytes.size()] = std::uint8_t(rng());
            if (rng() % 2) {
                bytes.resize(rng() % (bytes.size() + 1));
            }
        }
        const std::size_t n = values.size() + rng() % 3;
        auto d = DeltaOfDeltaDecoder::new_(bytes);
        if (!d) {
            EXPECT_TRUE(d.error().kind == ColumnarError::Kind::SerializeError ||
                        d.error().message == "Invalid DeltaOfDelta input")
                << d.error().debug_string();
            continue;
        }
        auto got = std::move(*d).take_n_finalize_i64(n);
        if (!got) {
            EXPECT_EQ(got.error().kind, ColumnarError::Kind::RleDecodeError) << got.error().debug_string();
            EXPECT_TRUE(got.error().message ==
                            "The elements of decoder is less than n (" + std::to_string(n) + ")" ||
                        got.error().message == "delta overflow 64 bits")
                << got.error().message;
            continue;
        }
        ASSERT_EQ(got->first.size(), n);
        EXPECT_LE(got->second.size(), bytes.size());
        auto again = DeltaOfDeltaColumn::encode(got->first);
        ASSERT_TRUE(again) << again.error().debug_string();
        auto redecoder = DeltaOfDeltaDecoder::new_(*again);
        ASSERT_TRUE(redecoder);
        auto redecoded = std::move(*redecoder).take_n_finalize_i64(n);
        ASSERT_TRUE(redecoded) << redecoded.error().debug_string();
        EXPECT_EQ(redecoded->first, got->first);
        EXPECT_TRUE(redecoded->second.empty());
        // The u32 reader gives the same values, or refuses the first one out of range.
        auto d32 = DeltaOfDeltaDecoder::new_(bytes);
        ASSERT_TRUE(d32);
        auto narrow = std::move(*d32).take_n_finalize(n);
        const auto wide =
            std::ranges::find_if(got->first, [](std::int64_t v) { return std::uint64_t(v) > 0xFFFFFFFFull; });
        if (wide == got->first.end()) {
            ASSERT_TRUE(narrow) << narrow.error().debug_string();
            EXPECT_EQ(std::vector<std::int64_t>(narrow->first.begin(), narrow->first.end()), got->first);
        } else {
            ASSERT_FALSE(narrow);
            EXPECT_EQ(narrow.error().kind, ColumnarError::Kind::RleDecodeError);
            EXPECT_EQ(narrow.error().message,
                      std::to_string(*wide) + " cannot be safely converted from i128");
        }
    }
}

// ---- Row tables -------------------------------------------------------

struct Row {
    std::uint64_t n = 0;
    std::string s;
    friend bool operator==(const Row&, const Row&) = default;
};
using RowTableT =
    RowTable<Row, Field<&Row::n, RleColumn<std::uint64_t>>, Field<&Row::s, PlainColumn<std::string>>>;

struct Record {
    std::vector<Row> rows;
    std::expected<void, ColumnarError> encode(ColumnarEncoder& enc) const {
        write_record_header(enc, 1);
        return RowTableT::encode(enc, rows);
    }
    static std::expected<Record, ColumnarError> decode(ColumnarDecoder& dec) {
        if (auto h = read_record_header(dec, 1); !h) {
            return std::unexpected(h.error());
        }
        auto rows = RowTableT::decode(dec);
        if (!rows) {
            return std::unexpected(rows.error());
        }
        return Record{std::move(*rows)};
    }
};

TEST(RowTable, FramingExampleIsByteExact) {
    Record r{{{5, "a"}, {5, "b"}}};
    auto bytes = to_vec(r);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (Bytes{0x01, 0x02, 0x02, 0x04, 0x05, 0x05, 0x02, 0x01, 0x61, 0x01, 0x62}));
    auto back = from_bytes<Record>(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rows, r.rows);
    // Empty table: each column's empty encoding.
    EXPECT_EQ(*to_vec(Record{}), (Bytes{0x01, 0x02, 0x00, 0x01, 0x00}));
}

TEST(RowTable, FramingFailures) {
    // A record of 0 fields fails whatever follows.
    EXPECT_FALSE(from_bytes<Record>(Bytes{0x00, 0x02, 0x00, 0x01, 0x00}));
    // Fewer columns than the row type.
    EXPECT_FALSE(from_bytes<Record>(Bytes{0x01, 0x01, 0x00}));
    // A column length past the end.
    auto past = from_bytes<Record>(Bytes{0x01, 0x02, 0x09, 0x04});
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message, deserialize_error_message(DeserializeError::UnexpectedEnd));
    // Extra columns are left unread.
    auto extra = from_bytes<Record>(Bytes{0x01, 0x03, 0x02, 0x04, 0x05, 0x03, 0x01, 0x01, 0x61, 0x01, 0x00});
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->rows, (std::vector<Row>{{5, "a"}}));
    // A column that does not decode.
    auto bad = from_bytes<Record>(Bytes{0x01, 0x02, 0x01, 0x00, 0x01, 0x00});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, kColumnDecodeFailedMessage);
}

TEST(RowTable, LazyAndEagerReadTheShortestColumn) {
    // Numbers 5, 5, 5 and one text.
    Bytes bytes{0x01, 0x02, 0x02, 0x06, 0x05, 0x03, 0x01, 0x01, 0x61};
    ColumnarDecoder dec(bytes);
    ASSERT_TRUE(read_record_header(dec, 1));
    auto iter = RowTableT::decode_iter(dec);
    ASSERT_TRUE(iter);
    auto first = iter->next();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, (Row{5, "a"}));
    auto end = iter->next();
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);
    auto eager = from_bytes<Record>(bytes);
    ASSERT_TRUE(eager);
    EXPECT_EQ(eager->rows.size(), 1u);
}

TEST(RowTable, DebugFormOfErrors) {
    EXPECT_EQ(rle_decode_error("Invalid count").debug_string(), "RleDecodeError(\"Invalid count\")");
    EXPECT_EQ(ColumnarError::invalid_strategy(3).debug_string(), "InvalidStrategy(3)");
    EXPECT_EQ(ColumnarError::invalid_strategy(3).to_string(), "invalid strategy code `3`");
    EXPECT_EQ(ColumnarError::make(ColumnarError::Kind::OverflowError).debug_string(), "OverflowError");
}

TEST(RowTable, MutatedRecordsNeverCrash) {
    std::mt19937_64 rng(99);
    for (int round = 0; round < 2000; ++round) {
        Record r;
        for (std::size_t i = 0, n = rng() % 6; i < n; ++i) {
            r.rows.push_back({rng() % 3, std::string(rng() % 3, 'x')});
        }
        Bytes bytes = *to_vec(r);
        bytes[rng() % bytes.size()] = std::uint8_t(rng());
        if (rng() % 2) {
            bytes.resize(rng() % (bytes.size() + 1));
        }
        auto got = from_bytes<Record>(bytes);
        if (got) {
            EXPECT_LE(got->rows.size(), bytes.size());
        }
    }
}

} // namespace
} // namespace kivo::columnar
