#pragma once
// The diff of one container as events carry it (path steps from the
// document root to a container are event::Index, event_index.h).
//
// List diffs are runs of items read from the start of the sequence:
// Retain n, or Replace (insert these, delete n). Text diffs are deltas read
// the same way; their lengths and deleted counts count Unicode scalar
// values, the unit of text deltas.

#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-internal/delta/map_delta.h"
#include "kivo-internal/delta/seq.h"
#include "kivo-internal/delta/text_meta.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/richtext/text_delta_rope.h"
#include "kivo-internal/utils/string_slice.h"
#include "kivo-internal/value_or_handler.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace kivo {

struct ListDiffItem {
    struct Retain {
        std::size_t len = 0;
        bool operator==(const Retain&) const = default;
    };
    struct Replace {
        std::vector<ValueOrHandler> values;
        std::size_t delete_ = 0;
        bool from_move = false;
        bool operator==(const Replace&) const = default;
    };
    std::variant<Retain, Replace> v;
    bool operator==(const ListDiffItem&) const = default;
};

struct ListDiff {
    std::vector<ListDiffItem> items;
    ListDiff& retain(std::size_t n) {
        items.push_back({ListDiffItem::Retain{n}});
        return *this;
    }
    ListDiff& replace(std::vector<ValueOrHandler> values, std::size_t del, bool from_move = false) {
        items.push_back({ListDiffItem::Replace{std::move(values), del, from_move}});
        return *this;
    }
    bool operator==(const ListDiff&) const = default;
};

// A text diff as local commits produce it: items carry the styles in force.
using StyledTextDiff = delta::Delta<StringSlice, StyleMeta>;

// One change of a movable tree's structure.
struct TreeDiffItem {
    enum class Action : std::uint8_t { Create, Move, Delete };
    TreeID target;
    Action action = Action::Create;
    std::optional<TreeID> parent; // absent: the root level (Create, Move)
    std::size_t index = 0;
    std::vector<std::uint8_t> position; // fractional index bytes (Create, Move)
    // Where the node was (Move, Delete); events name alive parents only.
    std::optional<TreeID> old_parent;
    std::size_t old_index = 0;
    bool operator==(const TreeDiffItem&) const = default;
};

// Tree diffs are not applied to values. Composing two diffs appends the
// later one's items; transforming keeps a diff applicable after another one.
struct TreeDiff {
    std::vector<TreeDiffItem> items;

    // Appends `other`'s items in order.
    TreeDiff& extend(TreeDiff other);
    // Makes this diff apply after `other`. With `left_prior` (this diff
    // wins), or when either diff is empty, nothing changes. Otherwise only
    // the last item of each target is kept, and a target that `other`
    // touches loses its item: the other side's placement wins. The items
    // left keep their order.
    void transform(const TreeDiff& other, bool left_prior);

    bool operator==(const TreeDiff&) const = default;
};
struct CounterDiff {
    double increment = 0;
    bool operator==(const CounterDiff&) const = default;
};
struct UnknownDiff {
    bool operator==(const UnknownDiff&) const = default;
};

// Text states report their changes as a text delta rope (StringSlice values
// over Unicode scalar values, TextMeta attributes; richtext/text_delta_rope.h).
//
// Composition and transformation (kivo_doc_diff.cpp) work on two diffs of
// one container. List diffs come out in list form and text diffs as text
// delta ropes.
struct Diff {
    std::variant<ListDiff, StyledTextDiff, ResolvedMapDelta, TreeDiff, CounterDiff, UnknownDiff,
                 TextDeltaRope>
        v;
    bool operator==(const Diff&) const = default;

    // This diff followed by `other`: list and text deltas compose, map
    // entries keep the greater write (Lamport, then peer; ties keep this
    // one), tree items append, counter increments add. Two diffs of
    // different kinds, or two unknown diffs, are an internal error.
    void compose_ref(const Diff& other);
    // The same for owned diffs; a pair that cannot compose gives this diff
    // back unchanged (the caller decides what that means).
    [[nodiscard]] Diff compose(Diff other) &&;
    // Makes this diff apply after the concurrent `other`. Deltas transform
    // (at one position this diff's insert goes first with `left_prior`);
    // a map without priority drops the keys `other` updates; a tree keeps
    // what TreeDiff::transform keeps; a counter increment stays as it is
    // (increments commute). Other pairs stay as they are.
    void transform(const Diff& other, bool left_prior);
    // A list or text position moved through this diff; other kinds keep it.
    [[nodiscard]] std::uint64_t transform_position(std::uint64_t pos, bool left_prior) const;
    // Nothing to tell: no list or text items, no map entries, no tree
    // items, a counter change below 2^-52, any unknown diff.
    [[nodiscard]] bool is_empty() const;
};

} // namespace kivo
