#pragma once
// The movable-list variant of the diff that the diff calculation hands to a
// movable-list state.
//
// `list` changes positions: retains and deletes count operation positions
// (every ListItem, visible or not) of the state before the diff; an insert
// adds one invisible position per IdFull. `elements` says, per element id,
// where the element is to sit and which value it is to hold; for an element
// the state does not hold (or whose position the diff deletes under
// Checkout) both `pos` and `value_id` are given.

#include "kivo-common/id.h"
#include "kivo-common/value.h"
#include "kivo-internal/delta/seq.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/movable_list_delta_value.h"

#include <expected>
#include <optional>
#include <unordered_map>

namespace kivo {

// MovableListDeltaValue as a sequence-delta value.
struct MovableListDeltaIds {
    MovableListDeltaValue ids;

    [[nodiscard]] std::size_t length() const { return ids.length(); }
    [[nodiscard]] MovableListDeltaIds take(std::size_t n) { return {MovableListDeltaValue(ids.take(n))}; }
    [[nodiscard]] std::expected<void, MovableListDeltaIds> value_extend(MovableListDeltaIds other) {
        ids.value_extend(other.ids);
        return {};
    }
    friend bool operator==(const MovableListDeltaIds&, const MovableListDeltaIds&) = default;
};

struct ElementDelta {
    std::optional<IdLp> pos;
    KivoValue value;
    bool value_updated = false;
    std::optional<IdLp> value_id;
};

class MovableListInnerDelta final : public InternalDiff {
public:
    delta::Delta<MovableListDeltaIds> list;
    std::unordered_map<IdLp, ElementDelta> elements;

    [[nodiscard]] bool is_empty() const override { return list.empty() && elements.empty(); }
};

} // namespace kivo
