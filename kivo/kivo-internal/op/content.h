#pragma once
// Content of operations, in the raw form (what handlers produce and what
// leaves the document) and the arena form (what the op log keeps).
//
// An atom is one list element, one Unicode scalar value of text, or the
// whole op for every other content (map set, tree op, move, set, style
// start and end, counter, unknown), which always has length 1.
//
// `SliceRange` starting at `kUnknownSliceStart` (0x7FFFFFFF) is a
// placeholder whose length is known and whose values are not; it always
// reads [0x7FFFFFFF, 0x7FFFFFFF + length).

#include "kivo-common/container_idx.h"
#include "kivo-common/id.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/utils/append_only_bytes.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kivo {

inline constexpr std::uint32_t kUnknownSliceStart = 0x7FFFFFFF;

struct SliceRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::size_t atom_len() const { return end < start ? 0 : end - start; }
    bool is_unknown() const { return start == kUnknownSliceStart; }
    static SliceRange new_unknown(std::uint32_t len) {
        return {kUnknownSliceStart, kUnknownSliceStart + len};
    }
    bool operator==(const SliceRange&) const = default;
};

// A deletion of |signed_len| elements at `pos`; a negative length runs
// backwards and covers pos + signed_len + 1 .. pos.
struct DeleteSpan {
    std::int64_t pos = 0;
    std::int64_t signed_len = 0;

    std::size_t atom_len() const {
        return static_cast<std::size_t>(signed_len < 0 ? -signed_len : signed_len);
    }
    bool is_single() const { return signed_len == 1 || signed_len == -1; }
    // The first position the span covers, in position order.
    std::int64_t start() const { return signed_len > 0 ? pos : pos + signed_len + 1; }
    bool is_mergable(const DeleteSpan& other) const;
    void merge(const DeleteSpan& other);
    DeleteSpan slice(std::size_t from, std::size_t to) const;
    bool operator==(const DeleteSpan&) const = default;
};

struct DeleteSpanWithId {
    ID id_start; // of the first deleted element in position order
    DeleteSpan span;

    std::size_t atom_len() const { return span.atom_len(); }
    // The spans continue each other and the deleted elements' ids form one
    // run of one peer.
    bool is_mergable(const DeleteSpanWithId& other) const;
    void merge(const DeleteSpanWithId& other);
    DeleteSpanWithId slice(std::size_t from, std::size_t to) const;
    bool operator==(const DeleteSpanWithId&) const = default;
};

using TextStyleInfoFlag = std::uint8_t;
// The style info byte in its debug form: TextStyleInfo { data: "0b00000110",
// expand_before: true, expand_after: true } (bit 1 expands before, bit 2
// after; the other bits are carried as they are).
[[nodiscard]] std::string text_style_info_debug(TextStyleInfoFlag info);

// A movable-tree op: create, move or delete of `target`. Shared between
// copies of the content.
struct TreeOp {
    enum class Kind : std::uint8_t { Create, Move, Delete };
    Kind kind = Kind::Create;
    TreeID target;
    std::optional<TreeID> parent;       // absent: the root level
    std::vector<std::uint8_t> position; // fractional index bytes; empty for Delete
    bool operator==(const TreeOp&) const = default;
};

struct MapSet {
    InternalString key;
    std::optional<KivoValue> value; // absent deletes the key
    bool operator==(const MapSet&) const = default;
};

// ---- Arena form -------------------------------------------------------

