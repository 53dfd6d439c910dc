#pragma once
// The state of every container of one document, in stored form (the bytes
// the state's key-value store holds for it), live form (its decoded state),
// or both.
//
// Stored form of one container, under the key ContainerID::to_bytes:
//   kind          1 byte: Map 0, List 1, Text 2, Tree 3, MovableList 4,
//                 Counter 5, any other k the unknown kind k
//   depth         unsigned LEB128 (at most 10 bytes)
//   parent flag   1 byte: 0 none, 1 a parent follows
//   parent        ContainerID::serialize form (only with flag 1)
//   value section the kind's value part (none for tree, unknown)
//   state section the rest; a counter writes its value as an 8-byte
//                 little-endian double, which is also its value section
// The two-byte key "fr" may hold the frontiers of the stored state
// (Frontiers::encode); decoding removes it again.
//
// A container read from the store stays in stored form until changed or its
// state is asked for; its value is read from the value section alone. Every
// stored form is checked when bytes are imported (decode, decode_two), so a
// damaged form is an import error instead of a surprise later; the lazy
// getters still answer errors, never stop.
//
// Reached only through the document state, under the state lock.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/value.h"
#include "kivo-internal/configure.h"
#include "kivo-internal/oplog/frontiers.h"
#include "kivo-internal/shared_arena.h"
#include "kivo-internal/state/container_state.h"
#include "kivo-internal/utils/kv_wrapper.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace kivo {

using SharedPeer = std::shared_ptr<std::atomic<PeerID>>;

// The header of a stored form.
struct StoredHeader {
    ContainerType kind;
    std::uint64_t depth = 0;
    std::optional<ContainerID> parent;
    std::size_t value_offset = 0;
};
[[nodiscard]] std::expected<StoredHeader, KivoError> read_stored_header(std::span<const std::uint8_t> bytes);

class ContainerWrapper {
public:
    // A live state; kind, parent and depth come from the arena (the depth
    // must be known).
    [[nodiscard]] static ContainerWrapper new_live(State state, const SharedArena& arena);
    // A stored form, flushed; a damaged header is an error.
    [[nodiscard]] static std::expected<ContainerWrapper, KivoError> new_from_bytes(SharedBytes bytes);
    [[nodiscard]] static std::expected<std::optional<ContainerID>, KivoError>
    decode_parent(std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::expected<void, KivoError> decode_value(ContainerIdx idx,
                                                              const StateDecodeContext& ctx);
    [[nodiscard]] std::expected<void, KivoError> decode_state(ContainerIdx idx,
                                                              const StateDecodeContext& ctx);
    // Read only: bytes, value and flushed stay.
    [[nodiscard]] std::expected<State*, KivoError> get_state(ContainerIdx idx, const StateDecodeContext& ctx);
    // For change: bytes and value are dropped, flushed cleared.
    [[nodiscard]] std::expected<State*, KivoError> get_state_mut(ContainerIdx idx,
                                                                 const StateDecodeContext& ctx);
    // The cached value, the value decoded from bytes, or the state's.
    [[nodiscard]] std::expected<KivoValue, KivoError> get_value(ContainerIdx idx,
                                                                const StateDecodeContext& ctx);
    [[nodiscard]] std::expected<const KivoValue*, KivoError> ensure_value(ContainerIdx idx,
                                                                          const StateDecodeContext& ctx);
    // The stored form, cached in bytes; flushed is not changed.
    [[nodiscard]] SharedBytes encode();

    [[nodiscard]] ContainerType kind() const { return kind_; }
    [[nodiscard]] std::uint64_t depth() const { return depth_; }
    [[nodiscard]] const std::optional<ContainerID>& parent() const { return parent_; }
    [[nodiscard]] bool flushed() const { return flushed_; }
    void set_flushed(bool f) { flushed_ = f; }
    [[nodiscard]] bool has_bytes() const { return bytes_.has_value(); }
    [[nodiscard]] bool has_state() const { return state_.has_value(); }
    [[nodiscard]] bool has_value() const { return value_.has_value(); }
    // Live state present and holding nothing (a counter or an unknown
    // container never counts as empty).
    [[nodiscard]] bool is_live_and_empty() const;

private:
    ContainerWrapper() = default;
    [[nodiscard]] std::expected<void, KivoError> ensure_header();

    ContainerType kind_;
    std::uint64_t depth_ = 0;
    std::optional<ContainerID> parent_;
    std::optional<SharedBytes> bytes_;
    std::optional<std::size_t> value_offset_;
    std::optional<std::size_t> state_offset_;
    std::optional<KivoValue> value_;
    std::optional<State> state_;
    bool flushed_ = false;
};

class InnerStore {
public:
    InnerStore(SharedArena arena, Configure conf);
    InnerStore(InnerStore&&) = default;
    InnerStore& operator=(InnerStore&&) = default;

