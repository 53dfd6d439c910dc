#pragma once
// The handle through which the document state keeps the encoded states of
// its containers in a key-value store. Every operation takes the store's
// lock at its start and releases it at its end. Cloning copies the data:
// the copy is an independent store.
#include <expected>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "kivo-common/error.h"
#include "kivo-internal/default_kv_store.h"

namespace kivo {

class KvWrapper {
public:
    explicit KvWrapper(SharedKvStore store) : kv_(std::move(store)) {}
    [[nodiscard]] static KvWrapper new_mem() { return KvWrapper(new_mem_kv_store()); }

    // A deep copy (clone_store of the wrapped store).
    [[nodiscard]] KvWrapper clone() const;

    [[nodiscard]] std::optional<SharedBytes> get(std::span<const uint8_t> key) const;
    void set(std::span<const uint8_t> key, SharedBytes value);
    std::optional<SharedBytes> remove(std::span<const uint8_t> key);
    [[nodiscard]] bool is_empty() const;
    [[nodiscard]] SharedBytes export_bytes();
    // Bytes that are not a valid table give the store's text as a
    // DecodeError; the store is then unchanged.
    [[nodiscard]] std::expected<void, KivoError> import(SharedBytes bytes);
    void set_many(std::vector<std::pair<SharedBytes, SharedBytes>> pairs);

    // Runs f with the locked store (the document state scans it whole).
    template <class F>
    decltype(auto) with_locked_store(F&& f) const {
        auto guard = kv_->lock();
        return std::forward<F>(f)(*guard);
    }

    // Removes every entry that other holds with the same value. Takes
    // other's lock first, then this one's; the two must hold different
    // stores.
    void remove_matching_entries(const KvWrapper& other);
    // Removes every key not in keys (all of them when keys is empty).
    void keep_only_keys(const std::set<SharedBytes>& keys);

    [[nodiscard]] const SharedKvStore& store() const { return kv_; }

private:
    SharedKvStore kv_;
};

} // namespace kivo
