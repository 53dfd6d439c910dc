#include "kivo-common/container_idx.h"
#include "kivo-internal/encoding/list_ids.h"
#include "kivo-internal/encoding/state_rows.h"

#include <gtest/gtest.h>

#include <random>

using namespace kivo;

namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename Iter, typename Row>
std::vector<Row> drain(Iter& it) {
    std::vector<Row> out;
    while (true) {
        auto step = it.next();
        EXPECT_TRUE(step.has_value());
        if (!step || !*step) {
            return out;
        }
        out.push_back(**step);
    }
}

TEST(EncodedListIds, EmptyListBytes) {
    Bytes out;
    EncodedListIds::serialize({}, out);
    EXPECT_EQ(out, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00}));
}

TEST(EncodedListIds, OneRunStaysSmallAndRoundTrips) {
    std::vector<EncodedListId> rows;
    for (int i = 0; i < 1000; ++i) {
        rows.push_back({0, 100 + i, 7 + i});
    }
    Bytes out;
    EncodedListIds::serialize(rows, out);
    EXPECT_LT(out.size(), 40u);
    columnar::ColumnarDecoder dec(out);
    auto it = EncodedListIds::deserialize(dec);
    ASSERT_TRUE(it);
    EXPECT_EQ((drain<IterableEncodedListId, EncodedListId>(*it)), rows);
    EXPECT_TRUE(dec.finalize().empty());

    // Two interleaved peers.
    std::vector<EncodedListId> mixed{{0, 1, 1}, {1, 1, 2}, {0, 2, 3}, {1, 2, 4}};
    Bytes m;
    EncodedListIds::serialize(mixed, m);
    columnar::ColumnarDecoder md(m);
    auto mi = EncodedListIds::deserialize(md);
    ASSERT_TRUE(mi);
    EXPECT_EQ((drain<IterableEncodedListId, EncodedListId>(*mi)), mixed);
}

TEST(EncodedListIds, Failures) {
    for (const Bytes& bad : {Bytes{0x00}, Bytes{0x01, 0x02, 0x00, 0x00}, Bytes{0x01, 0x03, 0x05, 0x00}}) {
        columnar::ColumnarDecoder dec(bad);
        EXPECT_FALSE(EncodedListIds::deserialize(dec));
    }
    // A counter column whose running value passes i32: a run of two deltas of 2^30.
    Bytes counter;
    write_zigzag64(counter, 2);
    write_zigzag64(counter, std::int64_t(1) << 30);
    const Bytes peers{0x04, 0x00};
    const Bytes lamports{0x04, 0x00};
    IterableEncodedListId it(peers, counter, lamports);
    ASSERT_TRUE(it.next());
    auto over = it.next();
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "2147483648 cannot be safely converted from i128");
}

TEST(StateRows, TextSpansCarryCountersAndLamportOffsets) {
    std::vector<EncodedTextSpan> rows{{0, 10, 5, 3}, {0, 13, 5, 2}};
    columnar::ColumnarEncoder enc;
    ASSERT_TRUE(EncodedTextSpanTable::encode(enc, rows));
    const Bytes bytes = enc.bytes();
    columnar::ColumnarDecoder dec(bytes);
    auto spans = EncodedTextSpanTable::read_column_spans(dec);
    ASSERT_TRUE(spans);
    // The counter column holds the differences 10 and 3.
    EXPECT_EQ(*columnar::DeltaRleColumn<std::int64_t>::decode((*spans)[1]),
              (std::vector<std::int64_t>{10, 13}));
    EXPECT_EQ(Bytes((*spans)[1].begin(), (*spans)[1].end()), (Bytes{0x03, 0x14, 0x06}));
    IterableEncodedTextSpan it(*spans);
    auto got = drain<IterableEncodedTextSpan, EncodedTextSpan>(it);
    ASSERT_EQ(got, rows);
    EXPECT_EQ(got[0].counter + got[0].lamport_sub_counter, 15);
    EXPECT_EQ(got[1].counter + got[1].lamport_sub_counter, 18);
}

