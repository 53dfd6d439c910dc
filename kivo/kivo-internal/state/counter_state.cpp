#include "kivo-internal/state/counter_state.h"

#include "kivo-common/internal_error.h"

#include <bit>
#include <cstring>

namespace kivo {

namespace {

KivoError counter_decode_error(const char* text) {
    return KivoError(KivoError::DecodeError{text});
}

} // namespace

Diff CounterState::apply_diff_and_convert(const InternalDiff& diff, const DiffApplyContext& /*ctx*/) {
    if (const auto* c = dynamic_cast<const CounterInternalDiff*>(&diff)) {
        value += c->increment;
        return Diff{CounterDiff{c->increment}};
    }
    return Diff{CounterDiff{0.0}};
}

void CounterState::apply_diff(const InternalDiff& diff, const DiffApplyContext& ctx) {
    (void)apply_diff_and_convert(diff, ctx);
}

std::expected<ApplyLocalOpReturn, KivoError> CounterState::apply_local_op(const RawOp& raw,
                                                                          const Op& /*op*/) {
    const auto* inc = std::get_if<RawOpContent::Counter>(&raw.content.v);
    if (inc == nullptr) {
        panic_unreachable("a counter state got a non-counter operation");
    }
    value += inc->value;
    return ApplyLocalOpReturn{};
}

Diff CounterState::to_diff(const DocRef& /*doc*/) {
    return Diff{CounterDiff{value}};
}

void CounterState::encode_snapshot_body(std::vector<std::uint8_t>& out) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int b = 0; b < 8; ++b) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
    }
}

std::expected<DecodedValue, KivoError> CounterState::decode_value(std::span<const std::uint8_t> body) {
    if (body.size() != 8) {
        return std::unexpected(counter_decode_error("Decode counter value failed"));
    }
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) {
        bits = (bits << 8) | body[static_cast<std::size_t>(b)];
    }
    return DecodedValue{KivoValue(std::bit_cast<double>(bits)), body};
}

std::expected<CounterState, KivoError>
CounterState::decode_snapshot_fast(ContainerIdx idx, DecodedValue value, const StateDecodeContext& /*ctx*/) {
    const double* v = value.value.as_double();
    if (v == nullptr) {
        return std::unexpected(counter_decode_error("Decode counter value failed"));
    }
    return CounterState{idx, *v};
}

} // namespace kivo
