#include "kivo-btree/gap_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kivo-common/internal_error.h"

namespace kivo::btree {

GapBuffer GapBuffer::from_bytes(Bytes bytes) {
    GapBuffer g;
    if (!g.insert_bytes(0, bytes))
        panic_err();
    return g;
}

void GapBuffer::shift_at(size_t index) {
    if (index > len())
        panic("index " + std::to_string(index) + " out of range len=" + std::to_string(len()));
    if (index == gap_start_)
        return;
    if (index > gap_start_) {
        size_t from = gap_start_ + gap_len_;
        size_t count = index - gap_start_;
        std::memmove(buffer_.data() + gap_start_, buffer_.data() + from, count);
    } else {
        size_t count = gap_start_ - index;
        std::memmove(buffer_.data() + index + gap_len_, buffer_.data() + index, count);
    }
    gap_start_ = static_cast<uint16_t>(index);
}

bool GapBuffer::insert_bytes(size_t index, Bytes bytes) {
    if (bytes.size() > gap_len_)
        return false;
    shift_at(index);
    if (!bytes.empty())
        std::memcpy(buffer_.data() + gap_start_, bytes.data(), bytes.size());
    gap_start_ = static_cast<uint16_t>(gap_start_ + bytes.size());
    gap_len_ = static_cast<uint16_t>(gap_len_ - bytes.size());
    return true;
}

bool GapBuffer::insert_bytes_pair(size_t index, Bytes first, Bytes second) {
    if (first.size() + second.size() > gap_len_)
        return false;
    shift_at(index);
    if (!first.empty())
        std::memcpy(buffer_.data() + gap_start_, first.data(), first.size());
    if (!second.empty())
        std::memcpy(buffer_.data() + gap_start_ + first.size(), second.data(), second.size());
    size_t n = first.size() + second.size();
    gap_start_ = static_cast<uint16_t>(gap_start_ + n);
    gap_len_ = static_cast<uint16_t>(gap_len_ - n);
    return true;
}

bool GapBuffer::push(uint8_t byte) {
    if (gap_len_ == 0)
        return false;
    buffer_[gap_start_] = byte;
    ++gap_start_;
    --gap_len_;
    return true;
}

void GapBuffer::delete_range(size_t start, size_t end) {
    if (start > end || end > len())
        panic("index " + std::to_string(end) + " out of range len=" + std::to_string(len()));
    shift_at(start);
    gap_len_ = static_cast<uint16_t>(gap_len_ + (end - start));
}

std::pair<GapBuffer::Bytes, GapBuffer::Bytes> GapBuffer::as_bytes() const {
    size_t after = gap_start_ + gap_len_;
    return {Bytes(buffer_.data(), gap_start_), Bytes(buffer_.data() + after, CAPACITY - after)};
}

std::vector<uint8_t> GapBuffer::to_vec() const {
    auto [a, b] = as_bytes();
    std::vector<uint8_t> out;
    out.reserve(a.size() + b.size());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

void GapBuffer::merge_left(const GapBuffer& left) {
    auto [a, b] = left.as_bytes();
    if (!insert_bytes_pair(0, a, b))
        panic_err();
}

void GapBuffer::merge_right(const GapBuffer& right) {
    auto [a, b] = right.as_bytes();
    if (!insert_bytes_pair(len(), a, b))
        panic_err();
}

GapBuffer GapBuffer::split(uint64_t offset) {
    shift_at(offset);
    GapBuffer right;
    size_t after = gap_start_ + gap_len_;
    if (!right.insert_bytes(0, Bytes(buffer_.data() + after, CAPACITY - after)))
        panic_err();
    gap_len_ = static_cast<uint16_t>(CAPACITY - offset);
    return right;
}

GapBuffer GapBuffer::_slice(uint64_t start, uint64_t end) const {
    auto [a, b] = as_bytes();
    auto part = [&](Bytes view, size_t base) {
        size_t s = std::clamp<size_t>(start, base, base + view.size()) - base;
        size_t e = std::clamp<size_t>(end, base, base + view.size()) - base;
        return view.subspan(s, e > s ? e - s : 0);
    };
    GapBuffer out;
    if (!out.insert_bytes_pair(0, part(a, 0), part(b, a.size())))
        panic_err();
    return out;
}

std::expected<void, GapBuffer> GapBuffer::try_insert(uint64_t offset, GapBuffer&& other) {
    if (len() + other.len() > CAPACITY)
        return std::unexpected(std::move(other));
    auto [a, b] = other.as_bytes();
    if (!insert_bytes_pair(offset, a, b))
        return std::unexpected(std::move(other));
    return {};
}

std::ostream& operator<<(std::ostream& os, const GapBuffer& g) {
    os << "GapBuffer { buffer: [";
    for (size_t i = 0; i < GapBuffer::CAPACITY; ++i)
        os << (i ? ", " : "") << unsigned(g.buffer_[i]);
    return os << "], gap_start: " << g.gap_start_ << ", gap_len: " << g.gap_len_ << " }";
}

} // namespace kivo::btree
