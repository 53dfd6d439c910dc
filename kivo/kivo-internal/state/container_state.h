#pragma once

// The state of one container, one of seven kinds, and the creation of an
// empty state for a container that has none yet.
//
// These are the smallest forms the document state needs to create and tell
// apart states: each kind keeps its container index and what its creation
// takes (the tree its peer, rich text the shared style configuration, the
// counter its value). The container kinds' own operations extend them.
// Every kind but the unknown one lives in its own heap allocation owned by
// the State.

#include "kivo-common/container_idx.h"
#include "kivo-common/id.h"
#include "kivo-internal/richtext/richtext_state_chunk.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kivo {

// How a style grows when text is inserted at its edges.
enum class ExpandType : std::uint8_t { Before, After, Both, None };

// The document's rich-text style configuration: one expansion rule per style
// key. Shared by every text state of a document.
struct StyleConfigMap {
    std::map<std::string, ExpandType> map;
};
using SharedStyleConfig = std::shared_ptr<StyleConfigMap>;

struct ListState {
    ContainerIdx idx;
    [[nodiscard]] static ListState new_state(ContainerIdx idx) { return ListState{idx}; }
};

struct MovableListState {
    ContainerIdx idx;
    [[nodiscard]] static MovableListState new_state(ContainerIdx idx) { return MovableListState{idx}; }
};

struct MapState {
    ContainerIdx idx;
    std::map<std::string, std::string> entries;
};

// Collects a text state's chunks while a snapshot is read.
struct RichtextStateLoader {
    std::vector<RichtextStateChunk> elements;
    void push(RichtextStateChunk chunk) { elements.push_back(std::move(chunk)); }
};

namespace state {
struct RichtextState {
    ContainerIdx idx;
    SharedStyleConfig config;
    // An empty state is loaded: it has nothing left to read from a snapshot.
    bool loaded = true;
    std::vector<RichtextStateChunk> chunks;

    // Consumes the loader: its chunks become the state's, in order.
    [[nodiscard]] static RichtextState from(RichtextStateLoader&& loader);
};
} // namespace state

struct TreeState {
    ContainerIdx idx;
    PeerID peer = 0;
    [[nodiscard]] static TreeState new_state(ContainerIdx idx, PeerID peer) { return TreeState{idx, peer}; }
};

struct CounterState {
    ContainerIdx idx;
    double value = 0.0;
};

struct UnknownState {
    ContainerIdx idx;
};

class State {
public:
    using Variant = std::variant<std::unique_ptr<ListState>, std::unique_ptr<MovableListState>,
                                 std::unique_ptr<MapState>, std::unique_ptr<state::RichtextState>,
                                 std::unique_ptr<TreeState>, std::unique_ptr<CounterState>, UnknownState>;

    explicit State(Variant v) : v_(std::move(v)) {}

    [[nodiscard]] static State new_map(ContainerIdx idx);
    [[nodiscard]] static State new_list(ContainerIdx idx);
    [[nodiscard]] static State new_richtext(ContainerIdx idx, SharedStyleConfig config);
    [[nodiscard]] static State new_tree(ContainerIdx idx, PeerID peer);

    [[nodiscard]] const Variant& variant() const { return v_; }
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
    [[nodiscard]] ContainerIdx container_idx() const;

private:
    Variant v_;
};

namespace state {
// An empty state of the kind that idx's type code names (Map 0, List 1,
// Text 2, Tree 3, MovableList 4, Counter 5; any other code is unknown). Only
// the tree uses the peer, and only rich text the style configuration.
[[nodiscard]] State new_empty_state(ContainerIdx idx, const SharedStyleConfig& config, PeerID peer);
} // namespace state

} // namespace kivo
