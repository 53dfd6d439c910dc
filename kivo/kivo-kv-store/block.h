#pragma once
// The block: the unit of storage, compression and checksumming of a sorted
// table. Entries are in ascending key order; keys are non-empty and at most
// 65,535 bytes.
//
// Plain body of a normal block (little-endian):
//   entries  entry 0: value bytes only (its key is the block's first key,
//                     which lives in the table's meta, not here)
//            entry i>=1: p u8 | s u16 | s suffix bytes | value bytes
//                     key = first_key[0..p) ++ suffix
//   offsets  one u16 per entry: where the entry starts (the first is 0)
//   count    u16, at least 1
// A value has no length: it runs to the next entry's offset, the last one
// to the end of the entry section, which therefore stays below 65,536
// bytes.
//
// Plain body of a large block (one entry whose value exceeds the block
// size target): the value bytes only.
//
// Stored form of either: the body as compress::compress writes it, then
// u32 LE xxHash32 of those stored bytes, seeded with "KIVO" read as a
// little-endian u32.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "kivo-common/error.h"
#include "kivo-kv-store/compress.h"
#include "kivo-kv-store/shared_bytes.h"

namespace kivo {

// "KIVO" as a little-endian u32: the seed of every checksum of a table.
inline constexpr uint32_t kSsTableMagicSeed = 0x4F56494Bu;

[[nodiscard]] uint32_t kv_checksum(std::span<const uint8_t> bytes);

class Block {
public:
    // The stored bytes (checksum included) a block was decoded from, so an
    // unchanged block can be copied into a new table without re-encoding.
    struct Encoded {
        SharedBytes stored;
        CompressionType kind = CompressionType::None;
    };
    struct Normal {
        SharedBytes data;
        std::vector<uint16_t> offsets;
        SharedBytes first_key;
        std::optional<Encoded> encoded;
    };
    struct Large {
        SharedBytes key;
        SharedBytes value;
        std::optional<Encoded> encoded;
    };

    explicit Block(Normal n) : v_(std::move(n)) {}
    explicit Block(Large l) : v_(std::move(l)) {}

    [[nodiscard]] bool is_large() const { return std::holds_alternative<Large>(v_); }
    [[nodiscard]] const Normal* normal() const { return std::get_if<Normal>(&v_); }
    [[nodiscard]] const Large* large() const { return std::get_if<Large>(&v_); }

    [[nodiscard]] const SharedBytes& first_key() const;
    [[nodiscard]] SharedBytes last_key() const;
    // The entry section of a normal block, the value of a large one.
    [[nodiscard]] const SharedBytes& data() const;
    [[nodiscard]] size_t len() const { return is_large() ? 1 : normal()->offsets.size(); }

    // Appends the stored form to out; returns the compression really used
    // (None when LZ4 did not shrink the body).
    CompressionType encode(std::vector<uint8_t>& out, CompressionType kind) const;

    // The inverse of encode, given the block's meta. The body is checked
    // against its checksum and its offsets against its length, so a block
    // that decodes can be walked without further checks; anything else is
    // a DecodeError.
    [[nodiscard]] static std::expected<Block, KivoError>
    decode(const SharedBytes& stored, bool is_large, const SharedBytes& first_key, CompressionType kind);

    // A normal block without entries: what a table shows for a block that
    // failed to decode, so reads see no entries there.
    [[nodiscard]] static Block empty(const SharedBytes& first_key);

private:
    std::variant<Normal, Large> v_;
};

class BlockBuilder {
public:
    explicit BlockBuilder(size_t block_size) : block_size_(block_size) {}

    [[nodiscard]] bool is_empty() const { return !is_large_ && offsets_.empty(); }
    [[nodiscard]] size_t estimated_size() const {
        return is_large_ ? data_.size() : data_.size() + 2 * offsets_.size() + 6;
    }
    // False (and nothing changed) when the entry would overflow the block.
    [[nodiscard]] bool add(std::span<const uint8_t> key, std::span<const uint8_t> value);
    // Only on a non-empty builder.
    [[nodiscard]] Block build() &&;

    [[nodiscard]] size_t block_size() const { return block_size_; }

private:
    std::vector<uint8_t> data_;
    std::vector<uint16_t> offsets_;
    SharedBytes first_key_;
    size_t block_size_;
    bool is_large_ = false;
};

// The shared-prefix length of key against first_key (see add()).
[[nodiscard]] uint8_t shared_prefix_len(std::span<const uint8_t> key, std::span<const uint8_t> first_key);

} // namespace kivo
