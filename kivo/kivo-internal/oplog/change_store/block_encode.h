#pragma once

// Change blocks: a run of one or more consecutive changes of one peer packed
// into one byte string, column by column. The change store keeps blocks as
// these bytes and decodes them only when the operations are needed; the same
// bytes are the values of the key-value store and the unit of update and
// snapshot bodies.
//
// EncodedBlock, a plain record (no tag, version or checksum; the store or
// export format carries those), fields in byte order:
//    1 counter_start     LEB128 u32: counter of the first change
//    2 counter_len       LEB128 u32: counter end of the last change - start
//    3 lamport_start     LEB128 u32: Lamport time of the first change
//    4 lamport_len       LEB128 u32: last change's Lamport + its atom length
//                        - lamport_start
//    5 change_count      LEB128 u32, at least 1
//    6 header            bytes: block meta (block_meta_encode.h)
//    7 change_meta       bytes: timestamps and commit messages
//    8 cids              bytes: LEB128 row count, then per container: field
//                        count (4), is_root (0/1), kind code byte, peer index
//                        (LEB128; 0 for roots), zigzag i32 key index (roots)
//                        or creation counter
//    9 keys              bytes: entries of LEB128 length + UTF-8, to the end
//   10 positions         bytes: empty, or a record of one row table of
//                        (common prefix: Rle u64, rest: Plain byte strings),
//                        positions sorted ascending without duplicates
//   11 ops               bytes: a record of one row table (container index:
//                        DeltaRle u32, prop: DeltaRle i32, value kind: Rle u8,
//                        len: Rle u32)
//   12 delete_id_starts  bytes: empty, or a record of one row table (peer
//                        index: DeltaRle u64, counter: DeltaRle i32, signed
//                        length: DeltaRle i64), one row per delete
//   13 values            bytes: the operations' values back to back
//                        (encoding/value.h)
// Bytes after the thirteenth field are not read. Peer table entry 0 is the
// block's own peer; later entries come in the order the writer meets them.

#include "kivo-columnar/serde.h"
#include "kivo-common/error.h"
#include "kivo-internal/change.h"
#include "kivo-internal/oplog/change_store/block_meta_encode.h"
#include "kivo-internal/shared_arena.h"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace kivo {

struct EncodedBlock {
    std::uint32_t counter_start = 0;
    std::uint32_t counter_len = 0;
    std::uint32_t lamport_start = 0;
    std::uint32_t lamport_len = 0;
    std::uint32_t change_count = 0;
    // Views into the parsed bytes (or owned by the caller when serializing).
    std::span<const std::uint8_t> header;
    std::span<const std::uint8_t> change_meta;
    std::span<const std::uint8_t> cids;
    std::span<const std::uint8_t> keys;
    std::span<const std::uint8_t> positions;
    std::span<const std::uint8_t> ops;
    std::span<const std::uint8_t> delete_id_starts;
    std::span<const std::uint8_t> values;

    // Reads the thirteen fields without copying the sections.
    [[nodiscard]] static std::expected<EncodedBlock, ColumnarError>
    parse(std::span<const std::uint8_t> bytes);
    void serialize(std::vector<std::uint8_t>& out) const;
};

// The counter range [start, start + len) and Lamport range of a block.
struct BlockRanges {
    Counter counter_start = 0;
    Counter counter_end = 0;
    Lamport lamport_start = 0;
    Lamport lamport_end = 0;
    friend bool operator==(const BlockRanges&, const BlockRanges&) = default;
};

namespace block_encode {

// Writes one block from a non-empty run of changes of one peer with
// consecutive counters. `arena` maps each op's ContainerIdx to its
// ContainerID. An empty run, or an op whose container the arena does not
// know, is a broken invariant of the caller.
[[nodiscard]] std::vector<std::uint8_t> encode_block(std::span<const Change> changes,
                                                     const SharedArena& arena);

// Parses a block and rebuilds its changes, registering every container it
// meets in `arena`. `meta` is the block's decoded head when the caller has one.
// Malformed bytes give a decode error, DecodeError ("Decode block error ..."
// or "Decode block meta error: ...") or DecodeDataCorruptionError; nothing
// partial is returned.
[[nodiscard]] std::expected<std::vector<Change>, KivoError>
decode_block(std::span<const std::uint8_t> bytes, const SharedArena& arena, const BlockHead* meta = nullptr);

[[nodiscard]] std::expected<BlockHead, KivoError> decode_block_head(std::span<const std::uint8_t> bytes);

// Reads only the first four numbers.
[[nodiscard]] std::expected<BlockRanges, KivoError> read_block_ranges(std::span<const std::uint8_t> bytes);

// The `keys` section: entries of LEB128 length + UTF-8 bytes to the end.
[[nodiscard]] std::expected<std::vector<InternalString>, KivoError>
decode_keys(std::span<const std::uint8_t> bytes);

// The `cids` section resolved against the block's peers and keys.
[[nodiscard]] std::expected<std::vector<ContainerID>, KivoError>
decode_container_ids(std::span<const std::uint8_t> bytes, std::span<const PeerID> peers,
                     std::span<const InternalString> keys);

} // namespace block_encode
} // namespace kivo
