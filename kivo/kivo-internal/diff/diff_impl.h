#pragma once

// Sequence diff for whole-text updates: Myers' linear-space divide and
// conquer, with an optional cost-weighted search that finishes small ranges
// (runs of edits are preferred to scattered single edits) and an optional
// wall-clock limit checked inside the middle-snake search only.
//
// The diff compares two read-only sequences of 32-bit values (Unicode
// scalar values, or line ids) and reports edits to a DiffHandler in old and
// new sequence positions, from the start of the old sequence towards its
// end; equal parts are not reported. Runs on the caller's thread.

#include "kivo-internal/wall_clock.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace kivo::diff {

// The one failure of the diff: the time limit passed during a middle-snake
// search.
struct UpdateTimeoutError {
    [[nodiscard]] std::string to_string() const { return "Timeout"; }
    friend bool operator==(const UpdateTimeoutError&, const UpdateTimeoutError&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const UpdateTimeoutError& e) {
    return os << e.to_string();
}

struct UpdateOptions {
    // Time limit in milliseconds; none reads no clock at all.
    std::optional<double> timeout_ms;
    // Finish ranges below 128 x 128 with the cost-weighted search.
    bool use_refined_diff = false;
};

// Receives the edits of a diff. `insert` puts new[new_index, new_index +
// new_len) before old[old_index]; `delete_` removes old[old_index, old_index +
// old_len).
class DiffHandler {
public:
    virtual ~DiffHandler() = default;
    virtual void insert(std::size_t old_index, std::size_t new_index, std::size_t new_len) = 0;
    virtual void delete_(std::size_t old_index, std::size_t old_len) = 0;
};

// One reported edit, for handlers that record the script before applying it.
struct DiffOp {
    enum class Kind : std::uint8_t { Insert, Delete };
    Kind kind = Kind::Insert;
    std::size_t old_index = 0;
    std::size_t new_index = 0; // insertions only
    std::size_t len = 0;
    friend bool operator==(const DiffOp&, const DiffOp&) = default;
};
std::ostream& operator<<(std::ostream& os, const DiffOp& op);

// Records the edits in order.
class EditScript final : public DiffHandler {
public:
    void insert(std::size_t old_index, std::size_t new_index, std::size_t new_len) override {
        ops.push_back(DiffOp{DiffOp::Kind::Insert, old_index, new_index, new_len});
    }
    void delete_(std::size_t old_index, std::size_t old_len) override {
        ops.push_back(DiffOp{DiffOp::Kind::Delete, old_index, 0, old_len});
    }
    std::vector<DiffOp> ops;
};

// Runs the diff of `old_seq` against `new_seq`. On a time-out the edits
// reported before it have been reported; callers that must apply all or
// nothing record into an EditScript first. `clock` is read only when a time
// limit is set.
[[nodiscard]] std::expected<void, UpdateTimeoutError>
myers_diff(DiffHandler& handler, const UpdateOptions& options, std::span<const std::uint32_t> old_seq,
           std::span<const std::uint32_t> new_seq, const WallClock& clock = *system_wall_clock());

} // namespace kivo::diff
