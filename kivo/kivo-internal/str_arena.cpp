#include "kivo-internal/str_arena.h"

#include <algorithm>

#include "kivo-common/internal_error.h"

namespace kivo {

namespace utf8_count {
size_t unicode_len(std::string_view text) {
    size_t n = 0;
    for (char c : text) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}
size_t utf16_len(std::string_view text) {
    size_t n = 0;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80) {
            n += b >= 0xF0 ? 2 : 1;
        }
    }
    return n;
}
} // namespace utf8_count

StrArena::Alloc StrArena::alloc(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (chunks_.empty() || chunk_fill_ + text.size() > chunks_.back()->size()) {
        chunks_.push_back(std::make_shared<std::string>(std::max(kChunkSize, text.size()), '\0'));
        chunk_fill_ = 0;
    }
    auto& chunk = chunks_.back();
    std::copy(text.begin(), text.end(), chunk->data() + chunk_fill_);
    auto start = static_cast<uint32_t>(chunk_fill_);
    chunk_fill_ += text.size();
    auto unicode = static_cast<uint32_t>(utf8_count::unicode_len(text));
    Alloc out{BytesSlice(chunk, start, static_cast<uint32_t>(chunk_fill_)), unicode_, unicode_ + unicode};
    if (!text.empty()) {
        records_.push_back(Record{unicode_, bytes_, static_cast<uint32_t>(chunks_.size() - 1), start,
                                  static_cast<uint32_t>(text.size())});
    }
    bytes_ += static_cast<uint32_t>(text.size());
    utf16_ += static_cast<uint32_t>(utf8_count::utf16_len(text));
    unicode_ += unicode;
    return out;
}

uint32_t StrArena::len_bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}
uint32_t StrArena::len_utf16() const {
    std::lock_guard lock(mutex_);
    return utf16_;
}
uint32_t StrArena::len_unicode() const {
    std::lock_guard lock(mutex_);
    return unicode_;
}

std::string_view StrArena::record_text(const Record& r) const {
    return std::string_view(*chunks_[r.chunk]).substr(r.chunk_offset, r.byte_len);
}

size_t StrArena::unicode_to_byte_locked(uint32_t pos, size_t* record_index, size_t* byte_in_record) const {
    if (pos > unicode_) {
        internal_error("Unicode position " + std::to_string(pos) + " past the text storage of " +
                       std::to_string(unicode_) + " characters");
    }
    if (pos == unicode_) {
        *record_index = records_.size();
        *byte_in_record = 0;
        return bytes_;
    }
    // The last record that starts at or before pos.
    auto it = std::upper_bound(records_.begin(), records_.end(), pos,
                               [](uint32_t p, const Record& r) { return p < r.unicode_start; });
    --it;
    std::string_view text = record_text(*it);
    uint32_t seen = it->unicode_start;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == pos) {
                break;
            }
            ++seen;
        }
    }
    *record_index = static_cast<size_t>(it - records_.begin());
    *byte_in_record = i;
    return it->byte_start + i;
}

size_t StrArena::unicode_to_byte_index(uint32_t unicode_pos) const {
    std::lock_guard lock(mutex_);
    size_t r = 0, b = 0;
    return unicode_to_byte_locked(unicode_pos, &r, &b);
}

std::string StrArena::slice_by_unicode(uint32_t start, uint32_t end) const {
    std::lock_guard lock(mutex_);
    if (start > end) {
        internal_error("text range " + std::to_string(start) + ".." + std::to_string(end) + " is reversed");
    }
    size_t r0 = 0, b0 = 0, r1 = 0, b1 = 0;
    unicode_to_byte_locked(start, &r0, &b0);
    unicode_to_byte_locked(end, &r1, &b1);
    std::string out;
    for (size_t r = r0; r <= r1 && r < records_.size(); ++r) {
        std::string_view text = record_text(records_[r]);
        size_t from = r == r0 ? b0 : 0;
        size_t to = r == r1 ? b1 : text.size();
        out.append(text.substr(from, to - from));
    }
    return out;
}

} // namespace kivo
