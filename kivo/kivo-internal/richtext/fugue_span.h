#pragma once

// A run of the text tracker's CRDT rope: consecutive atoms inserted by one
// operation run, with the content they stand for and their visibility in
// the current version (`status`) and in a diff's target (`diff_status`).

#include "kivo-common/id.h"

#include <cstdint>
#include <optional>
#include <ostream>

namespace kivo {

// What a run's atoms stand for. Reserved `start` values select the kind:
//   0 .. 4294967291   text: content range [start, end), length end - start
//   4294967292        move anchor, length 1
//   4294967293        style end anchor, length 1 (end: the style's id)
//   4294967294        style start anchor, length 1 (end: the style's id)
//   4294967295        unknown content predating tracking, length end
struct RichtextChunk {
    static constexpr std::uint32_t MOVE_ANCHOR = 4294967292u;
    static constexpr std::uint32_t END_STYLE_ANCHOR = 4294967293u;
    static constexpr std::uint32_t START_STYLE_ANCHOR = 4294967294u;
    static constexpr std::uint32_t UNKNOWN = 4294967295u;

    std::uint32_t start = 0;
    std::uint32_t end = 0;

    [[nodiscard]] static RichtextChunk new_text(std::uint32_t start, std::uint32_t end) {
        return {start, end};
    }
    [[nodiscard]] static RichtextChunk new_unknown(std::uint32_t len) { return {UNKNOWN, len}; }

    [[nodiscard]] bool is_text() const { return start < MOVE_ANCHOR; }
    [[nodiscard]] bool is_unknown() const { return start == UNKNOWN; }
    [[nodiscard]] bool is_anchor() const { return start >= MOVE_ANCHOR && start < UNKNOWN; }
    [[nodiscard]] std::uint32_t len() const { return is_text() ? end - start : is_unknown() ? end : 1; }

    // [from, to) of the chunk; a range past the chunk stops the call.
    [[nodiscard]] RichtextChunk _slice(std::uint32_t from, std::uint32_t to) const;

    friend bool operator==(const RichtextChunk&, const RichtextChunk&) = default;
};

std::ostream& operator<<(std::ostream& os, const RichtextChunk& c);

struct Status {
    bool future = false;
    std::int16_t delete_times = 0;

    [[nodiscard]] bool is_activated() const { return !future && delete_times == 0; }
    friend bool operator==(const Status&, const Status&) = default;
};

struct FugueSpan {
    IdFull id;
    std::optional<CompactId> real_id;
    Status status;
    std::optional<Status> diff_status;
    std::optional<CompactId> origin_left;
    std::optional<CompactId> origin_right;
    RichtextChunk content;

    [[nodiscard]] std::uint64_t rle_len() const { return content.len(); }
    [[nodiscard]] std::int32_t content_len() const { return std::int32_t(content.len()); }
    [[nodiscard]] std::int32_t activated_len() const { return status.is_activated() ? content_len() : 0; }

    // Cutting and joining runs (the B-tree's element interface).
    [[nodiscard]] FugueSpan _slice(std::uint64_t from, std::uint64_t to) const;
    [[nodiscard]] FugueSpan split(std::uint64_t offset);
    [[nodiscard]] bool can_merge(const FugueSpan& next) const;
    void merge_right(const FugueSpan& next);
    void merge_left(const FugueSpan& prev);
};

std::ostream& operator<<(std::ostream& os, const FugueSpan& s);

} // namespace kivo
