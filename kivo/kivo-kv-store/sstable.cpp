#include "kivo-kv-store/sstable.h"

#include <algorithm>

#include "kivo-common/internal_error.h"
#include "kivo-kv-store/block_iter.h"
#include "kivo-kv-store/le_bytes.h"
#include "kivo-kv-store/sstable_iter.h"

namespace kivo {
namespace {

KivoError invalid_bytes() {
    return KivoError::DecodeError{"Invalid bytes"};
}

// Bounds-checked little-endian reads over [pos, end).
struct MetaReader {
    const SharedBytes& bytes;
    size_t pos;
    size_t end;

    bool has(size_t n) const { return n <= end - pos; }
    std::optional<uint32_t> u32() {
        if (!has(4)) {
            return std::nullopt;
        }
        const uint32_t v = le_bytes::get_u32(bytes.data() + pos);
        pos += 4;
        return v;
    }
    std::optional<uint16_t> u16() {
        if (!has(2)) {
            return std::nullopt;
        }
        const auto v = static_cast<uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
        pos += 2;
        return v;
    }
    std::optional<uint8_t> u8() {
        if (!has(1)) {
            return std::nullopt;
        }
        return bytes[pos++];
    }
    std::optional<SharedBytes> key(size_t n) {
        if (!has(n)) {
            return std::nullopt;
        }
        auto k = SharedBytes::copy_from(bytes.span().subspan(pos, n));
        pos += n;
        return k;
    }
};

SharedBytes meta_last_key(const BlockMeta& m) {
    return m.last_key ? *m.last_key : m.first_key;
}

} // namespace

std::shared_ptr<const Block> BlockCache::get(size_t i) const {
    std::lock_guard lock(mu_);
    auto it = map_.find(i);
    return it == map_.end() ? nullptr : it->second;
}

void BlockCache::insert(size_t i, std::shared_ptr<const Block> block) {
    std::lock_guard lock(mu_);
    if (map_.size() >= kBlockCacheCapacity) {
        map_.clear();
    }
    map_[i] = std::move(block);
}

SsTable::SsTable(SharedBytes data, std::vector<BlockMeta> meta, size_t meta_offset)
    : data_(std::move(data)), meta_(std::move(meta)), meta_offset_(meta_offset),
      block_cache_(std::make_unique<BlockCache>()) {
    if (!meta_.empty()) {
        first_key_ = meta_.front().first_key;
        last_key_ = meta_last_key(meta_.back());
    }
}

SsTable::SsTable(const SsTable& other)
    : data_(other.data_), first_key_(other.first_key_), last_key_(other.last_key_), meta_(other.meta_),
      meta_offset_(other.meta_offset_), block_cache_(std::make_unique<BlockCache>()) {}

SsTable& SsTable::operator=(const SsTable& other) {
    if (this != &other) {
        *this = SsTable(other);
    }
    return *this;
}

std::expected<SsTable, KivoError> SsTable::import_all(SharedBytes bytes, bool check_block_checksums) {
    const size_t len = bytes.size();
    if (len < 9) {
        return std::unexpected(KivoError::DecodeError{"Invalid sstable bytes"});
    }
    if (!std::equal(bytes.begin(), bytes.begin() + 4, kSsTableMagic)) {
        return std::unexpected(KivoError::DecodeError{"Invalid magic number"});
    }
    if (bytes[4] != kSsTableSchemaVersion) {
        return std::unexpected(KivoError::DecodeError{"Invalid schema version " + std::to_string(bytes[4]) +
                                                      ", current support max version is " +
                                                      std::to_string(kSsTableSchemaVersion)});
    }
    const size_t meta_offset = le_bytes::get_u32(bytes.data() + len - 4);
    if (meta_offset >= len - 4) {
        return std::unexpected(invalid_bytes());
    }
    const size_t m = len - 4 - meta_offset;
    if (m < 4) {
        return std::unexpected(invalid_bytes());
    }
    const size_t n = le_bytes::get_u32(bytes.data() + meta_offset);
    if (n > kMaxBlockNum) {
        return std::unexpected(invalid_bytes());
    }
    if (m - 4 < 4) {
        return std::unexpected(invalid_bytes());
    }
    const uint32_t computed = kv_checksum(bytes.span().subspan(meta_offset + 4, len - 8 - (meta_offset + 4)));
    std::vector<BlockMeta> metas;
    // Each entry takes at least 7 bytes, which bounds what a forged count
    // can make us reserve.
    metas.reserve(std::min(n, (m - 4) / 7));
    MetaReader r{bytes, meta_offset + 4, len - 4};
    for (size_t i = 0; i < n; ++i) {
        BlockMeta meta;
        auto offset = r.u32();
        auto first_len = offset ? r.u16() : std::nullopt;
        auto first = first_len ? r.key(*first_len) : std::nullopt;
        auto flags = first ? r.u8() : std::nullopt;
        if (!flags) {
            return std::unexpected(invalid_bytes());
        }
        auto kind = compression_type_try_from(*flags & 0x7F);
        if (!kind) {
            return std::unexpected(kind.error());
        }
        meta.offset = *offset;
        meta.first_key = std::move(*first);
        meta.compression_type = *kind;
        meta.is_large = (*flags & 0x80) != 0;
        if (!meta.is_large) {
            auto last_len = r.u16();
            auto last = last_len ? r.key(*last_len) : std::nullopt;
            if (!last) {
                return std::unexpected(invalid_bytes());
            }
            meta.last_key = std::move(*last);
        }
        metas.push_back(std::move(meta));
    }
    auto stored = r.u32();
    if (!stored) {
        return std::unexpected(invalid_bytes());
    }
    if (*stored != computed) {
        return std::unexpected(KivoError::DecodeChecksumMismatchError{});
    }
    // The index must be in key order (each block's keys within its first
    // and last, blocks ascending) and its offsets inside the block section:
    // lookups search it by key.
    for (size_t i = 0; i < metas.size(); ++i) {
        const BlockMeta& cur = metas[i];
        const size_t end = i + 1 < metas.size() ? metas[i + 1].offset : meta_offset;
        if (cur.first_key.empty() || cur.offset < 5 || cur.offset > end || end > meta_offset ||
            compare_bytes(cur.first_key, meta_last_key(cur)) > 0 ||
            (i > 0 && compare_bytes(meta_last_key(metas[i - 1]), cur.first_key) >= 0)) {
            return std::unexpected(invalid_bytes());
        }
    }
    if (check_block_checksums) {
        for (size_t i = 0; i < metas.size(); ++i) {
            const size_t start = metas[i].offset;
            const size_t end = i + 1 < metas.size() ? metas[i + 1].offset : meta_offset;
            if (end > len || start > end || end - start < 4) {
                return std::unexpected(invalid_bytes());
            }
            const auto block = bytes.span().subspan(start, end - start);
            if (kv_checksum(block.first(block.size() - 4)) !=
                le_bytes::get_u32(block.data() + block.size() - 4)) {
                return std::unexpected(KivoError::DecodeChecksumMismatchError{});
            }
        }
    }
    // Every block's keys are checked against the index once here, so a
    // lookup that trusts the index and a scan that walks the blocks see the
    // same entries. The checked blocks go into the cache, so the first read
    // does not decode them again. A block whose checksum fails is left to
    // the lazy import, which shows it as empty.
    SsTable table(std::move(bytes), std::move(metas), meta_offset);
    for (size_t i = 0; i < table.meta_.size(); ++i) {
        auto block = table.decode_block_at(i);
        if (block) {
            table.block_cache_->insert(i, std::make_shared<const Block>(std::move(*block)));
        } else if (!(block.error().is<KivoError::DecodeChecksumMismatchError>() && !check_block_checksums)) {
            return std::unexpected(block.error());
        }
    }
    return table;
}

size_t SsTable::find_block_idx(std::span<const uint8_t> key) const {
    const auto it = std::partition_point(
        meta_.begin(), meta_.end(), [&](const BlockMeta& m) { return compare_bytes(m.first_key, key) <= 0; });
    const auto count = static_cast<size_t>(it - meta_.begin());
    return count == 0 ? 0 : count - 1;
}

size_t SsTable::find_back_block_idx(std::span<const uint8_t> key) const {
    if (meta_.empty()) {
        return 0;
    }
    const auto it = std::partition_point(meta_.begin(), meta_.end(), [&](const BlockMeta& m) {
        return compare_bytes(m.last_key ? m.last_key->span() : m.first_key.span(), key) <= 0;
    });
    const auto count = static_cast<size_t>(it - meta_.begin());
    return std::min(count, meta_.size() - 1);
}

std::expected<Block, KivoError> SsTable::decode_block_at(size_t i) const {
    const BlockMeta& m = meta_.at(i);
    const size_t end = i + 1 < meta_.size() ? meta_[i + 1].offset : meta_offset_;
    // The meta checksum does not prove that offsets fit the file.
    if (m.offset > end || end > meta_offset_) {
        return std::unexpected(invalid_bytes());
    }
    auto block = Block::decode(data_.slice(m.offset, end), m.is_large, m.first_key, m.compression_type);
    if (block && !m.is_large && m.last_key && compare_bytes(block->last_key(), *m.last_key) != 0) {
        return std::unexpected(invalid_bytes());
    }
    return block;
}

std::shared_ptr<const Block> SsTable::block_at(size_t i) const {
    if (auto b = block_cache_->get(i)) {
        return b;
    }
    auto decoded = decode_block_at(i);
    auto block = decoded ? std::make_shared<const Block>(std::move(*decoded))
                         : std::make_shared<const Block>(Block::empty(meta_.at(i).first_key));
    block_cache_->insert(i, block);
    return block;
}

std::optional<SharedBytes> SsTable::lookup(std::span<const uint8_t> key) const {
    if (meta_.empty() || compare_bytes(key, first_key_) < 0 || compare_bytes(key, last_key_) > 0) {
        return std::nullopt;
    }
    auto it = BlockIter::new_seek_to_key(block_at(find_block_idx(key)), key);
    auto k = it.peek_next_curr_key();
    if (k && compare_bytes(*k, key) == 0) {
        return it.peek_next_curr_value();
    }
    return std::nullopt;
}

std::optional<SharedBytes> SsTable::get(std::span<const uint8_t> key) const {
    return lookup(key);
}

bool SsTable::contains_key(std::span<const uint8_t> key) const {
    return lookup(key).has_value();
}

SsTableIter SsTable::iter() const {
    return SsTableIter::new_scan(*this, Bound::unbounded(), Bound::unbounded());
}

SsTableWriter::SsTableWriter(size_t block_size, CompressionType compression_type, bool should_encode_none)
    : data_(std::begin(kSsTableMagic), std::end(kSsTableMagic)), block_builder_(block_size),
      block_size_(block_size), compression_type_(compression_type), should_encode_none_(should_encode_none) {
    data_.push_back(kSsTableSchemaVersion);
}

void SsTableWriter::add_entry(std::span<const uint8_t> key, std::span<const uint8_t> value) {
    if (value.empty() && !should_encode_none_) {
        return;
    }
    if (first_key_.empty()) {
        first_key_ = SharedBytes::copy_from(key);
    }
    if (block_builder_.add(key, value)) {
        last_key_ = SharedBytes::copy_from(key);
        return;
    }
    close_open_block();
    if (!block_builder_.add(key, value)) {
        panic("a fresh block builder refused its first entry");
    }
    first_key_ = SharedBytes::copy_from(key);
    last_key_ = first_key_;
}

void SsTableWriter::close_open_block() {
    if (block_builder_.is_empty()) {
        return;
    }
    BlockBuilder old = std::exchange(block_builder_, BlockBuilder(block_size_));
    emit_block(std::move(old).build());
}

void SsTableWriter::emit_block(const Block& block) {
    if (!block_builder_.is_empty()) {
        panic("emit_block with a non-empty block builder");
    }
    const size_t offset = data_.size();
    const CompressionType used = block.encode(data_, compression_type_);
    BlockMeta meta;
    meta.offset = offset;
    meta.is_large = block.is_large();
    meta.compression_type = used;
    meta.first_key = std::exchange(first_key_, SharedBytes());
    if (!block.is_large()) {
        meta.last_key = std::exchange(last_key_, SharedBytes());
    }
    meta_.push_back(std::move(meta));
}

void SsTableWriter::append_block(const std::shared_ptr<const Block>& block) {
    if (block->len() == 0) {
        return; // a block that failed to decode has nothing to carry
    }
    const size_t e = block_builder_.estimated_size();
    const size_t f = block->first_key().size();
    const size_t g = 8 * block->len();
    auto feed = [&] {
        BlockIter it(block);
        while (auto entry = it.next_entry()) {
            add_entry(entry->first, entry->second);
        }
    };
    if (e + f + g < block_size_) {
        feed();
        return;
    }
    if (!should_encode_none_) {
        BlockIter it(block);
        bool has_empty = false;
        while (auto entry = it.next_entry()) {
            has_empty = has_empty || entry->second.empty();
        }
        if (has_empty) {
            feed();
            return;
        }
    }
    close_open_block();
    first_key_ = block->first_key();
    last_key_ = block->last_key();
    emit_block(*block);
}

SsTable SsTableWriter::finish() && {
    close_open_block();
    const size_t meta_offset = data_.size();
    le_bytes::put_u32(data_, static_cast<uint32_t>(meta_.size()));
    for (const BlockMeta& m : meta_) {
        le_bytes::put_u32(data_, static_cast<uint32_t>(m.offset));
        le_bytes::put_u16(data_, static_cast<uint16_t>(m.first_key.size()));
        data_.insert(data_.end(), m.first_key.begin(), m.first_key.end());
        data_.push_back(
            static_cast<uint8_t>(static_cast<uint8_t>(m.compression_type) | (m.is_large ? 0x80 : 0)));
        if (!m.is_large) {
            const SharedBytes& last = *m.last_key;
            le_bytes::put_u16(data_, static_cast<uint16_t>(last.size()));
            data_.insert(data_.end(), last.begin(), last.end());
        }
    }
    le_bytes::put_u32(data_, kv_checksum(std::span(data_).subspan(meta_offset + 4)));
    le_bytes::put_u32(data_, static_cast<uint32_t>(meta_offset));
    return SsTable(SharedBytes(std::move(data_)), std::move(meta_), meta_offset);
}

} // namespace kivo