struct InnerListOp {
    struct Insert {
        SliceRange slice;
        std::size_t pos = 0;
        bool operator==(const Insert&) const = default;
    };
    struct InsertText {
        BytesSlice slice;
        std::uint32_t unicode_start = 0;
        std::uint32_t unicode_len = 0;
        std::uint32_t pos = 0;
        bool operator==(const InsertText& o) const {
            return slice.same_buffer(o.slice) && slice.start() == o.slice.start() &&
                   slice.end() == o.slice.end() && unicode_start == o.unicode_start &&
                   unicode_len == o.unicode_len && pos == o.pos;
        }
    };
    struct Delete {
        DeleteSpanWithId span;
        bool operator==(const Delete&) const = default;
    };
    struct Move {
        std::uint32_t from = 0;
        IdLp elem_id;
        std::uint32_t to = 0;
        bool operator==(const Move&) const = default;
    };
    struct Set {
        IdLp elem_id;
        KivoValue value;
        bool operator==(const Set&) const = default;
    };
    struct StyleStart {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        InternalString key;
        KivoValue value;
        TextStyleInfoFlag info = 0;
        bool operator==(const StyleStart&) const = default;
    };
    struct StyleEnd {
        bool operator==(const StyleEnd&) const = default;
    };

    std::variant<Insert, InsertText, Delete, Move, Set, StyleStart, StyleEnd> v;

    // Nested alternatives are complete only after the class, hence the
    // explicit constructors.
    InnerListOp() : v(Insert{}) {}
    template <typename T>
    requires std::is_constructible_v<decltype(v), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, InnerListOp>)InnerListOp(T&& alt)
        : v(std::forward<T>(alt)) {} // NOLINT: a variant of the op

    static InnerListOp new_del(ID id_start, std::int64_t pos, std::int64_t len);
    std::size_t content_len() const;
    bool is_mergable(const InnerListOp& other) const;
    void merge(const InnerListOp& other);
    // The sub-op of atoms [from, to).
    InnerListOp slice(std::size_t from, std::size_t to) const;
    bool operator==(const InnerListOp&) const = default;
};

struct FutureInnerContent {
    struct Counter {
        double value = 0;
        bool operator==(const Counter&) const = default;
    };
    struct Unknown {
        std::int32_t prop = 0;
        std::shared_ptr<const KivoValue> value; // boxed payload of an unknown kind
        bool operator==(const Unknown& o) const {
            return prop == o.prop && (value == o.value || (value && o.value && *value == *o.value));
        }
    };
    std::variant<Counter, Unknown> v;
    FutureInnerContent() : v(Counter{}) {}
    template <typename T>
    requires std::is_constructible_v<decltype(v), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, FutureInnerContent>)FutureInnerContent(T&& alt)
        : v(std::forward<T>(alt)) {} // NOLINT
    bool operator==(const FutureInnerContent&) const = default;
};

struct InnerContent {
    std::variant<InnerListOp, MapSet, std::shared_ptr<const TreeOp>, FutureInnerContent> v;

    const InnerListOp* as_list() const { return std::get_if<InnerListOp>(&v); }
    InnerListOp* as_list_mut() { return std::get_if<InnerListOp>(&v); }
    std::size_t content_len() const;
    bool is_mergable(const InnerContent& other) const;
    void merge(const InnerContent& other);
    InnerContent slice(std::size_t from, std::size_t to) const;
    std::size_t estimate_storage_size(ContainerType kind) const;
    // Calls `visit` with every container this op creates or places.
    // `Arena::get_values(start, end)` gives the inserted values of a range
    // (under the arena's value lock; a range past the end stops the call).
    template <typename Arena>
    void visit_created_children(const Arena& arena,
                                const std::function<void(const ContainerID&)>& visit) const;
    bool operator==(const InnerContent& o) const;
};

// ---- Raw form ---------------------------------------------------------

// Inserted values or text, borrowed from the caller until `to_static`.
struct ListSlice {
    struct RawValues {
        std::variant<std::span<const KivoValue>, std::vector<KivoValue>> values;
        std::span<const KivoValue> view() const;
    };
    struct RawStr {
        std::variant<std::string_view, std::string> str;
        std::size_t unicode_len = 0;
        std::string_view view() const;
    };
    std::variant<RawValues, RawStr> v;
    ListSlice() : v(RawValues{}) {}
    template <typename T>
    requires std::is_constructible_v<decltype(v), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, ListSlice>)ListSlice(T&& alt)
        : v(std::forward<T>(alt)) {} // NOLINT

    static ListSlice from_borrowed_str(std::string_view text);
    static ListSlice from_values(std::vector<KivoValue> values);
    static ListSlice from_borrowed_values(std::span<const KivoValue> values);
    std::size_t atom_len() const;
    bool is_borrowed() const;
    ListSlice to_static() const;
    ListSlice slice(std::size_t from, std::size_t to) const;
};

