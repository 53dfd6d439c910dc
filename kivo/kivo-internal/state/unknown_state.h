#pragma once

// The state of a container of a kind this version does not know. It has no
// content: its value is Null, its body empty, and it is never given an
// operation or a diff.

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

struct UnknownState {
    ContainerIdx idx;

    // Callers never send one; it changes nothing.
    [[nodiscard]] Diff apply_diff_and_convert(const InternalDiff&, const DiffApplyContext&) {
        return Diff{UnknownDiff{}};
    }
    void apply_diff(const InternalDiff&, const DiffApplyContext&) {}
    [[nodiscard]] std::expected<ApplyLocalOpReturn, KivoError> apply_local_op(const RawOp&, const Op&) {
        return ApplyLocalOpReturn{};
    }
    [[nodiscard]] Diff to_diff(const DocRef&) { return Diff{UnknownDiff{}}; }
    [[nodiscard]] KivoValue get_value() { return KivoValue(); }
    [[nodiscard]] std::optional<event::Index> get_child_index(const ContainerID&) { return std::nullopt; }
    [[nodiscard]] bool contains_child(const ContainerID&) const { return false; }
    [[nodiscard]] std::vector<ContainerID> get_child_containers() const { return {}; }
    [[nodiscard]] bool is_state_empty() const { return false; }
    [[nodiscard]] UnknownState fork(const Configure&) const { return *this; }

    void encode_snapshot_body(std::vector<std::uint8_t>&) {}
    // Reads nothing: the value is Null and the whole body follows it.
    [[nodiscard]] static std::expected<DecodedValue, KivoError>
    decode_value(std::span<const std::uint8_t> body) {
        return DecodedValue{KivoValue(), body};
    }
    // Reads nothing and drops the value.
    [[nodiscard]] static std::expected<UnknownState, KivoError>
    decode_snapshot_fast(ContainerIdx idx, DecodedValue, const StateDecodeContext&) {
        return UnknownState{idx};
    }
};

} // namespace kivo
