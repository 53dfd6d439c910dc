#pragma once
// The state of a movable list container.
//
// Positions and elements are kept apart. A position (ListItem) is made by
// every insertion and every move and is never reused; an element is made
// once by its insertion and points at the one position where it sits now.
// A move applied from a diff leaves the old position behind, invisible, so
// concurrent edits that name positions stay meaningful.
//
// Two units count positions: Op counts every ListItem, User only visible
// ones (those an element points at).
//
// Invariants: every ListItem has one entry in id_to_list_leaf under its id;
// a ListItem that points at an element points at a live element whose `pos`
// is that ListItem's id, and every live element's `pos` names a ListItem
// that points back (so the User length is the number of elements).
// child_container_to_elem may hold stale entries; every lookup through it
// checks the element still holds that container. Broken invariants are
// internal errors.
//
// Threads: none; the document state calls it under the document's lock.

#include "kivo-btree/btree.h"
#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/state/movable_list_delta.h"
#include "kivo-internal/state/movable_list_tree.h"
#include "kivo-internal/state/state_types.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivo {

namespace movable_list {

enum class IndexUnit : std::uint8_t { Op = 0, User = 1 };

struct Element {
    KivoValue value;
    IdLp value_id; // the insertion, or the last applied set
    IdLp pos;      // the ListItem where the element sits now
};

// A position with no ListItem yet (the element was made by a value alone).
inline constexpr IdLp kNoPosition{UINT64_MAX, 0};

// What update_pos changed.
struct PosUpdate {
    std::optional<btree::LeafIndex> new_leaf;
    std::optional<btree::LeafIndex> old_leaf;
    bool became_visible = false;
};

// The same change as event positions (User units, after the update).
struct EventPositions {
    std::optional<std::size_t> insert_at;
    std::optional<std::size_t> delete_at;
    bool became_visible = false;
};

class InnerState {
public:
    using Tree = btree::BTree<MovableListTreeTrait>;

    Tree list;
    std::unordered_map<IdLp, btree::LeafIndex> id_to_list_leaf;
    std::unordered_map<IdLp, Element> elements;
    std::unordered_map<ContainerID, IdLp> child_container_to_elem;

    [[nodiscard]] std::size_t len(IndexUnit unit) const;
    [[nodiscard]] const ListItem* list_item_by_id(IdLp id) const;
    [[nodiscard]] std::optional<std::size_t> index_of_list_item(IdLp id, IndexUnit unit) const;
    [[nodiscard]] std::size_t index_of_leaf(btree::LeafIndex leaf, IndexUnit unit) const;
    [[nodiscard]] std::optional<std::size_t> get_child_index(const ContainerID& id, IndexUnit unit) const;
    // The leaf at a position, or none (a query past the end lands on the
    // last ListItem, as the position queries do).
    [[nodiscard]] std::optional<btree::QueryResult> query(std::size_t pos, IndexUnit unit) const;

    // An invisible ListItem at an Op position.
    void insert_list_item(std::size_t op_pos, IdFull id);
    void remove_element(IdLp elem);
    // The element's previous value, or none when the element was created.
    std::optional<KivoValue> update_value(IdLp elem, KivoValue value, IdLp value_id);
    PosUpdate update_pos(IdLp elem, IdLp new_pos, bool remove_old);
    [[nodiscard]] EventPositions update_positions(const PosUpdate& update) const;
    // Local deletion of the Op range [start, end); container values of the
    // deleted elements are appended to `deleted` in list order.
    void delete_range(std::size_t start, std::size_t end, std::vector<ContainerID>* deleted);
    void delete_range_for_diff(std::size_t start, std::size_t end,
                               std::unordered_map<IdLp, KivoValue>& removed, std::size_t& counter,
                               DiffMode mode, std::unordered_map<IdLp, ElementDelta>& diff);
    // Appends a ListItem at the end (snapshot decoding).
    void push_item(IdFull id, std::optional<std::tuple<IdLp, KivoValue, IdLp>> elem);

private:
    [[nodiscard]] std::vector<btree::LeafIndex> leaves_in(std::size_t start, std::size_t end) const;
};

} // namespace movable_list

class MovableListState {
public:
    using IndexUnit = movable_list::IndexUnit;
    using Element = movable_list::Element;

    explicit MovableListState(ContainerIdx idx_) : idx(idx_) {}
    [[nodiscard]] static MovableListState new_state(ContainerIdx idx) { return MovableListState(idx); }

    ContainerIdx idx;
    movable_list::InnerState inner;

    // ---- lookups ----
    [[nodiscard]] std::size_t len() const { return inner.len(IndexUnit::User); }
    [[nodiscard]] std::optional<std::size_t> convert_index(std::size_t index, IndexUnit from,
                                                           IndexUnit to) const;
    [[nodiscard]] const KivoValue* get(std::size_t index, IndexUnit unit) const;
    [[nodiscard]] std::optional<IdLp> get_elem_id_at(std::size_t index, IndexUnit unit) const;
    [[nodiscard]] std::optional<PeerID> get_creator_at(std::size_t index) const;
    [[nodiscard]] std::optional<PeerID> get_last_mover_at(std::size_t index) const;
    [[nodiscard]] std::optional<PeerID> get_last_editor_at(std::size_t index) const;
    [[nodiscard]] std::optional<ID> list_item_op_id_at(std::size_t index, IndexUnit unit) const;
    [[nodiscard]] std::optional<IdFull> list_item_id_at(std::size_t index) const;
    [[nodiscard]] std::optional<std::pair<IdLp, const Element*>> element_at(std::size_t index,
                                                                            IndexUnit unit) const;
    // Visible positions in list order: (element id, ListItem id, element).
    [[nodiscard]] std::vector<std::tuple<IdLp, IdFull, const Element*>>
    iter_with_last_move_id_and_elem_id() const;

    // ---- container-state operations ----
    [[nodiscard]] std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp& raw, const Op& op);
    // A diff of another kind leaves the state untouched.
    void apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] Diff apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] Diff to_diff(const DocRef& doc) const;
    [[nodiscard]] KivoValue get_value() const;
    [[nodiscard]] std::optional<event::Index> get_child_index(const ContainerID& id) const;
    [[nodiscard]] bool contains_child(const ContainerID& id) const;
    [[nodiscard]] std::vector<ContainerID> get_child_containers() const;
    [[nodiscard]] bool is_state_empty() const;
    [[nodiscard]] MovableListState fork(const Configure& config) const;

    // ---- fast snapshot (movable_list_state_snapshot.cpp) ----
    void encode_snapshot_body(std::vector<std::uint8_t>& out) const;
    [[nodiscard]] static std::expected<DecodedValue, KivoError>
    decode_value(std::span<const std::uint8_t> body);
    // Bodies come from other devices: a body that does not decode is a
    // decode error, never a broken state.
    [[nodiscard]] static std::expected<MovableListState, KivoError>
    decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext& ctx);

private:
    [[nodiscard]] const ListItem* item_at(std::size_t index, IndexUnit unit) const;
    [[nodiscard]] Diff apply(const MovableListInnerDelta& diff, const DiffApplyContext& ctx);
};

} // namespace kivo
