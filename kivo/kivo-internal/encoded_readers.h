#pragma once
// Row types of the engine's columnar tables and their lazy readers. Each
// step reads one value from every column in the order below (table.h).
//
//   EncodedTreeID        peer index (RLE u64), counter (delta i32)
//   PositionDelta        common prefix (RLE u64), rest (plain byte strings)
//   EncodedContainer     is root (bool runs), kind (RLE u8), peer index
//                        (RLE u64), key index or counter (delta i32)
//   EncodedListId        peer index (delta u64), counter (delta i32),
//                        Lamport minus counter (delta i32)
//   EncodedOp            container index (delta u32), prop (delta i32),
//                        value kind (RLE u8), length (RLE u32)
#include <cstdint>
#include <vector>

#include "kivo-columnar/table.h"

namespace kivo {

struct EncodedTreeID {
    uint64_t peer_idx = 0;
    int32_t counter = 0;
    friend bool operator==(const EncodedTreeID&, const EncodedTreeID&) = default;
};

struct EncodedPositionDelta {
    uint64_t common_prefix_length = 0;
    std::vector<uint8_t> rest;
    friend bool operator==(const EncodedPositionDelta&, const EncodedPositionDelta&) = default;
};

struct EncodedContainer {
    bool is_root = false;
    uint8_t kind = 0;
    uint64_t peer_idx = 0;
    int32_t key_idx_or_counter = 0;
    friend bool operator==(const EncodedContainer&, const EncodedContainer&) = default;
};

struct EncodedListId {
    uint64_t peer_idx = 0;
    int32_t counter = 0;
    int32_t lamport_sub_counter = 0;
    friend bool operator==(const EncodedListId&, const EncodedListId&) = default;
};

struct EncodedOp {
    uint32_t container_index = 0;
    int32_t prop = 0;
    uint8_t value_type = 0;
    uint32_t len = 0;
    friend bool operator==(const EncodedOp&, const EncodedOp&) = default;
};

using EncodedTreeIDTable =
    columnar::RowTable<EncodedTreeID,
                       columnar::Field<&EncodedTreeID::peer_idx, columnar::RleColumn<uint64_t>>,
                       columnar::Field<&EncodedTreeID::counter, columnar::DeltaRleColumn<int32_t>>>;
using PositionDeltaTable = columnar::RowTable<
    EncodedPositionDelta,
    columnar::Field<&EncodedPositionDelta::common_prefix_length, columnar::RleColumn<uint64_t>>,
    columnar::Field<&EncodedPositionDelta::rest, columnar::PlainColumn<std::vector<uint8_t>>>>;
using EncodedContainerTable = columnar::RowTable<
    EncodedContainer, columnar::Field<&EncodedContainer::is_root, columnar::BoolRleColumn>,
    columnar::Field<&EncodedContainer::kind, columnar::RleColumn<uint8_t>>,
    columnar::Field<&EncodedContainer::peer_idx, columnar::RleColumn<uint64_t>>,
    columnar::Field<&EncodedContainer::key_idx_or_counter, columnar::DeltaRleColumn<int32_t>>>;
using EncodedListIdTable = columnar::RowTable<
    EncodedListId, columnar::Field<&EncodedListId::peer_idx, columnar::DeltaRleColumn<uint64_t>>,
    columnar::Field<&EncodedListId::counter, columnar::DeltaRleColumn<int32_t>>,
    columnar::Field<&EncodedListId::lamport_sub_counter, columnar::DeltaRleColumn<int32_t>>>;
using EncodedOpTable =
    columnar::RowTable<EncodedOp,
                       columnar::Field<&EncodedOp::container_index, columnar::DeltaRleColumn<uint32_t>>,
                       columnar::Field<&EncodedOp::prop, columnar::DeltaRleColumn<int32_t>>,
                       columnar::Field<&EncodedOp::value_type, columnar::RleColumn<uint8_t>>,
                       columnar::Field<&EncodedOp::len, columnar::RleColumn<uint32_t>>>;

template <typename Record>
using RecordStep = std::expected<std::optional<Record>, ColumnarError>;

using IterableEncodedTreeID = EncodedTreeIDTable::Iter;
using IterablePositionDelta = PositionDeltaTable::Iter;
using IterableEncodedContainer = EncodedContainerTable::Iter;
using IterableEncodedListId = EncodedListIdTable::Iter;
using IterableEncodedOp = EncodedOpTable::Iter;

} // namespace kivo
