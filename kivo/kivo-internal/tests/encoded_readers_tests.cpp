#include "kivo-internal/encoded_readers.h"

#include <gtest/gtest.h>
#include <random>

#include "kivo-common/leb128.h"

using namespace kivo;

namespace {
using Bytes = std::vector<uint8_t>;

// A run-length column: each (count, value) pair as one repeated run.
Bytes rle_column(std::initializer_list<std::pair<int64_t, uint64_t>> runs) {
    Bytes out;
    for (auto [n, v] : runs) {
        write_zigzag64(out, n);
        write_varint(out, v);
    }
    return out;
}
// A delta column of literal runs, one value each.
Bytes delta_column(std::initializer_list<int64_t> deltas) {
    Bytes out;
    for (int64_t d : deltas) {
        write_zigzag64(out, 1);
        write_zigzag64(out, d);
    }
    return out;
}

template <typename Reader, typename Record>
std::vector<Record> read_all(Reader& r) {
    std::vector<Record> out;
    while (true) {
        auto step = r.next();
        EXPECT_TRUE(step.has_value());
        if (!step || !*step) {
            return out;
        }
        out.push_back(**step);
    }
}
} // namespace

TEST(EncodedReaders, TreeIds) {
    auto peers = rle_column({{2, 0}, {1, 1}});
    auto counters = delta_column({5, 1, -6});
    IterableEncodedTreeID r(peers, counters);
    auto got = read_all<IterableEncodedTreeID, EncodedTreeID>(r);
    EXPECT_EQ(got, (std::vector<EncodedTreeID>{{0, 5}, {0, 6}, {1, 0}}));
}

TEST(EncodedReaders, ShortestColumnEndsTheRecords) {
    auto peers = rle_column({{3, 7}});
    auto counters = delta_column({1});
    IterableEncodedTreeID r(peers, counters);
    auto got = read_all<IterableEncodedTreeID, EncodedTreeID>(r);
    EXPECT_EQ(got.size(), 1u);
}

TEST(EncodedReaders, PositionsContainersListIdsOps) {
    // A plain column of byte strings: the count, then each string.
    Bytes rest;
    write_varint(rest, 2);
    write_bytes(rest, Bytes{0xAA});
    write_bytes(rest, Bytes{});
    Bytes prefix = rle_column({{2, 3}});
    IterablePositionDelta pos(prefix, rest);
    auto p = read_all<IterablePositionDelta, EncodedPositionDelta>(pos);
    EXPECT_EQ(p, (std::vector<EncodedPositionDelta>{{3, {0xAA}}, {3, {}}}));

    // Bool runs: one false, then two true.
    Bytes roots{0x01, 0x02};
    Bytes kinds = rle_column({{3, 1}}), cpeers = rle_column({{3, 0}}), keys = delta_column({4, 1, 1});
    IterableEncodedContainer c(roots, kinds, cpeers, keys);
    auto cs = read_all<IterableEncodedContainer, EncodedContainer>(c);
    EXPECT_EQ(cs, (std::vector<EncodedContainer>{{false, 1, 0, 4}, {true, 1, 0, 5}, {true, 1, 0, 6}}));

    Bytes starts_true{0x00, 0x01};
    columnar::BoolRleDecoder b(starts_true);
    auto first = b.try_next();
    ASSERT_TRUE(first && *first);
    EXPECT_TRUE(**first);
    auto end = b.try_next();
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);

    Bytes lp = delta_column({1, 1}), lc = delta_column({0, 3}), ll = delta_column({2, 0});
    IterableEncodedListId l(lp, lc, ll);
    auto ls = read_all<IterableEncodedListId, EncodedListId>(l);
    EXPECT_EQ(ls, (std::vector<EncodedListId>{{1, 0, 2}, {2, 3, 2}}));

    // Explicit runs in the length column: a literal run of two values.
    Bytes lens;
    write_zigzag64(lens, -2);
    write_varint(lens, 9);
    write_varint(lens, 4);
    Bytes oc = delta_column({3, 0}), op_props = delta_column({1, 1}), ok = rle_column({{2, 5}});
    IterableEncodedOp o(oc, op_props, ok, lens);
    auto os = read_all<IterableEncodedOp, EncodedOp>(o);
    EXPECT_EQ(os, (std::vector<EncodedOp>{{3, 1, 5, 9}, {3, 2, 5, 4}}));
}