struct ListOp {
    struct Insert {
        ListSlice slice;
        std::size_t pos = 0;
    };
    struct Move {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        IdLp elem_id;
    };
    struct Set {
        IdLp elem_id;
        KivoValue value;
    };
    struct StyleStart {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        InternalString key;
        KivoValue value;
        TextStyleInfoFlag info = 0;
    };
    struct StyleEnd {};
    std::variant<Insert, DeleteSpanWithId, Move, Set, StyleStart, StyleEnd> v;
    ListOp() : v(StyleEnd{}) {}
    template <typename T>
    requires std::is_constructible_v<decltype(v), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, ListOp>)ListOp(T&& alt)
        : v(std::forward<T>(alt)) {} // NOLINT

    static ListOp new_del(ID id_start, std::int64_t pos, std::int64_t len);

    // Only two deletions that continue each other merge.
    bool is_mergable(const ListOp& other) const;
    void merge(const ListOp& other);
    // Atoms [from, to): an insertion cuts its slice, a deletion its span;
    // the one-atom kinds are copied as they are.
    ListOp slice(std::size_t from, std::size_t to) const;
};

struct RawOpContent {
    struct Counter {
        double value = 0;
    };
    struct Unknown {
        std::int32_t prop = 0;
        KivoValue value;
    };
    std::variant<MapSet, ListOp, std::shared_ptr<const TreeOp>, Counter, Unknown> v;
    RawOpContent() : v(Counter{}) {}
    template <typename T>
    requires std::is_constructible_v<decltype(v), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, RawOpContent>)RawOpContent(T&& alt)
        : v(std::forward<T>(alt)) {} // NOLINT

    // The atom length: list insert = its slice, list delete = |signed_len|,
    // everything else 1.
    std::size_t atom_len() const;
    bool is_mergable(const RawOpContent& other) const;
    void merge(const RawOpContent& other);
    // A copy that owns all inserted values and text (tree ops stay shared).
    RawOpContent to_static() const;
};

// The value type of sequence deltas over list content: a range of arena
// values or one value, with the full id of its first element.
struct SliceWithId {
    std::variant<SliceRange, KivoValue> values;
    IdFull id;
    std::optional<IdLp> elem_id; // further identifier; never on a part cut off by take

    std::size_t length() const;
    // Splits off the first len elements, 0 < len < length(); only a range
    // has more than one.
    SliceWithId take(std::size_t len);
    std::expected<void, SliceWithId> value_extend(SliceWithId other);
    bool operator==(const SliceWithId&) const = default;
};

template <typename Arena>
void InnerContent::visit_created_children(const Arena& arena,
                                          const std::function<void(const ContainerID&)>& visit) const {
    if (const auto* list = as_list()) {
        if (const auto* ins = std::get_if<InnerListOp::Insert>(&list->v)) {
            if (ins->slice.atom_len() == 0) {
                return;
            }
            for (const KivoValue& value : arena.get_values(ins->slice.start, ins->slice.end)) {
                if (const ContainerID* id = value.as_container()) {
                    visit(*id);
                }
            }
        } else if (const auto* set = std::get_if<InnerListOp::Set>(&list->v)) {
            if (const ContainerID* id = set->value.as_container()) {
                visit(*id);
            }
        }
        return;
    }
    if (const auto* map = std::get_if<MapSet>(&v)) {
        if (map->value) {
            if (const ContainerID* id = map->value->as_container()) {
                visit(*id);
            }
        }
        return;
    }
    if (const auto* tree = std::get_if<std::shared_ptr<const TreeOp>>(&v)) {
        // Every tree op places the node's own data map.
        visit(ContainerID::new_normal((*tree)->target.id(), ContainerType::Map));
    }
}

} // namespace kivo
