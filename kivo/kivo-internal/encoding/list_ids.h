#pragma once
// EncodedListIds: the full ids of a list snapshot's elements, one row per
// element in list order, as a columnar record of one row table:
//
//   01, 03, then three length-prefixed columns
//     peer index   DeltaRle u64 (into the snapshot's peer table)
//     counter      DeltaRle i32
//     Lamport      DeltaRle i32 (Lamport time, read back as i32)
//
// Runs of one peer grow counter and Lamport by one per element, so a run of
// any length costs a few bytes per column. An empty list is 01 03 00 00 00.
#include "kivo-columnar/table.h"
#include "kivo-internal/encoded_readers.h"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace kivo {

struct EncodedListIds {
    // Row fields: peer_idx, counter, lamport (the third field of
    // EncodedListId holds the Lamport time here).
    static void serialize(std::span<const EncodedListId> rows, std::vector<std::uint8_t>& out);
    // Reads the field count and the table and returns a lazy row reader; the
    // cursor moves past the table.
    [[nodiscard]] static std::expected<IterableEncodedListId, ColumnarError>
    deserialize(columnar::ColumnarDecoder& dec);
};

} // namespace kivo
