#pragma once

// The value of one operation in a change block. The block keeps each value's
// kind byte in its ops table and the payloads back to back in its values
// section; this file writes and reads the payloads.
//
//   kind  name           payload
//   0     Null           -
//   1     True           -
//   2     False          -
//   3     I64            SLEB128 (signed LEB128, not zigzag)
//   4     F64            8 bytes big-endian
//   5     Str            ULEB128 length + UTF-8
//   6     Binary         ULEB128 length + bytes
//   7     ContainerIdx   ULEB128 row of the block's container table
//   8     DeleteOnce     -  (a map deletion)
//   9     DeleteSeq      -  (a sequence deletion; span from delete starts)
//   10    DeltaInt       SLEB128 of an i32 (low 32 bits kept)
//   11    KivoValue      nested value (below)
//   12    MarkStart      info u8, len ULEB128, key index ULEB128, nested value
//   13    TreeMove       target_idx, is_parent_null u8, position, then
//                        parent_idx only when is_parent_null is 0
//   14    ListMove       from, from_idx (peer index), lamport
//   15    ListSet        peer_idx, lamport (low 32 bits), nested value
//   16    RawTreeMove    subject_peer_idx, subject_cnt, position_idx,
//                        is_parent_null u8, then parent_peer_idx and
//                        parent_cnt only when is_parent_null is 0
//   0x80+k Future(k)     ULEB128 length + raw bytes
// A kind byte is read by its low 7 bits: 17..127 are Future kinds. Counters
// in RawTreeMove are i32 sign-extended to 64 bits before the ULEB128.
//
// Nested value: a tag byte, then
//   0 null, 1 true, 2 false, 3 SLEB128 i64, 4 F64 big-endian, 5 string,
//   6 binary, 7 list (count, elements), 8 map (count, per entry key index
//   into the keys table and value), 9 container (type code byte only).
// A container's id is rebuilt from the carrying op: the i-th element of a
// top-level list gets counter + i (saturating), everything else the op's
// counter. Counts above 0x10000000 are refused. Nesting is read without
// recursion and refused beyond KivoValue::kMaxBinaryNesting levels, since
// values are released and compared recursively elsewhere.
//
// Every reading failure is DecodeDataCorruptionError.

#include "kivo-columnar/cursor.h"
#include "kivo-common/error.h"
#include "kivo-common/internal_string.h"
#include "kivo-common/value.h"
#include "kivo-internal/encoding/tree_op_encoding.h"
#include "kivo-internal/encoding/value_register.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo::encoding {

enum class ValueKind : std::uint8_t {
    Null = 0,
    True = 1,
    False = 2,
    I64 = 3,
    F64 = 4,
    Str = 5,
    Binary = 6,
    ContainerIdx = 7,
    DeleteOnce = 8,
    DeleteSeq = 9,
    DeltaInt = 10,
    KivoValue = 11,
    MarkStart = 12,
    TreeMove = 13,
    ListMove = 14,
    ListSet = 15,
    RawTreeMove = 16,
    Future = 17,
};

inline constexpr std::uint64_t kMaxCollectionSize = 0x10000000;

