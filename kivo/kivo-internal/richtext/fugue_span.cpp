#include "kivo-internal/richtext/fugue_span.h"

#include "kivo-common/internal_error.h"

#include <string>

namespace kivo {

RichtextChunk RichtextChunk::_slice(std::uint32_t from, std::uint32_t to) const {
    if (is_text()) {
        if (from > to || to > len()) {
            panic("slice [" + std::to_string(from) + ", " + std::to_string(to) +
                  ") outside the text chunk [" + std::to_string(start) + ", " + std::to_string(end) + ")");
        }
        return {start + from, start + to};
    }
    if (is_unknown()) {
        if (from > to || to - from > len()) {
            panic("slice [" + std::to_string(from) + ", " + std::to_string(to) +
                  ") longer than the unknown chunk of " + std::to_string(len()));
        }
        return new_unknown(to - from);
    }
    if (to < from || to - from != 1) {
        panic("slice [" + std::to_string(from) + ", " + std::to_string(to) +
              ") of a style anchor, which is one element long");
    }
    return *this;
}

std::ostream& operator<<(std::ostream& os, const RichtextChunk& c) {
    os << "RichtextChunk { value: ";
    if (c.is_text()) {
        os << "Text(" << c.start << ".." << c.end << ")";
    } else if (c.is_unknown()) {
        os << "Unknown(" << c.end << ")";
    } else if (c.start == RichtextChunk::MOVE_ANCHOR) {
        os << "MoveAnchor";
    } else {
        os << "StyleAnchor { id: " << c.end
           << ", anchor_type: " << (c.start == RichtextChunk::START_STYLE_ANCHOR ? "Start" : "End") << " }";
    }
    return os << " }";
}

FugueSpan FugueSpan::_slice(std::uint64_t from, std::uint64_t to) const {
    FugueSpan out = *this;
    const auto delta = Counter(from);
    out.id.counter = Counter(std::uint32_t(id.counter) + std::uint32_t(delta));
    out.id.lamport = Lamport(id.lamport + std::uint32_t(delta));
    if (real_id) {
        out.real_id = real_id->inc(delta);
    }
    if (from > 0) {
        out.origin_left =
            CompactId::make(id.peer, Counter(std::uint32_t(id.counter) + std::uint32_t(delta) - 1));
    }
    out.content = content._slice(std::uint32_t(from), std::uint32_t(to));
    return out;
}

FugueSpan FugueSpan::split(std::uint64_t offset) {
    FugueSpan right = _slice(offset, rle_len());
    content = content._slice(0, std::uint32_t(offset));
    return right;
}

bool FugueSpan::can_merge(const FugueSpan& next) const {
    const auto len = std::int64_t(content.len());
    if (id.peer != next.id.peer || std::int64_t(id.counter) + len != next.id.counter ||
        std::int64_t(id.lamport) + len != std::int64_t(next.id.lamport)) {
        return false;
    }
    if (!next.origin_left || next.origin_left->peer() != id.peer ||
        std::int64_t(next.origin_left->counter()) != std::int64_t(id.counter) + len - 1) {
        return false;
    }
    if (origin_right != next.origin_right || status != next.status || diff_status != next.diff_status) {
        return false;
    }
    const bool contents =
        (content.is_text() && next.content.is_text() && content.end == next.content.start) ||
        (content.is_unknown() && next.content.is_unknown());
    if (!contents) {
        return false;
    }
    if (real_id.has_value() != next.real_id.has_value()) {
        return false;
    }
    return !real_id || std::int64_t(real_id->counter()) + len == next.real_id->counter();
}

void FugueSpan::merge_right(const FugueSpan& next) {
    if (content.is_text()) {
        content.end = next.content.end;
    } else if (content.is_unknown()) {
        content.end += next.content.end;
    } else {
        panic_unreachable();
    }
}

void FugueSpan::merge_left(const FugueSpan& prev) {
    id = prev.id;
    real_id = prev.real_id;
    origin_left = prev.origin_left;
    if (content.is_text()) {
        content.start = prev.content.start;
    } else if (content.is_unknown()) {
        content.end += prev.content.end;
    } else {
        panic_unreachable();
    }
}

std::ostream& operator<<(std::ostream& os, const FugueSpan& s) {
    os << "FugueSpan { id: " << s.id.counter << "@" << s.id.peer << " L" << s.id.lamport
       << ", status: { future: " << s.status.future << ", delete_times: " << s.status.delete_times << " }";
    if (s.diff_status) {
        os << ", diff_status: { future: " << s.diff_status->future
           << ", delete_times: " << s.diff_status->delete_times << " }";
    }
    return os << ", content: " << s.content << " }";
}

} // namespace kivo
