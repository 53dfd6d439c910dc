#pragma once
// The facade's event and diff forms and their conversions to and from the
// engine's.
//
// By reference (events delivered to callbacks): a DiffEvent and its
// ContainerDiffs view the engine event's ids, paths, origin and tree diffs
// and must not outlive it. By value: a Diff or DiffBatch owns everything.
// Map keys are owned texts in both modes. None of the conversions fails.
//
// List items: a core replace item (values, delete count) becomes Insert
// (when it has values) followed by Delete (when it deletes); back, inserts
// go in runs of at most 8 values and empty items add nothing. Text items
// likewise; an empty attribute map reads as absent and back as empty.

#include "kivo-internal/diff_batch.h"
#include "kivo-internal/event/doc_event.h"
#include "kivo/container.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kivo::facade {

struct ListDiffItem {
    struct Insert {
        std::vector<ValueOrContainer> insert;
        bool is_move = false;
    };
    struct Delete {
        std::uint64_t delete_ = 0;
    };
    struct Retain {
        std::uint64_t retain = 0;
    };
    std::variant<Insert, Delete, Retain> v;
};

struct MapDelta {
    // Absent: the key was removed.
    std::unordered_map<std::string, std::optional<ValueOrContainer>> updated;
};

// A tree diff viewed in the engine's event, or owned.
class TreeDiffHold {
public:
    explicit TreeDiffHold(const kivo::TreeDiff* ref) : ref_(ref) {}
    explicit TreeDiffHold(kivo::TreeDiff owned) : owned_(std::move(owned)) {}
    [[nodiscard]] const kivo::TreeDiff& get() const { return ref_ != nullptr ? *ref_ : *owned_; }
    [[nodiscard]] bool is_ref() const { return ref_ != nullptr; }

private:
    const kivo::TreeDiff* ref_ = nullptr;
    std::optional<kivo::TreeDiff> owned_;
};

struct UnknownDiffTag {};

struct Diff {
    using List = std::vector<ListDiffItem>;
    using Text = std::vector<TextDelta>;
    std::variant<List, Text, MapDelta, TreeDiffHold, double, UnknownDiffTag> v;

    // The engine diff viewed (tree diffs by reference) or taken over.
    [[nodiscard]] static Diff from_ref(const kivo::Diff& d);
    [[nodiscard]] static Diff from_owned(kivo::Diff d);
    // Back to the engine's form (a list as list items, a text as a text
    // delta rope).
    [[nodiscard]] kivo::Diff to_core() &&;
};

struct ContainerDiff {
    const ContainerID* target = nullptr;
    std::span<const std::pair<ContainerID, event::Index>> path;
    bool is_unknown = false;
    Diff diff;

    [[nodiscard]] static ContainerDiff from_ref(const ContainerDiffEvent& e);
};

struct DiffEvent {
    EventTriggerKind triggered_by = EventTriggerKind::Local;
    std::string_view origin;
    // The engine's events carry no current target of their own: none.
    std::optional<ContainerID> current_target;
    std::vector<ContainerDiff> events;

    [[nodiscard]] static DiffEvent from_ref(const DocDiff& e);
};

class DiffBatch {
public:
    std::unordered_map<ContainerID, Diff> cid_to_events;
    std::vector<ContainerID> order;

    [[nodiscard]] static DiffBatch from_core(kivo::DiffBatch batch);
    [[nodiscard]] kivo::DiffBatch to_core() &&;
    // Refuses a container already in the batch by handing the diff back.
    [[nodiscard]] std::expected<void, Diff> push(ContainerID cid, Diff diff);
};

// The debug forms: variant names with their payloads, a batch in its order.
std::ostream& operator<<(std::ostream& os, const ListDiffItem& item);
std::ostream& operator<<(std::ostream& os, const Diff& diff);
std::ostream& operator<<(std::ostream& os, const DiffBatch& batch);

} // namespace kivo::facade
