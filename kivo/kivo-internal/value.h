#pragma once
// Values as snapshots that follow a live document, and the JSON form of
// text deltas.
//
// Text delta JSON (sequence deltas and the text rope), one object per
// operation:
//   {"retain": n, "attributes": {...}}   attributes only when non-empty
//   {"insert": "text", "attributes": {...}}
//   {"delete": n}
// The JSON form of the values themselves is value_json.h.
//
// Applying diffs: `apply_diff` edits a container's deep value in place,
// `apply_diff_shallow` its shallow value (child containers stay references),
// and `apply` walks a path from a document-level deep value first. Text
// positions and counts are Unicode scalar values, the unit text deltas
// count in. A broken precondition (a diff of the wrong kind, a range past
// the end, a path through a value of the wrong kind) stops the call with
// an InternalError; edits made before that point stay.

#include "kivo-common/value.h"
#include "kivo-internal/delta/seq.h"
#include "kivo-internal/delta/text_meta.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/richtext/text_delta_rope.h"
#include "kivo-internal/utils/string_slice.h"

#include <cstddef>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo {

// ---- Sequence deltas of text ------------------------------------------

using TextJsonDelta = delta::Delta<StringSlice, TextMeta>;
using TextJsonItem = TextJsonDelta::Item;

nlohmann::json delta_item_to_json_value(const TextJsonItem& item);
[[nodiscard]] std::expected<TextJsonItem, std::string> delta_item_from_json(std::string_view text);
nlohmann::json delta_to_json_value(const TextJsonDelta& delta);
// Each element is appended with the delta's push (normal form).
[[nodiscard]] std::expected<TextJsonDelta, std::string> delta_from_json(std::string_view text);

// ---- The text rope of events -----------------------------------------------

// One array of delta objects. A Replace item gives an insert object when it
// has text, then a delete object when it deletes; one with neither gives a
// retain object of length 0.
nlohmann::json delta_rope_to_json_value(const TextDeltaRope& rope);
// Each element is appended with the rope's push, which joins it to the last
// item where the rope allows.
[[nodiscard]] std::expected<TextDeltaRope, std::string> delta_rope_from_json(std::string_view text);

// ---- The handler API's record of one text delta operation ---------------

struct TextDelta {
    struct Retain {
        std::size_t retain = 0;
        std::optional<KivoMapValue::Map> attributes;
        bool operator==(const Retain&) const = default;
    };
    struct Insert {
        std::string insert;
        std::optional<KivoMapValue::Map> attributes;
        bool operator==(const Insert&) const = default;
    };
    struct Delete {
        std::size_t delete_ = 0;
        bool operator==(const Delete&) const = default;
    };
    std::variant<Retain, Insert, Delete> v;

    static TextDelta from(const delta::DeltaItem<StringSlice, StyleMeta>& item);
    bool operator==(const TextDelta&) const = default;
};

// ---- Applying diffs to values ------------------------------------------

void apply_diff(KivoValue& value, std::span<const Diff> diffs);
void apply_diff_shallow(KivoValue& value, std::span<const Diff> diffs);
void apply(KivoValue& value, std::span<const event::Index> path, std::span<const Diff> diffs);

} // namespace kivo