struct NullValue {
    friend bool operator==(const NullValue&, const NullValue&) = default;
};
struct TrueValue {
    friend bool operator==(const TrueValue&, const TrueValue&) = default;
};
struct FalseValue {
    friend bool operator==(const FalseValue&, const FalseValue&) = default;
};
struct I64Value {
    std::int64_t value = 0;
    friend bool operator==(const I64Value&, const I64Value&) = default;
};
struct F64Value {
    double value = 0;
    friend bool operator==(const F64Value&, const F64Value&) = default;
};
struct StrValue {
    std::string_view value; // borrowed from the block
    friend bool operator==(const StrValue&, const StrValue&) = default;
};
struct BinaryValue {
    std::span<const std::uint8_t> value; // borrowed from the block
    friend bool operator==(const BinaryValue& a, const BinaryValue& b) {
        return std::equal(a.value.begin(), a.value.end(), b.value.begin(), b.value.end());
    }
};
struct ContainerIdxValue {
    std::uint64_t value = 0;
    friend bool operator==(const ContainerIdxValue&, const ContainerIdxValue&) = default;
};
struct DeleteOnceValue {
    friend bool operator==(const DeleteOnceValue&, const DeleteOnceValue&) = default;
};
struct DeleteSeqValue {
    friend bool operator==(const DeleteSeqValue&, const DeleteSeqValue&) = default;
};
struct DeltaIntValue {
    std::int32_t value = 0;
    friend bool operator==(const DeltaIntValue&, const DeltaIntValue&) = default;
};
struct NestedValue {
    KivoValue value;
    friend bool operator==(const NestedValue&, const NestedValue&) = default;
};
struct MarkStart {
    std::uint32_t len = 0;
    InternalString key;
    KivoValue value;
    std::uint8_t info = 0;
    friend bool operator==(const MarkStart&, const MarkStart&) = default;
};
struct TreeMoveValue {
    EncodedTreeMove value;
    friend bool operator==(const TreeMoveValue&, const TreeMoveValue&) = default;
};
struct ListMove {
    std::uint64_t from = 0;
    std::uint64_t from_idx = 0;
    std::uint64_t lamport = 0;
    friend bool operator==(const ListMove&, const ListMove&) = default;
};
struct ListSet {
    std::uint64_t peer_idx = 0;
    std::uint32_t lamport = 0;
    KivoValue value;
    friend bool operator==(const ListSet&, const ListSet&) = default;
};
struct RawTreeMoveValue {
    RawTreeMove value;
    friend bool operator==(const RawTreeMoveValue&, const RawTreeMoveValue&) = default;
};
struct FutureValue {
    std::uint8_t kind = 0;
    std::span<const std::uint8_t> data;
    friend bool operator==(const FutureValue& a, const FutureValue& b) {
        return a.kind == b.kind && std::equal(a.data.begin(), a.data.end(), b.data.begin(), b.data.end());
    }
};

// Alternative i is kind i (0..16); Future last.
using Value = std::variant<NullValue, TrueValue, FalseValue, I64Value, F64Value, StrValue, BinaryValue,
                           ContainerIdxValue, DeleteOnceValue, DeleteSeqValue, DeltaIntValue, NestedValue,
                           MarkStart, TreeMoveValue, ListMove, ListSet, RawTreeMoveValue, FutureValue>;

[[nodiscard]] inline ValueKind kind_of(const Value& v) {
    return ValueKind(v.index());
}
// The byte the ops table stores: 0..16 as is, Future k as 0x80 + k.
[[nodiscard]] std::uint8_t kind_byte(const Value& v);
// Reads a kind byte by its low 7 bits: (kind, future kind number).
[[nodiscard]] std::pair<ValueKind, std::uint8_t> kind_from_byte(std::uint8_t byte);

// Appends the payload of `value` (no kind byte) and returns its kind byte and
// the number of bytes written. Keys of mark starts and nested maps are
// registered in `keys`.
std::pair<std::uint8_t, std::size_t> write_value_content(const Value& value, std::vector<std::uint8_t>& out,
                                                         ValueRegister<InternalString>& keys);
std::size_t write_kivo_value(std::vector<std::uint8_t>& out, const KivoValue& value,
                             ValueRegister<InternalString>& keys);

// Reads one payload of the given kind byte. `peer` and `counter` are the
// carrying op's id, for containers inside nested values.
[[nodiscard]] std::expected<Value, KivoError> read_value_content(std::uint8_t kind, columnar::Cursor& reader,
                                                                 std::span<const InternalString> keys,
                                                                 PeerID peer, Counter counter);
[[nodiscard]] std::expected<KivoValue, KivoError>
read_kivo_value(columnar::Cursor& reader, std::span<const InternalString> keys, PeerID peer, Counter counter);

[[nodiscard]] std::expected<std::uint64_t, KivoError> read_varint_u64(columnar::Cursor& reader);
[[nodiscard]] std::expected<std::int64_t, KivoError> read_varint_i64(columnar::Cursor& reader);
[[nodiscard]] std::expected<std::string_view, KivoError> read_str(columnar::Cursor& reader);
void write_sleb128(std::vector<std::uint8_t>& out, std::int64_t value);

} // namespace kivo::encoding
