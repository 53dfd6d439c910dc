#include "kivo-internal/state/container_state.h"

namespace kivo {

namespace {

// The held kind state, behind its box or inline.
template <typename Alt>
auto& deref(Alt& alt) {
    if constexpr (std::is_same_v<std::remove_const_t<Alt>, UnknownState>) {
        return alt;
    } else {
        return *alt;
    }
}

template <typename K>
using Kind = std::remove_cvref_t<K>;

// Every kind answers the whole interface; State forwards to it unchecked.
static_assert(ContainerStateKind<ListState>);
static_assert(ContainerStateKind<MovableListState>);
static_assert(ContainerStateKind<MapState>);
static_assert(ContainerStateKind<state::RichtextState>);
static_assert(ContainerStateKind<TreeState>);
static_assert(ContainerStateKind<CounterState>);
static_assert(ContainerStateKind<UnknownState>);

} // namespace

State State::new_map(ContainerIdx idx) {
    return State(std::make_unique<MapState>(MapState::new_state(idx)));
}

State State::new_list(ContainerIdx idx) {
    return State(std::make_unique<ListState>(ListState::new_state(idx)));
}

State State::new_richtext(ContainerIdx idx, SharedStyleConfig config) {
    return State(
        std::make_unique<state::RichtextState>(state::RichtextState{idx, std::move(config), true, {}}));
}

State State::new_tree(ContainerIdx idx, PeerID peer) {
    return State(std::make_unique<TreeState>(TreeState::new_state(idx, peer)));
}

std::string_view State::kind_name() const {
    return std::visit([](const auto& alt) { return kStateKindName<Kind<decltype(deref(alt))>>; }, v_);
}

ContainerIdx State::container_idx() const {
    return std::visit([](const auto& alt) { return deref(alt).idx; }, v_);
}

Diff State::apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx) {
    return std::visit(
        [&](auto& alt) -> Diff {
            auto& s = deref(alt);
            return s.apply_diff_and_convert(diff, ctx);
        },
        v_);
}

void State::apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx) {
    std::visit(
        [&](auto& alt) {
            auto& s = deref(alt);
            s.apply_diff(diff, ctx);
        },
        v_);
}

std::expected<ApplyLocalOpReturn, KivoError> State::apply_local_op(const RawOp& raw, const Op& op) {
    return std::visit(
        [&](auto& alt) -> std::expected<ApplyLocalOpReturn, KivoError> {
            auto& s = deref(alt);
            return s.apply_local_op(raw, op);
        },
        v_);
}

Diff State::to_diff(const DocRef& doc) {
    return std::visit(
        [&](auto& alt) -> Diff {
            auto& s = deref(alt);
            return s.to_diff(doc);
        },
        v_);
}

KivoValue State::get_value() {
    return std::visit(
        [&](auto& alt) -> KivoValue {
            auto& s = deref(alt);
            return s.get_value();
        },
        v_);
}

std::optional<event::Index> State::get_child_index(const ContainerID& id) {
    return std::visit(
        [&](auto& alt) -> std::optional<event::Index> {
            auto& s = deref(alt);
            return s.get_child_index(id);
        },
        v_);
}

bool State::contains_child(const ContainerID& id) const {
    return std::visit(
        [&](const auto& alt) -> bool {
            const auto& s = deref(alt);
            return s.contains_child(id);
        },
        v_);
}

std::vector<ContainerID> State::get_child_containers() const {
    return std::visit(
        [&](const auto& alt) -> std::vector<ContainerID> {
            const auto& s = deref(alt);
            return s.get_child_containers();
        },
        v_);
}

bool State::is_state_empty() const {
    return std::visit(
        [&](const auto& alt) -> bool {
            const auto& s = deref(alt);
            return s.is_state_empty();
        },
        v_);
}

State State::fork(const Configure& config) const {
    return std::visit(
        [&](const auto& alt) -> State {
            const auto& s = deref(alt);
            return State::from(s.fork(config));
        },
        v_);
}

void State::encode_snapshot_body(std::vector<std::uint8_t>& out) {
    std::visit(
        [&](auto& alt) {
            auto& s = deref(alt);
            s.encode_snapshot_body(out);
        },
        v_);
}

State state::new_empty_state(ContainerIdx idx, const SharedStyleConfig& config, PeerID peer) {
    switch (idx.type_code()) {
    case 0:
        return State::new_map(idx);
    case 1:
        return State::new_list(idx);
    case 2:
        return State::new_richtext(idx, config);
    case 3:
        return State::new_tree(idx, peer);
    case 4:
        return State(std::make_unique<MovableListState>(MovableListState::new_state(idx)));
    case 5:
        return State(std::make_unique<CounterState>(CounterState{idx, 0.0}));
    default:
        return State(UnknownState{idx});
    }
}

namespace {

// Decodes the whole state of kind K from a body.
template <typename K>
std::expected<State, KivoError> decode_kind(ContainerIdx idx, std::span<const std::uint8_t> body,
                                            const StateDecodeContext& ctx) {
    if constexpr (std::is_same_v<K, TreeState>) {
        // No value part: the body is the state.
        auto s = K::decode_snapshot_fast(idx, DecodedValue{KivoValue(), body}, ctx);
        if (!s) {
            return std::unexpected(s.error());
        }
        return State::from(std::move(*s));
    } else {
        auto value = K::decode_value(body);
        if (!value) {
            return std::unexpected(value.error());
        }
        auto s = K::decode_snapshot_fast(idx, std::move(*value), ctx);
        if (!s) {
            return std::unexpected(s.error());
        }
        return State::from(std::move(*s));
    }
}

} // namespace

std::expected<State, KivoError> state::decode_state(ContainerIdx idx, std::span<const std::uint8_t> body,
                                                    const StateDecodeContext& ctx) {
    switch (idx.type_code()) {
    case 0:
        return decode_kind<MapState>(idx, body, ctx);
    case 1:
        return decode_kind<ListState>(idx, body, ctx);
    case 2:
        return decode_kind<state::RichtextState>(idx, body, ctx);
    case 3:
        return decode_kind<TreeState>(idx, body, ctx);
    case 4:
        return decode_kind<MovableListState>(idx, body, ctx);
    case 5:
        return decode_kind<CounterState>(idx, body, ctx);
    default:
        // Nothing is read of an unknown container's body.
        return State(UnknownState{idx});
    }
}

std::expected<KivoValue, KivoError> state::decode_container_value(ContainerIdx idx,
                                                                  std::span<const std::uint8_t> body,
                                                                  const StateDecodeContext& ctx) {
    const std::uint32_t code = idx.type_code();
    if (code > 5) {
        return KivoValue();
    }
    if (code == 3) {
        auto s = decode_state(idx, body, ctx);
        if (!s) {
            return std::unexpected(s.error());
        }
        return s->get_value();
    }
    auto read = [&]<typename K>() -> std::expected<KivoValue, KivoError> {
        auto v = K::decode_value(body);
        if (!v) {
            return std::unexpected(v.error());
        }
        return std::move(v->value);
    };
    switch (code) {
    case 0:
        return read.operator()<MapState>();
    case 1:
        return read.operator()<ListState>();
    case 2:
        return read.operator()<state::RichtextState>();
    case 4:
        return read.operator()<MovableListState>();
    default:
        return read.operator()<CounterState>();
    }
}

} // namespace kivo
