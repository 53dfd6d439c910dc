#pragma once
// The ordered byte-key store the engine keeps its bulk data in: the change
// store's blocks and the document state's container states. Keys order
// bytewise; an empty value means no value (writing one removes the key, and
// a removal is recorded as one).
//
// A store is not synchronised by itself: every use goes through the lock of
// its SharedKvStore, held for the whole operation, and an iterator from
// scan is used up before the lock is released.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kivo-kv-store/bound.h"
#include "kivo-kv-store/iter.h"
#include "kivo-kv-store/shared_bytes.h"

namespace kivo {

class LockedKvStore;
using SharedKvStore = std::shared_ptr<LockedKvStore>;

// Live entries of a scan, ascending from the front, descending from the
// back.
class KvScan {
public:
    virtual ~KvScan() = default;
    [[nodiscard]] virtual std::optional<KvEntry> next() = 0;
    [[nodiscard]] virtual std::optional<KvEntry> next_back() = 0;
};

class KvStore {
public:
    virtual ~KvStore() = default;

    [[nodiscard]] virtual std::string debug_string() const = 0;
    [[nodiscard]] virtual std::optional<SharedBytes> get(std::span<const uint8_t> key) const = 0;
    virtual void set(std::span<const uint8_t> key, SharedBytes value) = 0;
    // Stores new_value when the live value equals expected (none: when the
    // key is absent). An expected empty value never matches.
    [[nodiscard]] virtual bool compare_and_swap(std::span<const uint8_t> key,
                                                const std::optional<SharedBytes>& expected,
                                                SharedBytes new_value) = 0;
    // The previous live value; the removal is recorded even for an absent
    // key.
    virtual std::optional<SharedBytes> remove(std::span<const uint8_t> key) = 0;
    [[nodiscard]] virtual bool contains_key(std::span<const uint8_t> key) const = 0;
    // Start not after end; two excluded bounds not on the same key.
    [[nodiscard]] virtual std::unique_ptr<KvScan> scan(const Bound& start, const Bound& end) const = 0;
    [[nodiscard]] virtual size_t len() const = 0;
    [[nodiscard]] virtual bool is_empty() const = 0;
    // Approximate bytes held; not a number of entries.
    [[nodiscard]] virtual size_t size() const = 0;
    // The whole store as one sorted table; may reorganise the store.
    [[nodiscard]] virtual SharedBytes export_all() = 0;
    // Adds the entries of exported bytes; on bad bytes, the engine error's
    // text and nothing changed.
    [[nodiscard]] virtual std::expected<void, std::string> import_all(SharedBytes bytes) = 0;
    [[nodiscard]] virtual SharedKvStore clone_store() const = 0;
};

// A store behind its one lock. Guards are not reentrant: one operation,
// one guard.
class LockedKvStore {
public:
    explicit LockedKvStore(std::unique_ptr<KvStore> store) : store_(std::move(store)) {}

    class Guard {
    public:
        Guard(std::mutex& mu, KvStore& store) : lock_(mu), store_(&store) {}
        KvStore* operator->() const { return store_; }
        KvStore& operator*() const { return *store_; }

    private:
        std::unique_lock<std::mutex> lock_;
        KvStore* store_;
    };

    [[nodiscard]] Guard lock() { return Guard(mu_, *store_); }

private:
    std::mutex mu_;
    std::unique_ptr<KvStore> store_;
};

[[nodiscard]] inline SharedKvStore make_shared_kv_store(std::unique_ptr<KvStore> store) {
    return std::make_shared<LockedKvStore>(std::move(store));
}

} // namespace kivo
