#pragma once
// The sorted table: the immutable file form of an ordered byte-key store.
//
// File layout (integers little-endian):
//   0               4   magic "KIVO"
//   4               1   schema version 0
//   5               ..  blocks back to back in key order, each in its
//                       stored form (body, then u32 checksum; block.h)
//   meta_offset     4   block count n (u32)
//   meta_offset+4   ..  n meta entries:
//                         offset u32 | first key len u16 | first key |
//                         flags u8 (bits 0-6 compression type, bit 7 large) |
//                         [normal blocks only] last key len u16 | last key
//   ..              4   meta checksum: xxHash32 (seed "KIVO" as LE u32) of
//                       the meta entries only (not the count)
//   len-4           4   meta_offset
// Block i runs from its offset to the next block's offset, the last one to
// meta_offset. A table without blocks is 17 bytes.
//
// A table never changes after it is built or imported; only its block
// cache fills. It may be read from several threads; the cache is the only
// shared mutable part and is internally locked.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kivo-common/error.h"
#include "kivo-kv-store/block.h"
#include "kivo-kv-store/compress.h"
#include "kivo-kv-store/shared_bytes.h"

namespace kivo {

inline constexpr uint8_t kSsTableMagic[4] = {'K', 'I', 'V', 'O'};
inline constexpr uint8_t kSsTableSchemaVersion = 0;
inline constexpr size_t kMaxBlockNum = 10'000'000;
inline constexpr size_t kBlockCacheCapacity = 1 << 20;

class SsTableIter;

struct BlockMeta {
    size_t offset = 0;
    bool is_large = false;
    CompressionType compression_type = CompressionType::None;
    SharedBytes first_key;
    std::optional<SharedBytes> last_key;

    friend bool operator==(const BlockMeta&, const BlockMeta&) = default;
};

// Decoded blocks by index. Bounded: when full it starts over, which keeps
// memory bounded; any eviction policy serves.
class BlockCache {
public:
    [[nodiscard]] std::shared_ptr<const Block> get(size_t i) const;
    void insert(size_t i, std::shared_ptr<const Block> block);

private:
    mutable std::mutex mu_;
    std::unordered_map<size_t, std::shared_ptr<const Block>> map_;
};

class SsTable {
public:
    SsTable(SharedBytes data, std::vector<BlockMeta> meta, size_t meta_offset);
    // A copy shares the bytes and gets its own empty cache.
    SsTable(const SsTable& other);
    SsTable& operator=(const SsTable& other);
    SsTable(SsTable&&) noexcept = default;
    SsTable& operator=(SsTable&&) noexcept = default;

    // Reads a table file; the bytes are kept, not copied. Checks the
    // header, the meta section and its checksum, and the block checksums
    // when asked to. Each block is decoded once to check its keys against
    // the index and kept in the block cache.
    [[nodiscard]] static std::expected<SsTable, KivoError> import_all(SharedBytes bytes,
                                                                      bool check_block_checksums);
    [[nodiscard]] const SharedBytes& export_all() const { return data_; }

    [[nodiscard]] std::optional<SharedBytes> get(std::span<const uint8_t> key) const;
    [[nodiscard]] bool contains_key(std::span<const uint8_t> key) const;
    [[nodiscard]] SsTableIter iter() const;

    [[nodiscard]] size_t find_block_idx(std::span<const uint8_t> key) const;
    [[nodiscard]] size_t find_back_block_idx(std::span<const uint8_t> key) const;

    // Block i from the cache, or decoded now. A block whose stored bytes do
    // not decode (bad checksum, bad frame, offsets out of range) is shown
    // as a block without entries, so reads never leave the table's bytes.
    [[nodiscard]] std::shared_ptr<const Block> block_at(size_t i) const;
    [[nodiscard]] std::expected<Block, KivoError> decode_block_at(size_t i) const;

    [[nodiscard]] const SharedBytes& first_key() const { return first_key_; }
    [[nodiscard]] const SharedBytes& last_key() const { return last_key_; }
    [[nodiscard]] const std::vector<BlockMeta>& meta() const { return meta_; }
    [[nodiscard]] size_t meta_offset() const { return meta_offset_; }
    [[nodiscard]] size_t block_num() const { return meta_.size(); }
    [[nodiscard]] size_t data_len() const { return data_.size(); }

private:
    [[nodiscard]] std::optional<SharedBytes> lookup(std::span<const uint8_t> key) const;

    SharedBytes data_;
    SharedBytes first_key_;
    SharedBytes last_key_;
    std::vector<BlockMeta> meta_;
    size_t meta_offset_ = 0;
    std::unique_ptr<BlockCache> block_cache_;
};

class SsTableWriter {
public:
    SsTableWriter(size_t block_size, CompressionType compression_type, bool should_encode_none);

    // Keys strictly ascending across all calls, blocks included.
    void add_entry(std::span<const uint8_t> key, std::span<const uint8_t> value);
    void append_block(const std::shared_ptr<const Block>& block);
    void close_open_block();
    [[nodiscard]] SsTable finish() &&;

    // True once an entry or a block has been accepted.
    [[nodiscard]] bool is_empty() const { return meta_.empty() && block_builder_.is_empty(); }

private:
    void emit_block(const Block& block);

    std::vector<uint8_t> data_;
    BlockBuilder block_builder_;
    SharedBytes first_key_;
    SharedBytes last_key_;
    std::vector<BlockMeta> meta_;
    size_t block_size_;
    CompressionType compression_type_;
    bool should_encode_none_;
};

} // namespace kivo