    // Loaded, or in kv (then registered and loaded on the way).
    [[nodiscard]] bool contains_id(const ContainerID& id);
    [[nodiscard]] ContainerWrapper* get_mut(ContainerIdx idx);
    using Create = std::function<State(ContainerIdx)>;
    [[nodiscard]] ContainerWrapper& get_or_create_mut(ContainerIdx idx, const Create& create);
    void ensure_container(ContainerIdx idx, const Create& create) { (void)get_or_create_mut(idx, create); }
    [[nodiscard]] bool can_import_snapshot() const;
    void load_all();
    // After load_all, every (index, wrapper) pair.
    [[nodiscard]] std::unordered_map<ContainerIdx, ContainerWrapper>& all_containers() {
        load_all();
        return store_;
    }
    void flush();
    [[nodiscard]] const KvWrapper& get_kv() const { return kv_; }
    [[nodiscard]] SharedBytes encode();
    // Fills an empty store lazily; the frontiers under "fr", when present.
    // Every stored form is checked first; on any error nothing is kept.
    [[nodiscard]] std::expected<std::optional<Frontiers>, KivoError> decode(SharedBytes bytes,
                                                                            const StateDecodeContext& ctx);
    // Fills an empty store from two exports and loads everything.
    [[nodiscard]] std::expected<void, KivoError> decode_two(SharedBytes first, SharedBytes second,
                                                            const StateDecodeContext& ctx);
    [[nodiscard]] std::expected<InnerStore, KivoError> fork(SharedArena arena, Configure conf,
                                                            const StateDecodeContext& ctx);
    [[nodiscard]] const SharedArena& arena() const { return arena_; }
    [[nodiscard]] bool all_loaded() const { return all_loaded_; }
    [[nodiscard]] std::size_t loaded_len() const { return store_.size(); }

private:
    SharedArena arena_;
    std::unordered_map<ContainerIdx, ContainerWrapper> store_;
    KvWrapper kv_;
    Configure conf_;
    bool all_loaded_ = true;
};

class ContainerStore {
public:
    ContainerStore(SharedArena arena, Configure conf, SharedPeer peer);

    [[nodiscard]] StateDecodeContext decode_context() const {
        return StateDecodeContext{conf_, peer_->load()};
    }
    [[nodiscard]] InnerStore::Create creator() const;

    [[nodiscard]] std::expected<State*, KivoError> get_or_create_mut(ContainerIdx idx);
    [[nodiscard]] std::expected<State*, KivoError> get_container_mut(ContainerIdx idx); // null: no state
    [[nodiscard]] std::expected<State*, KivoError> get_container(ContainerIdx idx);     // null: no state
    [[nodiscard]] std::expected<std::optional<KivoValue>, KivoError> get_value(ContainerIdx idx);
    [[nodiscard]] bool contains_id(const ContainerID& id) { return store_.contains_id(id); }
    void ensure_container(const ContainerID& id);
    [[nodiscard]] ContainerWrapper* get_wrapper(ContainerIdx idx) { return store_.get_mut(idx); }
    [[nodiscard]] bool can_import_snapshot() const {
        return !shallow_root_store_ && store_.can_import_snapshot();
    }
    [[nodiscard]] std::unordered_map<ContainerIdx, ContainerWrapper>& all_containers() {
        return store_.all_containers();
    }
    void load_all() { store_.load_all(); }
    [[nodiscard]] SharedBytes encode() { return store_.encode(); }
    void flush() { store_.flush(); }
    [[nodiscard]] const KvWrapper& get_kv() const { return store_.get_kv(); }
    [[nodiscard]] std::expected<std::optional<Frontiers>, KivoError> decode(SharedBytes bytes) {
        return store_.decode(std::move(bytes), decode_context());
    }
    [[nodiscard]] std::expected<void, KivoError> decode_two(SharedBytes first, SharedBytes second) {
        return store_.decode_two(std::move(first), std::move(second), decode_context());
    }
    [[nodiscard]] std::expected<std::optional<Frontiers>, KivoError>
    decode_shallow_root_store(SharedBytes bytes, Frontiers frontiers);
    [[nodiscard]] bool has_shallow_root_store() const { return shallow_root_store_ != nullptr; }
    // The encoded state at the start of a shallow history and that start's
    // frontiers; none for a full history.
    [[nodiscard]] std::optional<std::pair<SharedBytes, Frontiers>> encode_shallow_root() const;
    [[nodiscard]] std::expected<ContainerStore, KivoError> fork(SharedArena arena, SharedPeer peer,
                                                                Configure conf);
    [[nodiscard]] const SharedPeer& peer() const { return peer_; }
    [[nodiscard]] InnerStore& inner() { return store_; }

private:
    struct ShallowRoot {
        Frontiers frontiers;
        InnerStore store;
    };
    Configure conf_;
    std::shared_ptr<ShallowRoot> shallow_root_store_;
    SharedArena arena_;
    SharedPeer peer_;
    InnerStore store_;
};

} // namespace kivo
