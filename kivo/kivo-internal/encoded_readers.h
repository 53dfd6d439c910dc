#pragma once
// Readers that turn the columns of a columnar record back into records,
// one record per step. Each step reads one value from every column in the
// order below; a column error is the step's error, and a column that has no
// further value ends the records (columns already read in that step are not
// rewound). After an error a reader is not used again.
//
//   EncodedTreeID        peer index (RLE u64), counter (delta i32)
//   PositionDelta        common prefix (RLE u64), rest (byte strings)
//   EncodedContainer     is root (bool runs), kind (RLE u8), peer index
//                        (RLE u64), key index or counter (delta i32)
//   EncodedListId        peer index (delta u64), counter (delta i32),
//                        Lamport minus counter (delta i32)
//   EncodedOp            container index (delta u32), prop (delta i32),
//                        value kind (RLE u8), length (RLE u32, explicit runs)
//
// Column forms read here:
//   bool runs    varint run lengths alternating false, true, false, ...; a
//                zero-length run only flips the value.
//   byte strings each element a varint length and that many bytes.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "kivo-internal/columnar/delta_rle_decoder.h"
#include "kivo-internal/columnar/rle_decoder.h"

namespace kivo {

struct EncodedTreeID {
    uint64_t peer_idx = 0;
    int32_t counter = 0;
    friend bool operator==(const EncodedTreeID&, const EncodedTreeID&) = default;
};

struct EncodedPositionDelta {
    uint64_t common_prefix_length = 0;
    std::vector<uint8_t> rest;
    friend bool operator==(const EncodedPositionDelta&, const EncodedPositionDelta&) = default;
};

struct EncodedContainer {
    bool is_root = false;
    uint8_t kind = 0;
    uint64_t peer_idx = 0;
    int32_t key_idx_or_counter = 0;
    friend bool operator==(const EncodedContainer&, const EncodedContainer&) = default;
};

struct EncodedListId {
    uint64_t peer_idx = 0;
    int32_t counter = 0;
    int32_t lamport_sub_counter = 0;
    friend bool operator==(const EncodedListId&, const EncodedListId&) = default;
};

struct EncodedOp {
    uint32_t container_index = 0;
    int32_t prop = 0;
    uint8_t value_type = 0;
    uint32_t len = 0;
    friend bool operator==(const EncodedOp&, const EncodedOp&) = default;
};

namespace columnar {

// A run-length column of booleans.
class BoolRleDecoder {
public:
    explicit BoolRleDecoder(std::span<const uint8_t> bytes) : cursor_(bytes) {}
    [[nodiscard]] std::expected<std::optional<bool>, ColumnarError> try_next();

private:
    Cursor cursor_;
    bool value_ = true; // flipped before the first run, which is false
    uint64_t left_ = 0;
};

// A column of length-prefixed byte strings.
class BytesColumnDecoder {
public:
    explicit BytesColumnDecoder(std::span<const uint8_t> bytes) : cursor_(bytes) {}
    [[nodiscard]] std::expected<std::optional<std::vector<uint8_t>>, ColumnarError> try_next();

private:
    Cursor cursor_;
};

// A run-length column whose values must fit T.
template <typename T>
class NarrowRleDecoder {
public:
    explicit NarrowRleDecoder(std::span<const uint8_t> bytes) : inner_(bytes) {}
    [[nodiscard]] std::expected<std::optional<T>, ColumnarError> try_next() {
        auto v = inner_.try_next();
        if (!v) {
            return std::unexpected(std::move(v.error()));
        }
        if (!*v) {
            return std::optional<T>{};
        }
        if (**v > std::numeric_limits<T>::max()) {
            return std::unexpected(
                rle_decode_error(std::to_string(**v) + " cannot be safely converted from u64"));
        }
        return std::optional<T>(static_cast<T>(**v));
    }

private:
    RleDecoder<uint64_t> inner_;
};

} // namespace columnar

template <typename Record>
using RecordStep = std::expected<std::optional<Record>, ColumnarError>;

class IterableEncodedTreeID {
public:
    IterableEncodedTreeID(std::span<const uint8_t> peer_idx, std::span<const uint8_t> counter)
        : peer_idx_(peer_idx), counter_(counter) {}
    [[nodiscard]] RecordStep<EncodedTreeID> next();

private:
    columnar::RleDecoder<uint64_t> peer_idx_;
    columnar::DeltaRleDecoder<int32_t> counter_;
};

class IterablePositionDelta {
public:
    IterablePositionDelta(std::span<const uint8_t> common_prefix, std::span<const uint8_t> rest)
        : common_prefix_(common_prefix), rest_(rest) {}
    [[nodiscard]] RecordStep<EncodedPositionDelta> next();

private:
    columnar::RleDecoder<uint64_t> common_prefix_;
    columnar::BytesColumnDecoder rest_;
};

class IterableEncodedContainer {
public:
    IterableEncodedContainer(std::span<const uint8_t> is_root, std::span<const uint8_t> kind,
                             std::span<const uint8_t> peer_idx, std::span<const uint8_t> key_idx_or_counter)
        : is_root_(is_root), kind_(kind), peer_idx_(peer_idx), key_idx_or_counter_(key_idx_or_counter) {}
    [[nodiscard]] RecordStep<EncodedContainer> next();

private:
    columnar::BoolRleDecoder is_root_;
    columnar::NarrowRleDecoder<uint8_t> kind_;
    columnar::RleDecoder<uint64_t> peer_idx_;
    columnar::DeltaRleDecoder<int32_t> key_idx_or_counter_;
};

class IterableEncodedListId {
public:
    IterableEncodedListId(std::span<const uint8_t> peer_idx, std::span<const uint8_t> counter,
                          std::span<const uint8_t> lamport_sub_counter)
        : peer_idx_(peer_idx), counter_(counter), lamport_sub_counter_(lamport_sub_counter) {}
    [[nodiscard]] RecordStep<EncodedListId> next();

private:
    columnar::DeltaRleDecoder<uint64_t> peer_idx_;
    columnar::DeltaRleDecoder<int32_t> counter_;
    columnar::DeltaRleDecoder<int32_t> lamport_sub_counter_;
};

class IterableEncodedOp {
public:
    IterableEncodedOp(std::span<const uint8_t> container_index, std::span<const uint8_t> prop,
                      std::span<const uint8_t> value_type, std::span<const uint8_t> len)
        : container_index_(container_index), prop_(prop), value_type_(value_type), len_(len) {}
    [[nodiscard]] RecordStep<EncodedOp> next();

private:
    columnar::DeltaRleDecoder<uint32_t> container_index_;
    columnar::DeltaRleDecoder<int32_t> prop_;
    columnar::NarrowRleDecoder<uint8_t> value_type_;
    columnar::NarrowRleDecoder<uint32_t> len_;
};

} // namespace kivo
