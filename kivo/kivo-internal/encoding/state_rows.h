#pragma once
// Row types of the columnar tables in container snapshots and change blocks
// (columnar/table.h gives the framing; DeltaRle columns keep a saturating
// 128-bit running value that must fit the field).
//
//   EncodedTextSpan       peer index (DeltaRle u64), counter (DeltaRle i32),
//                         Lamport - counter (DeltaRle i32), length (DeltaRle
//                         i32: > 0 text of that many code points, 0 a style
//                         start whose mark is the next EncodedMark row, -1 a
//                         style end)
//   EncodedMark           key index (plain u64), value (plain KivoValue),
//                         info (plain u8)
//   EncodedTreeNodeId     peer index (DeltaRle u64), counter (DeltaRle i32)
//   EncodedTreeNode       parent (DeltaRle u64: 0 root, 1 deleted root, k >= 2
//                         node k - 2), last-set peer index (DeltaRle u64),
//                         counter (DeltaRle i32), Lamport - counter (DeltaRle
//                         i32), position index (plain u64)
//   EncodedDeleteStartId  peer index (DeltaRle u64), counter (DeltaRle i32),
//                         signed length (DeltaRle i64)
#include <cstdint>

#include "kivo-columnar/table.h"
#include "kivo-common/value.h"

namespace kivo {

struct EncodedTextSpan {
    std::uint64_t peer_idx = 0;
    std::int32_t counter = 0;
    std::int32_t lamport_sub_counter = 0;
    std::int32_t len = 0;
    friend bool operator==(const EncodedTextSpan&, const EncodedTextSpan&) = default;
};

struct EncodedMark {
    std::uint64_t key_idx = 0;
    KivoValue value;
    std::uint8_t info = 0;
    friend bool operator==(const EncodedMark&, const EncodedMark&) = default;
};

struct EncodedTreeNodeId {
    std::uint64_t peer_idx = 0;
    std::int32_t counter = 0;
    friend bool operator==(const EncodedTreeNodeId&, const EncodedTreeNodeId&) = default;
};

struct EncodedTreeNode {
    std::uint64_t parent_idx_plus_two = 0;
    std::uint64_t last_set_peer_idx = 0;
    std::int32_t last_set_counter = 0;
    std::int32_t last_set_lamport_sub_counter = 0;
    std::uint64_t fractional_index_idx = 0;
    friend bool operator==(const EncodedTreeNode&, const EncodedTreeNode&) = default;
};

struct EncodedDeleteStartId {
    std::uint64_t peer_idx = 0;
    std::int32_t counter = 0;
    std::int64_t len = 0;
    friend bool operator==(const EncodedDeleteStartId&, const EncodedDeleteStartId&) = default;
};

using EncodedTextSpanTable = columnar::RowTable<
    EncodedTextSpan, columnar::Field<&EncodedTextSpan::peer_idx, columnar::DeltaRleColumn<std::uint64_t>>,
    columnar::Field<&EncodedTextSpan::counter, columnar::DeltaRleColumn<std::int32_t>>,
    columnar::Field<&EncodedTextSpan::lamport_sub_counter, columnar::DeltaRleColumn<std::int32_t>>,
    columnar::Field<&EncodedTextSpan::len, columnar::DeltaRleColumn<std::int32_t>>>;
using EncodedMarkTable =
    columnar::RowTable<EncodedMark,
                       columnar::Field<&EncodedMark::key_idx, columnar::PlainColumn<std::uint64_t>>,
                       columnar::Field<&EncodedMark::value, columnar::PlainColumn<KivoValue>>,
                       columnar::Field<&EncodedMark::info, columnar::PlainColumn<std::uint8_t>>>;
using EncodedTreeNodeIdTable =
    columnar::RowTable<EncodedTreeNodeId,
                       columnar::Field<&EncodedTreeNodeId::peer_idx, columnar::DeltaRleColumn<std::uint64_t>>,
                       columnar::Field<&EncodedTreeNodeId::counter, columnar::DeltaRleColumn<std::int32_t>>>;
using EncodedTreeNodeTable = columnar::RowTable<
    EncodedTreeNode,
    columnar::Field<&EncodedTreeNode::parent_idx_plus_two, columnar::DeltaRleColumn<std::uint64_t>>,
    columnar::Field<&EncodedTreeNode::last_set_peer_idx, columnar::DeltaRleColumn<std::uint64_t>>,
    columnar::Field<&EncodedTreeNode::last_set_counter, columnar::DeltaRleColumn<std::int32_t>>,
    columnar::Field<&EncodedTreeNode::last_set_lamport_sub_counter, columnar::DeltaRleColumn<std::int32_t>>,
    columnar::Field<&EncodedTreeNode::fractional_index_idx, columnar::PlainColumn<std::uint64_t>>>;
using EncodedDeleteStartIdTable = columnar::RowTable<
    EncodedDeleteStartId,
    columnar::Field<&EncodedDeleteStartId::peer_idx, columnar::DeltaRleColumn<std::uint64_t>>,
    columnar::Field<&EncodedDeleteStartId::counter, columnar::DeltaRleColumn<std::int32_t>>,
    columnar::Field<&EncodedDeleteStartId::len, columnar::DeltaRleColumn<std::int64_t>>>;

using IterableEncodedTextSpan = EncodedTextSpanTable::Iter;
using IterableEncodedMark = EncodedMarkTable::Iter;
using IterableEncodedTreeNodeId = EncodedTreeNodeIdTable::Iter;
using IterableEncodedTreeNode = EncodedTreeNodeTable::Iter;
using IterableEncodedDeleteStartId = EncodedDeleteStartIdTable::Iter;

} // namespace kivo
