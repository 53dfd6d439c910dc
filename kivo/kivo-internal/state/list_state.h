#pragma once

// The state of a list container: the values in list order, each with the
// full id of the operation that inserted it. Concurrent order is decided by
// the diff calculation; the state only applies retains, inserts and deletes
// by position.
//
// Snapshot body:
//   1. value part: the list value (compact value encoding)
//   2. peer count (varint), then the peers (u64 little-endian) in order of
//      first appearance in list order
//   3. EncodedListIds: one row per element (peer index, counter, Lamport
//      minus counter with 32-bit wrapping)
//
// Invariant: the child index holds exactly the container values present in
// the list, each with the leaf that holds it.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-internal/delta/seq.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/state/list_tree.h"
#include "kivo-internal/state/state_types.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace kivo {

// The list variant of InternalDiff: retains, inserts (value ranges of the
// shared value store or one inline value, with the id of the first element)
// and deletes, read from position 0.
class ListInternalDiff final : public InternalDiff {
public:
    delta::Delta<SliceWithId, delta::NoAttr> delta;

    ListInternalDiff() = default;
    explicit ListInternalDiff(delta::Delta<SliceWithId, delta::NoAttr> d) : delta(std::move(d)) {}
    [[nodiscard]] bool is_empty() const override { return delta.empty(); }
};

// Most values one insert item of a list event holds.
inline constexpr std::size_t kListEventChunk = 8;

class ListState {
public:
    ContainerIdx idx;

    ListState() = default;
    explicit ListState(ContainerIdx i) : idx(i) {}
    [[nodiscard]] static ListState new_state(ContainerIdx idx) { return ListState(idx); }

    [[nodiscard]] std::size_t len() const { return static_cast<std::size_t>(list_.root_cache()); }

    // Inserts before the element at pos (at the end when pos == len).
    void insert(std::size_t pos, KivoValue value, IdFull id);
    // The k-th value gets counter and Lamport of `first` plus k.
    void insert_batch(std::size_t pos, std::span<const KivoValue> values, IdFull first);
    void push(KivoValue value, IdFull id);
    // Removes the element at pos and gives its value.
    KivoValue delete_at(std::size_t pos);
    // Removes [start, end); removed containers are appended to `deleted` in
    // list order when given.
    void delete_range(std::size_t start, std::size_t end, std::vector<ContainerID>* deleted = nullptr);

    [[nodiscard]] std::optional<KivoValue> get(std::size_t pos) const;
    [[nodiscard]] std::optional<IdFull> get_id_at(std::size_t pos) const;
    // A linear scan for the first element inserted by `id`.
    [[nodiscard]] std::optional<std::size_t> get_index_of_id(ID id) const;
    [[nodiscard]] std::vector<KivoValue> iter() const;
    // Calls f(const KivoValue&) for each element in order, copying nothing.
    template <class F>
    void for_each_value(F&& f) const {
        list_.for_each([&](const ListStateElem& e) { f(e.value); });
    }
    [[nodiscard]] std::vector<ListStateElem> iter_with_id() const;
    [[nodiscard]] bool contains_child_container(const ContainerID& id) const;
    [[nodiscard]] std::optional<std::size_t> get_child_container_index(const ContainerID& id) const;

    // ---- container state ----
    [[nodiscard]] Diff apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx);
    void apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp& raw, const Op& op);
    [[nodiscard]] Diff to_diff(const DocRef& doc);
    [[nodiscard]] KivoValue get_value();
    [[nodiscard]] std::optional<event::Index> get_child_index(const ContainerID& id);
    [[nodiscard]] bool contains_child(const ContainerID& id) const { return contains_child_container(id); }
    [[nodiscard]] std::vector<ContainerID> get_child_containers() const;
    [[nodiscard]] bool is_state_empty() const { return list_.is_empty(); }
    [[nodiscard]] ListState fork(const Configure& config) const;

    // ---- fast snapshot ----
    void encode_snapshot_body(std::vector<std::uint8_t>& out);
    [[nodiscard]] static std::expected<DecodedValue, KivoError>
    decode_value(std::span<const std::uint8_t> body);
    [[nodiscard]] static std::expected<ListState, KivoError>
    decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext& ctx);

private:
    // Applies the diff; fills `event` when given.
    void apply_list_diff(const ListInternalDiff& diff, const DiffApplyContext& ctx, ListDiff* event);
    void index_child(const ListStateElem& elem, btree::LeafIndex leaf);
    void unindex_child(const KivoValue& value);

    ListTree list_;
    std::unordered_map<ContainerID, btree::LeafIndex> child_index_;
};

} // namespace kivo
