#pragma once
// Merging of sorted sources into one stream in which each key occurs once,
// with the newest source's entry.
//
// MergedTableIter merges table scans; its list order is the priority (the
// first source is the newest and hides every later source's entry with the
// same key). MemScanIter merges a memtable range with a MergedTableIter;
// the memtable wins ties. An empty value (a removal mark) is an ordinary
// value to both; only filter_empty skips it, after the tie-break, so a
// removal hides older entries of its key either way.
//
// Both ends may be used; an entry fetched ahead by one end is returned only
// by that end, so no entry is returned twice. When one end takes a memtable
// entry, a table entry of the same key that the other end fetched ahead is
// dropped, so a removal consumed at one end still hides the key at the
// other.
#include <concepts>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kivo-kv-store/shared_bytes.h"
#include "kivo-kv-store/sstable_iter.h"

namespace kivo {

using KvEntry = std::pair<SharedBytes, SharedBytes>;

// A sorted source readable from both ends (no virtual table).
template <class T>
concept KvIterator = requires(T t, const T ct) {
    { ct.peek_next_key() } -> std::same_as<std::optional<SharedBytes>>;
    { ct.peek_next_value() } -> std::same_as<std::optional<SharedBytes>>;
    { ct.peek_next_back_key() } -> std::same_as<std::optional<SharedBytes>>;
    { ct.peek_next_back_value() } -> std::same_as<std::optional<SharedBytes>>;
    t.next_();
    t.next_back_();
};

class MergedTableIter {
public:
    explicit MergedTableIter(std::vector<SsTableIter> sources) : sources_(std::move(sources)) {}

    [[nodiscard]] std::optional<KvEntry> next();
    [[nodiscard]] std::optional<KvEntry> next_back();

private:
    std::vector<SsTableIter> sources_;
};

using MemTable = std::map<SharedBytes, SharedBytes, BytesLess>;

// A range of the memtable, readable from both ends, yielding copies that
// share storage.
class MemTableRange {
public:
    MemTableRange(MemTable::const_iterator begin, MemTable::const_iterator end) : front_(begin), end_(end) {}
    [[nodiscard]] static MemTableRange within(const MemTable& table, const Bound& start, const Bound& end);

    [[nodiscard]] std::optional<KvEntry> next() {
        if (front_ == end_) {
            return std::nullopt;
        }
        KvEntry e = *front_;
        ++front_;
        return e;
    }
    [[nodiscard]] std::optional<KvEntry> next_back() {
        if (front_ == end_) {
            return std::nullopt;
        }
        --end_;
        return *end_;
    }

private:
    MemTable::const_iterator front_;
    MemTable::const_iterator end_;
};

class MemScanIter {
public:
    MemScanIter(MemTableRange mem, MergedTableIter tables, bool filter_empty);

    [[nodiscard]] std::optional<KvEntry> next();
    [[nodiscard]] std::optional<KvEntry> next_back();

private:
    MergedTableIter tables_;
    MemTableRange mem_;
    std::optional<KvEntry> current_mem_;
    std::optional<KvEntry> current_sstable_;
    std::optional<KvEntry> back_mem_;
    std::optional<KvEntry> back_sstable_;
    bool filter_empty_;
};

} // namespace kivo
