#include "kivo-kv-store/mem_store.h"

#include <sstream>

namespace kivo {
namespace {

// A scan of the memtable alone (no tables): removal marks skipped.
class MemOnlyScan final : public KvScan {
public:
    explicit MemOnlyScan(MemTableRange range) : range_(range) {}
    std::optional<KvEntry> next() override {
        while (auto e = range_.next()) {
            if (!e->second.empty()) {
                return e;
            }
        }
        return std::nullopt;
    }
    std::optional<KvEntry> next_back() override {
        while (auto e = range_.next_back()) {
            if (!e->second.empty()) {
                return e;
            }
        }
        return std::nullopt;
    }

private:
    MemTableRange range_;
};

class MergedScan final : public KvScan {
public:
    explicit MergedScan(MemScanIter it) : it_(std::move(it)) {}
    std::optional<KvEntry> next() override { return it_.next(); }
    std::optional<KvEntry> next_back() override { return it_.next_back(); }

private:
    MemScanIter it_;
};

} // namespace

std::string MemKvStore::debug_string() const {
    std::ostringstream os;
    os << "MemKvStore { mem_table: {";
    bool first = true;
    for (const auto& [k, v] : mem_table_) {
        os << (first ? "" : ", ") << k << ": " << v;
        first = false;
    }
    os << "}, ss_table: [";
    for (size_t i = 0; i < ss_table_.size(); ++i) {
        os << (i ? ", " : "") << "SsTable { blocks: " << ss_table_[i].block_num()
           << ", bytes: " << ss_table_[i].data_len() << " }";
    }
    os << "], block_size: " << block_size_ << ", compression_type: " << compression_type_
       << ", should_encode_none: " << (should_encode_none_ ? "true" : "false") << " }";
    return os.str();
}

std::optional<SharedBytes> MemKvStore::get(std::span<const uint8_t> key) const {
    if (auto it = mem_table_.find(key); it != mem_table_.end()) {
        if (it->second.empty()) {
            return std::nullopt;
        }
        return it->second;
    }
    for (auto t = ss_table_.rbegin(); t != ss_table_.rend(); ++t) {
        if (t->block_num() == 0 || compare_bytes(key, t->first_key()) < 0 ||
            compare_bytes(key, t->last_key()) > 0) {
            continue;
        }
        auto cursor = BlockIter::new_seek_to_key(t->block_at(t->find_block_idx(key)), key);
        auto k = cursor.peek_next_curr_key();
        if (k && compare_bytes(*k, key) == 0) {
            auto v = cursor.peek_next_curr_value();
            if (!v || v->empty()) {
                return std::nullopt;
            }
            return v;
        }
    }
    return std::nullopt;
}

void MemKvStore::set(std::span<const uint8_t> key, SharedBytes value) {
    if (auto it = mem_table_.find(key); it != mem_table_.end()) {
        it->second = std::move(value);
        return;
    }
    mem_table_.emplace(SharedBytes::copy_from(key), std::move(value));
}

bool MemKvStore::compare_and_swap(std::span<const uint8_t> key, const std::optional<SharedBytes>& expected,
                                  SharedBytes new_value) {
    auto current = get(key);
    const bool matches = expected ? (current && *current == *expected) : !current.has_value();
    if (!matches) {
        return false;
    }
    set(key, std::move(new_value));
    return true;
}

std::optional<SharedBytes> MemKvStore::remove(std::span<const uint8_t> key) {
    auto previous = get(key);
    set(key, SharedBytes());
    return previous;
}

bool MemKvStore::contains_key(std::span<const uint8_t> key) const {
    return get(key).has_value();
}

MergedTableIter MemKvStore::merged_tables(const Bound& start, const Bound& end) const {
    std::vector<SsTableIter> sources;
    sources.reserve(ss_table_.size());
    for (auto t = ss_table_.rbegin(); t != ss_table_.rend(); ++t) {
        sources.push_back(SsTableIter::new_scan(*t, start, end));
    }
    return MergedTableIter(std::move(sources));
}

std::unique_ptr<KvScan> MemKvStore::scan(const Bound& start, const Bound& end) const {
    auto range = MemTableRange::within(mem_table_, start, end);
    if (ss_table_.empty()) {
        return std::make_unique<MemOnlyScan>(range);
    }
    return std::make_unique<MergedScan>(MemScanIter(range, merged_tables(start, end), true));
}

size_t MemKvStore::len() const {
    auto it = scan(Bound::unbounded(), Bound::unbounded());
    size_t n = 0;
    while (it->next()) {
        ++n;
    }
    return n;
}

size_t MemKvStore::size() const {
    size_t n = 0;
    for (const auto& [k, v] : mem_table_) {
        n += k.size() + v.size();
    }
    for (const SsTable& t : ss_table_) {
        n += t.data_len();
    }
    return n;
}

std::expected<void, std::string> MemKvStore::import_all(SharedBytes bytes) {
    if (bytes.empty()) {
        return {};
    }
    // Block checksums are checked when each block is first decoded.
    auto table = SsTable::import_all(std::move(bytes), false);
    if (!table) {
        return std::unexpected(table.error().to_string());
    }
    ss_table_.push_back(std::move(*table));
    return {};
}

SharedBytes MemKvStore::finish_export(SsTableWriter writer) {
    if (writer.is_empty()) {
        return SharedBytes();
    }
    mem_table_.clear();
    SsTable table = std::move(writer).finish();
    SharedBytes bytes = table.export_all();
    ss_table_.clear();
    ss_table_.push_back(std::move(table));
    return bytes;
}

// One table and a non-empty memtable: blocks of the table that no memtable
// key falls into are carried over in their stored form.
SharedBytes MemKvStore::export_with_encoded_block(SsTableWriter writer) {
    const SsTable& table = ss_table_.front();
    SsTableIter it = SsTableIter::new_scan(table, Bound::unbounded(), Bound::unbounded());
    auto mem = mem_table_.begin();
    while (mem != mem_table_.end()) {
        const auto& [k, v] = *mem;
        if (!it.has_next()) {
            writer.add_entry(k, v);
            ++mem;
            continue;
        }
        const std::shared_ptr<const Block> block = it.front_block();
        if (block->last_key() < k) {
            writer.append_block(block);
            it.next_block();
            continue;
        }
        if (block->first_key() > k) {
            writer.add_entry(k, v);
            ++mem;
            continue;
        }
        BlockIter entries(block);
        while (auto e = entries.next_entry()) {
            while (mem != mem_table_.end() && mem->first < e->first) {
                writer.add_entry(mem->first, mem->second);
                ++mem;
            }
            if (mem != mem_table_.end() && mem->first == e->first) {
                writer.add_entry(e->first, mem->second);
                ++mem;
            } else {
                writer.add_entry(e->first, e->second);
            }
        }
        it.next_block();
    }
    while (it.has_next()) {
        writer.append_block(it.front_block());
        it.next_block();
    }
    return finish_export(std::move(writer));
}

SharedBytes MemKvStore::export_all() {
    if (mem_table_.empty() && ss_table_.size() == 1) {
        return ss_table_.front().export_all();
    }
    SsTableWriter writer(block_size_, compression_type_, should_encode_none_);
    if (ss_table_.size() == 1) {
        return export_with_encoded_block(std::move(writer));
    }
    MemScanIter it(MemTableRange(mem_table_.begin(), mem_table_.end()),
                   merged_tables(Bound::unbounded(), Bound::unbounded()), false);
    while (auto e = it.next()) {
        writer.add_entry(e->first, e->second);
    }
    return finish_export(std::move(writer));
}

SharedKvStore MemKvStore::clone_store() const {
    auto copy = std::make_unique<MemKvStore>(block_size_, compression_type_, should_encode_none_);
    copy->mem_table_ = mem_table_;
    copy->ss_table_ = ss_table_;
    return make_shared_kv_store(std::move(copy));
}

} // namespace kivo
