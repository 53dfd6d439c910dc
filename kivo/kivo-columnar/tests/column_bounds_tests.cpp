#include "kivo-columnar/column.h"
#include "kivo-columnar/table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kivo::columnar {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct BoundRow {
    std::uint64_t n = 0;
    std::string s;
    friend bool operator==(const BoundRow&, const BoundRow&) = default;
};
using BoundTable = RowTable<BoundRow, Field<&BoundRow::n, RleColumn<std::uint64_t>>,
                            Field<&BoundRow::s, PlainColumn<std::string>>>;

std::expected<std::vector<BoundRow>, ColumnarError> decode_table(const Bytes& bytes) {
    ColumnarDecoder dec(bytes);
    if (auto h = read_record_header(dec, 1); !h) {
        return std::unexpected(h.error());
    }
    return BoundTable::decode(dec);
}

Bytes encode_table(const std::vector<BoundRow>& rows) {
    ColumnarEncoder enc;
    write_record_header(enc, 1);
    EXPECT_TRUE(BoundTable::encode(enc, rows));
    return std::move(enc).into_bytes();
}

// A few header bytes claim up to a billion values; counting them takes time
// in the bytes, and a table keeps only the rows its shortest column holds.
TEST(ColumnBounds, ClaimedRunsCostNothingUntilDecoded) {
    // A run of 10^9 zeros (the positions section of a fuzzed change block:
    // that column beside an empty text column).
    const Bytes run{0x80, 0xa8, 0xd6, 0xb9, 0x07, 0x00};
    auto n = RleColumn<std::uint64_t>::count(run);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 1'000'000'000u);
    auto first = RleColumn<std::uint64_t>::decode_n(run, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (std::vector<std::uint64_t>{0, 0, 0}));
    auto rows = decode_table(Bytes{0x01, 0x02, 0x06, 0x80, 0xa8, 0xd6, 0xb9, 0x07, 0x00, 0x01, 0x00});
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());

    // Delta runs: a run of 6473 equal steps that leaves the i64 range, then
    // a literal cut short.
    const Bytes delta{0x92, 0x65, 0x92, 0x92, 0x92, 0x64, 0x01};
    auto dn = DeltaRleColumn<std::int64_t>::count(delta);
    auto dv = DeltaRleColumn<std::int64_t>::decode(delta);
    ASSERT_FALSE(dn);
    ASSERT_FALSE(dv);
    EXPECT_EQ(dn.error().to_string(), dv.error().to_string());
    // A billion equal steps of 2^40 pass the i64 limit partway.
    ColumnarEncoder big;
    big.write_i64(1'000'000'000);
    big.write_i128(Int128(1) << 40);
    const Bytes far = std::move(big).into_bytes();
    auto fn = DeltaRleColumn<std::int64_t>::count(far);
    ASSERT_FALSE(fn);
    const Int128 k = Int128(std::numeric_limits<std::int64_t>::max()) / (Int128(1) << 40) + 1;
    EXPECT_EQ(fn.error().message,
              int128_to_string(k * (Int128(1) << 40)) + " cannot be safely converted from i128");
    auto fine = DeltaRleColumn<std::int32_t>::count(run);
    ASSERT_TRUE(fine);
    EXPECT_EQ(*fine, 1'000'000'000u);

    // Bool runs: counts of 10^9 each.
    const Bytes bools{0x80, 0x94, 0xeb, 0xdc, 0x03, 0x80, 0x94, 0xeb, 0xdc, 0x03};
    auto bn = BoolRleColumn::count(bools);
    ASSERT_TRUE(bn);
    EXPECT_EQ(*bn, 2'000'000'000u);
    auto bf = BoolRleColumn::decode_n(bools, 2);
    ASSERT_TRUE(bf);
    EXPECT_EQ(*bf, (std::vector<bool>{false, false}));
}

// Random and mutated columns: a column that counts decodes to that many
// values, decode_n gives their prefix, and whatever decodes encodes back
// into bytes that decode equal. A count that fails is not compared with the
// whole decoder here: the failure may follow a run of a billion values.
TEST(ColumnBounds, MutatedColumnsCountAsTheyDecode) {
    const std::uint64_t seed = 0xB0B0;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    constexpr std::uint64_t kCap = 1 << 14;
    auto mutate = [&](Bytes bytes) {
        for (int m = 0, nm = 1 + int(rng() % 3); m < nm && !bytes.empty(); ++m) {
            const std::size_t at = rng() % bytes.size();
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
        return bytes;
    };
    auto check = [&]<typename Kind>(const Bytes& bytes) {
        auto n = Kind::count(bytes);
        // A long run is fine to count but too large to build here, and a
        // column that fails may fail after one.
        if (!n || *n > kCap) {
            return;
        }
        auto all = Kind::decode(bytes);
        ASSERT_TRUE(all) << all.error().to_string();
        ASSERT_EQ(*n, all->size());
        const std::uint64_t k = *n == 0 ? 0 : rng() % (*n + 1);
        auto prefix = Kind::decode_n(bytes, k);
        ASSERT_TRUE(prefix);
        EXPECT_TRUE(std::equal(prefix->begin(), prefix->end(), all->begin()) && prefix->size() == k);
        auto again = Kind::encode(*all);
        ASSERT_TRUE(again);
        auto back = Kind::decode(*again);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, *all);
    };
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::uint64_t> values(rng() % 30);
        for (auto& v : values) {
            v = rng() % 4 == 0 ? rng() : rng() % 3;
        }
        std::vector<bool> flags(rng() % 30);
        for (std::size_t i = 0; i < flags.size(); ++i) {
            flags[i] = rng() % 3 == 0;
        }
        const Bytes rle = mutate(*RleColumn<std::uint64_t>::encode(values));
        check.operator()<RleColumn<std::uint64_t>>(rle);
        check.operator()<RleColumn<std::uint8_t>>(rle);
        std::vector<std::int64_t> signed_values(values.begin(), values.end());
        const Bytes delta = mutate(*DeltaRleColumn<std::int64_t>::encode(signed_values));
        check.operator()<DeltaRleColumn<std::int64_t>>(delta);
        check.operator()<DeltaRleColumn<std::int32_t>>(delta);
        check.operator()<DeltaRleColumn<std::uint32_t>>(delta);
        check.operator()<BoolRleColumn>(mutate(*BoolRleColumn::encode(flags)));
        std::vector<std::string> texts(values.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i] = std::string(values[i] % 5, 'a');
        }
        check.operator()<PlainColumn<std::string>>(mutate(*PlainColumn<std::string>::encode(texts)));

        // A whole table: what decodes writes back into a table that decodes
        // equal, and never holds more rows than its bytes.
        std::vector<BoundRow> rows(values.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] = BoundRow{values[i] % 3, texts[i]};
        }
        const Bytes table = mutate(encode_table(rows));
        auto got = decode_table(table);
        if (got) {
            EXPECT_LE(got->size(), table.size());
            auto back = decode_table(encode_table(*got));
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, *got);
        }
    }
}

} // namespace
} // namespace kivo::columnar
