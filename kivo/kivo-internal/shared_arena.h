#pragma once
// SharedArena: a document's registry of containers and its store of
// inserted text and list values. Copying the handle shares the arena.
//
// Each field sits behind its own mutex. An operation that holds more than
// one registry lock takes them in this order:
//   container_id_to_idx, container_idx_to_id, depth, parents, values,
//   root_c_idx, parent_resolver.
// The text arena's lock is never held together with a registry lock, and
// get_parent calls the parent resolver with no arena lock held, because
// the resolver may reach back into the document.
//
// Invariants: nothing is removed or renumbered; container_idx_to_id and
// depth have the same length; a root is in root_c_idx (unless forgotten,
// see forget_roots_after), has a no-parent entry in parents and depth 1
// from its registration; text and values are never changed once appended.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/value.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/str_arena.h"

namespace kivo {

// Given a container, its parent's id as recorded in stored state, or none.
using ParentResolver = std::function<std::optional<ContainerID>(const ContainerID&)>;

namespace arena_detail {
struct Inner;
} // namespace arena_detail

class ArenaGuards;

// Read access to the text arena while its lock is held. Appending to the
// same arena while holding one deadlocks.
class TextArenaView {
public:
    [[nodiscard]] const TextArena& operator*() const { return *arena_; }
    [[nodiscard]] const TextArena* operator->() const { return arena_; }

private:
    friend class SharedArena;
    TextArenaView(std::unique_lock<std::mutex> lock, const TextArena* arena)
        : lock_(std::move(lock)), arena_(arena) {}
    std::unique_lock<std::mutex> lock_;
    const TextArena* arena_;
};

// Read access to a range of the value list while its lock is held.
class ValuesView {
public:
    [[nodiscard]] size_t size() const { return end_ - start_; }
    [[nodiscard]] const KivoValue& operator[](size_t i) const { return (*values_)[start_ + i]; }
    [[nodiscard]] const KivoValue* begin() const { return values_->data() + start_; }
    [[nodiscard]] const KivoValue* end() const { return values_->data() + end_; }

private:
    friend class SharedArena;
    ValuesView(std::unique_lock<std::mutex> lock, const std::vector<KivoValue>* values, size_t start,
               size_t end)
        : lock_(std::move(lock)), values_(values), start_(start), end_(end) {}
    std::unique_lock<std::mutex> lock_;
    const std::vector<KivoValue>* values_;
    size_t start_;
    size_t end_;
};

class SharedArena {
public:
    SharedArena();

    // ---- registry ----
    ContainerIdx register_container(const ContainerID& id) const;
    [[nodiscard]] std::optional<ContainerIdx> id_to_idx(const ContainerID& id) const;
    [[nodiscard]] std::optional<ContainerID> get_container_id(ContainerIdx idx) const;
    // The same lookup, under the name the document state uses.
    [[nodiscard]] std::optional<ContainerID> idx_to_id(ContainerIdx idx) const {
        return get_container_id(idx);
    }
    // Stops unless idx is registered and of the expected type (for Unknown
    // the kinds must match too).
    [[nodiscard]] ContainerID into_container_id(ContainerIdx idx, ContainerType expected) const;
    [[nodiscard]] std::vector<ContainerIdx> root_containers() const;
    // The number of roots listed now, and the way back to it: the roots
    // listed after the first `count` are no longer listed (their
    // registration stays, and registering one again lists it again). A
    // refused import forgets the roots only its decoding registered.
    [[nodiscard]] std::size_t root_count() const;
    void forget_roots_after(std::size_t count) const;
    // The same for the roots listed after the first `count` that are not
    // in `keep` (an import forgets the roots only its waiting changes
    // use), and the way back for the forgotten roots in `used` (their
    // changes were applied).
    void forget_roots_after(std::size_t count, const std::unordered_set<ContainerIdx>& keep) const;
    void list_roots_again(const std::unordered_set<ContainerIdx>& used) const;
    // One entry per registered container in position order.
    [[nodiscard]] std::vector<std::optional<ContainerIdx>> export_parents() const;
    // "container <id> <idx>" per id entry, then "container <pos> <id>" per
    // position, at information level (to stderr unless a sink is given).
    void log_all_containers(const std::function<void(const std::string&)>& sink = {}) const;
    [[nodiscard]] size_t len() const;

