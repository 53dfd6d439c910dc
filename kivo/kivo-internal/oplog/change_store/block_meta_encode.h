#pragma once

// The block meta: the `header` section of a change block (block_encode.h)
// with the five numbers in front of it, decoded into a BlockHead without
// touching the operations.
//
// header section, parts back to back, no length prefixes (n = change count):
//   1  peer count                 LEB128
//   2  peers                      count x u64 little-endian; entry 0 is the
//                                 block's own peer
//   3  change lengths             n - 1 LEB128 atom lengths of changes 0..n-2
//                                 (the last is counter_len minus their sum)
//   4  self-dependency flags      BoolRle, n values: change i depends on
//                                 (peer, counters[i] - 1)
//   5  dependency counts          Rle u64, n values: other dependencies
//   6  dependency peers           Rle u64, one per other dependency: index
//                                 into peers
//   7  dependency counters        DeltaOfDelta, one per other dependency
//   8  Lamport times              DeltaOfDelta, n - 1 values (the last is
//                                 lamport_start + lamport_len minus the last
//                                 change's atom length)
//
// change_meta section, three parts back to back:
//   timestamps (DeltaOfDelta, n values), message lengths (Rle u32, n values,
//   0 = no message), then the UTF-8 bytes of all messages concatenated.

#include "kivo-common/container_id.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-internal/change.h"
#include "kivo-internal/encoding/value_register.h"
#include "kivo-internal/oplog/frontiers.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace kivo {

// Decoded meta of one block. The key and container tables are decoded on
// first use (keys before containers: root rows name their containers through
// keys) and kept; access is thread-safe.
struct BlockHead {
    PeerID peer = 0;
    std::vector<PeerID> peers;
    std::vector<Counter> counters; // change_count + 1 entries; the last is the counter end
    std::vector<Lamport> lamports; // change_count entries
    std::vector<Frontiers> deps;   // change_count entries
    std::size_t change_count = 0;

    // The block's `keys` table, decoded from `keys_bytes` on first use.
    [[nodiscard]] std::expected<std::shared_ptr<const std::vector<InternalString>>, KivoError>
    keys(std::span<const std::uint8_t> keys_bytes) const;
    // The block's `cids` table, decoded on first use against peers and keys.
    [[nodiscard]] std::expected<std::shared_ptr<const std::vector<ContainerID>>, KivoError>
    container_ids(std::span<const std::uint8_t> cids_bytes, std::span<const std::uint8_t> keys_bytes) const;

    BlockHead() = default;
    BlockHead(const BlockHead& other);
    BlockHead& operator=(const BlockHead& other);

private:
    mutable std::mutex cells_;
    mutable std::shared_ptr<const std::vector<InternalString>> keys_;
    mutable std::shared_ptr<const std::vector<ContainerID>> cids_;
};

namespace block_meta_encode {

struct EncodedBlockMeta {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> change_meta;
};

// Writes the header and change_meta sections of a non-empty run of changes
// of one peer; registers dependency peers in `peers` (whose entry 0 is the
// block's peer).
[[nodiscard]] EncodedBlockMeta encode_block_meta(std::span<const Change> changes,
                                                 ValueRegister<PeerID>& peers);

[[nodiscard]] std::expected<BlockHead, KivoError>
decode_block_meta(std::span<const std::uint8_t> header, std::uint32_t change_count,
                  std::uint32_t counter_start, std::uint32_t counter_len, std::uint32_t lamport_start,
                  std::uint32_t lamport_len);

} // namespace block_meta_encode
} // namespace kivo
