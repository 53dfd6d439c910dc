#pragma once

// The state of one container: the operations every kind answers, the sum
// `State` of the seven kinds, and the creation of an empty state.
//
// Dispatch is a closed sum type: `State` holds one kind in a std::variant
// (six kinds boxed, the unknown one inline) and forwards each operation with
// std::visit. There is no virtual base; each kind T implements these
// members with exactly these signatures (checked by `ContainerStateKind`):
//
//   Diff apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx);
//   void apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx);
//   std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp& raw, const Op& op);
//   Diff to_diff(const DocRef& doc);
//   KivoValue get_value();                       // shallow: children as container values
//   std::optional<event::Index> get_child_index(const ContainerID& id);
//   bool contains_child(const ContainerID& id) const;
//   std::vector<ContainerID> get_child_containers() const;
//   bool is_state_empty() const;
//   T fork(const Configure& config) const;       // a deep copy
//   // fast snapshot
//   void encode_snapshot_body(std::vector<std::uint8_t>& out);  // appends the body
//   static std::expected<DecodedValue, KivoError> decode_value(std::span<const std::uint8_t> body);
//   static std::expected<T, KivoError> decode_snapshot_fast(ContainerIdx idx, DecodedValue value,
//                                                          const StateDecodeContext& ctx);
//
// `InternalDiff` (diff_calc/diff_calc.h) is polymorphic: each kind reads
// only its own concrete diff class and ignores any other. A diff is only
// read, never consumed.
//
// Body rules for the whole-state helpers below: an unknown container's
// value is Null without reading and its body is empty; a tree has no value
// part, so its value is taken from the decoded state.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_error.h"
#include "kivo-common/value.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/state/counter_state.h"
#include "kivo-internal/state/list_state.h"
#include "kivo-internal/state/map_state.h"
#include "kivo-internal/state/movable_list_state.h"
#include "kivo-internal/state/richtext_state.h"
#include "kivo-internal/state/state_types.h"
#include "kivo-internal/state/tree_state.h"
#include "kivo-internal/state/unknown_state.h"

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kivo {

// Every operation of the container-state interface, as listed above.
template <typename T>
concept ContainerStateKind = requires(T& s, const T& cs, const InternalDiff& diff,
                                      const DiffApplyContext& ctx, const RawOp& raw, const Op& op,
                                      const DocRef& doc, const ContainerID& id, const Configure& config,
                                      std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes,
                                      ContainerIdx idx, DecodedValue value, const StateDecodeContext& dctx) {
    { s.apply_diff_and_convert(diff, ctx) } -> std::same_as<Diff>;
    { s.apply_diff(diff, ctx) } -> std::same_as<void>;
    { s.apply_local_op(raw, op) } -> std::same_as<std::expected<ApplyLocalOpReturn, KivoError>>;
    { s.to_diff(doc) } -> std::same_as<Diff>;
    { s.get_value() } -> std::same_as<KivoValue>;
    { s.get_child_index(id) } -> std::same_as<std::optional<event::Index>>;
    { cs.contains_child(id) } -> std::same_as<bool>;
    { cs.get_child_containers() } -> std::same_as<std::vector<ContainerID>>;
    { cs.is_state_empty() } -> std::same_as<bool>;
    { cs.fork(config) } -> std::same_as<T>;
    { s.encode_snapshot_body(out) } -> std::same_as<void>;
    { T::decode_value(bytes) } -> std::same_as<std::expected<DecodedValue, KivoError>>;
    { T::decode_snapshot_fast(idx, std::move(value), dctx) } -> std::same_as<std::expected<T, KivoError>>;
};

// The names the narrowing error uses.
template <typename T>
inline constexpr std::string_view kStateKindName = "";
template <>
inline constexpr std::string_view kStateKindName<ListState> = "ListState";
template <>
inline constexpr std::string_view kStateKindName<MovableListState> = "MovableListState";
template <>
inline constexpr std::string_view kStateKindName<MapState> = "MapState";
template <>
inline constexpr std::string_view kStateKindName<state::RichtextState> = "RichtextState";
template <>
inline constexpr std::string_view kStateKindName<TreeState> = "TreeState";
template <>
inline constexpr std::string_view kStateKindName<CounterState> = "CounterState";
template <>
inline constexpr std::string_view kStateKindName<UnknownState> = "UnknownState";

class State {
public:
    using Variant = std::variant<std::unique_ptr<ListState>, std::unique_ptr<MovableListState>,
                                 std::unique_ptr<MapState>, std::unique_ptr<state::RichtextState>,
                                 std::unique_ptr<TreeState>, std::unique_ptr<CounterState>, UnknownState>;

    explicit State(Variant v) : v_(std::move(v)) {}

    // Wraps a state of one of the seven kinds.
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, State> &&
             !std::is_same_v<std::remove_cvref_t<T>, Variant>) [[nodiscard]] static State from(T&& s) {
        using K = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<K, UnknownState>) {
            return State(Variant(std::forward<T>(s)));
        } else {
            return State(Variant(std::make_unique<K>(std::forward<T>(s))));
        }
    }

    [[nodiscard]] static State new_map(ContainerIdx idx);
    [[nodiscard]] static State new_list(ContainerIdx idx);
    [[nodiscard]] static State new_richtext(ContainerIdx idx, SharedStyleConfig config);
    [[nodiscard]] static State new_tree(ContainerIdx idx, PeerID peer);

    [[nodiscard]] const Variant& variant() const { return v_; }
    // "ListState", "MapState", ... for the held kind.
    [[nodiscard]] std::string_view kind_name() const;

    // The held state of kind T, or null for another kind.
    template <typename T>
    [[nodiscard]] const T* as() const {
        if constexpr (std::is_same_v<T, UnknownState>) {
            return std::get_if<UnknownState>(&v_);
        } else {
            const auto* p = std::get_if<std::unique_ptr<T>>(&v_);
            return p ? p->get() : nullptr;
        }
    }
    template <typename T>
    [[nodiscard]] T* as_mut() {
        if constexpr (std::is_same_v<T, UnknownState>) {
            return std::get_if<UnknownState>(&v_);
        } else {
            auto* p = std::get_if<std::unique_ptr<T>>(&v_);
            return p ? p->get() : nullptr;
        }
    }

    // Narrowing that consumes the state: the boxed state of kind T (or the
    // UnknownState itself), else "Tried to convert variant <held> to <T>"
    // with the held state dropped.
    template <typename T>
    using Narrowed = std::conditional_t<std::is_same_v<T, UnknownState>, UnknownState, std::unique_ptr<T>>;
    template <typename T>
    [[nodiscard]] std::expected<Narrowed<T>, std::string> into() && {
        if constexpr (std::is_same_v<T, UnknownState>) {
            if (auto* u = std::get_if<UnknownState>(&v_)) {
                UnknownState out = *u;
                return out;
            }
        } else {
            if (auto* p = std::get_if<std::unique_ptr<T>>(&v_)) {
                return std::move(*p);
            }
        }
        std::string message = "Tried to convert variant ";
        message += kind_name();
        message += " to ";
        message += kStateKindName<T>;
        Variant dropped = std::move(v_);
        (void)dropped;
        return std::unexpected(std::move(message));
    }

    [[nodiscard]] ContainerIdx container_idx() const;

    // ---- the interface, forwarded to the held kind ----
    [[nodiscard]] Diff apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx);
    void apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp& raw, const Op& op);
    [[nodiscard]] Diff to_diff(const DocRef& doc);
    [[nodiscard]] KivoValue get_value();
    [[nodiscard]] std::optional<event::Index> get_child_index(const ContainerID& id);
    [[nodiscard]] bool contains_child(const ContainerID& id) const;
    [[nodiscard]] std::vector<ContainerID> get_child_containers() const;
    [[nodiscard]] bool is_state_empty() const;
    [[nodiscard]] State fork(const Configure& config) const;
    void encode_snapshot_body(std::vector<std::uint8_t>& out);

private:
    Variant v_;
};

namespace state {
// An empty state of the kind that idx's type code names (Map 0, List 1,
// Text 2, Tree 3, MovableList 4, Counter 5; any other code is unknown). Only
// the tree uses the peer, and only rich text the style configuration.
[[nodiscard]] State new_empty_state(ContainerIdx idx, const SharedStyleConfig& config, PeerID peer);

// The value at the front of a body of the container idx's kind (see the
// body rules above; a tree's whole body is decoded).
[[nodiscard]] std::expected<KivoValue, KivoError>
decode_container_value(ContainerIdx idx, std::span<const std::uint8_t> body, const StateDecodeContext& ctx);
// The whole state of the container idx from its body.
[[nodiscard]] std::expected<State, KivoError>
decode_state(ContainerIdx idx, std::span<const std::uint8_t> body, const StateDecodeContext& ctx);
} // namespace state

} // namespace kivo
