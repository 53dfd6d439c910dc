#pragma once
// A scan bound: an included key, an excluded key, or none.
#include "kivo-kv-store/shared_bytes.h"

namespace kivo {

struct Bound {
    enum class Kind : uint8_t { Included, Excluded, Unbounded };
    Kind kind = Kind::Unbounded;
    SharedBytes key;

    [[nodiscard]] static Bound included(SharedBytes k) { return {Kind::Included, std::move(k)}; }
    [[nodiscard]] static Bound excluded(SharedBytes k) { return {Kind::Excluded, std::move(k)}; }
    [[nodiscard]] static Bound unbounded() { return {}; }
    [[nodiscard]] bool is_unbounded() const { return kind == Kind::Unbounded; }
    [[nodiscard]] bool is_included() const { return kind == Kind::Included; }
    [[nodiscard]] bool is_excluded() const { return kind == Kind::Excluded; }
};

// Whether key lies at or after a start bound / at or before an end bound.
[[nodiscard]] inline bool after_start(std::span<const uint8_t> key, const Bound& start) {
    switch (start.kind) {
    case Bound::Kind::Included:
        return compare_bytes(key, start.key) >= 0;
    case Bound::Kind::Excluded:
        return compare_bytes(key, start.key) > 0;
    case Bound::Kind::Unbounded:
        return true;
    }
    return true;
}
[[nodiscard]] inline bool before_end(std::span<const uint8_t> key, const Bound& end) {
    switch (end.kind) {
    case Bound::Kind::Included:
        return compare_bytes(key, end.key) <= 0;
    case Bound::Kind::Excluded:
        return compare_bytes(key, end.key) < 0;
    case Bound::Kind::Unbounded:
        return true;
    }
    return true;
}
// True when no key can lie within [start, end]: start after end, or both
// on one key with one of them excluded.
[[nodiscard]] inline bool bounds_are_empty(const Bound& start, const Bound& end) {
    if (start.is_unbounded() || end.is_unbounded()) {
        return false;
    }
    const auto c = compare_bytes(start.key, end.key);
    if (c > 0) {
        return true;
    }
    return c == 0 && (start.is_excluded() || end.is_excluded());
}

} // namespace kivo
