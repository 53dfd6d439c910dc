#pragma once
// The value of a counter operation or of an operation on a container kind
// this version does not know, as the change document carries it.
//
// JSON form inside an op's content object:
//   "value_type": tag text (a string, or {"<tag>": null} when reading)
//   "value":      the content; absent for null, true, false, delete_once
//                 and delete_seq
// or, when reading, the array [tag or index, content].
//
//   index tag              content
//   0     null             -
//   1     true             -
//   2     false            -
//   3     i64              integer, signed 64-bit
//   4     f64              number
//   5     str              string
//   6     binary           array of integers 0..255
//   7     container_idx    integer, unsigned 64-bit
//   8     delete_once      -
//   9     delete_seq       -
//   10    delta_int        integer, signed 32-bit
//   11    kivo_value       a KivoValue in its JSON form
//   12    mark_start       {len, key, value, info} or the array of those
//   13    tree_move        {target_idx, is_parent_null, parent_idx, position}
//                          or the array of those
//   14    raw_tree_move    {subject_peer_idx, subject_cnt, is_parent_null,
//                           parent_peer_idx, parent_cnt, position_idx}
//                          or the array of those
//   15    list_move        {from, from_idx, lamport}, object only
//   16    list_set         {peer_idx, lamport, value}, object only
//   -     (future value)   tag "Unknown" (index 0 of its own), content
//                          {kind: 0..255, data: array of bytes}, object only
//
// The JSON index order differs from the binary value-kind codes after 12
// (there tree_move 13, list_move 14, list_set 15, raw_tree_move 16). Indices
// inside these records point into tables of the binary block that held the
// operation; they are carried as they are and never resolved here.
//
// Future-op content: {"type": "counter"|"unknown" (or 0|1), the value's
// entries, "prop": i32}. For a counter container only the value's entries
// are read; the op is always the counter kind with prop 0.
#include <cstdint>
#include <variant>

#include "kivo-common/value.h"
#include "kivo-internal/encoding/value.h"
#include "kivo-internal/json_schema/buffered_value.h"

namespace kivo::json {

struct OwnedStrValue {
    KivoStringValue value;
    friend bool operator==(const OwnedStrValue&, const OwnedStrValue&) = default;
};
struct OwnedBinaryValue {
    KivoBinaryValue value;
    friend bool operator==(const OwnedBinaryValue&, const OwnedBinaryValue&) = default;
};
// A value whose kind code this version cannot interpret, with its bytes.
struct OwnedFutureValue {
    uint8_t kind = 0;
    KivoBinaryValue data;
    friend bool operator==(const OwnedFutureValue&, const OwnedFutureValue&) = default;
};

class OwnedValue {
public:
    // The JSON index order; Future last.
    enum class Kind : uint8_t {
        Null,
        True,
        False,
        I64,
        F64,
        Str,
        Binary,
        ContainerIdx,
        DeleteOnce,
        DeleteSeq,
        DeltaInt,
        KivoValue,
        MarkStart,
        TreeMove,
        RawTreeMove,
        ListMove,
        ListSet,
        Future,
    };
    using Variant =
        std::variant<encoding::NullValue, encoding::TrueValue, encoding::FalseValue, encoding::I64Value,
                     encoding::F64Value, OwnedStrValue, OwnedBinaryValue, encoding::ContainerIdxValue,
                     encoding::DeleteOnceValue, encoding::DeleteSeqValue, encoding::DeltaIntValue,
                     encoding::NestedValue, encoding::MarkStart, encoding::TreeMoveValue,
                     encoding::RawTreeMoveValue, encoding::ListMove, encoding::ListSet, OwnedFutureValue>;

    OwnedValue() = default;
    template <class T>
    requires std::is_constructible_v<Variant, T> OwnedValue(T v) : v_(std::move(v)) {} // NOLINT

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(v_.index()); }
    [[nodiscard]] const Variant& variant() const { return v_; }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&v_);
    }
    // The "value_type" text ("Unknown" for a future value).
    [[nodiscard]] std::string_view tag() const;

    friend bool operator==(const OwnedValue&, const OwnedValue&) = default;

private:
    Variant v_;
};
std::ostream& operator<<(std::ostream& os, const OwnedValue& v);

struct FutureOp {
    enum class Kind : uint8_t { Counter, Unknown };
    Kind kind = Kind::Counter;
    OwnedValue value;
    friend bool operator==(const FutureOp&, const FutureOp&) = default;
};

struct FutureOpWrapper {
    FutureOp value;
    int32_t prop = 0;
    friend bool operator==(const FutureOpWrapper&, const FutureOpWrapper&) = default;
};

// Reads a value: the 17 tagged kinds first, then the future value. Either
// trial's failure only ends that trial; when both fail the value is refused.
[[nodiscard]] ReadResult<OwnedValue> read_owned_value(const BufferedValue& value);
// The same over the members of an object (the content of a future op after
// its "type" and "prop" are taken out).
[[nodiscard]] ReadResult<OwnedValue> read_owned_value_members(std::span<const BufferedMember* const> members);

// The content of an op on a container of an unknown kind.
[[nodiscard]] ReadResult<FutureOpWrapper> read_future_op_wrapper(const BufferedValue& value);
// The content of a counter op: its value, as the counter kind with prop 0.
[[nodiscard]] ReadResult<FutureOpWrapper> read_counter_content(const BufferedValue& value);

} // namespace kivo::json
