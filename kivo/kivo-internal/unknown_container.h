#pragma once
// Containers of a kind this engine does not know: they contribute no diff
// and load as an empty state without reading their snapshot bytes.
#include <cstdint>
#include <span>
#include <string>

#include "kivo-common/container_idx.h"
#include "kivo-internal/state/container_state.h"

namespace kivo {

class UnknownDiffCalculator {
public:
    // Does nothing: an unknown container has no diff.
    template <class Change>
    void apply_change(const Change&) {}
};

// The empty state of the unknown container idx; the bytes are not read.
[[nodiscard]] inline UnknownState unknown_state_decode_snapshot_fast(ContainerIdx idx,
                                                                     std::span<const uint8_t>) {
    return UnknownState{idx};
}

// The debug text of the document state's container store.
inline constexpr const char* kInnerStoreDebugText = "InnerStore";

} // namespace kivo
