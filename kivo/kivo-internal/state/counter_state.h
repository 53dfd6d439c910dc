#pragma once

// The state of a counter container: one 64-bit float that every operation
// increments. No ids, timestamps or tombstones.
//
// Snapshot body: exactly 8 bytes, the value as an IEEE 754 double, little
// endian; the whole body is the value part.

#include "kivo-common/container_id.h"
#include "kivo-common/container_idx.h"
#include "kivo-common/error.h"
#include "kivo-common/value.h"
#include "kivo-internal/diff_calc/diff_calc.h"
#include "kivo-internal/event/diff.h"
#include "kivo-internal/event/event_index.h"
#include "kivo-internal/op/op.h"
#include "kivo-internal/state/state_types.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace kivo {

// The counter variant of InternalDiff: one increment.
class CounterInternalDiff final : public InternalDiff {
public:
    double increment = 0.0;

    CounterInternalDiff() = default;
    explicit CounterInternalDiff(double inc) : increment(inc) {}
    // Never empty here; the document state drops the event of a negligible
    // increment (Diff emptiness).
    [[nodiscard]] bool is_empty() const override { return false; }
};

struct CounterState {
    ContainerIdx idx;
    double value = 0.0;

    [[nodiscard]] static CounterState new_state(ContainerIdx idx) { return CounterState{idx, 0.0}; }

    [[nodiscard]] Diff apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& ctx);
    void apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx);
    [[nodiscard]] std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp& raw, const Op& op);
    [[nodiscard]] Diff to_diff(const DocRef& doc);
    [[nodiscard]] KivoValue get_value() { return KivoValue(value); }
    [[nodiscard]] std::optional<event::Index> get_child_index(const ContainerID&) { return std::nullopt; }
    [[nodiscard]] bool contains_child(const ContainerID&) const { return false; }
    [[nodiscard]] std::vector<ContainerID> get_child_containers() const { return {}; }
    // A counter is never empty, whatever its value.
    [[nodiscard]] bool is_state_empty() const { return false; }
    [[nodiscard]] CounterState fork(const Configure&) const { return *this; }

    void encode_snapshot_body(std::vector<std::uint8_t>& out);
    // The body must be exactly 8 bytes; the rest given back is the same 8
    // bytes (nothing follows the value).
    [[nodiscard]] static std::expected<DecodedValue, KivoError>
    decode_value(std::span<const std::uint8_t> body);
    [[nodiscard]] static std::expected<CounterState, KivoError>
    decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext& ctx);
};

} // namespace kivo