    // ---- parents and depth ----
    // Absent for a root. Otherwise the recorded parent, or what the resolver
    // says (registered and recorded); stops with "InternalError: Parent is
    // not registered" when neither knows.
    [[nodiscard]] std::optional<ContainerIdx> get_parent(ContainerIdx child) const;
    // The same, but none where get_parent stops: the document state asks
    // about containers whose parent may be unknown anywhere.
    [[nodiscard]] std::optional<ContainerIdx> try_get_parent(ContainerIdx child) const;
    // Records the parent (none marks a root) and the child's depth.
    void set_parent(ContainerIdx child, std::optional<ContainerIdx> parent) const;
    // Known or computed depth (1 for roots); none when it cannot be
    // established or passes 65535.
    [[nodiscard]] std::optional<uint16_t> get_depth(ContainerIdx idx) const;
    // idx, then each ancestor, until a container has no parent.
    void for_each_ancestor(ContainerIdx idx, const std::function<void(ContainerIdx)>& visit) const;
    void set_parent_resolver(ParentResolver resolver) const;

    // ---- text ----
    // Unicode positions of the first character and one past the last.
    std::pair<uint32_t, uint32_t> alloc_str(std::string_view text) const;
    // Text the caller guarantees is UTF-8 (stops otherwise).
    void alloc_str_fast(std::string_view text) const;
    std::pair<BytesSlice, std::pair<uint32_t, uint32_t>> alloc_str_with_slice(std::string_view text) const;
    // The bytes of a character range of the text arena (0..0 of its buffer
    // while it is empty). Stops unless start <= end <= the character total.
    [[nodiscard]] BytesSlice text_slice_by_unicode_range(uint32_t start, uint32_t end) const;
    [[nodiscard]] TextArenaView str() const;

    // ---- values ----
    uint32_t alloc_value(KivoValue value) const;
    std::pair<size_t, size_t> alloc_values(std::span<const KivoValue> items) const;
    // A copy of the stored value (payloads shared); none past the end.
    [[nodiscard]] std::optional<KivoValue> value_at(size_t index) const;
    // Stops unless start <= end <= length.
    [[nodiscard]] std::vector<KivoValue> get_values(size_t start, size_t end) const;
    [[nodiscard]] ValuesView values_view(size_t start, size_t end) const;

    // ---- operations and lifecycle ----
    Op inner_convert_op(RawOpContent content, Counter counter, ContainerIdx container) const;
    Op inner_convert_op(RawOpContent content, PeerID peer, Counter counter, Lamport lamport,
                        ContainerIdx container) const;
    Op convert_single_op(const ContainerID& container, Counter counter, RawOpContent content) const;
    // Copies the registry and values; shares the text storage and resolver.
    [[nodiscard]] SharedArena fork() const;
    // True while no text and no values are stored.
    [[nodiscard]] bool can_import_snapshot() const;
    [[nodiscard]] ArenaGuards get_arena_guards() const;

    [[nodiscard]] bool same_arena(const SharedArena& other) const { return inner_ == other.inner_; }

private:
    InnerContent convert_list_op(ListOp& op) const;
    explicit SharedArena(std::shared_ptr<arena_detail::Inner> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<arena_detail::Inner> inner_;
    friend class ArenaGuards;
};

// The six registry locks held together for bulk work (registration from a
// store scan): container_id_to_idx, container_idx_to_id, depth, parents,
// root_c_idx, parent_resolver.
class ArenaGuards {
public:
    ArenaGuards(ArenaGuards&&) noexcept;
    ~ArenaGuards();

    ContainerIdx register_container(const ContainerID& id);
    // Records child -> parent (none: a root) and sets the child's depth as
    // the full load after a snapshot does.
    void set_parent(ContainerIdx child, std::optional<ContainerIdx> parent);
    [[nodiscard]] std::optional<uint16_t> get_depth(ContainerIdx idx);

private:
    friend class SharedArena;
    struct Locks;
    explicit ArenaGuards(std::shared_ptr<arena_detail::Inner> inner);
    std::shared_ptr<arena_detail::Inner> inner_;
    std::unique_ptr<Locks> locks_;
};

} // namespace kivo
