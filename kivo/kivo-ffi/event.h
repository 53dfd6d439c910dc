#pragma once
// The object API's form of document events and diffs: owned copies of the
// facade's events (which view the engine's and live only during a
// callback), so a subscriber may keep what it is given.
//
//   DiffEvent      triggered_by, origin, current_target, events
//   ContainerDiff  target, path (container and index per step), is_unknown,
//                  diff
//   Diff           List (ListDiffItem runs) | Text (TextDelta runs) | Map
//                  (updated keys; none = removed) | Tree (TreeDiffItem) |
//                  Counter (the increment) | Unknown
//
// Text delta lengths count Unicode scalar values, as the engine's do.
//
// Thread safety: plain values.

#include "kivo-ffi/error.h"
#include "kivo-ffi/value.h"
#include "kivo-ffi/value_or_container.h"
#include "kivo-internal/event/diff.h"
#include "kivo/event.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kivo::ffi {

using kivo::event::EventTriggerKind;

struct TextDelta {
    struct Retain {
        std::uint32_t retain = 0;
        std::optional<KivoValue::Map> attributes;
        bool operator==(const Retain&) const = default;
    };
    struct Insert {
        std::string insert;
        std::optional<KivoValue::Map> attributes;
        bool operator==(const Insert&) const = default;
    };
    struct Delete {
        std::uint32_t delete_ = 0;
        bool operator==(const Delete&) const = default;
    };
    std::variant<Retain, Insert, Delete> v;

    [[nodiscard]] static TextDelta from(const kivo::TextDelta& d);
    [[nodiscard]] kivo::TextDelta to_kivo() const;
    bool operator==(const TextDelta&) const = default;
};

struct ListDiffItem {
    struct Insert {
        std::vector<ValueOrContainerRef> insert;
        bool is_move = false;
    };
    struct Delete {
        std::uint32_t delete_ = 0;
    };
    struct Retain {
        std::uint32_t retain = 0;
    };
    std::variant<Insert, Delete, Retain> v;
};

struct MapDelta {
    std::unordered_map<std::string, ValueOrContainerRef> updated; // null: removed
};

struct TreeExternalDiff {
    struct Create {
        TreeParentId parent;
        std::uint32_t index = 0;
        std::string fractional_index; // hexadecimal text of the index bytes
    };
    struct Move {
        TreeParentId parent;
        std::uint32_t index = 0;
        std::string fractional_index;
        TreeParentId old_parent;
        std::uint32_t old_index = 0;
    };
    struct Delete {
        TreeParentId old_parent;
        std::uint32_t old_index = 0;
    };
    std::variant<Create, Move, Delete> v;
};

struct TreeDiffItem {
    TreeID target;
    TreeExternalDiff action;

    [[nodiscard]] static TreeDiffItem from(const kivo::TreeDiffItem& item);
    // ArgErr for a fractional index that is not pairs of hexadecimal digits.
    [[nodiscard]] Result<kivo::TreeDiffItem> to_kivo() const;
};

struct Diff {
    struct Unknown {};
    using List = std::vector<ListDiffItem>;
    using Text = std::vector<TextDelta>;
    using Tree = std::vector<TreeDiffItem>;
    std::variant<List, Text, MapDelta, Tree, double, Unknown> v;

    [[nodiscard]] static Diff from(const kivo::facade::Diff& d);
    // ArgErr for a tree item the engine cannot take (TreeDiffItem::to_kivo).
    [[nodiscard]] Result<kivo::facade::Diff> to_facade() const;
};

struct PathItem {
    ContainerID container;
    Index index;
};

struct ContainerDiff {
    ContainerID target;
    std::vector<PathItem> path;
    bool is_unknown = false;
    Diff diff;
};

struct DiffEvent {
    EventTriggerKind triggered_by = EventTriggerKind::Local;
    std::string origin;
    std::optional<ContainerID> current_target;
    std::vector<ContainerDiff> events;

    [[nodiscard]] static DiffEvent from(const kivo::facade::DiffEvent& e);
};

struct ContainerIdAndDiff {
    ContainerID cid;
    Diff diff;
};

// Container diffs between two versions, as the document's diff gives them
// and its apply_diff takes them back; a caller may also build one. The
// batch only grows: a container enters once, with the first diff pushed for
// it, and keeps its place in the order of first pushes.
//
// Thread safety: one mutex guards the batch for the whole of each
// operation, conversions included.
class DiffBatch {
public:
    DiffBatch() = default;
    explicit DiffBatch(kivo::facade::DiffBatch batch) : batch_(std::move(batch)) {}
    [[nodiscard]] static std::shared_ptr<DiffBatch> new_() { return std::make_shared<DiffBatch>(); }

    // None when the diff was added; the given diff back, batch unchanged,
    // when the batch already holds a diff of `cid`. ArgErr (batch unchanged)
    // for a tree diff whose fractional index is not hexadecimal text.
    [[nodiscard]] Result<std::optional<Diff>> push(const ContainerID& cid, const Diff& diff);
    // One entry per container, in the batch's order; new copies each call.
    [[nodiscard]] std::vector<ContainerIdAndDiff> get_diff() const;
    // A copy of the batch in the facade's form: later pushes leave it as
    // it was handed over.
    [[nodiscard]] kivo::facade::DiffBatch to_facade() const;

private:
    mutable std::mutex mutex_;
    kivo::facade::DiffBatch batch_; // guarded by mutex_
};

} // namespace kivo::ffi
