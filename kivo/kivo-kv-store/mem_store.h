#pragma once
// The engine's key-value store: writes go into an ordered in-memory map
// (the memtable); bulk data arrives as sorted tables kept in their encoded
// form and decoded block by block when read. An export merges everything
// into one new table, which becomes the only table.
//
// Precedence: the memtable hides every table; a later table hides an
// earlier one; a removal mark (empty value) counts as the key's value.
#include <vector>

#include "kivo-kv-store/kv_store.h"
#include "kivo-kv-store/sstable.h"

namespace kivo {

// The settings of every store the engine creates.
inline constexpr size_t kDefaultKvBlockSize = 4096;

class MemKvStore final : public KvStore {
public:
    MemKvStore(size_t block_size = kDefaultKvBlockSize,
               CompressionType compression_type = CompressionType::LZ4, bool should_encode_none = false)
        : block_size_(block_size), compression_type_(compression_type),
          should_encode_none_(should_encode_none) {}

    [[nodiscard]] std::string debug_string() const override;
    [[nodiscard]] std::optional<SharedBytes> get(std::span<const uint8_t> key) const override;
    void set(std::span<const uint8_t> key, SharedBytes value) override;
    [[nodiscard]] bool compare_and_swap(std::span<const uint8_t> key,
                                        const std::optional<SharedBytes>& expected,
                                        SharedBytes new_value) override;
    std::optional<SharedBytes> remove(std::span<const uint8_t> key) override;
    [[nodiscard]] bool contains_key(std::span<const uint8_t> key) const override;
    [[nodiscard]] std::unique_ptr<KvScan> scan(const Bound& start, const Bound& end) const override;
    [[nodiscard]] size_t len() const override;
    [[nodiscard]] bool is_empty() const override { return len() == 0; }
    [[nodiscard]] size_t size() const override;
    [[nodiscard]] SharedBytes export_all() override;
    [[nodiscard]] std::expected<void, std::string> import_all(SharedBytes bytes) override;
    [[nodiscard]] SharedKvStore clone_store() const override;

    [[nodiscard]] size_t table_count() const { return ss_table_.size(); }
    [[nodiscard]] size_t mem_table_len() const { return mem_table_.size(); }

private:
    [[nodiscard]] MergedTableIter merged_tables(const Bound& start, const Bound& end) const;
    [[nodiscard]] SharedBytes export_with_encoded_block(SsTableWriter writer);
    [[nodiscard]] SharedBytes finish_export(SsTableWriter writer);

    MemTable mem_table_;
    std::vector<SsTable> ss_table_;
    size_t block_size_;
    CompressionType compression_type_;
    bool should_encode_none_;
};

} // namespace kivo