TEST(EncodedReaders, ErrorsAreStepResults) {
    // A counter sum reaching 2^31.
    auto peers = rle_column({{2, 0}});
    auto counters = delta_column({INT32_MAX, 1});
    IterableEncodedTreeID r(peers, counters);
    ASSERT_TRUE(r.next());
    auto bad = r.next();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(),
              "`2147483648 cannot be safely converted from i128` during rle decoding");

    Bytes zero;
    write_zigzag64(zero, 0);
    write_varint(zero, 1);
    Bytes one = delta_column({1}), one_run = rle_column({{1, 1}});
    IterableEncodedOp o(one, one, one_run, zero);
    auto e = o.next();
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().to_string(), "`Invalid count` during rle decoding");

    for (int64_t n : {1'000'000'000ll, -1'000'000'000ll}) {
        Bytes ok;
        write_zigzag64(ok, n);
        write_varint(ok, 1);
        columnar::RleDecoder<uint32_t> d(ok);
        auto first = d.try_next();
        ASSERT_TRUE(first) << n;
        EXPECT_EQ(*first, std::optional<uint32_t>(1));
    }
    for (int64_t n : {1'000'000'001ll, -1'000'000'001ll}) {
        Bytes big;
        write_zigzag64(big, n);
        write_varint(big, 1);
        IterableEncodedOp op(one, one, one_run, big);
        auto err = op.next();
        ASSERT_FALSE(err);
        EXPECT_EQ(err.error().to_string(),
                  "`decode Rle count is too large : 1000000001` during rle decoding");
    }

    // An 8-bit run-length value is one raw byte, not a varint: a run of 300
    // written as a varint reads as the byte 0xAC.
    Bytes wroot{0x01}, wkind = rle_column({{1, 300}}), wpeer = rle_column({{1, 0}});
    IterableEncodedContainer wide(wroot, wkind, wpeer, one);
    auto w = wide.next();
    ASSERT_TRUE(w && *w);
    EXPECT_EQ((*w)->kind, 0xAC);
    Bytes cut_kind{0x02};
    IterableEncodedContainer no_kind(wroot, cut_kind, wpeer, one);
    EXPECT_FALSE(no_kind.next());

    Bytes cut_bytes{0x01, 0x05, 0x01};
    Bytes cprefix = rle_column({{1, 0}});
    IterablePositionDelta cut(cprefix, cut_bytes);
    // A plain column cut inside a value ends the rows rather than failing.
    auto c = cut.next();
    ASSERT_TRUE(c);
    EXPECT_FALSE(*c);
}

namespace {
// Reads up to 64 rows from mutated columns: they end, or fail with the
// columnar reader's error (a SerializeError of the compact form or an
// RleDecodeError of a run). The runs are not byte-canonical (one run may be
// written as several), so the rows read are written again as a table and
// must decode to the same rows.
template <typename Table, typename Row, typename... Columns>
void expect_rows_or_column_error(const Columns&... columns) {
    typename Table::Iter it(columns...);
    std::vector<Row> rows;
    for (int step = 0; step < 64; ++step) {
        auto s = it.next();
        if (!s) {
            EXPECT_TRUE(s.error().kind == ColumnarError::Kind::SerializeError ||
                        s.error().kind == ColumnarError::Kind::RleDecodeError)
                << s.error().debug_string();
            return;
        }
        if (!*s) {
            break;
        }
        rows.push_back(std::move(**s));
    }
    columnar::ColumnarEncoder enc;
    auto written = Table::encode(enc, rows);
    ASSERT_TRUE(written) << written.error().debug_string();
    columnar::ColumnarDecoder dec(enc.bytes());
    auto back = Table::decode(dec);
    ASSERT_TRUE(back) << back.error().debug_string();
    EXPECT_EQ(*back, rows);
}
} // namespace

TEST(EncodedReaders, MutatedColumnsAreRowsOrAColumnError) {
    const std::uint64_t seed = 4242;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const Bytes base[4] = {Bytes{0x01, 0x02, 0x03}, rle_column({{3, 1}}), rle_column({{3, 0}}),
                           delta_column({4, 1, 1})};
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        Bytes cols[4];
        for (int c = 0; c < 4; ++c) {
            cols[c] = base[c];
            if (rng() % 2 && !cols[c].empty()) {
                cols[c][rng() % cols[c].size()] = static_cast<uint8_t>(rng());
            }
            if (rng() % 3 == 0) {
                cols[c].resize(rng() % (cols[c].size() + 1));
            }
        }
        expect_rows_or_column_error<EncodedContainerTable, EncodedContainer>(cols[0], cols[1], cols[2],
                                                                             cols[3]);
        expect_rows_or_column_error<EncodedOpTable, EncodedOp>(cols[3], cols[3], cols[1], cols[2]);
        expect_rows_or_column_error<PositionDeltaTable, EncodedPositionDelta>(cols[2], cols[0]);
        expect_rows_or_column_error<EncodedTreeIDTable, EncodedTreeID>(cols[1], cols[3]);
        expect_rows_or_column_error<EncodedListIdTable, EncodedListId>(cols[3], cols[2], cols[3]);
    }
}