TEST(StateRows, MarksAndTreeNodesRoundTrip) {
    std::vector<EncodedMark> marks{{0, KivoValue("bold"), 1}, {2, KivoValue::list({1, 2}), 4}};
    columnar::ColumnarEncoder enc;
    ASSERT_TRUE(EncodedMarkTable::encode(enc, marks));
    const Bytes mb = enc.bytes();
    columnar::ColumnarDecoder md(mb);
    auto mit = EncodedMarkTable::decode_iter(md);
    ASSERT_TRUE(mit);
    EXPECT_EQ((drain<IterableEncodedMark, EncodedMark>(*mit)), marks);

    std::vector<EncodedTreeNode> nodes{{0, 0, 1, 2, 0}, {2, 1, 3, 2, 1}, {1, 0, 4, 2, 0}};
    columnar::ColumnarEncoder ne;
    ASSERT_TRUE(EncodedTreeNodeTable::encode(ne, nodes));
    const Bytes nb = ne.bytes();
    columnar::ColumnarDecoder nd(nb);
    auto nit = EncodedTreeNodeTable::decode_iter(nd);
    ASSERT_TRUE(nit);
    EXPECT_EQ((drain<IterableEncodedTreeNode, EncodedTreeNode>(*nit)), nodes);
}

TEST(StateRows, NegativeRunningSumOfAnUnsignedColumnIsAnError) {
    const Bytes peer{0x02, 0x01}; // a run of one delta of -1
    const Bytes counter{0x02, 0x00};
    IterableEncodedTreeNodeId it(peer, counter);
    auto step = it.next();
    ASSERT_FALSE(step);
    EXPECT_EQ(step.error().message, "-1 cannot be safely converted from i128");
}

TEST(StateRows, ShortestColumnEndsTheRows) {
    const Bytes peers{0x06, 0x00}; // three zeros
    const Bytes counters{0x02, 0x02};
    IterableEncodedTreeNodeId it(peers, counters);
    EXPECT_EQ((drain<IterableEncodedTreeNodeId, EncodedTreeNodeId>(it)).size(), 1u);
}

TEST(ContainerIdxPacking, Table) {
    EXPECT_EQ(ContainerIdx::from_index_and_type(5, ContainerType::Text).to_raw(), (2u << 27) + 5);
    EXPECT_EQ(ContainerIdx::from_index_and_type(0, ContainerType::Map).to_raw(), 0u);
    const auto unknown = ContainerIdx::from_index_and_type(1, ContainerType::Unknown(3));
    EXPECT_EQ(unknown.to_raw(), ((16u + 3) << 27) + 1);
    EXPECT_EQ(unknown.get_type(), ContainerType::Unknown(3));
    EXPECT_EQ(ContainerIdx::from_raw(7u << 27).get_type(), ContainerType::Unknown(7));
    for (auto t : {ContainerType::Map, ContainerType::List, ContainerType::Text, ContainerType::Tree,
                   ContainerType::MovableList, ContainerType::Counter}) {
        EXPECT_EQ(ContainerIdx::from_index_and_type(9, t).get_type(), t);
    }
}

} // namespace

#include "kivo-internal/delta/text_meta.h"

namespace {

TEST(StyleMetaItem, NewerPairWins) {
    struct Row {
        kivo::Lamport lamport;
        kivo::PeerID peer;
        bool replaces;
    };
    const Row rows[] = {{6, 1, true}, {5, 10, true}, {5, 9, false}, {4, 99, false}};
    for (const Row& r : rows) {
        kivo::StyleMetaItem item{5, 9, kivo::KivoValue("old")};
        item.try_replace(kivo::StyleMetaItem{r.lamport, r.peer, kivo::KivoValue("new")});
        EXPECT_EQ(item.value == kivo::KivoValue("new"), r.replaces) << r.lamport << " " << r.peer;
        EXPECT_EQ(item.lamport, r.replaces ? r.lamport : 5u);
    }
}

} // namespace
