#include "kivo-internal/state/container_state.h"

namespace kivo {

state::RichtextState state::RichtextState::from(RichtextStateLoader&& loader) {
    RichtextState out;
    out.chunks = std::move(loader.elements);
    loader.elements.clear();
    return out;
}

State State::new_map(ContainerIdx idx) {
    return State(std::make_unique<MapState>(MapState{idx, {}}));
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

ContainerIdx State::container_idx() const {
    return std::visit(
        [](const auto& s) {
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, UnknownState>) {
                return s.idx;
            } else {
                return s->idx;
            }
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

} // namespace kivo
